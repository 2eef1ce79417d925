#include "nameserver/core/LatestPage.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "platform/core/ansi.h"

namespace nox::names {

namespace {

const QString kPath = QStringLiteral("/latest.html");
const QByteArray kHtml = QByteArrayLiteral("text/html; charset=windows-1252");
const QString kBoundsName = QStringLiteral("noxnamed-connection-bounds");

QString dottedPeer(const QTcpSocket *socket)
{
    bool ok = false;
    const quint32 v4 = socket->peerAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : socket->peerAddress().toString();
}

// What one admitted connection is allowed: it lives as a child of its socket, so it goes when
// the HTTP server deletes the socket, and gives the connection's place back then.
class ConnectionBounds : public QObject {
public:
    ConnectionBounds(QTcpSocket *socket, int byteCap, int idleSeconds, std::function<void()> released)
        : QObject(socket), released_(std::move(released)), idleMs_(idleSeconds * 1000)
    {
        setObjectName(kBoundsName);
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Connected before the HTTP server connects its own reader, so this sees each arrival
        // before the server takes it.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, byteCap] {
            received_ += socket->bytesAvailable();
            if (received_ > byteCap)
                socket->abort();
        });
        idle_.start(idleMs_);
    }
    ~ConnectionBounds() override { released_(); }

    // A whole request has arrived: the reply, and a next request on the same connection, get
    // the idle time afresh; so does the count of request bytes.
    void requestDone()
    {
        received_ = 0;
        idle_.start(idleMs_);
    }

private:
    std::function<void()> released_;
    int idleMs_;
    qint64 received_ = 0;
    QTimer idle_;
};

} // namespace

// The listening socket: admits each connection within the bounds before the HTTP server sees it.
class LatestPageServer::Listener : public QTcpServer {
public:
    explicit Listener(LatestPageServer *owner) : QTcpServer(owner), owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (!owner_->admit(socket, dottedPeer(socket))) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        addPendingConnection(socket);
    }

private:
    LatestPageServer *owner_;
};

LatestPageServer::LatestPageServer(NameStore &store, Limits limits, QObject *parent)
    : QAbstractHttpServer(parent), store_(store), limits_(limits)
{
}

LatestPageServer::~LatestPageServer() = default;

bool LatestPageServer::listen(const QHostAddress &address, quint16 port)
{
    if (!listener_)
        listener_ = new Listener(this);
    listener_->setMaxPendingConnections(qMax(30, limits_.connections));
    if (!listener_->listen(address, port))
        return false;
    bind(listener_);
    return true;
}

QString LatestPageServer::errorString() const
{
    return listener_ ? listener_->errorString() : QString();
}

QHostAddress LatestPageServer::serverAddress() const
{
    return listener_ ? listener_->serverAddress() : QHostAddress();
}

quint16 LatestPageServer::serverPort() const
{
    return listener_ ? listener_->serverPort() : 0;
}

void LatestPageServer::log(const QString &peer, const QString &outcome)
{
    QString line = QStringLiteral("WEB ") + peer + u' ' + outcome;
    line.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
    emit logLine(line);
}

bool LatestPageServer::admit(QTcpSocket *socket, const QString &peer)
{
    QString refusal;
    if (open_ >= limits_.connections)
        refusal = QStringLiteral("refused: %1 connections open in all").arg(open_);
    else if (perAddress_.value(peer) >= limits_.connectionsPerAddress)
        refusal = QStringLiteral("refused: %1 connections open from this address").arg(perAddress_.value(peer));
    if (!refusal.isEmpty()) {
        log(peer, refusal);
        return false;
    }
    ++open_;
    ++perAddress_[peer];
    QPointer<LatestPageServer> self(this);
    new ConnectionBounds(socket, limits_.frameCap, limits_.idleSeconds, [self, peer] {
        if (self)
            self->release(peer);
    });
    return true;
}

void LatestPageServer::release(const QString &peer)
{
    --open_;
    if (--perAddress_[peer] <= 0)
        perAddress_.remove(peer);
}

// One request per connection, as the program's browser makes them: the answer says so and the
// connection closes once it has gone out.
void LatestPageServer::reply(const QHttpServerRequest &request, QTcpSocket *socket, const QString &html, int status)
{
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(toAnsi(html), {{QByteArrayLiteral("Content-Type"), kHtml}, {QByteArrayLiteral("Connection"), QByteArrayLiteral("close")}},
                        QHttpServerResponder::StatusCode(status));
    }
    socket->disconnectFromHost();
}

bool LatestPageServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (QObject *bounds = socket->findChild<QObject *>(kBoundsName, Qt::FindDirectChildrenOnly))
        static_cast<ConnectionBounds *>(bounds)->requestDone();
    if (request.url().path() != kPath)
        return false;
    const QString peer = dottedPeer(socket);
    if (request.method() != QHttpServerRequest::Method::Get) {
        log(peer, QStringLiteral("refused: not a GET of the page"));
        reply(request, socket, QStringLiteral("<html><body><p>Only GET is served here.</p></body></html>"), 405);
        return true;
    }
    bool ok = false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<NameStore::Registration> recent = store_.recentRegistrations(now - WindowSeconds, MostShown, &ok);
    if (!ok) {
        log(peer, QStringLiteral("failed: ") + store_.lastError());
        reply(request, socket,
              QStringLiteral("<html><body><p>The list of recent users can't be read just now. "
                             "Please try again later.</p></body></html>"),
              500);
        return true;
    }
    log(peer, QStringLiteral("page of %1 recent users").arg(recent.size()));
    reply(request, socket, LatestPageHtml(recent), 200);
    return true;
}

void LatestPageServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    log(dottedPeer(socket), QStringLiteral("not found"));
    reply(request, socket,
          QStringLiteral("<html><head><title>Not Found</title></head><body><p>There is no such page here. "
                         "The list of recent users is ") + kPath + QStringLiteral(".</p></body></html>"),
          404);
}

QString HtmlText(const QString &text)
{
    QString kept = text;
    kept.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
    return kept.toHtmlEscaped(); // & < > and the double quote
}

QString LatestPageHtml(const QList<NameStore::Registration> &registrations)
{
    QString html = QStringLiteral("<html><head><title>Latest NoxTalk Connections</title></head>\r\n<body>\r\n"
                                  "<h3>Latest NoxTalk Connections</h3>\r\n");
    if (registrations.isEmpty()) {
        html += QStringLiteral("<p>Nobody has started NoxTalk with this name server in the last 24 hours.</p>\r\n");
    } else {
        html += QStringLiteral("<p>Who started NoxTalk with this name server in the last 24 hours, newest first. "
                               "Click an address to call that user.</p>\r\n<ul>\r\n");
        for (const NameStore::Registration &r : registrations) {
            const QString address = HtmlText(r.email);
            const QString when = QDateTime::fromSecsSinceEpoch(r.renewed, Qt::UTC)
                                     .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
            html += QStringLiteral("<li><a href=\"noxtalk:") + address + QStringLiteral("\">") + address +
                    QStringLiteral("</a> - ") + when + QStringLiteral(" UTC\r\n");
        }
        html += QStringLiteral("</ul>\r\n");
    }
    html += QStringLiteral("</body></html>\r\n");
    return html;
}

} // namespace nox::names
