/*
 * Accepts TCP connections on one listening socket and gives each a number from 1 up, reporting
 * arrivals, data and closes through signals that carry the number. Each number indexes a slot
 * holding the socket and a generation, and posted calls compare generations so that work queued
 * for an earlier connection cannot touch a later one. Incoming data and peer closes both pass
 * through one posted drain per slot, which delivers bytes before the close. Sending is bounded by
 * a cap on unsent bytes, with ReadyToSend following a refusal. Handlers may close a connection or
 * delete the object, so state is checked again after a signal.
 */
#include "platform/core/ipdaemon.h"

#include "platform/core/socketretire.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/core/ansi.h"

namespace nox {

namespace {

// While a connection's accept-data is off, the socket reads no more than this from the system,
// so a peer that keeps sending is held back by TCP instead of filling memory.
constexpr qint64 kHeldReadBuffer = 64 * 1024;

// Gives an IPv4 address, or an IPv4 one mapped into IPv6, in dotted form; any other address yields
// an empty string.
QString dotted(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

} // namespace

// One slot more than the maximum, so a connection number is used directly as the index and entry 0
// is never handed out.
IPDaemon::IPDaemon(QObject *parent) : QObject(parent), slots_(DefaultMaxConnections + 1) {}

IPDaemon::~IPDaemon()
{
    // Signals are cut before abort(), which can emit disconnected at once and would otherwise call
    // back into an object being destroyed.
    for (Slot &s : slots_) {
        if (s.socket) {
            s.socket->disconnect(this);
            s.socket->abort();
        }
    }
    if (server_)
        server_->close();
}

QString IPDaemon::statusText() const
{
    return QStringLiteral("TCP/IP ready");
}

// Port 0 is accepted and lets the system choose one. A change does not move a server that already
// listens; it applies at the next setListening(true).
void IPDaemon::setLocalPort(int port)
{
    if (port < 0 || port > 65535)
        throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid local port"));
    localPort_ = port;
}

// While listening this is the port really bound, so after asking for port 0 the caller reads the
// chosen number here.
int IPDaemon::localPort() const
{
    return (server_ && server_->isListening()) ? int(server_->serverPort()) : localPort_;
}

void IPDaemon::setListening(bool on)
{
    // Stopping ends only the acceptance of newcomers; connections already numbered carry on.
    if (!on) {
        if (server_) {
            server_->close();
            server_->deleteLater();
            server_ = nullptr;
        }
        return;
    }
    if (server_ && server_->isListening())
        return;
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!localAddress_.isEmpty()) {
        QHostAddress a;
        if (!a.setAddress(localAddress_) || a.protocol() != QAbstractSocket::IPv4Protocol)
            throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid local address"));
        address = a;
    }
    // The new server stays local until listen() succeeds, so a failure throws without having
    // touched server_.
    auto *server = new QTcpServer(this);
    if (!server->listen(address, quint16(localPort_))) {
        const auto err = server->serverError();
        const QString text = server->errorString();
        delete server;
        int code = SocketError::Other;
        if (err == QAbstractSocket::AddressInUseError)
            code = SocketError::AddressInUse;
        else if (err == QAbstractSocket::SocketAccessError)
            code = SocketError::AccessDenied;
        throw ControlError(code, text);
    }
    server_ = server;
    connect(server_, &QTcpServer::newConnection, this, &IPDaemon::onNewConnection);
}

bool IPDaemon::isListening() const
{
    return server_ && server_->isListening();
}

// Lowering the limit drops nobody: connections with higher numbers live on, and only the search
// for a free number is narrowed.
void IPDaemon::setMaxConnections(int n)
{
    maxConnections_ = qBound(1, n, DefaultMaxConnections);
}

// Null for a number outside 1 to DefaultMaxConnections, so callers must check. The limit set by
// setMaxConnections is not applied here, since higher numbers may still be in use.
IPDaemon::Slot *IPDaemon::slot(int n)
{
    return (n >= 1 && n <= DefaultMaxConnections) ? &slots_[n] : nullptr;
}

const IPDaemon::Slot *IPDaemon::slot(int n) const
{
    return (n >= 1 && n <= DefaultMaxConnections) ? &slots_[n] : nullptr;
}

void IPDaemon::onNewConnection()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *s = server_->nextPendingConnection();
        if (!s)
            break;
        int n = 0;
        // The lowest free number wins: with 1 and 3 taken, the newcomer becomes 2. A slot whose
        // Disconnected has not finished still counts as taken.
        for (int i = 1; i <= maxConnections_; ++i) {
            if (!slots_[i].used) {
                n = i;
                break;
            }
        }
        if (n == 0) {
            // Every number taken: the newcomer is closed at once.
            s->abort();
            s->deleteLater();
            continue;
        }
        // A pending socket is a child of its server; without the new parent, deleting the server
        // in setListening(false) would delete the live connections too.
        s->setParent(this);
        Slot &sl = slots_[n];
        sl = Slot{};
        sl.socket = s;
        sl.used = true;
        sl.open = true;
        // The fresh generation is captured by the handlers below, which do nothing once the slot
        // has moved on to another value.
        sl.gen = ++nextGen_;
        const quint64 gen = sl.gen;
        if (keepAlive_)
            s->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        if (noDelay_)
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (receiveSize_ > 0)
            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveSize_);
        connect(s, &QTcpSocket::readyRead, this, [this, n, gen] {
            if (slots_[n].gen == gen)
                scheduleDrain(n);
        });
        connect(s, &QTcpSocket::disconnected, this, [this, n, gen] { onPeerClosed(n, gen); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, n, gen](QAbstractSocket::SocketError e) {
            Slot &x = slots_[n];
            // An orderly close by the peer is not treated as an error and keeps the slot's default
            // code. Other errors are kept here until deliverClose reports them.
            if (x.gen != gen || e == QAbstractSocket::RemoteHostClosedError)
                return;
            x.closeCode = SocketError::ConnectionReset;
            if (x.socket)
                x.closeText = x.socket->errorString();
        });
        connect(s, &QTcpSocket::bytesWritten, this, [this, n, gen](qint64) {
            Slot &x = slots_[n];
            // Acts only after sendBytes refused something, and clearing the flag gives one
            // ReadyToSend per refusal rather than one per write.
            if (x.gen != gen || !x.blocked || sendRoom(n) <= 0)
                return;
            x.blocked = false;
            QPointer<IPDaemon> self(this);
            QMetaObject::invokeMethod(this, [self, n, gen] {
                if (self && self->slots_[n].gen == gen)
                    emit self->ReadyToSend(n);
            }, Qt::QueuedConnection);
        });
        QPointer<IPDaemon> self(this);
        // Posted before the first drain, so the handler sees Connected ahead of any data from the
        // same connection.
        QMetaObject::invokeMethod(this, [self, n, gen] {
            if (self && self->slots_[n].gen == gen)
                emit self->Connected(n, 0, QStringLiteral("OK"));
        }, Qt::QueuedConnection);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        scheduleDrain(n);
    }
}

// Keeps at most one drain waiting per slot, so a burst of readyRead signals leads to a single read
// of everything buffered.
void IPDaemon::scheduleDrain(int n)
{
    Slot *s = slot(n);
    if (!s || !s->used || s->drainScheduled)
        return;
    s->drainScheduled = true;
    const quint64 gen = s->gen;
    QPointer<IPDaemon> self(this);
    QMetaObject::invokeMethod(this, [self, n, gen] {
        if (self)
            self->drain(n, gen);
    }, Qt::QueuedConnection);
}

void IPDaemon::drain(int n, quint64 gen)
{
    Slot *s = slot(n);
    if (!s || s->gen != gen)
        return;
    // Cleared before the signal goes out, so data arriving while the handler runs can post the
    // next drain.
    s->drainScheduled = false;
    // With accept-data off, a pending close is held back as well; setAcceptData(true) posts the
    // drain that resumes both.
    if (!s->acceptData)
        return;
    if (s->socket) {
        const QByteArray bytes = s->socket->readAll();
        if (!bytes.isEmpty()) {
            QPointer<IPDaemon> self(this);
            if (rawData_)
                emit BytesIn(n, bytes);
            else
                emit DataIn(n, fromAnsi(bytes), false);
            if (!self)
                return;
            s = slot(n);
            // A changed generation means the handler closed this connection, so the rest of the
            // drain no longer applies.
            if (s->gen != gen)
                return;
            // The handler may have turned accept-data off; what came meanwhile waits for it.
            if (!s->acceptData)
                return;
            // More came in during the handler: it is read in another posted round, and a pending
            // close waits until nothing is left.
            if (s->socket && s->socket->bytesAvailable() > 0) {
                scheduleDrain(n);
                return;
            }
        }
    }
    if (s->closePending)
        deliverClose(n, gen);
}

// From here isConnected() is false and sends are refused, though the socket is kept because unread
// bytes may remain in it.
void IPDaemon::onPeerClosed(int n, quint64 gen)
{
    Slot *s = slot(n);
    if (!s || s->gen != gen || !s->open)
        return;
    s->open = false;
    s->closePending = true;
    // The close is raised after the data that came before it (by the drain).
    scheduleDrain(n);
}

void IPDaemon::deliverClose(int n, quint64 gen)
{
    Slot *s = slot(n);
    if (!s || s->gen != gen)
        return;
    const int code = s->closeCode;
    const QString text = s->closeText.isEmpty() ? QStringLiteral("Connection closed by the remote host")
                                                : s->closeText;
    if (s->socket) {
        QTcpSocket *sock = s->socket;
        s->socket = nullptr;
        sock->disconnect(this);
        sock->deleteLater();
    }
    s->open = false;
    s->closePending = false;
    s->gen = ++nextGen_; // stale posted calls drop out; the number stays taken during the event
    const quint64 closing = s->gen;
    QPointer<IPDaemon> self(this);
    emit Disconnected(n, code, text);
    if (!self)
        return;
    // The slot is freed only after the handler returns, so a newcomer cannot receive this number
    // while its close is still being handled.
    Slot *after = slot(n);
    if (after->gen == closing)
        *after = Slot{};
}

bool IPDaemon::isConnected(int n) const
{
    const Slot *s = slot(n);
    return s && s->used && s->open;
}

// Only closing is done here; true is ignored. If the peer's close is still pending, this one
// replaces it: undelivered data is dropped and Disconnected reports code 0.
void IPDaemon::setConnected(int n, bool on)
{
    if (on)
        return;
    Slot *s = slot(n);
    if (!s || !s->used || (!s->open && !s->closePending))
        return;
    s->open = false;
    s->closePending = false;
    // Makes drains and events already posted for this connection stale, so nothing but the
    // Disconnected below follows.
    s->gen = ++nextGen_;
    const quint64 closing = s->gen;
    if (s->socket) {
        QTcpSocket *sock = s->socket;
        s->socket = nullptr;
        retire(sock, true);
    }
    QPointer<IPDaemon> self(this);
    // Posted so that Disconnected arrives after the caller has returned; until then the number
    // stays taken.
    QMetaObject::invokeMethod(this, [self, n, closing] {
        if (!self)
            return;
        if (self->slots_[n].gen != closing)
            return;
        emit self->Disconnected(n, 0, QStringLiteral("OK"));
        if (!self)
            return;
        if (self->slots_[n].gen == closing)
            self->slots_[n] = Slot{};
    }, Qt::QueuedConnection);
}

void IPDaemon::retire(QTcpSocket *s, bool graceful)
{
    s->disconnect(this);
    RetireSocket(s, graceful);
}

QString IPDaemon::remoteHost(int n) const
{
    const Slot *s = slot(n);
    return (s && s->used && s->socket) ? dotted(s->socket->peerAddress()) : QString();
}

int IPDaemon::remotePort(int n) const
{
    const Slot *s = slot(n);
    return (s && s->used && s->socket) ? int(s->socket->peerPort()) : 0;
}

QString IPDaemon::localAddressOf(int n) const
{
    const Slot *s = slot(n);
    return (s && s->used && s->socket) ? dotted(s->socket->localAddress()) : QString();
}

void IPDaemon::setDataToSend(int n, const QString &text)
{
    sendBytes(n, toAnsi(text));
}

// Takes what fits under the cap and throws WouldBlock for the rest. With a cap of 1000 and 900
// bytes unsent, a 250-byte call writes 100, sets accepted to 100 and throws; the caller reads
// charactersAccepted() and sends the other 150 after ReadyToSend.
void IPDaemon::sendBytes(int n, const QByteArray &bytes)
{
    Slot *s = slot(n);
    if (!s || !s->open || !s->socket || s->socket->state() != QAbstractSocket::ConnectedState) {
        if (s)
            s->accepted = 0;
        throw ControlError(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
    }
    const qint64 room = sendRoom(n);
    if (bytes.size() <= room) {
        if (!bytes.isEmpty())
            s->socket->write(bytes);
        s->accepted = int(bytes.size());
        return;
    }
    s->accepted = int(room);
    if (room > 0)
        s->socket->write(bytes.constData(), room);
    s->blocked = true;
    throw ControlError(SocketError::WouldBlock, QStringLiteral("Operation would block"));
}

// Ignores the cap and takes everything, leaving the accepted count alone. It can push the unsent
// amount past the cap, after which sendBytes has no room until enough has gone out.
void IPDaemon::queueBytes(int n, const QByteArray &bytes)
{
    Slot *s = slot(n);
    if (!s || !s->open || !s->socket || s->socket->state() != QAbstractSocket::ConnectedState)
        throw ControlError(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
    if (!bytes.isEmpty())
        s->socket->write(bytes);
}

qint64 IPDaemon::unsentBytes(int n) const
{
    const Slot *s = slot(n);
    return (s && s->open && s->socket) ? s->socket->bytesToWrite() : 0;
}

int IPDaemon::charactersAccepted(int n) const
{
    const Slot *s = slot(n);
    return s ? s->accepted : 0;
}

qint64 IPDaemon::sendRoom(int n) const
{
    const Slot *s = slot(n);
    if (!s || !s->open || !s->socket)
        return 0;
    // Clamped because queueBytes or a lowered cap can leave more unsent than the cap allows.
    return qMax<qint64>(0, sendCap_ - s->socket->bytesToWrite());
}

void IPDaemon::setSendPieceSize(int size)
{
    if (size < 1)
        throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid send-piece size"));
    sendPieceSize_ = size;
}

void IPDaemon::setSendCap(qint64 bytes)
{
    sendCap_ = qMax<qint64>(0, bytes);
}

// Applied when a connection is accepted, so existing ones keep their size; 0 leaves the system's
// default.
void IPDaemon::setReceiveSize(int bytes)
{
    receiveSize_ = qMax(0, bytes);
}

void IPDaemon::setAcceptData(int n, bool on)
{
    Slot *s = slot(n);
    if (!s || !s->used)
        return;
    if (s->acceptData == on)
        return;
    s->acceptData = on;
    // A read buffer size of 0 means unlimited in Qt.
    if (s->socket)
        s->socket->setReadBufferSize(on ? 0 : kHeldReadBuffer);
    // Bytes buffered while delivery was off need not raise readyRead again, so a drain is posted
    // by hand.
    if (on)
        scheduleDrain(n);
}

bool IPDaemon::acceptData(int n) const
{
    const Slot *s = slot(n);
    return s && s->acceptData;
}

// Applies to open connections at once and, through the stored flag, to those accepted later.
void IPDaemon::setKeepAlive(bool on)
{
    keepAlive_ = on;
    for (Slot &s : slots_)
        if (s.socket)
            s.socket->setSocketOption(QAbstractSocket::KeepAliveOption, on ? 1 : 0);
}

void IPDaemon::setNoDelay(bool on)
{
    noDelay_ = on;
    for (Slot &s : slots_)
        if (s.socket)
            s.socket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

// Asks the socket itself rather than the stored flag, so it tells what is in force on that
// connection.
bool IPDaemon::noDelaySet(int n) const
{
    const Slot *s = slot(n);
    return s && s->open && s->socket && s->socket->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0;
}

int IPDaemon::connectionCount() const
{
    int count = 0;
    // Runs over all numbers, not just up to the current limit, because a lowered limit leaves
    // higher ones connected.
    for (int i = 1; i <= DefaultMaxConnections; ++i)
        if (slots_[i].used && slots_[i].open)
            ++count;
    return count;
}

} // namespace nox
