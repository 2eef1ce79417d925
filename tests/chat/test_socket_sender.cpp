// The chunked-send rule: pieces, the would-block retry, the per-piece deadline, and frames that
// never interleave on one socket (also against real sockets on 127.0.0.1).
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "wire/core/SocketSender.h"
#include "chat/core/ChatSender.h"
#include "platform/core/ansi.h"
#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

// A scripted socket: `take` decides how many characters of each hand-over it accepts.
struct FakeSocket {
    // The defaults describe a healthy socket that takes everything in pieces of four characters.
    // Each test changes only what it is about.
    int piece = 4;
    bool connected = true;
    QStringList puts;
    QString written;
    int lastAccepted = 0;
    std::function<int(const QString &)> take = [](const QString &s) { return int(s.size()); };
    std::function<bool()> room = [] { return true; };
    int otherError = 0;

    // The lambdas capture this, so the fake has to outlive the send and anything queued behind it.
    // The key is the fake's address, which lets separately built targets count as the same socket
    // when sends are queued.
    SendTarget target()
    {
        SendTarget t;
        t.key = this;
        t.isConnected = [this] { return connected; };
        t.pieceSize = [this] { return piece; };
        t.put = [this](const QString &s) {
            puts << s;
            if (otherError)
                throw ControlError(otherError, QStringLiteral("Connection reset"));
            const int n = qMin<int>(take(s), int(s.size()));
            // What was accepted is recorded before the throw. After a would-block error the sender
            // can then ask accepted() how much of the piece is gone and go on from there.
            written += s.left(n);
            lastAccepted = n;
            if (n < s.size())
                throw ControlError(SocketError::WouldBlock, QStringLiteral("Operation would block"));
        };
        t.accepted = [this] { return lastAccepted; };
        t.room = [this] { return room() ? qint64(1) : qint64(0); };
        return t;
    }
};

struct Report {
    QStringList texts;
    // The returned function captures this, so the Report has to live at least as long as the send
    // that uses it.
    SendFailureReport fn() { return [this](const QString &t) { texts << t; }; }
};

} // namespace

// Once the program has begun to end, waits no longer run the event loop, so a full socket can
// never drain: the send stops at once instead of retrying until the piece's deadline.
TEST(SocketSender, AFullSocketStopsTheSendAtOnceWhenTheProgramEnds)
{
    FakeSocket s;
    s.take = [](const QString &) { return 0; };
    s.room = [] { return false; };
    Report r;
    SetShuttingDown(true);
    QElapsedTimer clock;
    clock.start();
    const SendOutcome outcome = SendChunked(s.target(), QStringLiteral("abcdefgh"), 3, r.fn());
    SetShuttingDown(false);
    EXPECT_EQ(outcome, SendOutcome::Stopped);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(r.texts.isEmpty()) << r.texts.join("|").toStdString();
    EXPECT_FALSE(IsSending(s.target()));
}

TEST(SocketSender, PiecesOfTheSocketsSize)
{
    FakeSocket s;
    Report r;
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("abcdefghijkl"), 1, r.fn()), SendOutcome::Sent);
    EXPECT_EQ(s.puts, QStringList({QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ijkl")}));
    s.puts.clear();
    // Six characters make one full piece and a shorter last one. It is sent as it is, without
    // padding.
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("abcdef"), 1, r.fn()), SendOutcome::Sent);
    EXPECT_EQ(s.puts, QStringList({QStringLiteral("abcd"), QStringLiteral("ef")}));
    EXPECT_TRUE(r.texts.isEmpty());

    s.connected = false;
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("x"), 1, r.fn()), SendOutcome::NotConnected);
}

TEST(SocketSender, PartlyTakenPieceGoesOnWithItsRest)
{
    FakeSocket s;
    int calls = 0;
    // The first hand-over of "abcd" takes only "a". The rest, "bcd", is offered on its own and not
    // topped up from the next piece, so "efgh" still starts at its own boundary.
    s.take = [&](const QString &p) { return ++calls == 1 ? 1 : int(p.size()); };
    Report r;
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("abcdefgh"), 1, r.fn()), SendOutcome::Sent);
    EXPECT_EQ(s.puts, QStringList({QStringLiteral("abcd"), QStringLiteral("bcd"), QStringLiteral("efgh")}));
    EXPECT_EQ(s.written, QStringLiteral("abcdefgh"));
}

TEST(SocketSender, NothingTakenUntilTheDeadlineFails)
{
    FakeSocket s;
    s.take = [](const QString &) { return 0; };
    s.room = [] { return false; };
    Report r;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("abcdefgh"), 0.3, r.fn()), SendOutcome::Failed);
    // The lower bound leaves 20 ms for timer coarseness. The upper one is wide so that a busy
    // machine doesn't fail the test.
    EXPECT_GE(t.elapsed(), 280);
    EXPECT_LT(t.elapsed(), 3000);
    // When nothing was taken at all, the report carries the socket's own last error text, not a
    // general timeout message.
    EXPECT_EQ(r.texts, QStringList({QStringLiteral("Operation would block")}));
    EXPECT_TRUE(s.written.isEmpty());

    FakeSocket e;
    e.otherError = SocketError::ConnectionReset;
    Report r2;
    EXPECT_EQ(SendChunked(e.target(), QStringLiteral("abcdefgh"), 5, r2.fn()), SendOutcome::Failed);
    // The deadline of 5 seconds plays no part here, as only would-block leads to another attempt.
    EXPECT_EQ(e.puts.size(), 1) << "any other error fails at once";
    EXPECT_EQ(r2.texts, QStringList({QStringLiteral("Connection reset")}));
}

// A socket that takes one character per interval: each bit of progress restarts the piece's
// deadline, but the whole frame must be out within four times its pieces' deadlines.
struct TrickleCase {
    const char *name;
    int length;       // one piece of this many characters
    int intervalMs;   // one character per interval
    double pieceSeconds;
    SendOutcome outcome;
    QStringList reports;
    qint64 minMs, maxMs;
};

TEST(SocketSender, ATrickleKeepsAPieceGoingButNotPastTheFramesDeadline)
{
    // The time bounds prove which deadline applied. The first case needs about 0.72 s, and its
    // minimum of 500 ms shows it outlived the piece's deadline. The second would need 2 s to
    // finish, so its maximum of 1900 ms shows the send was given up before that.
    const TrickleCase cases[] = {
        // 6 x 0.12 s: longer than the piece's 0.5 s, within the frame's 2 s.
        {"slow but within the frame's time", 6, 120, 0.5, SendOutcome::Sent, {}, 500, 2000},
        // 40 x 0.05 s = 2 s: past the frame's 1 s.
        {"past the frame's time", 40, 50, 0.25, SendOutcome::Failed, {QStringLiteral("Send timed out")}, 950, 1900},
    };
    for (const TrickleCase &c : cases) {
        FakeSocket s;
        s.piece = c.length;
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        s.room = [&] { return sinceProgress.elapsed() >= c.intervalMs; };
        s.take = [&](const QString &) {
            // The first hand-over can come before the interval has passed, whatever room() says,
            // so this check is needed here too. Only an accepted character restarts the clock.
            if (sinceProgress.elapsed() < c.intervalMs)
                return 0;
            sinceProgress.restart();
            return 1;
        };
        Report r;
        QElapsedTimer t;
        t.start();
        const QString frame(c.length, QLatin1Char('t'));
        EXPECT_EQ(SendChunked(s.target(), frame, c.pieceSeconds, r.fn()), c.outcome) << c.name;
        EXPECT_GE(t.elapsed(), c.minMs) << c.name;
        EXPECT_LT(t.elapsed(), c.maxMs) << c.name;
        EXPECT_EQ(r.texts, c.reports) << c.name;
        if (c.outcome == SendOutcome::Sent)
            EXPECT_EQ(s.written, frame) << c.name;
    }
    // One character over the piece size makes a second piece, so the limit is 2 x 60 s x 4 = 480
    // s.
    EXPECT_DOUBLE_EQ(FrameDeadlineSeconds(8193, 8192, 60), 480.0) << "two pieces";
}

TEST(SocketSender, WhatWaitsBehindARunningSendIsBounded)
{
    // The socket takes nothing; handlers queue frames of 1 MiB behind the running send: four fit
    // under the bound, the fifth fails at once with its own report, and the running send fails on
    // its deadline (dropping the queue).
    FakeSocket s;
    s.take = [](const QString &) { return 0; };
    s.room = [] { return false; };
    const QString mib(1024 * 1024, QLatin1Char('q'));
    QList<SendOutcome> nested;
    QStringList nestedReports;
    // The timer can fire only once the send below waits for room and lets the event loop run. All
    // five calls are thus made while the socket is busy.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 5; ++i)
            nested << SendChunked(s.target(), mib, 0.3, [&](const QString &t) { nestedReports << t; });
    });
    Report r;
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("abcd"), 0.3, r.fn()), SendOutcome::Failed);
    EXPECT_EQ(nested, QList<SendOutcome>({SendOutcome::Queued, SendOutcome::Queued, SendOutcome::Queued,
                                          SendOutcome::Queued, SendOutcome::Failed}));
    // The four queued sends report nothing through this callback, even though their frames are
    // dropped later. Queued is no promise of delivery.
    EXPECT_EQ(nestedReports, QStringList({QStringLiteral("Too much unsent data")}));
    EXPECT_EQ(r.texts, QStringList({QStringLiteral("Operation would block")}));
    // A failed send must also release the socket, or later sends on it would be queued behind a
    // frame that no longer exists.
    EXPECT_FALSE(IsSending(s.target()));
}

TEST(SocketSender, ANestedSendIsQueuedAndGoesOutWholeAfterTheRunningFrame)
{
    FakeSocket s;
    s.piece = 3;
    bool nestedDone = false;
    SendOutcome nested = SendOutcome::Failed;
    int calls = 0;
    // There is no room until the nested call has returned. The outer frame therefore can't finish
    // first, and the nested send is sure to fall in its middle.
    s.room = [&] { return nestedDone; };
    s.take = [&](const QString &p) {
        // The second hand-over takes nothing, so the sender lets the event loop run; a handler
        // that runs there sends a frame of its own on the same socket.
        if (++calls == 2) {
            QTimer::singleShot(0, [&] {
                nested = SendChunked(s.target(), QStringLiteral("NESTED"), 1, {});
                nestedDone = true;
            });
            return 0;
        }
        return int(p.size());
    };
    EXPECT_EQ(SendChunked(s.target(), QStringLiteral("outer-frame"), 1, {}), SendOutcome::Sent);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(nested, SendOutcome::Queued) << "the nested send returns at once, it does not wait";
    // With pieces of three characters, a direct nested send would have landed right after "out".
    // The queued frame is already written when the outer call returns, so the running send empties
    // the queue before it ends.
    EXPECT_EQ(s.written, QStringLiteral("outer-frameNESTED"));
    EXPECT_FALSE(IsSending(s.target()));
}

namespace {

// A listener on the loopback address that collects all bytes its peer sends. Its handlers capture
// this, so a Sink has to stay where it was created.
struct Sink {
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray received;
    Sink()
    {
        // Port 0 lets the system pick a free port. Callers read it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
};

QList<Frame> framesOf(const QByteArray &bytes)
{
    // Takes the whole capture in one go. Had one frame been written into another, the count or the
    // payloads would no longer match.
    FrameAssembler a(FrameAssembler::Options{16000, false, 0, true});
    return a.feed(fromAnsi(bytes)).frames;
}

} // namespace

TEST(SocketSender, NestedSendsUnderWouldBlockKeepFramesWholeOnRealSockets)
{
    // SendTimeout is shared by the whole program, so its value is kept here and put back in the
    // last line.
    const int16_t savedTimeout = SendTimeout;
    SendTimeout = 5;
    Sink sink;
    IPPort port;
    port.setSendCap(64);
    // The 6026 characters of the big frame make 121 pieces of up to 50. Together with the small
    // send cap, this makes the send wait for room, which gives the two timers a chance to run.
    port.setSendPieceSize(50);
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(sink.server.serverPort());
    port.setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return port.isEstablished(); }, 5));

    const QString big = BuildFrame(QStringLiteral("NOX_TEXT"), QString(6000, QLatin1Char('o')));
    QList<SendOutcome> nested;
    // Senders in handlers that run while the big frame waits for room.
    QTimer t1, t2;
    t1.setSingleShot(true);
    t2.setSingleShot(true);
    QObject::connect(&t1, &QTimer::timeout, [&] {
        nested << SendOnClientSocket(&port, BuildFrame(QStringLiteral("NOX_SYST"), QString(300, QLatin1Char('a'))));
    });
    QObject::connect(&t2, &QTimer::timeout, [&] {
        nested << SendOnClientSocket(&port, BuildFrame(QStringLiteral("NOX_LIST"), QString(300, QLatin1Char('b'))));
    });
    t1.start(0);
    t2.start(1);
    EXPECT_EQ(SendOnClientSocket(&port, big), SendOutcome::Sent);
    EXPECT_EQ(nested, QList<SendOutcome>({SendOutcome::Queued, SendOutcome::Queued}));

    // BuildFrame adds 26 characters to a payload here, so the total is 6026 + 2 x 326 = 6678. The
    // wait is needed because a finished send only means the bytes were handed over, not that the
    // peer has read them.
    const qsizetype total = big.size() + 2 * (300 + 26);
    ASSERT_TRUE(WaitUntil([&] { return sink.received.size() >= total; }, 10));
    const QList<Frame> frames = framesOf(sink.received);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0].word, QStringLiteral("NOX_TEXT"));
    EXPECT_EQ(frames[0].payload.size(), 6000);
    EXPECT_EQ(frames[1].payload, QString(300, QLatin1Char('a')));
    EXPECT_EQ(frames[2].payload, QString(300, QLatin1Char('b')));
    SendTimeout = savedTimeout;
}

TEST(SocketSender, HostConnectionsQueuePerConnection)
{
    IPDaemon d;
    d.setLocalAddress(QStringLiteral("127.0.0.1"));
    d.setLocalPort(0);
    d.setSendCap(32);
    // The port is known only once the daemon listens, so localPort() is read after this line.
    d.setListening(true);
    int opened = 0;
    QObject::connect(&d, &IPDaemon::Connected, [&](int, int, const QString &) { ++opened; });
    QTcpSocket a, b;
    QByteArray gotA, gotB;
    QObject::connect(&a, &QTcpSocket::readyRead, [&] { gotA += a.readAll(); });
    QObject::connect(&b, &QTcpSocket::readyRead, [&] { gotB += b.readAll(); });
    a.connectToHost(QHostAddress::LocalHost, quint16(d.localPort()));
    b.connectToHost(QHostAddress::LocalHost, quint16(d.localPort()));
    // Both connections have to be open before the sends. They are addressed by number: a is 1 and
    // b is 2, matching the order in which they connect.
    ASSERT_TRUE(WaitUntil([&] { return opened == 2; }, 5));

    const QString f1 = BuildFrame(QStringLiteral("NOX_TEXT"), QString(2000, QLatin1Char('1')));
    const QString f2 = BuildFrame(QStringLiteral("NOX_TEXT"), QStringLiteral("two"));
    const QString toB = BuildFrame(QStringLiteral("NOX_SYST"), QStringLiteral("for b"));
    QList<SendOutcome> inner;
    QTimer::singleShot(0, [&] {
        // Another connection is not busy: it sends at once. The same connection queues.
        inner << SendChunked(SendTarget::hostConnection(&d, 2), toB, 2, {});
        inner << SendChunked(SendTarget::hostConnection(&d, 1), f2, 2, {});
    });
    Report r;
    // The send cap of 32 makes this frame wait, and the timer's handler runs during that wait. It
    // shows that being busy belongs to a single connection and not to the daemon as a whole.
    EXPECT_EQ(SendChunked(SendTarget::hostConnection(&d, 1), f1, 2, r.fn()), SendOutcome::Sent);
    EXPECT_EQ(inner, QList<SendOutcome>({SendOutcome::Sent, SendOutcome::Queued}));
    ASSERT_TRUE(WaitUntil([&] { return gotA.size() == f1.size() + f2.size() && gotB.size() == toB.size(); }, 5));
    EXPECT_EQ(fromAnsi(gotA), f1 + f2);
    EXPECT_EQ(fromAnsi(gotB), toB);
    EXPECT_TRUE(r.texts.isEmpty());
}

// Raw bytes come back with what happened: a peer that never reads fills the socket, so a send
// stops when its caller says so, and otherwise fails on the piece's deadline with the socket's
// would-block error and its text.
TEST(SocketSender, RawBytesComeBackWithTheirOutcomeErrorTextAndErrorNumber)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096; // inherited by the connection it takes, which is never read
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
    IPPort port;
    port.setSendCap(4096);
    port.setSendPieceSize(4096);
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(ntohs(a.sin_port));
    port.setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return port.isEstablished(); }, 5));
    const QByteArray data(16 * 1024 * 1024, 'x');

    const ByteSendResult stopped = SendBytesOnClientSocket(&port, data, 5, [] { return true; });
    EXPECT_EQ(stopped.outcome, SendOutcome::Stopped);
    EXPECT_TRUE(stopped.errorText.isEmpty());

    QElapsedTimer clock;
    clock.start();
    const ByteSendResult timedOut = SendBytesOnClientSocket(&port, data, 0.3);
    EXPECT_EQ(timedOut.outcome, SendOutcome::Failed);
    EXPECT_EQ(timedOut.lastErrorNumber, SocketError::WouldBlock);
    EXPECT_FALSE(timedOut.errorText.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);

    port.setConnected(false);
    const ByteSendResult closed = SendBytesOnClientSocket(&port, data, 1);
    EXPECT_EQ(closed.outcome, SendOutcome::NotConnected);
    EXPECT_EQ(closed.lastErrorNumber, 0);
    ::close(listener);
}

TEST(SendChatMessage, NotConnectedFailureAndComSend)
{
    QStringList status;
    QList<bool> comSend;
    int normalPointer = 0;
    // The sink and the hooks hold references to local variables. They are cleared at the end of
    // the test, since a later call would otherwise write to variables that are gone.
    SetStatusSink([&](const QString &s) { status << s; });
    SetClientSendHooks({[&](bool on) { comSend << on; }, [&] { ++normalPointer; }});

    IPPort port;
    SetChatSocket(&port);
    SendChatMessage(BuildFrame(QStringLiteral("NOX_TEXT"), QStringLiteral("hi")));
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: Can't Send, Not Connected.\r\n")}));
    EXPECT_TRUE(comSend.isEmpty()) << "ComSend keeps its state";

    Sink sink;
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(sink.server.serverPort());
    port.setConnected(true);
    // Waits for both ends. The client can be established before the server has handed over its
    // side, and sink.peer is needed later to break the connection.
    ASSERT_TRUE(WaitUntil([&] { return port.isEstablished() && sink.peer; }, 5));
    const QString line = BuildFrame(QStringLiteral("NOX_TEXT"), QStringLiteral("hello"));
    SendChatMessage(line);
    // ComSend is switched off for the duration of a send and on again afterwards.
    EXPECT_EQ(comSend, QList<bool>({false, true}));
    ASSERT_TRUE(WaitUntil([&] { return sink.received.size() == line.size(); }, 5));
    EXPECT_EQ(fromAnsi(sink.received), line);

    // The peer goes away in the middle of a long frame: the send fails with the socket's text.
    port.setSendCap(16);
    // With 16 characters per piece the long frame takes over 12,000 hand-overs, so the peer's
    // abort falls well within it.
    port.setSendPieceSize(16);
    comSend.clear();
    status.clear();
    QTimer::singleShot(0, [&] { sink.peer->abort(); });
    SendChatMessage(BuildFrame(QStringLiteral("NOX_TEXT"), QString(200000, QLatin1Char('x'))));
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status.first().startsWith(QStringLiteral("NoxTalk: Send Failed - "))) << status.first().toStdString();
    EXPECT_TRUE(status.first().endsWith(QStringLiteral("\r\n")));
    // The counter was never reset, so 1 also shows that neither the unconnected attempt nor the
    // successful send called this hook.
    EXPECT_EQ(normalPointer, 1);
    // A failed send has to switch ComSend back on as well, or the user could not try again.
    EXPECT_EQ(comSend, QList<bool>({false, true}));

    SetChatSocket(nullptr);
    SetClientSendHooks({});
    SetStatusSink({});
}
