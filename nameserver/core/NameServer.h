#pragma once
// noxnamed's server: the name server every copy of the program registers at. It speaks the chat
// frame over TCP and answers the four requests of the name-server client, one request per
// connection, then closes the connection:
//   "NOX_RADD" register the own address: the address recorded is the connection's peer address,
//              never one named in the request. The first registration of an e-mail address sets
//              its password; a later one must give the same password.
//   "NOX_SADD" look up the address of an e-mail address (public; an address not renewed for
//              `addressDays` days is no longer reported, the account itself stays).
//   "NOX_LMSG" leave a note for a recipient.
//   "NOX_RMSG" fetch the own notes (the account's password is needed): one "NOX_RMSG" frame per
//              note, the "NOX_AMSG" count, and a closing "NOX_SADD" frame.
//
// Trust: everything in a request comes from whoever connects. Registrations and note fetches are
// checked against the account's password hash; the password itself is never logged, echoed or
// stored. A change is committed before its reply goes out, and delivered notes are deleted only
// once the peer has acknowledged every byte of the reply, so a dropped connection keeps them.
// The limits below keep one client (a huge or never-ending frame, hundreds of connections, a flood
// of notes, registrations or password guesses) from stopping the server answering others; each
// refusal is a clean negative reply or, for connections beyond the limits, an immediate close.
// Password hashing, the only slow work, has a bounded queue and is skipped for a client that has
// already gone. When every connection is taken, a newcomer from an address holding few of them
// displaces a connection that has not sent its request from the address holding the most.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>
#include <functional>

#include "wire/core/ChatFrame.h"

namespace nox::names {

class NameStore;

struct Limits {
    int frameCap = 16000;          // longest request frame (the client's reassembly cap)
    int notesPerSecond = 3;        // notes accepted from one peer address in any one second
    int waitingNotes = 100;        // notes that may wait for one recipient
    int notesPerSender = 3;        // notes one sender address may have waiting for one recipient;
                                   // one, once half of the recipient's notes are waiting, so that
                                   // a few addresses cannot fill a box and shut out a friend
    int notesPerAddress = 50;      // notes one sender address may have waiting, for everyone
    int noteChars = 4000;          // longest note (the client's notes stay under 2000)
    int storeMegabytes = 512;      // no note is taken while the database holds this much
    int noteDays = 30;             // a note waiting this long is deleted
    int connectionsPerAddress = 4; // simultaneous connections from one peer address
    int connections = 256;         // simultaneous connections in all
    int firstFrameSeconds = 2;     // a connection that sends no complete request in this time is closed
    int idleSeconds = 5;           // a connection that does not take its reply in this time is closed
    int addressDays = 30;          // an address not renewed for this long is no longer reported
    int hashing = 16;              // password hashes waiting for a worker or being worked out
    int accountsPerAddress = 10;   // new accounts one peer address may register in an hour
    int failuresPerAddress = 10;   // wrong passwords from one address before its checks are refused
    int failuresPerAccount = 20;   // wrong passwords for one account before the addresses that gave
                                   // them are refused for it (other addresses are still checked)
    int slowAfterFailures = 3;     // wrong passwords after which each further one is answered late
    int lockoutSeconds = 900;      // how long a wrong password counts
    int refusalLogsPerMinute = 30; // refusal lines logged in a minute; the rest are only counted
};

class NameServer : public QObject {
    Q_OBJECT
public:
    NameServer(NameStore &store, Limits limits, QObject *parent = nullptr);
    ~NameServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return server_.errorString(); }
    QHostAddress serverAddress() const { return server_.serverAddress(); }
    quint16 serverPort() const { return server_.serverPort(); }
    const Limits &limits() const { return limits_; }

    // Stops listening and drops every connection (notes not yet delivered stay stored).
    void close();

signals:
    // One line per request: the word, the peer address and the outcome.
    void logLine(const QString &line);

private:
    class Connection;

    void onNewConnection();
    void onReadable(Connection *c);
    void onGone(Connection *c);
    void handle(Connection *c, const Frame &frame);
    void doRegister(Connection *c, const QStringList &fields);
    void doLookUp(Connection *c, const QStringList &fields);
    void doLeaveNote(Connection *c, const QStringList &fields, const QString &note);
    void doFetchNotes(Connection *c, const QStringList &fields);
    void deliver(Connection *c, const QString &email, const QList<qint64> &ids, const QString &reply);
    void checkDelivered(Connection *c);
    void endDelivery(Connection *c, bool delivered);
    void answer(Connection *c, const QString &frames, const QString &outcome);
    void refuse(Connection *c, const QString &word, const QString &text, const QString &outcome);
    void drop(Connection *c, const QString &word, const QString &outcome);
    void log(const QString &word, const QString &peer, const QString &outcome);
    void flushRefusalCount();
    Connection *displaceable(const QString &newcomer) const;

    // Wrong passwords: the refusal outcome when the address (or the account, for an address that
    // failed it) is locked out, empty otherwise; recordFailure returns how long to hold the reply.
    QString lockedOut(const QString &peer, const QString &account);
    int recordFailure(const QString &peer, const QString &account);
    void sweep();

    // Runs `task` once no other task holds `key`; the task calls unlock(key) when it is done.
    void lock(const QString &key, std::function<void()> task);
    void unlock(const QString &key);
    // Runs slow work (password hashing) for a connection on the worker threads; `then` runs back on
    // this thread. The work is skipped when the connection has gone before a worker takes it.
    // False, and nothing runs, when the queue is full.
    bool offload(Connection *c, std::function<void()> work, std::function<void()> then);

    NameStore &store_;
    Limits limits_;
    QTcpServer server_;
    QThreadPool pool_;
    QSet<Connection *> connections_;
    QHash<QString, int> perAddress_;
    QHash<QString, QList<qint64>> noteTimes_; // accepted notes per peer address (monotonic ms)
    QHash<QString, QList<std::function<void()>>> locks_;
    int hashing_ = 0; // tasks given to the workers and not yet back
    QHash<QString, QList<qint64>> newAccounts_; // per peer address: when its new accounts were made
    QHash<QString, int> newAccountsPending_;    // per peer address: new accounts being hashed
    struct AccountFailures {
        QList<qint64> times;             // wrong passwords for the account
        QHash<QString, qint64> addresses; // the addresses that gave them, with the latest time
    };
    QHash<QString, QList<qint64>> addressFailures_;
    QHash<QString, AccountFailures> accountFailures_;
    QTimer sweep_; // expires notes and forgets old counts
    qint64 refusalWindow_ = -1;
    int refusalsLogged_ = 0;
    int refusalsUnlogged_ = 0;
    QTimer refusalCount_;
};

// The key two chat addresses share when they differ only in the case of their ASCII letters.
QString AddressKey(const QString &email);

// The reply texts echo text from the request (an e-mail address): control characters are dropped,
// the text is cut to 100 characters, and the words the client looks for in a positive reply ("IP
// For", "IP Is") lose their capitals so that an echo cannot make a refusal read as a success.
QString EchoText(const QString &text);

} // namespace nox::names
