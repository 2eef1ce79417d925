#pragma once
// noxnamed's web page of recent users ("Latest NoxTalk Connections"): the program's browser opens
// it from the Tools menu and from the connect prompt's "Who's Been On?" button, where a followed
// "noxtalk:" link hands that user's chat address back to the prompt.
//
//   GET /latest.html   the chat addresses registered or renewed in the last 24 hours, newest first
//                      (at most 100), each a "noxtalk:" link with its time
//   anything else      404 (405 for another method on the page)
//
// The page shows chat addresses and times only: never an IP address, a password or a note. Every
// address is text a registrant chose, so it is escaped before it goes into the HTML; the page
// keeps to the tags the program's browser draws (no tables, images or scripts).
//
// HTTP itself is Qt's HTTP server module; the connections it gets pass the same bounds as the name
// server's (connections in all, from one address, request size, idle time), so the page cannot be
// used to hold the server's sockets.
#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include "nameserver/core/NameServer.h"
#include "nameserver/core/NameStore.h"

class QTcpServer;

namespace nox::names {

// The page's port when `--web` names none: the name server's address, port 8007. The program's
// browser starts on that page of its configured name server.
inline constexpr quint16 DefaultLatestPagePort = 8007;

class LatestPageServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr int MostShown = 100;
    static constexpr qint64 WindowSeconds = 24 * 3600;

    LatestPageServer(NameStore &store, Limits limits, QObject *parent = nullptr);
    ~LatestPageServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

signals:
    // One line per request or refused connection: "WEB", the peer address and the outcome.
    void logLine(const QString &line);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    class Listener;
    friend class Listener;

    // False (the connection is to be closed at once) when it would pass a bound.
    bool admit(QTcpSocket *socket, const QString &peer);
    void release(const QString &peer);
    void log(const QString &peer, const QString &outcome);
    void reply(const QHttpServerRequest &request, QTcpSocket *socket, const QString &html, int status);

    NameStore &store_;
    Limits limits_;
    Listener *listener_ = nullptr;
    int open_ = 0;
    QHash<QString, int> perAddress_;
};

// The page for these registrations (newest first), times shown in UTC.
QString LatestPageHtml(const QList<NameStore::Registration> &registrations);
// Text made safe for HTML text and double-quoted attribute values: control characters dropped,
// the characters that end text or a value written as entities.
QString HtmlText(const QString &text);

} // namespace nox::names
