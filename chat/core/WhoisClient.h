#pragma once
// The whois look-up: one query line to a whois server on TCP (WhoisServer, WhoisPort), then the
// server's answer, line by line, until it closes the connection.
//
// LookUp() runs the look-up up to the sent query and returns; the answer keeps arriving through
// the socket's events afterwards. What the window shows is reported through signals (the core
// opens no window): the response box is set or appended to, the entry is replaced by a host name,
// the looked-up address is found, the answer has ended.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/core/ipport.h"

namespace nox {

// Name and address look-ups, answered later on the GUI thread. Tests install a scripted one.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // done(first IPv4 address of the name), "" when it has none. done may never be called.
    virtual void addressOf(const QString &name, QObject *context, std::function<void(const QString &)> done) = 0;
    // done(host name of the dotted address), "" when it has none. done may never be called.
    virtual void nameOf(const QString &address, QObject *context, std::function<void(const QString &)> done) = 0;
};

// The resolver the whois look-up uses (the system's by default); returns the previous one.
std::shared_ptr<HostResolver> SetHostResolver(std::shared_ptr<HostResolver> resolver);
std::shared_ptr<HostResolver> CurrentHostResolver();

class WhoisClient : public QObject {
    Q_OBJECT
public:
    // The waits of a look-up; tests shorten them.
    struct Timings {
        double resolveTrySeconds = 5.0; // each try to find a name for a dotted address, or an address for a name
        int resolveTries = 3;           // tries for a dotted address that gets no answer
        double connectTrySeconds = 15.0;
        int connectTries = 3;
        double settleSeconds = 0.5;     // the pause after each close
    };
    static void SetTimings(const Timings &timings);
    static Timings CurrentTimings();

    enum class Outcome {
        Sent,               // the query went out; the answer follows through the events
        EmptyEntry,         // nothing to look up (the window beeps)
        AddressWithoutName, // a dotted address that has no host name
        TimedOut,           // no connection after the tries
        ConnectFailed,      // the attempt reported a failure (shown in the response box)
        SendFailed,         // writing the query failed and the user gave up
        Abandoned,          // the client went away during a wait
    };
    enum class SendErrorChoice { Abort, Retry, Ignore };

    // The socket stays owned by the window; the client connects to its events.
    explicit WhoisClient(IPPort *socket, QObject *parent = nullptr);
    ~WhoisClient() override;

    // The entry as it is queried: control characters removed, surrounding blanks removed.
    static QString CleanEntry(const QString &text);
    // Every character a digit or "." (and at least one character).
    static bool IsDottedAddress(const QString &q);
    // One answer line as shown: carriage returns and other control characters (tab kept) removed.
    static QString CleanAnswerLine(const QString &line);
    // Most answer text shown; past it the connection is closed.
    static constexpr qsizetype AnswerLimit = 1024 * 1024;

    Outcome LookUp(const QString &entry);
    bool isRunning() const { return running_; }
    // The host name queried and the address found by the last look-up.
    QString queriedName() const { return queried_; }
    QString foundAddress() const { return address_; }

    // Asked when writing the query fails with an error other than would-block (the window shows
    // its "Surprise Error" box); without a hook the write is abandoned.
    void setSendErrorHook(std::function<SendErrorChoice(int errorNumber)> hook) { sendError_ = std::move(hook); }

    void IPPort1_Connected(int code, const QString &description);
    void IPPort1_DataIn(const QString &text, bool endOfLine);
    void IPPort1_Disconnected(int code, const QString &description);

signals:
    void responseSet(const QString &text);      // the response box := text
    void responseAppended(const QString &text); // text added at the end of the response box
    void domainReplaced(const QString &name);   // the entry := the host name found for an address
    void addressFound(const QString &address);  // the looked-up host's address ("" = none)
    void answerEnded();                          // the server closed: show the answer from its top

private:
    bool closeSocket();
    QString resolve(bool reverse, const QString &what, int tries, bool &abandoned);
    Outcome sendQuery(const QString &query);
    void onIdle();

    QPointer<IPPort> socket_;
    bool running_ = false;
    bool attemptFailed_ = false;
    bool connected_ = false; // the connection of this look-up was reported established
    qsizetype answered_ = 0;
    QString queried_;
    QString address_;
    QTimer idle_;
    std::function<SendErrorChoice(int)> sendError_;
};

} // namespace nox
