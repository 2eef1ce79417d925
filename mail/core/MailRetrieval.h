#pragma once
// Getting mail from a POP server into the folder store, as an event-driven job on a PopControl:
//
//  - getMail: log on, learn the count and total size, fetch every message into mailfles/new
//    (the header and first body line, or - deleting on the server - the whole message), then
//    disconnect. Deleting on the server, each message is copied into MAIN right after it was
//    stored and only then deleted on the server; a message whose storing or copy failed stays on
//    the server and is reported.
//  - readOne: fetch one whole message of the New view again, for reading.
//  - deleteOnServer: log on and delete the given message numbers.
//
// The window shows what the signals say and waits once, at its edge, for finished().
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "mail/core/MailStore.h"

namespace nox {

class PopControl;

class MailRetrieval : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, LogonFailed, Failed, Cancelled };

    explicit MailRetrieval(PopControl *pop, QObject *parent = nullptr);
    ~MailRetrieval() override;

    // The pause before the disconnect at the end of a retrieval (one second; tests shorten it).
    static void SetSettleSeconds(double seconds);

    void getMail(const QString &user, const QString &password, const QString &server, bool deleteOnServer);
    // entry: the list entry of message number (its parsed fields stay as they are).
    void readOne(const QString &user, const QString &password, const QString &server, int number, const MessageHeader &entry);
    void deleteOnServer(const QString &user, const QString &password, const QString &server, const QList<int> &numbers);
    // Ends a logon or the disconnect at once. During a fetch the message under way completes
    // (so nothing deleted on the server is lost) unless the server has not finished it within
    // CancelGraceSeconds; then the connection is dropped and the partial message is not kept.
    void cancel();
    static constexpr double CancelGraceSeconds = 2.0;

    bool isRunning() const { return running_; }
    bool deleteMode() const { return deleteMode_; }
    int messageCount() const { return count_; }
    qint64 totalSize() const { return total_; }
    // Entries 1..n in server order (entry 0 is unused).
    const QList<MessageHeader> &headers() const { return headers_; }
    // Messages copied into MAIN by a retrieval that deletes on the server.
    int movedCount() const { return moved_; }
    QStringList failures() const { return failures_; }
    bool wasCancelled() const { return cancelled_; }
    // The entry of readOne as it came back (its RawHeader refreshed).
    const MessageHeader &readEntry() const { return readEntry_; }

signals:
    void trailShown(const QString &text);       // a trail line for the status label (never the password)
    void loggedOn(int count, qint64 total);
    void fileStatus(const QString &text);       // the progress text
    void progress(qint64 done, qint64 total);
    void transferShown(bool shown);             // the progress bar and text shown or hidden
    void messageListed(int position, const QString &line);
    void messageFailed(const QString &description);
    void finished(Outcome outcome, const QString &error);

private:
    enum class Job { None, GetMail, ReadOne, Delete };
    void start(Job job, const QString &user, const QString &password, const QString &server);
    void onDone(bool ok, const QString &error);
    // Fetches the next message; deleteFirst (a message safe in MAIN) is deleted on the server
    // in the same exchange.
    void fetchNext(int deleteFirst = 0);
    void afterFetch(bool ok, const QString &error);
    void endSession();
    // Deletes the next message of the delete list on the server; ends the session after the last.
    void deleteNext();
    void complete(Outcome o, const QString &error = QString());
    void abortNow();

    void onHeader(const QString &field, const QString &value);
    void onStart();
    void onLine(qint64 bytes, const QString &line);
    void onEnd();

    enum class Phase { Idle, Logon, Fetch, Dele, Quit };
    QPointer<PopControl> pop_;
    Job job_ = Job::None;
    Phase phase_ = Phase::Idle;
    bool running_ = false;
    bool deleteMode_ = false;
    bool cancelRequested_ = false;
    bool cancelled_ = false;
    bool aborting_ = false;
    quint64 runId_ = 0; // tells a late timer of an earlier job apart
    bool serverDisconnected_ = false;
    bool stored_ = false;
    int count_ = 0;
    qint64 total_ = 0;
    int current_ = 0;
    int moved_ = 0;
    QList<MessageHeader> headers_;
    MessageHeader readEntry_;
    MessageHeader *entry_ = nullptr;
    QList<int> deleteList_;
    int deleteIndex_ = 0;
    int pendingDelete_ = 0; // the message whose DELE went with the fetch under way
    QStringList failures_;
    std::unique_ptr<QFile> body_;
    QString expected_;
    Outcome outcome_ = Outcome::Done;
    QString error_;
};

} // namespace nox
