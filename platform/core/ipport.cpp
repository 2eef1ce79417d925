/*
 * Runs one outgoing TCP connection at a time and turns socket callbacks into queued events. The
 * host is stored as an address or resolved in the background; opening connects at once or leaves
 * that to the look-up's callback. Arriving bytes pass through scheduleDrain, drain and deliver,
 * which cuts them into lines when an end of line is set. Opening, closing, a socket failure and a
 * peer close bump gen_, and callbacks carry the value they were made under, so stale ones drop
 * out. Handlers may close, reopen or delete the object, so code that continues after an emit
 * checks again.
 */
#include "platform/core/ipport.h"

#include "platform/core/socketretire.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

#include "platform/core/ansi.h"

namespace nox {

namespace {

// How long a closed connection may keep flushing its last data before it is cut.

bool looksDotted(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    return re.match(text).hasMatch();
}

bool validHostText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return re.match(text).hasMatch();
}

// Folds Qt's error kinds into the codes the events carry. A remote close and a general network
// error both become ConnectionReset, and kinds without a case become Other; the system's text
// travels separately.
int mapSocketError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return SocketError::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError: return SocketError::HostNotFound;
    case QAbstractSocket::SocketTimeoutError: return SocketError::TimedOut;
    case QAbstractSocket::RemoteHostClosedError: return SocketError::ConnectionReset;
    case QAbstractSocket::NetworkError: return SocketError::ConnectionReset;
    case QAbstractSocket::SocketAccessError: return SocketError::AccessDenied;
    case QAbstractSocket::AddressInUseError: return SocketError::AddressInUse;
    default: return SocketError::Other;
    }
}

} // namespace

IPPort::IPPort(QObject *parent) : QObject(parent) {}

IPPort::~IPPort()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    if (socket_) {
        // Disconnect before aborting: abort() can emit disconnected, which would otherwise call
        // back into an object that is being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

QString IPPort::statusText() const
{
    return QStringLiteral("TCP/IP ready");
}

QString FirstIPv4Address(const QHostInfo &info)
{
    if (info.error() != QHostInfo::NoError)
        return {};
    for (const QHostAddress &a : info.addresses()) {
        bool ok = false;
        // An IPv4-mapped IPv6 address also converts, so it counts as a match and comes out in
        // plain dotted form. Other IPv6 addresses are passed over.
        const quint32 v4 = a.toIPv4Address(&ok);
        if (ok)
            return QHostAddress(v4).toString();
    }
    return {};
}

QString IPPort::localHost()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

void IPPort::setRemoteHost(const QString &host)
{
    if (opening_ || established_)
        throw ControlError(SocketError::AlreadyConnected,
                           QStringLiteral("Cannot change the remote host while connected"));
    const QString text = host.trimmed();
    if (text.isEmpty()) {
        // Clearing the host also cancels a running look-up, so its answer cannot fill resolved_
        // again afterwards.
        if (lookupId_ >= 0)
            QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
        remoteHostText_.clear();
        resolved_.clear();
        return;
    }
    if (!validHostText(text))
        throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid host name or address"));

    if (looksDotted(text)) {
        QHostAddress a;
        if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
            throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid address"));
        if (lookupId_ >= 0)
            QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
        remoteHostText_ = text;
        resolved_ = a.toString();
        return;
    }

    // A name: setting the same name again while it resolves (callers poll by re-assigning) keeps
    // the running look-up.
    if (text == remoteHostText_ && lookupId_ >= 0)
        return;
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    remoteHostText_ = text;
    resolved_ = QStringLiteral("0.0.0.0");
    const quint64 gen = ++lookupGen_;
    lookupId_ = QHostInfo::lookupHost(text, this, [this, gen](const QHostInfo &info) {
        // A newer look-up has raised lookupGen_, so a late answer for an earlier name must not
        // overwrite resolved_ or start a connect.
        if (gen != lookupGen_)
            return;
        lookupId_ = -1;
        const QString found = FirstIPv4Address(info);
        resolved_ = found.isEmpty() ? QStringLiteral("255.255.255.255") : found;
        // Set only when setConnected(true) came before the answer. Otherwise the result is just
        // stored for a later open.
        if (waitingForLookup_) {
            waitingForLookup_ = false;
            startConnect();
        }
    });
}

QString IPPort::remoteHost() const
{
    return resolved_;
}

void IPPort::setConnected(bool on)
{
    if (on) {
        if (opening_ || established_)
            throw ControlError(SocketError::AlreadyConnected, QStringLiteral("Already connected"));
        if (remoteHostText_.isEmpty())
            throw ControlError(SocketError::InvalidArgument, QStringLiteral("No remote host set"));
        if (remotePort_ < 1 || remotePort_ > 65535)
            throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid remote port"));
        // A new generation starts before any callback is made, and the line buffer is emptied so
        // that a partial line of the previous connection cannot be joined to the first data of
        // this one.
        ++gen_;
        opening_ = true;
        lineBuffer_.clear();
        lineScanFrom_ = 0;
        if (resolved_ == QLatin1String("0.0.0.0")) {
            waitingForLookup_ = true;
            return;
        }
        startConnect();
        return;
    }

    if (!opening_ && !established_)
        return;
    // The bump makes Connected, DataIn and ReadyToSend calls already posted for this connection
    // drop out, so after a local close unread data and a partial line are discarded, not
    // delivered.
    ++gen_;
    waitingForLookup_ = false;
    opening_ = false;
    established_ = false;
    drainScheduled_ = false;
    lineBuffer_.clear();
    lineScanFrom_ = 0;
    if (socket_) {
        QTcpSocket *s = socket_;
        socket_ = nullptr;
        retire(s, true);
    }
    QPointer<IPPort> self(this);
    // Posted without a generation check, unlike the other events, so this close is still reported
    // when the caller opens again before the event loop runs.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            emit self->Disconnected(0, QStringLiteral("OK"));
    }, Qt::QueuedConnection);
}

void IPPort::startConnect()
{
    const quint64 gen = gen_;
    if (resolved_ == QLatin1String("255.255.255.255")) {
        // The attempt is over at once: isConnected() already reads false before the failure event
        // arrives. The generation stays the same, so the posted call passes its check unless the
        // caller opens again first.
        opening_ = false;
        QPointer<IPPort> self(this);
        QMetaObject::invokeMethod(this, [self, gen] {
            if (self && self->gen_ == gen)
                emit self->Connected(SocketError::HostNotFound, QStringLiteral("Host not found"));
        }, Qt::QueuedConnection);
        return;
    }
    auto *s = new QTcpSocket(this);
    socket_ = s;
    // The handlers are attached before connectToHost so that no early signal is missed, and each
    // holds the generation of this attempt.
    connect(s, &QTcpSocket::connected, this, [this, gen] { onSocketConnected(gen); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, gen](QAbstractSocket::SocketError) { onSocketError(gen); });
    connect(s, &QTcpSocket::disconnected, this, [this, gen] { onSocketDisconnected(gen); });
    connect(s, &QTcpSocket::readyRead, this, [this, gen] { scheduleDrain(gen); });
    connect(s, &QTcpSocket::bytesWritten, this, [this, gen](qint64) {
        // Only a hand-over that was refused earlier leads to ReadyToSend, and only once some room
        // is back. Clearing blocked_ before posting gives one event per refusal, however many
        // writes complete after it.
        if (gen != gen_ || !blocked_ || sendRoom() <= 0)
            return;
        blocked_ = false;
        QPointer<IPPort> self(this);
        QMetaObject::invokeMethod(this, [self, gen] {
            if (self && self->gen_ == gen)
                emit self->ReadyToSend();
        }, Qt::QueuedConnection);
    });
    s->connectToHost(QHostAddress(resolved_), quint16(remotePort_));
}

void IPPort::onSocketConnected(quint64 gen)
{
    if (gen != gen_)
        return;
    opening_ = false;
    established_ = true;
    // Applies a no-delay choice made before the connection existed; setNoDelay itself touches the
    // socket only once it is established.
    if (noDelay_ && socket_)
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QPointer<IPPort> self(this);
    QMetaObject::invokeMethod(this, [self, gen] {
        if (self && self->gen_ == gen)
            emit self->Connected(0, QStringLiteral("OK"));
    }, Qt::QueuedConnection);
}

void IPPort::onSocketError(quint64 gen)
{
    if (gen != gen_ || !socket_)
        return;
    if (established_)
        return; // the disconnected signal follows and reports the close
    // The attempt failed.
    const int code = mapSocketError(socket_->error());
    const QString text = socket_->errorString();
    // Code and text are read before the socket is given up. The bump silences further signals of
    // the failed attempt, so the posted event must carry the new value, not the one passed in.
    ++gen_;
    opening_ = false;
    QTcpSocket *s = socket_;
    socket_ = nullptr;
    retire(s, false);
    QPointer<IPPort> self(this);
    const quint64 now = gen_;
    QMetaObject::invokeMethod(this, [self, now, code, text] {
        if (self && self->gen_ == now)
            emit self->Connected(code, text);
    }, Qt::QueuedConnection);
}

void IPPort::onSocketDisconnected(quint64 gen)
{
    if (gen != gen_ || !established_ || !socket_)
        return;
    int code = 0;
    QString text = QStringLiteral("Connection closed by the remote host");
    const auto err = socket_->error();
    // An ordinary close by the peer, or no recorded error, is reported with code 0. Other errors
    // pass on their mapped code and the system's text.
    if (err != QAbstractSocket::UnknownSocketError && err != QAbstractSocket::RemoteHostClosedError) {
        code = mapSocketError(err);
        text = socket_->errorString();
    }
    established_ = false;
    opening_ = false;
    // The data still unread goes out before the close event; the socket is kept until then.
    QPointer<QTcpSocket> s = socket_;
    socket_ = nullptr;
    // Drains still queued for the old generation now do nothing, so the posted call below reads
    // the remaining bytes itself. That keeps the last data ahead of Disconnected.
    ++gen_;
    const quint64 closedGen = gen_;
    QPointer<IPPort> self(this);
    QMetaObject::invokeMethod(this, [self, s, closedGen, code, text] {
        if (!self)
            return;
        if (s) {
            const QByteArray rest = s->readAll();
            s->deleteLater();
            if (self->gen_ != closedGen)
                return; // reopened meanwhile: the old connection's tail is stale
            if (!rest.isEmpty())
                self->deliver(rest, false);
            // The DataIn handlers run inside deliver and may have deleted or reopened this object.
            // self is tested first because gen_ cannot be read from a deleted object.
            if (!self || self->gen_ != closedGen)
                return;
        }
        if (self->gen_ != closedGen)
            return;
        // What is left here never got its end of line; it goes out with the flag false before the
        // close event.
        if (!self->lineBuffer_.isEmpty()) {
            const QByteArray tail = self->lineBuffer_;
            self->lineBuffer_.clear();
            self->lineScanFrom_ = 0;
            emit self->DataIn(fromAnsi(tail), false);
            if (!self || self->gen_ != closedGen)
                return;
        }
        emit self->Disconnected(code, text);
    }, Qt::QueuedConnection);
}

void IPPort::scheduleDrain(quint64 gen)
{
    // Several readyRead signals share one posted drain, which reads all that has arrived by the
    // time it runs.
    if (gen != gen_ || drainScheduled_)
        return;
    drainScheduled_ = true;
    QPointer<IPPort> self(this);
    QMetaObject::invokeMethod(this, [self, gen] {
        if (self)
            self->drain(gen);
    }, Qt::QueuedConnection);
}

void IPPort::drain(quint64 gen)
{
    if (gen != gen_)
        return;
    drainScheduled_ = false;
    if (!socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty())
        deliver(bytes, false);
}

void IPPort::deliver(const QByteArray &bytes, bool)
{
    QPointer<IPPort> self(this);
    const quint64 gen = gen_;
    if (eol_.isEmpty()) {
        emit DataIn(fromAnsi(bytes), false);
        return;
    }
    lineBuffer_ += bytes;
    for (;;) {
        // Checked on every round because the previous DataIn handler may have closed the
        // connection, which empties lineBuffer_ and bumps gen_.
        if (!self || gen_ != gen)
            return;
        if (eol_.isEmpty()) {
            // A handler switched to raw data: what is still buffered goes out as it is (an empty
            // end of line would otherwise be found at position 0 again and again).
            if (!lineBuffer_.isEmpty())
                emit DataIn(fromAnsi(std::exchange(lineBuffer_, QByteArray())), false);
            return;
        }
        // Only what arrived since the last search can hold the next end of line.
        const qsizetype at = lineBuffer_.indexOf(eol_, qMin(lineScanFrom_, lineBuffer_.size()));
        if (at < 0) {
            // Steps back by one byte less than the end of line, in case it arrived split. With
            // "\r\n" and "abc\r" buffered, 4 - 2 + 1 = 3, so the next search starts at the "\r"
            // and finds the pair once "\n" arrives.
            lineScanFrom_ = qMax<qsizetype>(0, lineBuffer_.size() - eol_.size() + 1);
            if (lineBuffer_.size() <= LineCap)
                return;
            // A line longer than the cap is handed on in pieces of the cap (flag false), so a
            // peer that never ends its line cannot make the buffer grow without end.
            const QByteArray piece = lineBuffer_.left(LineCap);
            lineBuffer_.remove(0, LineCap);
            lineScanFrom_ = 0;
            emit DataIn(fromAnsi(piece), false);
            continue;
        }
        const QByteArray line = lineBuffer_.left(at);
        // The line and its terminator leave the buffer before the emit, so a handler that waits in
        // a nested event loop cannot have the same line delivered twice.
        lineBuffer_.remove(0, at + eol_.size());
        lineScanFrom_ = 0;
        emit DataIn(fromAnsi(line), true);
    }
}

void IPPort::retire(QTcpSocket *s, bool graceful)
{
    if (!s)
        return;
    // Cuts the socket's signals to this object first, so nothing it does while closing reaches the
    // handlers here.
    s->disconnect(this);
    RetireSocket(s, graceful);
}

bool IPPort::isConnected() const
{
    return opening_ || established_;
}

bool IPPort::isEstablished() const
{
    return established_;
}

void IPPort::setDataToSend(const QString &text)
{
    sendBytes(toAnsi(text));
}

void IPPort::sendBytes(const QByteArray &bytes)
{
    if (!established_ || !socket_) {
        accepted_ = 0;
        throw ControlError(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
    }
    // With a cap of 65536 and 60000 bytes unsent, room is 5536. Handing over 8192 bytes writes
    // 5536, sets accepted_ to 5536 and throws WouldBlock; the caller resends from that offset
    // after ReadyToSend.
    const qint64 room = sendRoom();
    if (bytes.size() <= room) {
        if (!bytes.isEmpty())
            socket_->write(bytes);
        accepted_ = int(bytes.size());
        return;
    }
    accepted_ = int(room);
    if (room > 0)
        socket_->write(bytes.constData(), room);
    blocked_ = true;
    throw ControlError(SocketError::WouldBlock, QStringLiteral("Operation would block"));
}

void IPPort::setSendPieceSize(int size)
{
    if (size < 1)
        throw ControlError(SocketError::InvalidArgument, QStringLiteral("Invalid send-piece size"));
    sendPieceSize_ = size;
}

void IPPort::setSendCap(qint64 bytes)
{
    // A negative cap becomes 0, with which any non-empty hand-over is refused with nothing taken.
    sendCap_ = qMax<qint64>(0, bytes);
}

qint64 IPPort::sendRoom() const
{
    if (!established_ || !socket_)
        return 0;
    // The cap may be lowered below what is already waiting, so the difference is held at 0.
    return qMax<qint64>(0, sendCap_ - socket_->bytesToWrite());
}

void IPPort::setNoDelay(bool on)
{
    noDelay_ = on;
    if (socket_ && established_)
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

bool IPPort::noDelaySet() const
{
    return socket_ && established_ && socket_->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0;
}

QString IPPort::localAddress() const
{
    if (!established_ || !socket_)
        return {};
    bool ok = false;
    const quint32 v4 = socket_->localAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

int IPPort::localPort() const
{
    return (established_ && socket_) ? socket_->localPort() : 0;
}

QString IPPort::peerAddress() const
{
    if (!established_ || !socket_)
        return {};
    bool ok = false;
    const quint32 v4 = socket_->peerAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

} // namespace nox
