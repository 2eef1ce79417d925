#pragma once
// One HTTP/1.0 fetch of the browser: look the host up, connect (up to three tries), send the
// request, collect the response header and then the body, either kept in memory (a page) or
// written to a file (a download). A page ends when its body reaches the header's Content-Length
// or when the server closes; a download the same way. A server that closes before the body has
// reached the length it announced has broken the transfer, and so has one that sends nothing for
// the read time-out while the answer is awaited. A body that keeps trickling in has no deadline:
// the user stops it.
//
// The fetch never waits inside a call: start() returns at once and the outcome arrives through
// finished(). stop() abandons the fetch without any further signal. Every start() uses a fresh
// socket, so nothing of an abandoned connection reaches the next fetch.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "browser/core/WebLocation.h"

namespace nox {

class IPPort;

class HttpFetch : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Page,     // header and body kept in memory
        Probe,    // look up and connect only, then close (a download checks its host first)
        Download, // the body goes to the target file
    };
    enum class Outcome {
        Done,          // the page or file is complete (or the probe connected)
        HostNotFound,  // the name has no IPv4 address
        TimedOut,      // no connection after the tries
        ConnectFailed, // the connection attempt reported a failure (failureText())
        Broken,        // the connection ended with an error (failureText())
        Refused,       // a download answered without a 200 status, or with an HTML page
        Failed,        // anything else (failureText()): a bad port, a file that cannot be written
    };
    struct Timings {
        double connectTrySeconds = 10.0;
        int connectTries = 3;
        double readSeconds = 30.0; // no byte from the server for this long breaks the fetch
    };
    static void SetTimings(const Timings &timings);
    static Timings CurrentTimings();

    // Most page text kept; past it the page ends as if the server had closed.
    static constexpr qint64 PageLimit = qint64(64) * 1024 * 1024;
    // Most response header kept; a longer one is not an HTTP answer and ends the fetch as broken.
    static constexpr qsizetype HeaderLimit = 256 * 1024;

    explicit HttpFetch(QObject *parent = nullptr);
    ~HttpFetch() override;

    // loc.host as written; hostHeader names it in the request. For a download, target is the
    // file (created or emptied when the answer is accepted).
    void start(const WebLocation &loc, Mode mode, const QString &target = QString());
    void stop();
    bool isRunning() const { return running_; }
    // A connection of this fetch is open or being opened.
    bool hasConnection() const;
    Mode mode() const { return mode_; }

    // The host as reached (dotted address) once resolved().
    QString reachedHost() const { return reached_; }
    // Header lines so far, each followed by a line feed; the body so far (a page).
    const QString &header() const { return header_; }
    const QByteArray &body() const { return body_; }
    qint64 written() const { return written_; }
    qint64 expectedSize() const { return expected_; }
    QString failureText() const { return failure_; }

    // The request as sent: GET line, the fixed lines and the Host line, CR LF each, empty line.
    static QByteArray BuildRequest(const QString &path, const QString &hostHeader);
    // The Content-Length the header announces; -1 when none (or unreadable).
    static qint64 ContentLength(const QString &header);
    // The status line is "HTTP/1.x 200" and the answer is not an HTML page.
    static bool DownloadAccepted(const QString &header);
    // A page's bytes as text: in the character set of the header's Content-Type, else of the
    // page's meta tag, else Windows-1252.
    static QString PageText(const QString &header, const QByteArray &body);
    // The target of a "Location:" header line, trimmed; "" when there is none.
    static QString RedirectTarget(const QString &header);

signals:
    void status(const QString &text);        // what the status line shows
    void resolved(const QString &address);   // the host's dotted address
    void connected();                        // connected; the request goes out next
    void downloadStarted(qint64 expected);   // the answer was accepted; 0 = size not announced
    void downloadProgress(qint64 written, qint64 expected);
    void finished(Outcome outcome);

private:
    void onResolved(quint64 gen, const QString &address);
    void attempt();
    void onAttemptTimeout();
    void onReadTimeout();
    void onConnected(int code, const QString &description);
    void onData(const QString &text, bool);
    void onDisconnected(int code, const QString &description);
    void takeBody(const QByteArray &bytes);
    void headerEnded();
    void finish(Outcome outcome);
    void dropSocket();

    quint64 gen_ = 0;
    bool running_ = false;
    Mode mode_ = Mode::Page;
    WebLocation loc_;
    QString target_;
    QString reached_;
    int tries_ = 0;
    QTimer attemptTimer_;
    QTimer readTimer_;
    std::unique_ptr<IPPort> socket_;
    bool headerDone_ = false;
    QByteArray pending_; // header bytes not yet ending in a line
    QString header_;
    QByteArray body_;
    qint64 contentLength_ = -1;
    qint64 written_ = 0;
    qint64 expected_ = 0;
    QFile file_;
    QString failure_;
};

} // namespace nox
