#include "platform/core/lineclient.h"

#include <algorithm>

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include "platform/core/ansi.h"
#include "platform/core/ipport.h"

namespace nox {

namespace {
// One resolver for the whole process, built on first use; while it is empty, open uses QHostInfo.
LineClient::Resolver &resolverSlot()
{
    static LineClient::Resolver r;
    return r;
}
} // namespace

void LineClient::SetResolver(Resolver resolver)
{
    resolverSlot() = std::move(resolver);
}

LineClient::LineClient(quint16 defaultPort, QObject *parent) : QObject(parent), defaultPort_(defaultPort)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Closing first means onFailure finds no socket left and a late look-up result is ignored.
        closeConnection();
        onFailure(QStringLiteral("The server did not answer within ") + QString::number(timeoutSeconds_) +
                  QStringLiteral(" seconds."));
    });
}

LineClient::~LineClient()
{
    if (socket_) {
        // The derived part is already destroyed here, so the signals are cut before abort can
        // raise disconnected.
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
    }
}

bool LineClient::SplitServer(const QString &text, quint16 defaultPort, QString &host, quint16 &port)
{
    QString t = text.trimmed();
    port = defaultPort;
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    // A port is read where there is exactly one colon, so "mail:2110" gives port 2110 and "::1"
    // stays whole as a host. "mail:" fails because the empty port does not convert.
    if (colon >= 0 && t.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const uint p = t.mid(colon + 1).toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        port = quint16(p);
        t = t.left(colon);
    }
    host = t.trimmed();
    return !host.isEmpty() && !HasLineBreak(host);
}

bool LineClient::IsServerAddress(const QString &text)
{
    QString host;
    quint16 port = 0;
    if (!SplitServer(text, 1, host, port))
        return false;
    QHostAddress literal;
    if (literal.setAddress(host))
        return literal.protocol() == QAbstractSocket::IPv4Protocol;
    // Letters, digits and hyphens in labels of 1 to 63 characters.
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    if (!name.match(host).hasMatch())
        return false;
    if (host.contains(QLatin1Char('.')))
        return host.size() >= 4; // as the windows always asked of a dotted name

    return !FirstIPv4Address(QHostInfo::fromName(host)).isEmpty();
}

namespace {
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0);
}
} // namespace

bool LineClient::HasLineBreak(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

QString LineClient::OneLine(const QString &text)
{
    QString v = text;
    std::replace_if(v.begin(), v.end(), isLineBreak, QLatin1Char(' '));
    return v;
}

bool LineClient::isConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void LineClient::open(const QString &server)
{
    closeConnection();
    closing_ = false;
    buffer_.clear();
    QString host;
    if (!SplitServer(server, defaultPort_, host, port_)) {
        // Posted, so the caller has returned from open before onFailure runs.
        QTimer::singleShot(0, this, [this, server] { onFailure(QStringLiteral("Invalid server name: ") + server); });
        return;
    }
    const int gen = ++generation_;
    emit trail(2, QStringLiteral("Connecting to ") + host + QStringLiteral(":") + QString::number(port_));
    auto connectTo = [this, gen](const QString &address) {
        if (gen != generation_)
            return; // a later open or a close came first
        if (address.isEmpty()) {
            onFailure(QStringLiteral("The server's name could not be found."));
            return;
        }
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, [this] {
            armTimeout();
            onConnected();
        });
        connect(socket_, &QTcpSocket::readyRead, this, &LineClient::readLines);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (closing_)
                return;
            if (e == QAbstractSocket::RemoteHostClosedError) {
                return; // disconnected follows
            }
            // Copied now because closeConnection drops the socket that holds the text.
            const QString text = socket_ ? socket_->errorString() : QString();
            stopTimeout();
            closeConnection();
            onFailure(text);
        });
        connect(socket_, &QTcpSocket::disconnected, this, [this] {
            if (closing_)
                return;
            stopTimeout();
            emit trail(2, QStringLiteral("Disconnected"));
            closeConnection();
            onClosed();
        });
        armTimeout();
        socket_->connectToHost(address, port_);
    };
    QHostAddress literal;
    if (literal.setAddress(host)) {
        QTimer::singleShot(0, this, [connectTo, host] { connectTo(host); });
    } else if (resolverSlot()) {
        resolverSlot()(host, this, connectTo);
    } else {
        QHostInfo::lookupHost(host, this, [connectTo](const QHostInfo &info) { connectTo(FirstIPv4Address(info)); });
    }
    armTimeout();
}

void LineClient::sendLine(const QByteArray &line, const QString &trailText)
{
    emit trail(0, trailText);
    sendRaw(line + "\r\n");
}

void LineClient::sendRaw(const QByteArray &bytes)
{
    if (socket_)
        socket_->write(bytes);
}

void LineClient::closeConnection()
{
    // Raised even without a socket: that is what cancels a look-up still under way.
    ++generation_;
    stopTimeout();
    if (!socket_)
        return;
    closing_ = true;
    QTcpSocket *s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    s->abort();
    // This can run inside one of the socket's own signals, so the socket is detached above and
    // deleted later from the event loop.
    s->deleteLater();
    closing_ = false;
}

void LineClient::armTimeout()
{
    timer_.start(timeoutSeconds_ * 1000);
}

void LineClient::stopTimeout()
{
    timer_.stop();
}

void LineClient::readLines()
{
    // onLine may delete this object; the guard is tested before members are touched again.
    QPointer<LineClient> self(this);
    while (self && socket_) {
        buffer_ += socket_->readAll();
        if (buffer_.isEmpty())
            return;
        armTimeout(); // the server is talking: the wait starts again
        qsizetype start = 0;
        for (;;) {
            const qsizetype nl = buffer_.indexOf('\n', start);
            if (nl < 0)
                break;
            qsizetype end = nl;
            // A bare LF ends a line too. For "+OK\r\n" nl is 4 and end becomes 3, which leaves
            // "+OK".
            if (end > start && buffer_.at(end - 1) == '\r')
                --end;
            const QByteArray line = buffer_.mid(start, end - start);
            start = nl + 1;
            const int gen = generation_;
            onLine(line);
            if (!self)
                return;
            if (gen != generation_) { // the connection was closed or replaced meanwhile
                return;
            }
        }
        // What stays is an unfinished line, completed by the next read; the cap below measures
        // just that rest.
        buffer_.remove(0, start);
        if (buffer_.size() > LineCap) {
            buffer_.clear();
            closeConnection();
            onFailure(QStringLiteral("The server sent a line longer than the limit."));
            return;
        }
        if (!socket_ || socket_->bytesAvailable() == 0)
            return;
    }
}

} // namespace nox
