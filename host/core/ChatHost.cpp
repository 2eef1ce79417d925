#include "host/core/ChatHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "wire/core/ChatFrame.h"
#include "wire/core/SocketSender.h"
#include "platform/core/ansi.h"
#include "host/core/AccessLists.h"
#include "host/core/HostConfig.h"
#include "host/core/HostRules.h"
#include "host/core/RoomRegistry.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/core/records.h"
#include "platform/core/textfiles.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/ServerSessionRecord.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
ChatHost *g_host = nullptr;

const QString kHostSource = QStringLiteral("Host Message:");

FrameAssembler::Options hostAssemblerOptions()
{
    FrameAssembler::Options o;
    o.tailCap = ChatHost::BufferCap;
    o.pictureCap = ChatHost::BufferCap;
    o.pictureRule = true;
    o.tagTest = false; // the host makes its own test on a fresh buffer (it answers other versions)
    return o;
}
} // namespace

ChatHost *TheChatHost()
{
    return g_host;
}

ChatHost::Connection::Connection() : assembler(hostAssemblerOptions()) {}

void ChatHost::Connection::dropSent()
{
    frameEnds.clear();
    waitingFrom.fill(0);
}

ChatHost::ChatHost(QObject *parent) : QObject(parent)
{
    m_clock.start();
    for (int k = 1; k <= MaxConnectionId; ++k) {
        auto c = std::make_unique<Connection>();
        c->logonTimer = new QTimer(this);
        c->logonTimer->setSingleShot(true);
        connect(c->logonTimer, &QTimer::timeout, this, [this, k] { logonTimedOut(k, m_conns[k]->generation); });
        m_conns[k] = std::move(c);
    }
    connect(&IPD1, &IPDaemon::Connected, this, [this](int n, int, const QString &) { HostConnectionOpened(n); });
    connect(&IPD1, &IPDaemon::DataIn, this, [this](int n, const QString &text, bool) { DispatchHostData(n, text); });
    connect(&IPD1, &IPDaemon::Disconnected, this, [this](int n, int, const QString &) { HostConnectionClosed(n); });
    IPD1.setNoDelay(true);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setInterval(250);
    connect(m_sendTimer, &QTimer::timeout, this, &ChatHost::checkSends);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setInterval(5);
    connect(m_holdTimer, &QTimer::timeout, this, &ChatHost::checkHeld);
    m_log.install();
    g_host = this;
}

ChatHost::~ChatHost()
{
    // The handlers connected to the owner's socket capture this object, so they are disconnected
    // before it goes away.
    setOwnerClient(nullptr);
    if (g_host == this)
        g_host = nullptr;
    m_log.uninstall();
}

// ---------------------------------------------------------------------------------------------
// Threads

void ChatHost::runOnHostThread(const std::function<void()> &fn)
{
    RunBlockingOn(this, fn);
}

void ChatHost::setOwnerClient(IPPort *socket)
{
    // The lock covers the whole exchange, so a reader on another thread cannot see the new socket
    // paired with the old socket's address and ports.
    QMutexLocker lock(&m_ownerMutex);
    for (const QMetaObject::Connection &c : std::exchange(m_ownerConnections, {}))
        QObject::disconnect(c);
    m_ownerClient = socket;
    // A socket that lives on another thread is not queried directly from here. This flag sends
    // isOwnerConnection and ownerClientConnected to the noted copies instead.
    m_ownerElsewhere = socket && socket->thread() != thread();
    m_ownerAddress.clear();
    m_ownerPort = 0;
    m_ownerRemotePort = 0;
    if (!socket || !m_ownerElsewhere)
        return;
    // Noted on the socket's own thread as it connects and closes, read here under the lock.
    const QPointer<IPPort> guard(socket);
    // The socket is the context object of both connections, so this runs on the socket's thread. A
    // port of 0 stands for "not connected", which the readers test for.
    auto note = [this, guard] {
        QMutexLocker l(&m_ownerMutex);
        if (guard && guard->isEstablished()) {
            m_ownerAddress = guard->localAddress();
            m_ownerPort = guard->localPort();
            m_ownerRemotePort = guard->remotePort();
        } else {
            m_ownerAddress.clear();
            m_ownerPort = 0;
            m_ownerRemotePort = 0;
        }
    };
    m_ownerConnections << connect(socket, &IPPort::Connected, socket, note)
                       << connect(socket, &IPPort::Disconnected, socket, note);
    // A socket that was connected before this call will not signal it again, so its ends are noted
    // at once.
    if (socket->isEstablished()) {
        m_ownerAddress = socket->localAddress();
        m_ownerPort = socket->localPort();
        m_ownerRemotePort = socket->remotePort();
    }
}

HostTable ChatHost::table() const
{
    HostTable out;
    for (int k = 1; k <= MaxConnectionId; ++k) {
        const SessionProfile &rec = ConnectionTable[k];
        // A logged-on record stays in the table even when its socket is already down; an open
        // socket is listed even before its logon.
        if (!IPD1.isConnected(k) && rec.ConnectionState != 2)
            continue;
        out.append(HostUser{k, rec.ConnectionState, Trim(rec.UserName), isOwnerConnection(k)});
    }
    return out;
}

void ChatHost::publishTable()
{
    emit tableChanged(table());
}

// ---------------------------------------------------------------------------------------------
// Window life

void ChatHost::Form_Load()
{
    for (SessionProfile &rec : ConnectionTable) {
        rec = SessionProfile();
        ClearProfile(rec);
    }
    // Resetting also steps every generation, so a queued close from an earlier load no longer
    // matches.
    for (int k = 1; k <= MaxConnectionId; ++k)
        resetConnection(k);

    // The private rooms live as long as the host window: every load starts with all of them free.
    RoomRegistry *rooms = RoomRegistry::of(*this);
    // The registry is created once per host and found again on later loads; clear() then empties
    // it in either case.
    if (!rooms)
        rooms = new RoomRegistry([this](const QString &frame, int n) { SendToClient(frame, n); }, this);
    rooms->clear();
    if (!m_rooms)
        m_rooms = rooms;

    // Every file and folder error here is absorbed: what a step cannot read stays as it was.
    QDir().mkpath(BaseFolder + QStringLiteral("nxcfiles"));
    LoadAccessLists();
    ReadHostConfig();

    const QString messages = BaseFolder + QStringLiteral("messages");
    // The counter file is written only together with a new folder, so an existing count is not set
    // back to zero.
    if (!QDir(messages).exists()) {
        QDir().mkpath(messages);
        textfiles::writeLines(messages + QStringLiteral("/mcounter.nxl"), {QStringLiteral("0000000")});
    }
    LoggedOnCount = 0;
    // The mail auto-check's session belongs to the windows (and asks the credential store): it is
    // chosen on the main thread.
    RunOnMainThread([] { ChooseAutoCheckSession(); });
    publishTable();
}

void ChatHost::Form_Unload()
{
    runOnHostThread([this] {
        closeEveryConnection();
        HostLog(kHostSource, QStringLiteral("Disconnecting..."));
        ShutDown();
    });
}

void ChatHost::closeEveryConnection()
{
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (IPD1.isConnected(k))
            closeConnection(k);
}

// Callers are closed before the listener goes off. An error while switching the listener is
// absorbed, so the table is still published afterwards.
void ChatHost::ShutDown()
{
    runOnHostThread([this] {
        closeEveryConnection();
        try {
            IPD1.setLinger(false);
            IPD1.setListening(false);
        } catch (const ControlError &) {
        }
        publishTable();
    });
}

void ChatHost::showMessage(const QString &text)
{
    if (m_hooks.messageBox)
        m_hooks.messageBox(text);
}

void ChatHost::setPointer(bool busy)
{
    // The hook is copied into the call, so what runs on the main thread does not reach back into
    // this object.
    if (m_hooks.pointer)
        RunOnMainThread([hook = m_hooks.pointer, busy] { hook(busy); });
}

void ChatHost::playNotify()
{
    const QString path = BaseFolder + QStringLiteral("notify.wav");
    if (m_hooks.playWave && QFile::exists(path))
        RunOnMainThread([hook = m_hooks.playWave, path] { hook(path); });
}

double ChatHost::logonDeadlineSeconds() const
{
    // A client sends its logon as soon as it is connected: a caller that has not done so within a
    // few seconds is not going to, and holds a number others need.
    return std::min(2.0 * SendTimeout, LogonDeadlineCap);
}

double ChatHost::floodHoldSeconds() const
{
    // Longer than a recipient that reads nothing may hold a sender back: that one is no flood.
    return std::max(2.0 * RecipientStallMs / 1000.0, double(SendTimeout));
}

// ---------------------------------------------------------------------------------------------
// Starting the host

bool ChatHost::StartChatHost()
{
    // Set when an old connection or listener could not be shut down. The start goes on regardless;
    // the only effect is that addressChanged is not emitted at the end.
    bool absorbed = false;
    HostLog(kHostSource, QStringLiteral("Initializing..."));
    ShowStatus(QStringLiteral("\r\n\r\n\r\n  NoxTalk: Initializing. Please wait...\r\n"));
    setPointer(true);

    QString layerStatus;
    runOnHostThread([&] { layerStatus = IPD1.statusText(); });
    if (layerStatus.toLower().contains(QLatin1String("not initialized"))) {
        showMessage(QStringLiteral("Error: Winsock Not Initialized.  Make sure your WinSock is functioning properly, "
                                   "then restart the program."));
        setPointer(false);
        return false;
    }
    runOnHostThread([this] { IPD1.setSocketLayerOn(true); });

    // The owner's own client is disconnected before the restart, since it may be connected to the
    // listener that is about to go down.
    if (m_ownerClient) {
        try {
            m_ownerClient->setConnected(false);
        } catch (const ControlError &) {
            absorbed = true;
        }
    }
    YieldOnce();
    // The old listener is switched off before the port is set below, so a restart can take up a
    // changed HostPort.
    runOnHostThread([&] {
        try {
            IPD1.setListening(false);
        } catch (const ControlError &) {
            absorbed = true;
        }
    });
    YieldOnce();

    // The error is caught on the host thread and carried out in this variable, so no exception has
    // to cross threads and the message is shown by the caller's thread.
    std::optional<ControlError> listenError;
    runOnHostThread([&] {
        try {
            IPD1.setLocalPort(HostPort);
            IPD1.setListening(true);
        } catch (const ControlError &e) {
            listenError = e;
            try {
                IPD1.setListening(false);
            } catch (const ControlError &) {
            }
        }
    });
    if (listenError) {
        const ControlError &e = *listenError;
        showMessage(QStringLiteral("Error: ") + e.text
                    + QStringLiteral(".  Make sure your WinSock is functioning properly, or try configuring NoxTalk "
                                     "Host to a different port."));
        setPointer(false);
        return false;
    }

    auto listening = [this] {
        bool on = false;
        runOnHostThread([&] { on = IPD1.isListening(); });
        return on;
    };
    // Listening is polled for at most half the send time-out, so 15 seconds when SendTimeout is
    // 30. On a time-out the start is reported as failed.
    if (!WaitUntil(listening, SendTimeout / 2.0)) {
        showMessage(QStringLiteral("Timed Out Waiting For WinSock Initialization."));
        HostLog(kHostSource, QStringLiteral("----"));
        setPointer(false);
        return false;
    }
    runOnHostThread([this] { IPD1.setKeepAlive(true); });

    // The listener stays on when the own profile is incomplete: the user can mend it and connect.
    if (auto problem = OwnProfileProblem(OwnProfile.Email, OwnProfile.UserName, OwnProfile.Password)) {
        showMessage(*problem);
        setPointer(false);
        return false;
    }

    setPointer(true);
    HostLog(kHostSource, QStringLiteral("Registering IP..."));
    // From here until the name server connection is closed, a disconnect counts as intended. Each
    // later exit has to set this back to false, the failing one included.
    if (m_hooks.intentionalDisconnect)
        m_hooks.intentionalDisconnect(true);
    QString error;
    RegisterAddress(error);
    // RegisterAddress reports through the text: blank or empty means success, and anything else
    // ends the start with that message.
    if (!Trim(error).isEmpty()) {
        showMessage(error);
        setPointer(false);
        if (m_hooks.intentionalDisconnect)
            m_hooks.intentionalDisconnect(false);
        return false;
    }

    // A socket set on this object goes before the shared one.
    IPPort *ns = m_nameServerSocket ? m_nameServerSocket.data() : NameServerSocket();
    if (ns) {
        try {
            ns->setConnected(false);
        } catch (const ControlError &) {
            absorbed = true;
        }
        // The socket may be deleted while the wait runs; the guard then turns null and counts as
        // disconnected. The result of the wait is not used, so a slow close delays the start by at
        // most SendTimeout.
        QPointer<IPPort> guard(ns);
        WaitUntil([guard] { return !guard || !guard->isConnected(); }, SendTimeout);
    }

    if (!absorbed)
        emit addressChanged(QLatin1String(CrLf) + QStringLiteral("Your IP Is: ") + OwnIPAddress);
    HostLog(kHostSource, QStringLiteral("NoxTalk Ready!"));
    ShowStatus(QStringLiteral("NoxTalk: Host Ready.\r\n"));
    if (m_hooks.intentionalDisconnect)
        m_hooks.intentionalDisconnect(false);
    setPointer(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

void ChatHost::SendToClient(const QString &text, int connection)
{
    if (connection < 1 || connection > MaxConnectionId || !IPD1.isConnected(connection))
        return;
    Connection &c = *m_conns[connection];
    if (c.sendFailed)
        return; // its stream ended with a failed frame; it is being closed
    if (!(m_lastFrame.isSharedWith(text) && m_lastFrame.size() == text.size())) {
        m_lastFrame = text;
        m_lastBytes = toAnsi(text);
    }
    if (m_lastBytes.isEmpty())
        return;
    if (!FitsReceiver(text)) {
        // The receiver would throw it away, and what follows it with it: it is not sent.
        if (!(m_lastOversize.isSharedWith(text) && m_lastOversize.size() == text.size())) {
            m_lastOversize = text;
            HostLog(kHostSource, QStringLiteral("Send Failed - Frame too large"));
        }
        return;
    }
    settleSends(connection);
    if (c.sendFailed)
        return;
    if (IPD1.unsentBytes(connection) + m_lastBytes.size() > UnsentCap) {
        failSend(connection, QStringLiteral("Too much unsent data"));
        return;
    }
    try {
        IPD1.queueBytes(connection, m_lastBytes);
    } catch (const ControlError &e) {
        failSend(connection, e.text);
        return;
    }
    c.handed += m_lastBytes.size();
    c.frameEnds.push_back(Connection::Sent{c.handed, m_lastBytes.size(), m_origin});
    c.waitingFrom[m_origin] += m_lastBytes.size();
    if (c.frameEnds.size() == 1) {
        const qint64 now = nowMs();
        c.lastTakenMs = now;
        const double pieceSeconds = 2.0 * SendTimeout;
        c.frameDeadlineMs =
            now + qint64(1000.0 * FrameDeadlineSeconds(m_lastBytes.size(), IPD1.sendPieceSize(), pieceSeconds));
        c.stallDeadlineMs = now + qint64(1000.0 * pieceSeconds);
    }
    if (!m_sendTimer->isActive())
        m_sendTimer->start();
}

// What the reader has taken: frames done leave the list, and the next frame's deadlines start.
void ChatHost::settleSends(int connection)
{
    Connection &c = *m_conns[connection];
    if (c.frameEnds.empty() || c.sendFailed)
        return;
    const qint64 taken = c.handed - IPD1.unsentBytes(connection);
    const double pieceSeconds = 2.0 * SendTimeout;
    const qint64 now = nowMs();
    if (taken > c.takenMark) {
        c.takenMark = taken;
        c.stallDeadlineMs = now + qint64(1000.0 * pieceSeconds);
        c.lastTakenMs = now;
    }
    bool headDone = false;
    while (!c.frameEnds.empty() && c.frameEnds.front().end <= taken) {
        c.waitingFrom[c.frameEnds.front().origin] -= c.frameEnds.front().size;
        c.frameEnds.pop_front();
        headDone = true;
    }
    if (c.frameEnds.empty())
        return;
    if (headDone) {
        c.frameDeadlineMs =
            now + qint64(1000.0 * FrameDeadlineSeconds(c.frameEnds.front().size, IPD1.sendPieceSize(), pieceSeconds));
        return;
    }
    if (now >= c.stallDeadlineMs)
        failSend(connection, QStringLiteral("Operation would block"));
    else if (now >= c.frameDeadlineMs)
        failSend(connection, QStringLiteral("Send timed out"));
}

void ChatHost::checkSends()
{
    const ClockPass pass(*this);
    bool waiting = false;
    for (int k = 1; k <= MaxConnectionId; ++k) {
        settleSends(k);
        waiting = waiting || (!m_conns[k]->frameEnds.empty() && !m_conns[k]->sendFailed);
    }
    if (!waiting)
        m_sendTimer->stop();
}

void ChatHost::failSend(int connection, const QString &errorText)
{
    Connection &c = *m_conns[connection];
    if (c.sendFailed)
        return;
    c.sendFailed = true;
    c.dropSent();
    setPointer(false);
    HostLog(kHostSource, QStringLiteral("Send Failed - ") + errorText);
    // A stream that ended inside a frame is of no use to its reader, and a reader that does not
    // read would hold its data for ever: the connection closes (after the relay that is running).
    const quint64 generation = c.generation;
    QMetaObject::invokeMethod(this, [this, connection, generation] {
        if (stillOpen(connection, generation))
            closeConnection(connection);
    }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// The connection table

bool ChatHost::stillOpen(int connection, quint64 generation) const
{
    // Both tests are needed: an open socket may belong to a later caller, and an unchanged
    // generation may belong to a socket that has already closed.
    return m_conns[connection]->generation == generation && IPD1.isConnected(connection);
}

bool ChatHost::isOwnerConnection(int connection) const
{
    if (connection < 1 || connection > MaxConnectionId || !IPD1.isConnected(connection))
        return false;
    QMutexLocker lock(&m_ownerMutex);
    // The two ends of one connection mirror each other. If the owner's socket has local port 50000
    // and remote port 6000, its partner here shows remote port 50000 while the host's local port
    // is 6000; the address is compared too.
    if (m_ownerElsewhere)
        return m_ownerPort != 0 && m_ownerPort == IPD1.remotePort(connection)
               && m_ownerAddress == IPD1.remoteHost(connection) && m_ownerRemotePort == IPD1.localPort();
    if (!m_ownerClient)
        return false;
    const IPPort &own = *m_ownerClient;
    if (!own.isEstablished())
        return false;
    return own.localPort() == IPD1.remotePort(connection) && own.localAddress() == IPD1.remoteHost(connection)
           && own.remotePort() == IPD1.localPort();
}

bool ChatHost::ownerClientConnected() const
{
    QMutexLocker lock(&m_ownerMutex);
    // Noted ports are cleared on disconnect, so a port other than 0 is enough to tell that the
    // client is connected.
    if (m_ownerElsewhere)
        return m_ownerPort != 0;
    return m_ownerClient && m_ownerClient->isConnected();
}

QList<int> ChatHost::loggedOn() const
{
    QList<int> out;
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (ConnectionTable[k].ConnectionState == 2)
            out.append(k);
    // The result is a snapshot of numbers; a caller that sends while walking through it should
    // test the state again, as runLoggedOnClose does.
    return out;
}

int ChatHost::findLoggedOn(const QString &name) const
{
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == name)
            return k;
    // Connection numbers start at 1, so 0 can stand for "nobody".
    return 0;
}

int ChatHost::findLoggedOnByKey(const QString &name) const
{
    // Both names pass through UserNameKey, so names that differ as text still match if their keys
    // are equal. findLoggedOn compares the trimmed text exactly.
    const QString key = UserNameKey(name);
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (ConnectionTable[k].ConnectionState == 2 && UserNameKey(Trim(ConnectionTable[k].UserName)) == key)
            return k;
    return 0;
}

void ChatHost::resetConnection(int connection)
{
    Connection &c = *m_conns[connection];
    c.assembler.clear();
    c.logonTimer->stop();
    c.closeHandled = false;
    c.claimedName.clear();
    c.claimed = false;
    c.dropSent();
    c.handed = 0;
    c.takenMark = 0;
    c.sendFailed = false;
    c.pending.clear();
    c.next = 0;
    c.held = false;
    ++c.generation;
    m_waitingLogons.done(connection);
    m_offers.dropConnection(connection);
}

void ChatHost::HostConnectionOpened(int connection)
{
    if (connection < 1 || connection > MaxConnectionId)
        return;
    // A new connection starts from an empty buffer: nothing of an earlier one with the same
    // number may reach it.
    resetConnection(connection);
    SessionProfile &rec = ConnectionTable[connection];
    ClearProfile(rec);
    rec.ConnectionState = 0;
    // A connection that never logs on would hold its number for good; it gets a deadline.
    Connection &c = *m_conns[connection];
    c.logonTimer->start(int(logonDeadlineSeconds() * 1000));

    // Callers that never log on may not take every number: waiting ones make room, and a number
    // stays free for the next caller (the owner's own client among them).
    m_waitingLogons.opened(connection, IPD1.remoteHost(connection));
    const int freeSlots = IPD1.maxConnections() - IPD1.connectionCount();
    for (int k : m_waitingLogons.toClose(connection, freeSlots)) {
        HostLog(IPD1.remoteHost(k), QStringLiteral("Too Many Connections Waiting To Log On. Connection Closed. "));
        closeConnection(k);
    }
    publishTable();
}

void ChatHost::logonTimedOut(int connection, quint64 generation)
{
    // A user who logged on in time is left alone even if the timer still fires.
    if (!stillOpen(connection, generation) || ConnectionTable[connection].ConnectionState == 2)
        return;
    HostLog(IPD1.remoteHost(connection), QStringLiteral("Logon Timed Out. Connection Closed. "));
    closeConnection(connection);
}

// Does the logout of a logged-on user once, for both ways of closing. It leaves the profile
// filled, because the name and peer address are needed here; the callers clear it.
void ChatHost::runLoggedOnClose(int connection)
{
    Connection &c = *m_conns[connection];
    // Set first, so that a close arriving during the notices below does not announce the same
    // logout again.
    c.closeHandled = true;
    SessionProfile &rec = ConnectionTable[connection];
    m_offers.dropConnection(connection);
    if (m_rooms)
        m_rooms->leaveAllRooms(connection);
    // The state drops before the notice goes out, which keeps the leaving user off the list of
    // receivers.
    rec.ConnectionState = 0;
    const QString name = Trim(rec.UserName);
    HostLog(rec.PeerIP, QStringLiteral("User ") + name + QStringLiteral(" Logged Out. "));
    const QString frame = BuildFrame(QStringLiteral("NOX_WHON"), name + QStringLiteral(" Has Left NoxTalk.\r\n"));
    // The list was made before the loop, so each state is tested again in case that user has
    // logged out since.
    for (int j : loggedOn())
        if (ConnectionTable[j].ConnectionState == 2)
            SendToClient(frame, j);
}

void ChatHost::closeConnection(int connection)
{
    if (connection < 1 || connection > MaxConnectionId)
        return;
    Connection &c = *m_conns[connection];
    const quint64 generation = c.generation;
    if (ConnectionTable[connection].ConnectionState == 2 && !c.closeHandled)
        runLoggedOnClose(connection);
    if (c.generation != generation)
        return; // it closed while the others were told, and its record has been cleared already
    c.closeHandled = true;
    c.logonTimer->stop();
    c.pending.clear();
    c.next = 0;
    c.held = false;
    m_waitingLogons.done(connection);
    m_offers.dropConnection(connection);
    c.claimedName.clear();
    c.claimed = false;
    try {
        IPD1.setLinger(false);
        IPD1.setConnected(connection, false);
    } catch (const ControlError &) {
    }
    SessionProfile &rec = ConnectionTable[connection];
    ClearProfile(rec);
    rec.ConnectionState = 0;
}

// Handles the end of a connection whichever side closed it. If the peer went first, the logout is
// still to be done here; after closeConnection it has been done already.
void ChatHost::HostConnectionClosed(int connection)
{
    if (connection < 1 || connection > MaxConnectionId)
        return;
    Connection &c = *m_conns[connection];
    SessionProfile &rec = ConnectionTable[connection];
    if (rec.ConnectionState == 2 && !c.closeHandled)
        runLoggedOnClose(connection);
    rec.ConnectionState = 0;
    c.claimedName.clear();
    c.claimed = false;
    // The list is sent after the state was set to 0, so that the user who left no longer counts as
    // logged on.
    BroadcastUserList();
    ClearProfile(rec);
    rec.ConnectionState = 0;
    // The reset comes after the logout and the broadcast: it clears closeHandled and steps the
    // generation, which frees the number for the next caller.
    resetConnection(connection);
    publishTable();
}

// ---------------------------------------------------------------------------------------------
// Receiving

void ChatHost::DispatchHostData(int connection, const QString &text)
{
    if (connection < 1 || connection > MaxConnectionId)
        return;
    Connection &c = *m_conns[connection];
    const quint64 generation = c.generation;
    const QString peer = IPD1.remoteHost(connection);

    // Only the start of a connection's data is tested for the protocol tag. A piece that is still
    // no longer than the tag and is its beginning (the whole tag included) waits for the rest.
    const qsizetype startSize = c.assembler.buffer().size() + text.size();
    const bool tagPrefix = startSize <= TagLength && ProtocolTag.startsWith(c.assembler.buffer() + text);
    if (c.assembler.isEmpty() && LacksProtocolTag(text) && !tagPrefix) {
        if (auto tag = OtherVersionTag(text)) {
            SendToClient(*tag + QStringLiteral("NOX_TEXT~!NoxConference Version 3.00 For Windows95.\r\n\r\n"
                                               "NoxTalk Server: Sorry, Your Version Of NoxTalk Is Out Of Date And "
                                               "Not Compatible With This Server.  See Your HELP Menu For "
                                               "Information On Obtaining The Latest Version Of NoxConference.\r\n"
                                               "~@~@"),
                         connection);
            YieldOnce();
            HostLog(peer, QStringLiteral("Invalid Version: ") + *tag + QStringLiteral(". Connection Closed. "));
        } else {
            HostLog(peer, QStringLiteral("[ERROR] Bad Data. Connection Closed. "));
        }
        if (m_conns[connection]->generation == generation)
            closeConnection(connection);
        return;
    }

    // A buffer that holds no more than a tag's worth of text besides blanks, and is not the start
    // of the tag, can begin no frame: it is dropped, so its blanks never join the next frame.
    if (!tagPrefix && startSize <= 256 && Trim(c.assembler.buffer() + text).size() <= TagLength) {
        c.assembler.clear();
        return;
    }

    FrameAssembler::Result result = c.assembler.feed(text);
    if (result.frames.isEmpty() && result.fault == FrameAssembler::Fault::None)
        return;

    // The arrival's frames are dispatched from the connection's list, a slice at a time; no more
    // of its data is read until the list is done.
    IPD1.setAcceptData(connection, false);
    if (c.next >= c.pending.size()) {
        c.pending = std::move(result.frames);
        c.next = 0;
        c.lastWord.clear();
    } else {
        c.pending += result.frames;
    }
    c.pendingFault = result.fault;
    c.pendingFaultWord = result.lastWord;
    dispatchPending(connection);
}

// Whether what `sender`'s frames left waiting at some recipient that still reads passes `bound`.
bool ChatHost::holdsBack(int sender, qint64 bound)
{
    for (int r = 1; r <= MaxConnectionId; ++r) {
        Connection &rc = *m_conns[r];
        if (rc.waitingFrom[sender] <= bound)
            continue;
        settleSends(r);
        if (rc.sendFailed || rc.waitingFrom[sender] <= bound)
            continue;
        if (rc.lastTakenMs >= 0 && nowMs() - rc.lastTakenMs >= RecipientStallMs)
            continue; // it reads nothing: its own deadlines deal with it
        return true;
    }
    return false;
}

void ChatHost::dispatchPending(int connection)
{
    // One slice is bounded (SliceFrames, SliceChars): its deadlines may share one clock reading.
    const ClockPass pass(*this);
    Connection &c = *m_conns[connection];
    const quint64 generation = c.generation;
    const QString peer = IPD1.remoteHost(connection);
    int frames = 0;
    qsizetype chars = 0;
    try {
        while (c.next < c.pending.size()) {
            if (holdsBack(connection, c.held ? RelayHoldBound / 2 : RelayHoldBound)) {
                if (!c.held) {
                    c.held = true;
                    c.heldSinceMs = nowMs();
                } else if (nowMs() - c.heldSinceMs > qint64(floodHoldSeconds() * 1000)) {
                    // The others cannot keep up with what it sends: it is the one that goes.
                    HostLog(peer, QStringLiteral("Flooding. Connection Closed. "));
                    closeConnection(connection);
                    return;
                }
                if (!m_holdTimer->isActive())
                    m_holdTimer->start();
                return;
            }
            c.held = false;
            if (frames >= SliceFrames || chars >= SliceChars) {
                scheduleDispatch(connection);
                return;
            }
            const Frame f = std::move(c.pending[c.next++]);
            c.lastWord = f.word;
            ++frames;
            chars += f.payload.size();
            m_origin = connection;
            dispatchFrame(connection, f.word, f.payload);
            m_origin = 0;
            if (!stillOpen(connection, generation))
                return; // closed while dispatching: what is left belongs to nobody
        }
    } catch (...) {
        m_origin = 0;
        c.pending.clear();
        c.next = 0;
        c.held = false;
        c.assembler.clear();
        HostLog(peer, QStringLiteral("[ERROR] 4: ") + c.lastWord);
        IPD1.setAcceptData(connection, true);
        return;
    }
    c.pending.clear();
    c.next = 0;
    if (c.pendingFault == FrameAssembler::Fault::Malformed) {
        c.assembler.clear();
        HostLog(peer, QStringLiteral("[ERROR] 3: ") + c.pendingFaultWord);
    } else if (c.pendingFault == FrameAssembler::Fault::TooLarge) {
        // More unfinished data than any frame of ours needs (1 MiB): the error path, before any
        // frame of it was cut; the connection stays.
        c.assembler.clear();
        HostLog(peer, QStringLiteral("[ERROR] : ") + c.lastWord);
    }
    c.pendingFault = FrameAssembler::Fault::None;
    IPD1.setAcceptData(connection, true);
}

void ChatHost::scheduleDispatch(int connection)
{
    const quint64 generation = m_conns[connection]->generation;
    QMetaObject::invokeMethod(this, [this, connection, generation] {
        if (stillOpen(connection, generation))
            dispatchPending(connection);
    }, Qt::QueuedConnection);
}

void ChatHost::checkHeld()
{
    const ClockPass pass(*this);
    bool any = false;
    for (int k = 1; k <= MaxConnectionId; ++k) {
        if (!m_conns[k]->held)
            continue;
        if (!IPD1.isConnected(k)) {
            m_conns[k]->held = false;
            continue;
        }
        dispatchPending(k);
        any = any || m_conns[k]->held;
    }
    if (!any)
        m_holdTimer->stop();
}

// The logon word is handled ahead of the admission test because it is how a caller gets to state
// 2. The user list and table go out after each attempt, whatever its outcome.
void ChatHost::dispatchFrame(int connection, const QString &word, const QString &payload)
{
    if (word == QLatin1String("NOXLOGON")) {
        HostLog(IPD1.remoteHost(connection), QStringLiteral("New Connection Request. "));
        LogonUser(payload, connection);
        BroadcastUserList();
        publishTable();
        return;
    }
    if (ConnectionTable[connection].ConnectionState != 2)
        return; // not admitted: dropped without a word

    // The word is passed along because one relay serves several kinds of frame, as with pictures,
    // file control and rooms further down.
    if (word == QLatin1String("NOX_TEXT") || word == QLatin1String("NOX_ACTI") || word == QLatin1String("NOX_TRTF")) {
        RelayChatLine(word, payload, connection);
    } else if (word == QLatin1String("NOX_PROF")) {
        AnswerProfileRequest(payload, connection);
    } else if (word == QLatin1String("NOX_RING")) {
        RelayRing(payload, connection);
    } else if (word == QLatin1String("NOX_SURF")) {
        RelaySurf(payload, connection);
    } else if (word == QLatin1String("NOX_LIST")) {
        BroadcastUserList();
    } else if (IsPictureWord(word)) {
        // A picture that carries an abort marker is not passed on.
        if (!payload.contains(QLatin1String("NOX_UABR")))
            RelayPicture(payload, connection, word);
    } else if (word == QLatin1String("NOX_QFIL") || word == QLatin1String("NOX_OFIL")
               || word == QLatin1String("NOX_SFIL") || word == QLatin1String("NOX_EFIL")
               || word == QLatin1String("NOX_AFIL")) {
        RelayFileControl(payload, connection, word);
    } else if (word == QLatin1String("NOX_PRIV") || word == QLatin1String("NOX_PRES")
               || word == QLatin1String("NOX_PNTR") || word == QLatin1String("NOX_PTXT")
               || word == QLatin1String("NOX_PNAM") || word == QLatin1String("NOX_PLOC")
               || word == QLatin1String("NOX_PWHO") || word == QLatin1String("NOX_PLEA")
               || word == QLatin1String("NOX_PLIS")) {
        // The registry is set in Form_Load; before that, room frames have no effect.
        if (m_rooms)
            m_rooms->dispatch(word, payload, connection);
    }
    // "NOX_SYST", "NOX_WHON", "NOX_PSTX" and unknown words: accepted, no effect.
}

} // namespace nox
