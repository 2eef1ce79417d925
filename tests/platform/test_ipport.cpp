// The client and listening socket controls against real sockets on 127.0.0.1.
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"

using namespace nox;

namespace {

// A raw peer: a listener on 127.0.0.1 that keeps the sockets it accepts and what they sent.
struct RawServer {
    QTcpServer server;
    // The listener is the Qt parent of these sockets and deletes them, so the pointers are
    // borrowed and must not be deleted here.
    std::vector<QTcpSocket *> peers;
    // Bytes from every accepted socket end up in this one buffer.
    QByteArray received;
    bool peerClosed = false;

    RawServer()
    {
        // Port 0 lets the system pick a free port, so tests need no fixed number; port() reports
        // the one chosen.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peers.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { received += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, [this] { peerClosed = true; });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    // The newest accepted socket, or null until the event loop has run the accept. Tests wait for
    // it to be non-null before they write through it.
    QTcpSocket *peer() { return peers.empty() ? nullptr : peers.back(); }
};

// The listener is destroyed on return, which leaves a port number with nobody behind it, as the
// refused-connection test needs.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Records the events of one IPPort in the order they are raised. A DataIn adds a bare "D" to the
// log while its text is joined onto data, so a check of the text does not depend on how TCP cut
// the bytes up.
struct Events {
    QStringList log; // "C:code:text", "D:data", "X:code"
    QString data;
    void attach(IPPort &p)
    {
        QObject::connect(&p, &IPPort::Connected, [this](int c, const QString &t) { log << QStringLiteral("C:%1:%2").arg(c).arg(t); });
        QObject::connect(&p, &IPPort::DataIn, [this](const QString &t, bool) { log << QStringLiteral("D"); data += t; });
        QObject::connect(&p, &IPPort::Disconnected, [this](int c, const QString &) { log << QStringLiteral("X:%1").arg(c); });
    }
    // Matches by prefix, so "C:" finds a connect event whatever its code and text are.
    bool has(const QString &prefix) const
    {
        for (const QString &l : log)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
};

// Opens the port and runs the event loop until the connection stands. The function returns void
// because ASSERT_TRUE contains a plain return.
void openTo(IPPort &port, quint16 serverPort)
{
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(serverPort);
    // This only starts the attempt; the connection is made later, while WaitUntil processes
    // events.
    port.setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return port.isEstablished(); }, 5));
}

} // namespace

// Follows one connection from start to end and expects the log to begin with the connect event, go
// on with data and end with the close event.
TEST(IPPort, ConnectExchangeAndRemoteCloseInOrder)
{
    RawServer server;
    IPPort port;
    Events ev;
    ev.attach(port);
    port.setSocketLayerOn(true);
    EXPECT_TRUE(port.isSocketLayerOn());
    EXPECT_FALSE(port.statusText().toLower().contains(QLatin1String("not initialized")));

    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(server.port());
    port.setConnected(true);
    // No events have been processed since the setter, so a log entry here could only come from
    // inside it.
    EXPECT_TRUE(ev.log.isEmpty()) << "events are posted, never raised inside the setter";
    ASSERT_TRUE(WaitUntil([&] { return ev.has(QStringLiteral("C:")); }, 5));
    EXPECT_EQ(ev.log.first(), QStringLiteral("C:0:OK"));
    EXPECT_TRUE(port.isConnected());
    EXPECT_EQ(port.peerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port.localAddress(), QStringLiteral("127.0.0.1"));

    // The accented character is U+00E9 and leaves as the single byte E9. That makes 6 bytes, where
    // UTF-8 would give 7.
    port.setDataToSend(QStringLiteral("hello\xe9"));
    ASSERT_TRUE(WaitUntil([&] { return server.received.size() == 6; }, 5));
    EXPECT_EQ(server.received, QByteArray("hello\xe9"));

    ASSERT_TRUE(WaitUntil([&] { return server.peer() != nullptr; }, 5));
    // Data written just before the peer closes still arrives, and before the close event.
    server.peer()->write("world");
    // A Qt socket first sends what is still queued and only then closes, so "world" and the close
    // reach the port almost together.
    server.peer()->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return ev.has(QStringLiteral("X:")); }, 5));
    EXPECT_EQ(ev.data, QStringLiteral("world"));
    // Index 0 holds the connect event, so the first data event must come straight after it.
    EXPECT_EQ(ev.log.indexOf(QStringLiteral("D")), 1);
    EXPECT_EQ(ev.log.last(), QStringLiteral("X:0"));
    EXPECT_FALSE(port.isConnected());
    // Sending on a closed port throws at once; it is not reported through an event.
    EXPECT_THROW(port.setDataToSend(QStringLiteral("x")), ControlError);
}

TEST(IPPort, RefusedConnectionReportsFailureInConnectedEvent)
{
    IPPort port;
    Events ev;
    ev.attach(port);
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    // Nobody listens on this port, so the system refuses the connection.
    port.setRemotePort(freePort());
    port.setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return ev.has(QStringLiteral("C:")); }, 5));
    // The entry reads "C:code:text", so section 1 between the colons is the error code.
    EXPECT_EQ(ev.log.first().section(QLatin1Char(':'), 1, 1).toInt(), SocketError::ConnectionRefused);
    EXPECT_NE(ev.log.first(), QStringLiteral("C:0:OK"));
    EXPECT_FALSE(port.isConnected());
    EXPECT_FALSE(ev.has(QStringLiteral("X:"))) << "a failed attempt raises no close event";
}

TEST(IPPort, RemoteHostReadBack)
{
    IPPort port;
    EXPECT_EQ(port.remoteHost(), QString());
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port.remoteHost(), QStringLiteral("127.0.0.1"));

    port.setRemoteHost(QStringLiteral("localhost"));
    // The lookup needs the event loop, which has not run since the setter, so the pending value is
    // certain to be seen here.
    EXPECT_EQ(port.remoteHost(), QStringLiteral("0.0.0.0")) << "nothing resolved yet";
    ASSERT_TRUE(WaitUntil([&] { return port.remoteHost() != QLatin1String("0.0.0.0"); }, 10));
    EXPECT_EQ(port.remoteHost(), QStringLiteral("127.0.0.1")) << "IPv4 only, dotted";

    // The .invalid domain is reserved and never resolves, which gives a dependable failure.
    port.setRemoteHost(QStringLiteral("no-such-host.invalid"));
    ASSERT_TRUE(WaitUntil([&] { return port.remoteHost() != QLatin1String("0.0.0.0"); }, 15));
    EXPECT_EQ(port.remoteHost(), QStringLiteral("255.255.255.255"));

    // Text that is neither a name nor an IPv4 address is refused at once.
    for (const char *bad : {"::1", "bad host", "300.1.1.1", "a;b"})
        EXPECT_THROW(port.setRemoteHost(QString::fromLatin1(bad)), ControlError) << bad;
    // Unlike the texts above, an empty host is accepted and clears the setting.
    port.setRemoteHost(QString());
    EXPECT_EQ(port.remoteHost(), QString());
}

TEST(IPPort, ConnectWaitsForAPendingResolution)
{
    RawServer server;
    IPPort port;
    Events ev;
    ev.attach(port);
    port.setRemoteHost(QStringLiteral("localhost"));
    port.setRemotePort(server.port());
    // No event has run since the host name was set, so the lookup is still open. The request has
    // to be remembered and carried out when the address is known.
    port.setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return ev.has(QStringLiteral("C:")); }, 10));
    EXPECT_EQ(ev.log.first(), QStringLiteral("C:0:OK"));
}

TEST(IPPort, WouldBlockTakesWhatFitsAndRoomReturns)
{
    RawServer server;
    IPPort port;
    // The cap is the number of characters the port holds unsent, and it decides when a send
    // reports would-block.
    port.setSendCap(100);
    openTo(port, server.port());
    QSignalSpy ready(&port, &IPPort::ReadyToSend);

    const QString text(250, QLatin1Char('a'));
    // The error number and the accepted count both matter, so the exception is caught by hand;
    // FAIL covers the case in which nothing is thrown.
    try {
        port.setDataToSend(text);
        FAIL() << "expected would-block";
    } catch (const ControlError &e) {
        EXPECT_EQ(e.number, SocketError::WouldBlock);
        // Of 250 characters the first 100 are taken although the call throws. A caller continues
        // from this count and must not send the whole text again.
        EXPECT_EQ(port.charactersAccepted(), 100);
    }
    // Nothing fits until the socket has written what it holds.
    try {
        // No events run between the two sends, so the first 100 characters still fill the cap and
        // not even one more fits.
        port.setDataToSend(QStringLiteral("b"));
        FAIL() << "expected would-block";
    } catch (const ControlError &e) {
        EXPECT_EQ(e.number, SocketError::WouldBlock);
        EXPECT_EQ(port.charactersAccepted(), 0);
    }
    // Waiting runs the event loop, which lets the socket write. The room returns to the full 100
    // and ReadyToSend is raised.
    ASSERT_TRUE(WaitUntil([&] { return port.sendRoom() == 100; }, 5));
    EXPECT_TRUE(WaitUntil([&] { return ready.count() > 0; }, 5));
    port.setDataToSend(QStringLiteral("b"));
    EXPECT_EQ(port.charactersAccepted(), 1);
    // 100 accepted characters and the final "b" make 101. The 150 refused ones and the first "b"
    // were dropped, not queued for later.
    ASSERT_TRUE(WaitUntil([&] { return server.received.size() == 101; }, 5));
    EXPECT_EQ(server.received, QByteArray(100, 'a') + "b");
}

TEST(IPPort, CloseIsGracefulAndRaisesOneCloseEvent)
{
    RawServer server;
    IPPort port;
    // 4 << 20 is 4 MiB, well above the 1 MiB and 3 bytes sent below, so that send is taken whole.
    port.setSendCap(4 << 20);
    Events ev;
    ev.attach(port);
    openTo(port, server.port());
    const QByteArray big(1 << 20, 'z');
    port.sendBytes(big + "END");
    // The close is asked for while the data is still queued. The port counts as not connected from
    // here on, yet the queue must still go out.
    port.setConnected(false);
    EXPECT_FALSE(port.isConnected());
    ASSERT_TRUE(WaitUntil([&] { return server.peerClosed; }, 10));
    // 1048576 bytes and the 3 of "END" must have arrived by the time the peer sees the close; a
    // hard close would lose the tail.
    EXPECT_EQ(server.received.size(), big.size() + 3);
    EXPECT_TRUE(server.received.endsWith("END"));
    ASSERT_TRUE(WaitUntil([&] { return ev.has(QStringLiteral("X:")); }, 5));
    EXPECT_EQ(ev.log.count(QStringLiteral("X:0")), 1);
    port.setConnected(false); // already closed: nothing
    // The pause processes events, so a second close event would show up before the count is
    // checked again.
    Pause(0.05);
    EXPECT_EQ(ev.log.count(QStringLiteral("X:0")), 1);
}

TEST(IPPort, DataArrivesInsideAHandlersNestedWait)
{
    RawServer server;
    IPPort port;
    openTo(port, server.port());
    // The client side can be established before the listener has handed over its socket, so peer()
    // may still be null here.
    ASSERT_TRUE(WaitUntil([&] { return server.peer() != nullptr; }, 5));
    QStringList got;
    bool nestedSeen = false;
    // This handler is entered again while its first call is still waiting. The size check lets
    // only the outer call write and wait; the inner one finds two entries and just returns.
    QObject::connect(&port, &IPPort::DataIn, [&](const QString &t, bool) {
        got << t;
        if (got.size() == 1) {
            // Written from inside the handler, so TCP cannot join it to "first" and the port has
            // to raise a separate event.
            server.peer()->write("second");
            nestedSeen = WaitUntil([&] { return got.size() >= 2; }, 5);
        }
    });
    server.peer()->write("first");
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 2; }, 5));
    EXPECT_TRUE(nestedSeen);
    EXPECT_EQ(got, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

// With an end-of-line text set, data arrives line by line without the line end and with the flag
// true. What is left over at the close comes with the flag false.
TEST(IPPort, EndOfLineDeliversLines)
{
    RawServer server;
    IPPort port;
    port.setEndOfLine(QStringLiteral("\r\n"));
    QList<QPair<QString, bool>> lines;
    QObject::connect(&port, &IPPort::DataIn, [&](const QString &t, bool eol) { lines.append({t, eol}); });
    openTo(port, server.port());
    ASSERT_TRUE(WaitUntil([&] { return server.peer() != nullptr; }, 5));
    // "tw" has no line end yet, so only "one" is delivered and the rest is kept.
    server.peer()->write("one\r\ntw");
    ASSERT_TRUE(WaitUntil([&] { return lines.size() == 1; }, 5));
    // The "o" completes "two". "rest" never gets a line end and is delivered because the
    // connection closes.
    server.peer()->write("o\r\nrest");
    server.peer()->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return lines.size() == 3; }, 5));
    EXPECT_EQ(lines[0], qMakePair(QStringLiteral("one"), true));
    EXPECT_EQ(lines[1], qMakePair(QStringLiteral("two"), true));
    EXPECT_EQ(lines[2], qMakePair(QStringLiteral("rest"), false));
}

TEST(IPPort, HandlerSwitchingToRawDataGetsTheRestOnce)
{
    // A line protocol that reads a header by lines and then the body raw switches inside its
    // handler; the bytes after the first line must arrive once, not loop as empty lines.
    RawServer server;
    IPPort port;
    port.setEndOfLine(QStringLiteral("\r\n"));
    QList<QPair<QString, bool>> got;
    QObject::connect(&port, &IPPort::DataIn, [&](const QString &t, bool eol) {
        got.append({t, eol});
        // "body\r\nmore" is already buffered when the mode changes, so the port must look at the
        // setting again after each handler call.
        if (got.size() == 1)
            port.setEndOfLine(QString());
        if (got.size() == 10)
            port.setEndOfLine(QStringLiteral("\r\n")); // ends the loop a wrong switch would start
    });
    openTo(port, server.port());
    ASSERT_TRUE(WaitUntil([&] { return server.peer() != nullptr; }, 5));
    server.peer()->write("head\r\nbody\r\nmore");
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 2; }, 5));
    EXPECT_EQ(got.value(0), qMakePair(QStringLiteral("head"), true));
    // In raw mode the line end inside the data is kept and the flag is false.
    EXPECT_EQ(got.value(1), qMakePair(QStringLiteral("body\r\nmore"), false));
    // The wait above accepts two or more events, so the exact count is checked here to catch
    // repeats.
    EXPECT_EQ(got.size(), 2);
}

// ---- IPDaemon ----

namespace {

// Records daemon events by connection number. Connects, closes and data sit in separate
// containers, so their order relative to each other is not kept.
struct DaemonEvents {
    QList<int> connected;
    QList<int> closed;
    // Text is joined per number and not cleared on a close, so a connection that reuses a number
    // adds to the text of the one before.
    QHash<int, QString> data;
    void attach(IPDaemon &d)
    {
        QObject::connect(&d, &IPDaemon::Connected, [this](int n, int, const QString &) { connected << n; });
        QObject::connect(&d, &IPDaemon::Disconnected, [this](int n, int, const QString &) { closed << n; });
        QObject::connect(&d, &IPDaemon::DataIn, [this](int n, const QString &t, bool) { data[n] += t; });
    }
};

// Returns before the connection is made; the caller has to run the event loop. The caller owns the
// socket, and destroying it ends the connection.
std::unique_ptr<QTcpSocket> rawClient(quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    return s;
}

// Address and port are set before listening starts. Port 0 asks the system for a free one, and
// localPort() then gives the real number that clients need.
void listenLocal(IPDaemon &d)
{
    d.setLocalAddress(QStringLiteral("127.0.0.1"));
    d.setLocalPort(0);
    d.setListening(true);
    ASSERT_TRUE(d.isListening());
    ASSERT_GT(d.localPort(), 0);
}

} // namespace

TEST(IPDaemon, NumbersLowestFreeAndReusesAfterClose)
{
    IPDaemon d;
    DaemonEvents ev;
    ev.attach(d);
    listenLocal(d);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Each connection is awaited before the next is opened, so clients[i] is certain to have
    // number i + 1.
    for (int i = 0; i < 3; ++i) {
        clients.push_back(rawClient(d.localPort()));
        ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == i + 1; }, 5));
    }
    EXPECT_EQ(ev.connected, QList<int>({1, 2, 3}));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(d.isConnected(n));
        EXPECT_EQ(d.remoteHost(n), QStringLiteral("127.0.0.1")) << "dotted IPv4, no ::ffff:";
        EXPECT_EQ(d.localAddressOf(n), QStringLiteral("127.0.0.1"));
    }
    // Numbers that are unused or out of range answer false and do not throw.
    EXPECT_FALSE(d.isConnected(4));
    EXPECT_FALSE(d.isConnected(0));

    // Index 1 is connection 2. Once it has closed, 2 is free while 1 and 3 are taken, so the next
    // client gets 2 and not 4.
    clients[1]->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return ev.closed.size() == 1; }, 5));
    EXPECT_EQ(ev.closed.first(), 2);
    EXPECT_FALSE(d.isConnected(2));
    clients.push_back(rawClient(d.localPort()));
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 4; }, 5));
    EXPECT_EQ(ev.connected.last(), 2) << "the lowest free number";
}

TEST(IPDaemon, The33rdConnectionIsClosedAtOnce)
{
    IPDaemon d;
    DaemonEvents ev;
    ev.attach(d);
    listenLocal(d);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // These open without waiting for each other, so the order is open and only the total is
    // checked.
    for (int i = 0; i < 32; ++i)
        clients.push_back(rawClient(d.localPort()));
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 32; }, 10));
    auto extra = rawClient(d.localPort());
    bool extraClosed = false;
    // The client never closes this socket itself, so the signal shows that the daemon did.
    QObject::connect(extra.get(), &QTcpSocket::disconnected, [&] { extraClosed = true; });
    ASSERT_TRUE(WaitUntil([&] { return extraClosed; }, 5));
    // The connection turned away raises no Connected event and takes no number.
    EXPECT_EQ(ev.connected.size(), 32);
    EXPECT_EQ(d.connectionCount(), 32);
    for (int n = 1; n <= 32; ++n)
        EXPECT_TRUE(d.isConnected(n)) << n;

    // A smaller maximum (settable) turns away the next one as well.
    IPDaemon small;
    DaemonEvents sev;
    sev.attach(small);
    small.setMaxConnections(1);
    listenLocal(small);
    auto a = rawClient(small.localPort());
    ASSERT_TRUE(WaitUntil([&] { return sev.connected.size() == 1; }, 5));
    auto b = rawClient(small.localPort());
    bool bClosed = false;
    QObject::connect(b.get(), &QTcpSocket::disconnected, [&] { bClosed = true; });
    ASSERT_TRUE(WaitUntil([&] { return bClosed; }, 5));
    EXPECT_EQ(sev.connected, QList<int>({1}));
}

TEST(IPDaemon, AcceptDataOffKeepsBytesAndOnDeliversThemBeforeTheClose)
{
    IPDaemon d;
    DaemonEvents ev;
    // DaemonEvents cannot tell whether data came before a close, so this list records the
    // sequence.
    QStringList order;
    ev.attach(d);
    QObject::connect(&d, &IPDaemon::DataIn, [&](int, const QString &, bool) { order << QStringLiteral("data"); });
    QObject::connect(&d, &IPDaemon::Disconnected, [&](int, int, const QString &) { order << QStringLiteral("close"); });
    listenLocal(d);
    auto c = rawClient(d.localPort());
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 1; }, 5));
    c->write("first");
    // Waiting here makes "first" an event of its own, which the exact sequence at the end depends
    // on.
    ASSERT_TRUE(WaitUntil([&] { return ev.data.value(1) == QLatin1String("first"); }, 5));

    d.setAcceptData(1, false);
    EXPECT_FALSE(d.acceptData(1));
    c->write("held");
    c->flush();
    c->disconnectFromHost();
    // The pause gives the bytes and the close time to arrive, so the two checks below show that
    // they are being held back.
    Pause(0.3);
    EXPECT_EQ(ev.data.value(1), QStringLiteral("first")) << "no data events while accept-data is off";
    EXPECT_TRUE(ev.closed.isEmpty()) << "the close waits for the data before it";

    // Switching data back on releases the held bytes first and then the waiting close.
    d.setAcceptData(1, true);
    ASSERT_TRUE(WaitUntil([&] { return !ev.closed.isEmpty(); }, 5));
    EXPECT_EQ(ev.data.value(1), QStringLiteral("firstheld"));
    EXPECT_EQ(order, QStringList({QStringLiteral("data"), QStringLiteral("data"), QStringLiteral("close")}));
}

TEST(IPDaemon, HostCloseIsGracefulAndRaisesOneCloseEvent)
{
    IPDaemon d;
    DaemonEvents ev;
    ev.attach(d);
    d.setSendCap(4 << 20);
    listenLocal(d);
    auto c = rawClient(d.localPort());
    QByteArray got;
    bool closed = false;
    QObject::connect(c.get(), &QTcpSocket::readyRead, [&] { got += c->readAll(); });
    QObject::connect(c.get(), &QTcpSocket::disconnected, [&] { closed = true; });
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 1; }, 5));
    const QString notice = QStringLiteral("Sorry, Connection Forbidden. Disconnecting...");
    // Half a MiB is queued ahead of the notice, so the notice is still unsent when the close is
    // requested. All of it fits under the 4 MiB cap.
    d.sendBytes(1, QByteArray(512 * 1024, 'q'));
    d.setDataToSend(1, notice);
    d.setConnected(1, false);
    EXPECT_FALSE(d.isConnected(1));
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 10));
    // 524288 bytes and the 45 characters of the notice make 524333.
    EXPECT_EQ(got.size(), 512 * 1024 + notice.size());
    EXPECT_TRUE(got.endsWith(notice.toLatin1()));
    ASSERT_TRUE(WaitUntil([&] { return ev.closed.size() == 1; }, 5));
    Pause(0.05);
    EXPECT_EQ(ev.closed, QList<int>({1}));
}

TEST(IPDaemon, WouldBlockPerConnection)
{
    IPDaemon d;
    DaemonEvents ev;
    ev.attach(d);
    d.setSendCap(10);
    listenLocal(d);
    auto c = rawClient(d.localPort());
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 1; }, 5));
    try {
        // 13 characters meet a cap of 10: the digits are taken and "abc" is left to the caller.
        d.setDataToSend(1, QStringLiteral("0123456789abc"));
        FAIL() << "expected would-block";
    } catch (const ControlError &e) {
        EXPECT_EQ(e.number, SocketError::WouldBlock);
        EXPECT_EQ(d.charactersAccepted(1), 10);
    }
    try {
        // Number 2 was never given out, and that has its own error, distinct from a full buffer.
        d.setDataToSend(2, QStringLiteral("x"));
        FAIL() << "expected not connected";
    } catch (const ControlError &e) {
        EXPECT_EQ(e.number, SocketError::NotConnected);
    }
}

TEST(IPDaemon, BusyPortRaisesAnError)
{
    // Holds the port for the whole test, so the daemon cannot bind it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    IPDaemon d;
    d.setLocalAddress(QStringLiteral("127.0.0.1"));
    d.setLocalPort(taken.serverPort());
    try {
        // A failed listen throws from the setter itself, whereas a failed IPPort connect is
        // reported by an event.
        d.setListening(true);
        FAIL() << "expected an error";
    } catch (const ControlError &e) {
        EXPECT_EQ(e.number, SocketError::AddressInUse);
        EXPECT_FALSE(e.text.isEmpty());
    }
    EXPECT_FALSE(d.isListening());
    // Stopping a daemon that is not listening must not throw.
    d.setListening(false);
    // Ports end at 65535.
    EXPECT_THROW(d.setLocalPort(70000), ControlError);
}

TEST(IPDaemon, EventsOfOtherConnectionsArriveInsideANestedWait)
{
    IPDaemon d;
    DaemonEvents ev;
    ev.attach(d);
    listenLocal(d);
    auto a = rawClient(d.localPort());
    ASSERT_TRUE(WaitUntil([&] { return ev.connected.size() == 1; }, 5));
    // Also marks whether the handler below has done its work, since it is null until then.
    std::unique_ptr<QTcpSocket> b;
    bool nested = false;
    QObject::connect(&d, &IPDaemon::DataIn, [&](int n, const QString &, bool) {
        // Data on connection 2 and any later data on 1 pass through here too and must not start
        // another nested wait.
        if (n != 1 || b)
            return;
        // Keeps connection 1 from delivering more data while its own handler is still waiting.
        d.setAcceptData(1, false);
        b = rawClient(d.localPort());
        // Both the connect and the data of connection 2 have to arrive while the handler of
        // connection 1 is still on the stack.
        nested = WaitUntil([&] { return ev.connected.size() == 2 && ev.data.value(2) == QLatin1String("B"); }, 5);
        d.setAcceptData(1, true);
    });
    QObject::connect(&d, &IPDaemon::Connected, [&](int n, int, const QString &) {
        // b is assigned before the nested wait processes events, so it is set by the time
        // connection 2 is reported.
        if (n == 2)
            b->write("B");
    });
    a->write("A");
    ASSERT_TRUE(WaitUntil([&] { return b != nullptr; }, 5));
    ASSERT_TRUE(WaitUntil([&] { return ev.data.value(2) == QLatin1String("B"); }, 5));
    EXPECT_TRUE(nested);
}
