#pragma once
// The web servers the browser's tests fetch from, each started as a child process on 127.0.0.1
// with its own folders in a temporary directory, and stopped by its process id.
//   PythonWebServer: python3's http.server (HTTP/1.0, closes after every answer).
//   NginxWebServer:  nginx (HTTP/1.1 answers, keep-alive, absolute redirects), with a redirect
//                    loop at /loop, a redirect to /page.html at /moved, and an access log.
#include <QObject>
#include <QProcess>
#include <QTcpServer>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace nox::testing {

class WebServer {
public:
    virtual ~WebServer();
    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    // The document folder (a fresh temporary folder).
    QString docRoot() const { return docs_.path(); }
    // Writes a file under the document folder.
    bool writeDoc(const QString &relativePath, const QByteArray &bytes) const;
    QString lastError() const { return error_; }

protected:
    void stop();
    bool launch(const QString &program, const QStringList &arguments);
    bool waitForPort(int port);
    QTemporaryDir docs_;
    QTemporaryDir work_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString error_;
};

class PythonWebServer : public WebServer {
public:
    bool start();
    ~PythonWebServer() override { stop(); }
};

class NginxWebServer : public WebServer {
public:
    bool start();
    ~NginxWebServer() override { stop(); }
    // Requests in the access log whose request line holds text.
    int requestsFor(const QString &text) const;
};

// A scripted peer on 127.0.0.1: records the request, answers with the given bytes once the
// request's empty line has come, and keeps the connection open unless told to close it.
class ScriptedWebPeer : public QObject {
public:
    explicit ScriptedWebPeer(QByteArray answer, bool closeAfter = false);
    int port() const { return server_.serverPort(); }
    QByteArray request_;
    bool peerClosed_ = false;

private:
    QTcpServer server_;
    QByteArray answer_;
    bool closeAfter_ = false;
    bool answered_ = false;
};

} // namespace nox::testing
