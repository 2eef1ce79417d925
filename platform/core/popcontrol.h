#pragma once
// The POP3 client control the mail window drives: log on (USER/PASS, then STAT and LIST), fetch a
// message whole (RETR) or its header and first body lines (TOP), delete (DELE), disconnect (QUIT).
//
// Every action starts at once and ends with actionDone(ok, error); the header, start, line and end
// events of a fetch all arrive before its actionDone. Header lines are unfolded; body lines lose
// the dot-stuffing and are otherwise kept as received. The password never reaches the trail.
#include <QList>
#include <QString>

#include "platform/core/lineclient.h"

namespace nox {

class PopControl : public LineClient {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 110;

    explicit PopControl(QObject *parent = nullptr);

    // Set before a logon. Server may carry ":port".
    QString User;
    QString Password;
    QString Server;
    // The most bytes one fetched message may bring (header and body lines with their line ends);
    // 0 = no bound. A fetch that passes it drops the connection (a POP server cannot be stopped
    // in the middle of a message) and fails with TooLargeText.
    qint64 MaxMessageBytes = 0;
    static QString TooLargeText(qint64 limit);
    // The last fetch failed because the message passed MaxMessageBytes.
    bool lastFetchTooLarge() const { return tooLarge_; }

    // Known after a logon.
    int messageCount() const { return count_; }
    qint64 totalSize() const { return total_; }
    // Size of message n (1-based) from the server's list; 0 when unknown.
    qint64 messageSize(int n) const { return n >= 1 && n <= sizes_.size() ? sizes_[n - 1] : 0; }

    bool isBusy() const { return step_ != Step::Idle; }

    void logon();
    // maxLines 0: the whole message; otherwise the header and that many body lines.
    void retrieve(int messageNumber, int maxLines);
    void remove(int messageNumber);
    // DELE deleteNumber and the fetch of messageNumber sent together when the server offers
    // PIPELINING (one after the other otherwise); ends as the fetch does. The delete's own
    // result is lastDeleteOk() / lastDeleteError().
    void removeThenRetrieve(int deleteNumber, int messageNumber, int maxLines);
    bool lastDeleteOk() const { return deleteOk_; }
    QString lastDeleteError() const { return deleteError_; }
    bool offersPipelining() const { return pipelining_; }
    // QUIT (the server then removes the deleted messages) and close; done at once when closed.
    void quit();
    // Drops the connection without QUIT: nothing marked for deletion is removed.
    void abort();

signals:
    void actionDone(bool ok, const QString &error);
    void header(const QString &field, const QString &value);
    void transferStarted();
    void transfer(qint64 bytesSoFar, const QString &line);
    void transferEnded();

protected:
    void onConnected() override;
    void onLine(const QByteArray &line) override;
    void onFailure(const QString &text) override;
    void onClosed() override;

private:
    enum class Step { Idle, Greeting, User, Pass, Stat, List, ListLines, Capa, CapaLines, FetchStatus, FetchHeader, FetchBody, Dele, DeleThenFetch, Quit };
    void finish(bool ok, const QString &error = QString());
    void command(const QByteArray &cmd, const QString &trailText = QString());
    bool startAction();
    void flushHeader();

    Step step_ = Step::Idle;
    int count_ = 0;
    qint64 total_ = 0;
    QList<qint64> sizes_;
    QString pendingField_, pendingValue_;
    qint64 bytes_ = 0;
    qint64 fetched_ = 0; // header and body bytes of the message being fetched
    bool tooLarge_ = false;
    bool pipelining_ = false;
    bool deleteOk_ = true;
    QString deleteError_;
    QByteArray fetchCommand_; // the fetch that follows a DELE when the server does not pipeline
    void startFetch(int messageNumber, int maxLines, bool send);
    bool loggedOn_ = false;
};

} // namespace nox
