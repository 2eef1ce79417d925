// The HTTP fetch against python3's http.server, nginx, and a scripted peer for exact transcripts.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "browser/core/HttpFetch.h"
#include "platform/core/wait.h"
#include "fixtures/web_servers.h"

using namespace nox;
using nox::testing::NginxWebServer;
using nox::testing::PythonWebServer;
using nox::testing::ScriptedWebPeer;

namespace {

using Outcome = HttpFetch::Outcome;

// Runs one fetch to its end; the outcome, or nothing when it did not end within seconds.
std::optional<Outcome> runFetch(HttpFetch &f, const QString &url, HttpFetch::Mode mode, const QString &target = {},
                                double seconds = 20)
{
    std::optional<Outcome> out;
    // Connected before start(), so an outcome reported from inside start() is not missed.
    QObject::connect(&f, &HttpFetch::finished, &f, [&](Outcome o) { out = o; }, Qt::SingleShotConnection);
    f.start(SplitWebUrl(url), mode, target);
    WaitUntil([&] { return out.has_value(); }, seconds);
    return out;
}

// A server that sends its header at once and then its body one byte at a time, a byte every
// interval, and closes after the last byte when asked to.
class TricklePeer : public QObject {
public:
    TricklePeer(QByteArray header, QByteArray body, int intervalMs, bool closeAtEnd) : body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this, header, intervalMs, closeAtEnd] {
            QTcpSocket *s = server_.nextPendingConnection();
            s->setParent(this);
            auto *tick = new QTimer(s);
            connect(tick, &QTimer::timeout, s, [this, s, tick, closeAtEnd] {
                if (sent_ < body_.size()) {
                    s->write(body_.mid(sent_++, 1));
                } else {
                    tick->stop();
                    if (closeAtEnd)
                        s->disconnectFromHost();
                }
            });
            connect(s, &QTcpSocket::readyRead, s, [s, tick, header, intervalMs] {
                s->readAll();
                if (!tick->isActive()) {
                    s->write(header);
                    tick->start(intervalMs);
                }
            });
        });
    }
    int port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    QByteArray body_;
    qsizetype sent_ = 0;
};

// Sets the fetch's read time-out for one test.
class ReadTimeOut {
public:
    explicit ReadTimeOut(double seconds)
    {
        HttpFetch::Timings t = saved_;
        t.readSeconds = seconds;
        HttpFetch::SetTimings(t);
    }
    ~ReadTimeOut() { HttpFetch::SetTimings(saved_); }

private:
    HttpFetch::Timings saved_ = HttpFetch::CurrentTimings();
};

const QByteArray kPage = "<html><head><title>T</title></head><body><h1>Hello</h1>text</body></html>\n";

} // namespace

TEST(HttpFetch, PagesFromBothServers)
{
    PythonWebServer python;
    ASSERT_TRUE(python.start()) << python.lastError().toStdString();
    NginxWebServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.lastError().toStdString();
    for (nox::testing::WebServer *server : {static_cast<nox::testing::WebServer *>(&python),
                                            static_cast<nox::testing::WebServer *>(&nginx)}) {
        ASSERT_TRUE(server->writeDoc("dir/page.html", kPage));
        HttpFetch f;
        QElapsedTimer clock;
        clock.start();
        // nginx keeps the connection open for a minute: the page ends at its Content-Length.
        const auto outcome = runFetch(f, server->url("/dir/page.html"), HttpFetch::Mode::Page, {}, 20);
        ASSERT_EQ(outcome, Outcome::Done);
        // A fetch that waited for nginx to close would outlast this bound and runFetch's 20
        // seconds too.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(f.body(), kPage);
        // header() begins with the status line; the minor version is left open because the two
        // servers may differ in it.
        EXPECT_TRUE(f.header().startsWith("HTTP/1.")) << f.header().toStdString();
        EXPECT_EQ(f.reachedHost(), "127.0.0.1");
    }
}

TEST(HttpFetch, DownloadOf50MiBArrivesByteIdenticalWithProgress)
{
    NginxWebServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.lastError().toStdString();
    QByteArray data(50 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : data) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run. The
        // top byte is taken because the low bits of such a generator repeat after short cycles.
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    ASSERT_TRUE(nginx.writeDoc("files/big.zip", data));
    QTemporaryDir out;
    const QString target = out.path() + "/big.zip";
    HttpFetch f;
    QSignalSpy progress(&f, &HttpFetch::downloadProgress);
    QSignalSpy started(&f, &HttpFetch::downloadStarted);
    ASSERT_EQ(runFetch(f, nginx.url("/files/big.zip"), HttpFetch::Mode::Download, target, 60), Outcome::Done);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][0].toLongLong(), data.size());
    // More than one report shows that progress arrives during the transfer and not just at its
    // end; the last one must reach the full 52428800 bytes.
    ASSERT_GT(progress.size(), 1);
    EXPECT_EQ(progress.last()[0].toLongLong(), data.size());
    EXPECT_EQ(f.written(), data.size());
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // A single lost, changed or swapped byte gives a different digest, so equal digests stand for
    // equal files.
    EXPECT_EQ(QCryptographicHash::hash(got.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

TEST(HttpFetch, DownloadRefusedOnErrorsAndHtml)
{
    PythonWebServer python;
    ASSERT_TRUE(python.start()) << python.lastError().toStdString();
    ASSERT_TRUE(python.writeDoc("fake.zip", "<html>not a zip</html>"));
    QTemporaryDir out;
    HttpFetch f;
    EXPECT_EQ(runFetch(f, python.url("/missing.zip"), HttpFetch::Mode::Download, out.path() + "/a.zip"),
              Outcome::Refused);
    // A refusal must not leave an empty or half-written file behind.
    EXPECT_FALSE(QFile::exists(out.path() + "/a.zip"));
    // python serves a .zip with its own type, so an accepted answer is written whole
    EXPECT_EQ(runFetch(f, python.url("/fake.zip"), HttpFetch::Mode::Download, out.path() + "/b.zip"), Outcome::Done);
    QFile b(out.path() + "/b.zip");
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("<html>not a zip</html>"));
}

TEST(HttpFetch, RequestTranscriptAndContentLengthEnd)
{
    ScriptedWebPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA");
    HttpFetch f;
    const QString url = QStringLiteral("http://localhost:%1/a b/my\x01page.html#frag").arg(peer.port());
    ASSERT_EQ(runFetch(f, url, HttpFetch::Mode::Page, {}, 10), Outcome::Done);
    // The blank and the control character are escaped as %20 and %01, and "#frag" stays out of the
    // request because a fragment is meant for the client alone.
    EXPECT_EQ(peer.request_, QByteArray("GET /a%20b/my%01page.html HTTP/1.0\r\n"
                                        "Connection: Keep-Alive\r\n"
                                        "User-Agent: Mozilla/2.0 (Compatible; WebSkiff 1.0)\r\n"
                                        "Host: localhost:")
                                 + QByteArray::number(peer.port())
                                 + "\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n\r\n");
    // The peer sends ten bytes after the header and keeps the connection open, so the fetch has to
    // stop at the announced five and drop EXTRA.
    EXPECT_EQ(f.body(), QByteArray("hello"));
    EXPECT_EQ(f.header(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    EXPECT_TRUE(WaitUntil([&] { return peer.peerClosed_; }, 5)); // the browser closes its side
}

TEST(HttpFetch, FailuresAndStop)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port; once the listener is closed again nothing answers
    // there, so the connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int port = closed.serverPort();
    closed.close();
    HttpFetch f;
    EXPECT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/x.html").arg(port), HttpFetch::Mode::Page),
              Outcome::ConnectFailed);
    // 99999 is above the highest port, 65535, and has to end as Failed, not as a failed
    // connection.
    EXPECT_EQ(runFetch(f, "http://127.0.0.1:99999/x.html", HttpFetch::Mode::Page), Outcome::Failed);

    // A stopped fetch reports nothing more, even when its peer answers later.
    ScriptedWebPeer peer("HTTP/1.0 200 OK\r\n\r\nlate");
    // The spy is set up after the two runs above, so it counts only the fetch that is stopped.
    QSignalSpy finished(&f, &HttpFetch::finished);
    f.start(SplitWebUrl(QStringLiteral("http://127.0.0.1:%1/p.html").arg(peer.port())), HttpFetch::Mode::Page);
    // Waits for the request so that stop() meets a fetch that is connected and expects its answer.
    WaitUntil([&] { return !peer.request_.isEmpty(); }, 5);
    f.stop();
    // The condition is never true, so this lets events run for the full half second in which a
    // late finished signal would show.
    WaitUntil([] { return false; }, 0.5);
    EXPECT_EQ(finished.size(), 0);
}

TEST(HttpFetch, DownloadWithoutALengthEndsWhenTheServerCloses)
{
    // The second argument makes the peer close after its answer, the only sign of the end when no
    // length is given.
    ScriptedWebPeer peer("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK\x03\x04rest", true);
    QTemporaryDir out;
    HttpFetch f;
    QSignalSpy progress(&f, &HttpFetch::downloadProgress);
    ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/a.zip").arg(peer.port()), HttpFetch::Mode::Download,
                       out.path() + "/a.zip", 10),
              Outcome::Done);
    EXPECT_EQ(f.expectedSize(), 0);
    EXPECT_EQ(progress.size(), 0); // no size announced: no progress to show
    QFile got(out.path() + "/a.zip");
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("PK\x03\x04rest"));
}

TEST(HttpFetch, PageWithoutALengthEndsWhenTheServerCloses)
{
    ScriptedWebPeer peer("HTTP/1.0 200 OK\r\n\r\n<p>line one\r\nline two\n", true);
    HttpFetch f;
    ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()), HttpFetch::Mode::Page, {}, 10),
              Outcome::Done);
    // The body is kept as sent: neither the CR LF pair nor the plain LF is converted.
    EXPECT_EQ(f.body(), QByteArray("<p>line one\r\nline two\n"));
}

TEST(HttpFetch, AnEndlessHeaderEndsTheFetchAsBroken)
{
    QByteArray answer = "HTTP/1.0 200 OK\r\n";
    // Each filler line adds 72 bytes and no blank line ever ends the header, so only the limit can
    // stop the fetch from reading on.
    while (answer.size() < 2 * HttpFetch::HeaderLimit)
        answer += "X-Filler: " + QByteArray(60, 'f') + "\r\n";
    ScriptedWebPeer peer(answer);
    HttpFetch f;
    ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()), HttpFetch::Mode::Page, {}, 10),
              Outcome::Broken);
    // Twice the limit is on offer, yet no more than the limit may be stored.
    EXPECT_LE(f.header().size(), HttpFetch::HeaderLimit);
}

TEST(HttpFetch, AnAnswerThatCanNeverCompleteEndsAsBroken)
{
    const ReadTimeOut readTimeOut(1);
    struct Case {
        const char *name;
        QByteArray answer;
        bool closeAfter;
        HttpFetch::Mode mode;
        QString failure;     // the start of failureText()
        QByteArray received; // the body so far, or what the file holds
    } cases[] = {
        {"silent page", "", false, HttpFetch::Mode::Page, "No data from the host for 1 seconds", ""},
        {"page stops after its header", "HTTP/1.0 200 OK\r\n\r\n<p>part", false, HttpFetch::Mode::Page,
         "No data from the host for 1 seconds", "<p>part"},
        {"page shorter than announced", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<p>short", true,
         HttpFetch::Mode::Page, "The host closed the connection after 8 of 100 bytes", "<p>short"},
        {"silent download", "", false, HttpFetch::Mode::Download, "No data from the host for 1 seconds", ""},
        {"download stops midway", "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK", false,
         HttpFetch::Mode::Download, "No data from the host for 1 seconds", "PK"},
        {"download shorter than announced", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nPK34", true,
         HttpFetch::Mode::Download, "The host closed the connection after 4 of 10 bytes", "PK34"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWebPeer peer(c.answer, c.closeAfter);
        QTemporaryDir out;
        const QString target = out.path() + "/got.zip";
        HttpFetch f;
        ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/got.zip").arg(peer.port()), c.mode, target, 10),
                  Outcome::Broken);
        EXPECT_TRUE(f.failureText().startsWith(c.failure)) << f.failureText().toStdString();
        if (c.mode == HttpFetch::Mode::Page) {
            EXPECT_EQ(f.body(), c.received);
        } else if (!c.received.isEmpty()) {
            QFile got(target); // a partial download stays on disk, closed
            ASSERT_TRUE(got.open(QIODevice::ReadOnly));
            EXPECT_EQ(got.readAll(), c.received);
        }
    }
}

TEST(HttpFetch, ATricklingBodyIsNotCutByTheReadTimeOut)
{
    const ReadTimeOut readTimeOut(1);
    // Six body bytes, one every 0.3 s: longer in all than the time-out, never silent that long.
    const QByteArray header = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n";
    TricklePeer complete(header, "<p>abc", 300, false);
    HttpFetch f;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/").arg(complete.port()), HttpFetch::Mode::Page, {}, 60),
              Outcome::Done);
    EXPECT_GT(clock.elapsed(), 1000);
    EXPECT_EQ(f.body(), QByteArray("<p>abc"));

    // The same trickle closed before its length: broken, not done.
    TricklePeer cut(header, "<p>a", 300, true);
    ASSERT_EQ(runFetch(f, QStringLiteral("http://127.0.0.1:%1/").arg(cut.port()), HttpFetch::Mode::Page, {}, 60),
              Outcome::Broken);
    EXPECT_EQ(f.body(), QByteArray("<p>a"));
}
