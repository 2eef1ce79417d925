#pragma once
// The chat client's connection: the chat socket (`IPPort1`) and its word table, and the roads the
// client takes on it — the logon to the own host, a call to another user's host (looked up at the
// name server), hanging up back to the own host, and the client's own close.
//
// Every road runs as steps driven by the socket's events and the connection's own timers; nothing
// here nests an event loop. A road reports what it does through signals and ends with finished();
// a window that must hand a result back waits for that once, at its edge.
//
// The flags that the client's roads and the socket's events share by name (ChatConnected,
// ChatConnectFailed, IntentionalDisconnect) and PeerAddress stay in Globals.h, and are set and
// cleared at the steps where the connection's rules say so. The rest of the state is kept here.
//
// Settings read as a road runs: HostPort, SendTimeout, OwnIPAddress, OwnProfile.
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "chat/core/ChatClient.h"
#include "platform/core/ipport.h"

namespace nox {

class NameServerClient;

class ChatConnection : public QObject {
    Q_OBJECT
public:
    enum class Host { Own, Other };

    explicit ChatConnection(QObject *parent = nullptr);
    ~ChatConnection() override;

    // The chat socket; the connection owns it.
    IPPort *socket() const { return socket_; }
    // The word table of the chat socket; windows plug their words in here.
    ChatClient &receiver() { return receiver_; }

    // Where a call looks the other user up (the client stays without one: every call then fails
    // as "Can't Connect.  Couldn't Reach Name Server.").
    void setDirectory(NameServerClient *directory);
    // Where the client finds the own host: "" = the machine's own address as the socket reports
    // it. A machine whose host listens only on the loopback interface sets "127.0.0.1".
    void setOwnHostAddress(const QString &address) { ownHostAddress_ = address; }
    QString ownHostAddress() const { return ownHostAddress_; }

    // ---- The roads; each ends with finished(ok). One at a time: a road asked for while another
    // runs is refused (false) and nothing happens. ----
    // The logon to the own host (after `settleMs`); ok when the logon went out.
    bool connectOwnHost(int settleMs = 0);
    // A call to the user whose address the own profile's Target holds, from the close of the own
    // connection on (IntentionalDisconnect held during the close): the profile checks, the
    // look-up, the connection and the logon. ok when the other host admitted the logon; every
    // failure reports failed(message) and goes back to the own host.
    bool call();
    // Hangs up: back to the own host. ok when the own logon went out.
    bool hangUp();
    // Closes the chat socket as the client's own close and waits (at most `seconds`) for its event.
    bool closeOwn(double seconds);
    // Whether a road runs.
    bool isBusy() const { return road_ != Road::None; }
    // Ends the road under way without finishing it and ignores the socket's events from now on
    // (the window is going).
    void stop();

    // A logon went out on this connection and its ready reply is still due.
    bool logonAwaited() const { return logonAwaited_; }

    // The socket's events.
    void IPPort1_Connected(int code, const QString &description);
    void IPPort1_Disconnected(int code, const QString &description);
    void IPPort1_DataIn(const QString &text, bool endOfLine);

signals:
    void statusLine(const QString &line);       // a status line, ending in CrLf where it has one
    void discussionLine(const QString &text);   // plain discussion text, whole, as it arrived
    // The own host got the logon (Own), or another user's host admitted it (Other).
    void connected(ChatConnection::Host host);
    // The host's ready reply acknowledged the logon; `label` is whose system it is + ":".
    void ready(const QString &label);
    // The connection did not open outside a road's own handling ("User's System Is Not On-line").
    void refused();
    // The connection ended (not while the client closes it on purpose for a call); own = the
    // client's own close.
    void closed(bool own);
    // The own connection was closed for a call: the window switches to the not-connected state.
    void leftOwnHost();
    // The client is about to log on to the own host: what belonged to the host it was on goes.
    void leavingHost();
    // A call failed; `message` is for the user ("" = none). The road goes back to the own host.
    void failed(const QString &message);
    void finished(bool ok);

private:
    enum class Road { None, Close, Own, Call, HangUp };

    bool begin(Road road);
    void finishRoad(bool ok);
    // Runs `then` once `until` holds (checked at every socket event and once at once) or
    // `seconds` have passed.
    void waitFor(std::function<bool()> until, double seconds, std::function<void()> then);
    void check();
    void fire();
    void cancelWait();
    void closeThen(double seconds, std::function<void()> then);
    void openThen(std::function<void()> then);

    void ownBegin();
    void ownResolve(const QString &host, QDeadlineTimer until);
    void ownOpen(bool resolveFailed);
    void ownOpened();
    void ownEnd(bool ok);

    void callAfterClose();
    void callLookedUp(const QString &message);
    void callOpened();
    void callLoggedOn();
    void commonEnding(const QString *message);

    bool sendLogon(bool toOwnHost);
    void handleSystemReply(const QString &payload);

    QPointer<IPPort> socket_;
    ChatClient receiver_;
    QPointer<NameServerClient> directory_;
    QString ownHostAddress_;
    QString target_;

    Road road_ = Road::None;
    bool stopped_ = false;
    std::function<void(bool)> afterOwn_; // what follows the own logon inside a road
    std::function<bool()> until_;
    std::function<void()> then_;
    QTimer deadline_;
    QTimer checkSoon_;

    bool logonAwaited_ = false;
    int pendingOwnCloses_ = 0;      // own closes whose event is still due
    quint64 connectionSerial_ = 0;  // bumps at every connection that opens
    quint64 logonSerial_ = 0;       // the connection the last logon went out on
};

} // namespace nox
