#pragma once
// The chat host: the listener `IPD1`, the connection table (nox::ConnectionTable, one record per
// connection 1..32), one reassembly buffer per connection, the logon gates, the relays and the
// host log. Widget-free: message boxes, the pointer, the window title and the owner's panes are
// reached through hooks that the host window installs, so the host runs in tests without windows.
//
// The owner's own chat client is recognised by its socket: a connection whose peer address and
// port are the local address and port of the socket given to setOwnerClient().
//
// Threads: the host works on the thread it lives on. In the program that is a thread of its own
// (HostService); its listener events, relays and sends run there and never wait on a window. The
// few calls a window makes (starting, closing a connection, shutting down) are carried to that
// thread; what the windows show comes out as signals (the log, the title, the connection table
// as a snapshot) and through the shared procedures, which post to the windows' thread.
//
// Sending never waits: a frame goes whole into the connection's outgoing data at once, so frames
// never interleave and a slow reader holds up nobody else. What a connection leaves unsent is
// bounded (UnsentCap), a frame must be taken within its deadline (FrameDeadlineSeconds) and the
// reader must take something every 2 x SendTimeout seconds while data waits; a connection past
// any of these has its send failure logged and is closed.
//
// Receiving is paced by sending: the frames of one arrival are worked through in slices
// (SliceFrames, SliceChars), with the event loop running between them, and what a sender's frames
// make the host send is counted against that sender at every recipient until it is taken. While
// more than RelayHoldBound of it waits at a recipient that is still reading, the host reads no
// further from that sender (it waits until the recipients are down to half of that); so a sender
// goes only as fast as the others can read, and nobody else's data waits behind more than that
// bound of his. A recipient that takes nothing for RecipientStallMs holds nobody back (its own
// deadlines and UnsentCap deal with it). A sender held back for longer than SendTimeout seconds
// at a stretch keeps flooding: it is the one that is closed.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "wire/core/FrameAssembler.h"
#include "host/core/HostLog.h"
#include "host/core/LogonSlots.h"
#include "host/core/TransferOffers.h"
#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"

#include <QTimer>

namespace nox {

// The private-room registry plugs in here; without one the room words are accepted and ignored.
class HostRoomService {
public:
    virtual ~HostRoomService() = default;
    // Serves one room word ("NOX_PRIV", "NOX_PRES", ...) from logged-on connection `sender`.
    // Throws HostPassError (or anything) when the payload cannot be taken apart.
    virtual void dispatch(const QString &word, const QString &payload, int sender) = 0;
    // A logged-on connection closes: it leaves every room in use.
    virtual void leaveAllRooms(int connection) = 0;
};

// Thrown by a dispatched operation whose payload cannot be taken apart: ends the receiving pass on
// its error path.
struct HostPassError {};

// One row of the connection table as the windows see it.
struct HostUser {
    int connection = 0;
    int16_t state = 0; // ConnectionState: 0 connected, 2 logged on
    QString name;      // trimmed UserName
    bool owner = false; // the owner's own client
};
using HostTable = QList<HostUser>; // open connections, ascending

class ChatHost : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConnectionId = 32;
    static constexpr qsizetype BufferCap = 1024 * 1024; // per-connection unfinished data
    // The most frames, and payload characters, of one sender dispatched before the event loop runs.
    static constexpr int SliceFrames = 64;
    static constexpr qsizetype SliceChars = 64 * 1024;
    // What one sender's frames may leave waiting at one recipient before the host stops reading it.
    static constexpr qint64 RelayHoldBound = 256 * 1024;
    // A recipient that has taken nothing for this long while data waits holds back no sender.
    static constexpr int RecipientStallMs = 1000;
    // The longest a connection may stay without logging on, in seconds.
    static constexpr double LogonDeadlineCap = 10.0;

    explicit ChatHost(QObject *parent = nullptr);
    ~ChatHost() override;

    // The listener (the host window's IPD1).
    IPDaemon IPD1;

    // ---- Window-side effects (all optional) ----
    struct Hooks {
        std::function<void(const QString &)> messageBox;   // OK-only message box
        std::function<void(bool busy)> pointer;            // hourglass over the main window
        std::function<void(const QString &)> playWave;     // asynchronous wave playing
        std::function<void(bool)> intentionalDisconnect;   // the main window's flag
        // Trimmed e-mail addresses of the current address group (the group gate); the default
        // is the group published in memory (CurrentAccessGroup).
        std::function<QStringList()> accessGroupEmails;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks &hooks() { return m_hooks; }

    // The owner's own chat client socket (the main window's IPPort1). It may live on another
    // thread: the host then knows it by the addresses it reports when it connects.
    void setOwnerClient(IPPort *socket);
    // The name-server socket that StartChatHost closes after registering (the main window's IPPort2).
    void setNameServerSocket(IPPort *socket) { m_nameServerSocket = socket; }

    void setRoomService(HostRoomService *rooms) { m_rooms = rooms; }

    // The host log (nox::HostLog writes here while this host exists).
    HostLogStore &log() { return m_log; }

    // ---- The host window's life ----
    // Loading: empty tables, folders nxcfiles and messages, deny list and groups, settings. Does
    // not listen.
    void Form_Load();
    // Unloading: closes every connection, logs "Disconnecting...", stops listening.
    void Form_Unload();

    // Opens the listener on HostPort and registers the own address; true when the host is ready
    // (a failure has been shown through the message-box hook).
    bool StartChatHost();

    // Writes one whole frame to connection n (nothing when n is not open); a failure is logged.
    void SendToClient(const QString &text, int connection);

    // ---- Listener events ----
    void HostConnectionOpened(int connection);
    void DispatchHostData(int connection, const QString &text);
    void HostConnectionClosed(int connection);

    // ---- Operations (public for the room registry and for tests) ----
    void LogonUser(const QString &payload, int connection);
    void BroadcastUserList();
    void AnnounceJoin(int connection);
    void AnswerProfileRequest(const QString &payload, int sender);
    void RelayRing(const QString &payload, int sender);
    void RelaySurf(const QString &payload, int sender);
    void RelayPicture(const QString &payload, int sender, const QString &word);
    void RelayFileControl(const QString &payload, int sender, const QString &word);
    void RelayChatLine(const QString &word, const QString &payload, int sender);

    // The host closes connection n: a logged-on connection's close handling runs now, once; the
    // record is cleared afterwards.
    void closeConnection(int connection);

    // Whether connection n's peer is the owner's own client socket.
    bool isOwnerConnection(int connection) const;
    // Whether the owner's own client socket is connected (to this host or another). Safe on the
    // host's thread while the socket lives on the windows' thread: read there it is the
    // connection as last noted at its connected and closed events.
    bool ownerClientConnected() const;
    // Logged-on connections, ascending.
    QList<int> loggedOn() const;
    // The first logged-on connection whose trimmed user name equals name; 0 when none.
    int findLoggedOn(const QString &name) const;
    // The first logged-on connection whose name, without blanks, equals name without blanks.
    int findLoggedOnByKey(const QString &name) const;

    // Seconds a connection may stay without logging on.
    double logonDeadlineSeconds() const;
    // Seconds a sender may stay held back before it is closed for flooding (SendTimeout, at least
    // twice RecipientStallMs).
    double floodHoldSeconds() const;
    // Whether the host has stopped reading connection n because of what its frames left waiting.
    bool isHeldBack(int connection) const { return connection >= 1 && connection <= MaxConnectionId && m_conns[connection]->held; }

    // The one shut-down: closes every open connection (a logged-on one with its close handling)
    // and stops listening. Every caller (the shut-down command, the program's end, the host
    // window's unload) uses it.
    void ShutDown();

    // Bytes connection n has been handed that its reader has not taken yet.
    qint64 unsentBytes(int connection) const { return IPD1.unsentBytes(connection); }

    // The connection table as the windows see it: every open or logged-on record, ascending.
    HostTable table() const;
    // Tells the windows the table changed (the host does so itself after every change it makes).
    void publishTable();

    // Runs fn on the host's thread and waits for it; at once when called there.
    void runOnHostThread(const std::function<void()> &fn);

signals:
    void titleChanged(const QString &title);   // " 3 User(s)" after a logon attempt
    void addressChanged(const QString &label); // the address label after a start
    void tableChanged(const nox::HostTable &table); // after every change of the connection table

private:
    struct Connection {
        FrameAssembler assembler;
        QTimer *logonTimer = nullptr;
        bool closeHandled = false; // the logged-on close handling has run for this opening
        bool claimed = false;      // a logon under claimedName is under way or done
        QString claimedName;       // the name this connection logs on with (from the gates on)
        quint64 generation = 0;    // bumps at every opening and close
        // Receiving: the frames of an arrival not dispatched yet, from `next` on, and the fault
        // that ended the arrival (dealt with after its frames).
        QList<Frame> pending;
        qsizetype next = 0;
        FrameAssembler::Fault pendingFault = FrameAssembler::Fault::None;
        QString pendingFaultWord;
        QString lastWord;
        bool held = false;          // reading stopped for what this sender's frames left waiting
        qint64 heldSinceMs = 0;     // on the host's clock (nowMs), while held
        // Sending: the frames not yet taken by the reader, by their end offset in the count of
        // bytes ever handed over (`handed`) and the connection whose frame made the host send
        // them (0: the host itself); the head frame's deadlines.
        struct Sent {
            qint64 end = 0;
            qint64 size = 0;
            int origin = 0;
        };
        std::deque<Sent> frameEnds;
        std::array<qint64, MaxConnectionId + 1> waitingFrom{}; // bytes not taken, by origin
        qint64 handed = 0;
        qint64 takenMark = 0;
        // On the host's clock (nowMs): when the reader last took something (or data began to
        // wait; -1 before any), and the head frame's deadlines.
        qint64 lastTakenMs = -1;
        qint64 frameDeadlineMs = 0;
        qint64 stallDeadlineMs = 0;
        bool sendFailed = false;
        Connection();
        void dropSent();
    };

    void runLoggedOnClose(int connection);
    void resetConnection(int connection);
    void refuse(int connection, const QString &notice, const QString &logText, const QString &peer);
    void logonTimedOut(int connection, quint64 generation);
    void dispatchFrame(int connection, const QString &word, const QString &payload);
    void dispatchPending(int connection);
    void scheduleDispatch(int connection);
    bool holdsBack(int sender, qint64 bound);
    void checkHeld();
    void playNotify();
    void showMessage(const QString &text);
    void setPointer(bool busy);
    bool isInAccessGroup(const QString &email, const QStringList &members) const;
    bool stillOpen(int connection, quint64 generation) const;
    void closeEveryConnection();
    void settleSends(int connection);
    void checkSends();
    void failSend(int connection, const QString &errorText);

    Hooks m_hooks;
    mutable QMutex m_ownerMutex;
    QPointer<IPPort> m_ownerClient;   // read directly only when it lives on the host's thread
    bool m_ownerElsewhere = false;    // the owner's socket lives on another thread
    QString m_ownerAddress;           // its local address and port while it is connected there
    int m_ownerPort = 0;
    int m_ownerRemotePort = 0;
    QList<QMetaObject::Connection> m_ownerConnections;
    QTimer *m_sendTimer = nullptr;
    QTimer *m_holdTimer = nullptr;    // runs while a sender is held back
    // The send deadlines are read for every frame to every recipient: within one pass over an
    // arrival's slice (or one timer tick) they all use one reading of the clock (ClockPass).
    QElapsedTimer m_clock;
    qint64 m_passNowMs = 0;
    int m_passDepth = 0;
    qint64 nowMs() const { return m_passDepth > 0 ? m_passNowMs : m_clock.elapsed(); }
    struct ClockPass {
        explicit ClockPass(ChatHost &host) : h(host)
        {
            if (h.m_passDepth++ == 0)
                h.m_passNowMs = h.m_clock.elapsed();
        }
        ~ClockPass() { --h.m_passDepth; }
        ChatHost &h;
    };
    int m_origin = 0;                 // the connection whose frame is being dispatched
    QString m_lastOversize;           // the frame last refused for its length (logged once)
    QString m_lastFrame;              // the frame last encoded (a relay sends one frame to many)
    QByteArray m_lastBytes;
    QPointer<IPPort> m_nameServerSocket;
    HostRoomService *m_rooms = nullptr;
    HostLogStore m_log;
    std::array<std::unique_ptr<Connection>, MaxConnectionId + 1> m_conns;
    LogonSlots m_waitingLogons;
    TransferOffers m_offers;
};

// The running host (the one whose window is loaded); nullptr when none.
ChatHost *TheChatHost();

} // namespace nox
