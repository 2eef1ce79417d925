/*
 * Runs real HTTP servers for tests and offers an in-process peer with a fixed answer. Both start()
 * methods follow one cycle, tried up to five times: pick a free port, launch the child, then probe
 * until the port accepts a connection. port_ is set only after that succeeds and stop() clears it,
 * so it doubles as the running flag. After a failed probe the child's output goes into error_
 * before stop() destroys the process. The in-process peer works through Qt signals and needs a
 * running event loop.
 */
#include "web_servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace nox::testing {

namespace {

// Port 0 lets the system choose. The socket closes on return, which frees the port for the child
// but also for any other program, so callers must be ready to try another. Returns 0 if listening
// fails.
int freePort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

} // namespace

WebServer::~WebServer() = default;

QString WebServer::url(const QString &path) const
{
    // The path goes in last because its escapes look like place markers: in "/a%20b.html" a later
    // arg() could replace the %20.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

bool WebServer::writeDoc(const QString &relativePath, const QByteArray &bytes) const
{
    const QString path = docs_.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void WebServer::stop()
{
    if (!process_)
        return;
    // A child gets five seconds to end after SIGTERM, then SIGKILL and two more, so a stuck server
    // cannot hold up the tests for long.
    if (process_->state() != QProcess::NotRunning) {
        ::kill(pid_t(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(5000)) {
            ::kill(pid_t(process_->processId()), SIGKILL);
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
    port_ = 0;
}

bool WebServer::launch(const QString &program, const QStringList &arguments)
{
    process_ = std::make_unique<QProcess>();
    // Merging the channels lets one readAll() collect error messages along with normal output.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(docs_.path()); // the test's own folder may be gone
    process_->start(program, arguments);
    if (process_->waitForStarted(5000))
        return true;
    // The text must be copied before reset() destroys the process it comes from.
    error_ = process_->errorString();
    process_.reset();
    return false;
}

bool WebServer::waitForPort(int port)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool PythonWebServer::start()
{
    if (!docs_.isValid())
        return false;
    for (int tries = 0; tries < 5; ++tries) {
        const int port = freePort();
        // A program that cannot be launched ends the loop at once, as another port would not help.
        // The -u switch keeps Python from buffering output that error_ may need.
        if (!launch(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                               QString::number(port), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                               QStringLiteral("--directory"), docs_.path()}))
            return false;
        if (waitForPort(port)) {
            port_ = port;
            return true;
        }
        error_ = QString::fromLocal8Bit(process_->readAll());
        stop();
    }
    return false;
}

bool NginxWebServer::start()
{
    if (!docs_.isValid() || !work_.isValid())
        return false;
    const QString nginx = QFileInfo::exists(QStringLiteral("/usr/sbin/nginx")) ? QStringLiteral("/usr/sbin/nginx")
                                                                               : QStringLiteral("nginx");
    const QString prefix = work_.path();
    for (int tries = 0; tries < 5; ++tries) {
        const int port = freePort();
        // The first two settings keep nginx in the single process whose id stop() signals. Log,
        // pid and temp paths all lie under the work folder, so no system folder has to be
        // writable. The port is also part of both redirect targets, so the file is rewritten for
        // each try.
        const QString conf = QStringLiteral(
            "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "pid %1/nginx.pid;\n"
            "error_log %1/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log %1/access.log;\n"
            "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi;\n"
            "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
            "  types { text/html html; application/zip zip; text/plain txt; }\n"
            "  keepalive_timeout 60;\n"
            "  server {\n"
            "    listen 127.0.0.1:%2;\n"
            "    root %3;\n"
            "    location = /loop { return 302 http://127.0.0.1:%2/loop; }\n"
            "    location = /moved { return 301 http://127.0.0.1:%2/page.html; }\n"
            "  }\n"
            "}\n").arg(prefix).arg(port).arg(docs_.path());
        QFile f(prefix + QStringLiteral("/nginx.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conf.toUtf8()) < 0)
            return false;
        // Closing flushes the text to disk before nginx reads it.
        f.close();
        if (!launch(nginx, {QStringLiteral("-p"), prefix + QLatin1Char('/'), QStringLiteral("-c"),
                            prefix + QStringLiteral("/nginx.conf"), QStringLiteral("-e"), prefix + QStringLiteral("/error.log")}))
            return false;
        if (waitForPort(port)) {
            port_ = port;
            return true;
        }
        QFile log(prefix + QStringLiteral("/error.log"));
        error_ = QString::fromLocal8Bit(process_->readAll());
        if (log.open(QIODevice::ReadOnly))
            error_ += QString::fromLocal8Bit(log.readAll());
        stop();
    }
    return false;
}

ScriptedWebPeer::ScriptedWebPeer(QByteArray answer, bool closeAfter) : answer_(std::move(answer)), closeAfter_(closeAfter)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *s = server_.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            // A request may come in pieces, so it is gathered until the empty line shows up.
            // request_ and answered_ belong to the peer, not the connection: the answer is sent
            // once in its lifetime, and later data is only recorded.
            request_ += s->readAll();
            if (request_.contains("\r\n\r\n") && !answered_) {
                answered_ = true;
                s->write(answer_);
                if (closeAfter_)
                    s->disconnectFromHost();
            }
        });
        // The signal also follows a close from this side, so with closeAfter_ the flag does not
        // tell who closed first.
        connect(s, &QTcpSocket::disconnected, this, [this] { peerClosed_ = true; });
    });
}

// Counts over the whole log so far. The text may stand anywhere in a line, and a line counts once
// however often it holds it; a log that cannot be opened gives 0.
int NginxWebServer::requestsFor(const QString &text) const
{
    QFile log(work_.path() + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (QString::fromLatin1(line).contains(text))
            ++n;
    return n;
}

} // namespace nox::testing
