// The host under load: a reader that stops reading holds up nobody else, and what the host keeps
// for it is bounded; connections get no-delay.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "host_net_support.h"
#include "wire/core/FrameAssembler.h"
#include "wire/core/SocketSender.h"
#include "host/core/HostService.h"

namespace nox::test {
namespace {

const QString kLoadReady = "'s System - Ready.";

// The NOX_TEXT payloads of the frames in `text`, in order.
QStringList chatLines(const QString &text)
{
    FrameAssembler a(FrameAssembler::Options{1 << 30, false, 0, true});
    QStringList out;
    for (const Frame &f : a.feed(text).frames)
        if (f.word == "NOX_TEXT" && f.payload.startsWith("ann: \r\n"))
            out << f.payload.mid(7);
    return out;
}

int connectionOf(const QString &name)
{
    for (int k = 1; k <= 32; ++k)
        if (ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == name)
            return k;
    return 0;
}

} // namespace

TEST_F(HostNetTest, AReaderThatStopsIsClosedAndTheOthersGetEveryLineInOrder)
{
    SendTimeout = 30; // no deadline ends this run: only the bound on unsent data
    start();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    auto bob = rawLogsOn("bob");
    auto cid = rawLogsOn("cid");
    ASSERT_TRUE(ann->waitFor(kLoadReady) && bob->waitFor(kLoadReady) && cid->waitFor(kLoadReady));
    const int cidConnection = connectionOf("cid");
    ASSERT_GT(cidConnection, 0);

    // cid stops reading: its socket keeps one byte and leaves the rest to the system's buffers.
    QObject::disconnect(&cid->socket, &QTcpSocket::readyRead, nullptr, nullptr);
    cid->socket.setReadBufferSize(1);

    // About 26 MB for each reader, far past the bound and the system's buffers, in lines as long
    // as a client takes.
    const int lines = 1696; // a multiple of the 32 lines between waits
    const QString filler(15000, QLatin1Char('x'));
    QStringList sent;
    qint64 mostUnsent = 0;
    const qsizetype annStart = ann->received.size();
    const qsizetype bobStart = bob->received.size();
    qsizetype expected = 0;
    for (int i = 0; i < lines; ++i) {
        sent << QString::number(i) + filler;
        ann->send(BuildFrame("NOX_TEXT", sent.last()));
        expected += BuildFrame("NOX_TEXT", "ann: \r\n" + sent.last()).size();
        // The readers keep reading (this thread reads for them while it waits).
        if (i % 32 == 31)
            ASSERT_TRUE(WaitUntil([&] {
                return ann->received.size() - annStart >= expected && bob->received.size() - bobStart >= expected;
            }, 20)) << i << " " << log().toStdString();
        mostUnsent = qMax(mostUnsent, host->unsentBytes(cidConnection));
    }
    const QString left = "cid Has Left NoxTalk.";
    ASSERT_TRUE(WaitUntil([&] { return bob->received.contains(left) && chatLines(bob->received).size() == lines; }, 60))
        << chatLines(bob->received).size() << " lines reached bob";
    EXPECT_EQ(chatLines(bob->received), sent) << "every line, whole and in order";
    ASSERT_TRUE(WaitUntil([&] { return chatLines(ownReceived).size() == lines; }, 30));
    EXPECT_EQ(chatLines(ownReceived), sent);
    EXPECT_TRUE(log().contains("Send Failed - Too much unsent data")) << log().toStdString();
    EXPECT_TRUE(log().contains("User cid Logged Out."));
    EXPECT_EQ(connectionOf("cid"), 0);
    EXPECT_LE(mostUnsent, UnsentCap);
}

TEST_F(HostNetTest, AReaderThatTakesNothingWithinTheSendTimeIsClosedLongBeforeTheBound)
{
    SendTimeout = 1; // a reader must take something every 2 s while data waits for it
    start();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    ASSERT_TRUE(ann->waitFor(kLoadReady));
    // dan's socket has a small receive window and never reads after the logon.
    QTcpSocket dan;
    dan.bind(QHostAddress::LocalHost, 0);
    dan.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    dan.connectToHost(QHostAddress::LocalHost, quint16(HostPort));
    ASSERT_TRUE(dan.waitForConnected(5000));
    dan.write(toAnsi(logonFrame(profileOf("dan", "dan@x.org"))));
    ASSERT_TRUE(WaitUntil([] { return connectionOf("dan") > 0; }, 5));
    dan.setReadBufferSize(1);

    // Lines go out until the system holds all it will for dan and the host keeps some 256 KB
    // more for him: far below the bound. Then nothing more comes for him.
    const int danConnection = connectionOf("dan");
    const QString filler(15000, QLatin1Char('w'));
    int lines = 0;
    while (host->unsentBytes(danConnection) < 256 * 1024 && lines < 2000) {
        ann->send(BuildFrame("NOX_TEXT", QString::number(lines) + filler));
        ++lines;
        Pause(0.002); // the host relays, ann reads his own lines meanwhile
    }
    ASSERT_LT(lines, 2000);
    EXPECT_LT(host->unsentBytes(danConnection), UnsentCap);
    ASSERT_TRUE(WaitUntil([&] { return connectionOf("dan") == 0; }, 10)) << log().toStdString();
    EXPECT_TRUE(log().contains("Send Failed - Operation would block")) << log().toStdString();
    EXPECT_FALSE(log().contains("Too much unsent data")) << "closed on the time, not on the bound";
    EXPECT_TRUE(ann->waitFor("dan Has Left NoxTalk."));
    ASSERT_TRUE(WaitUntil([&] { return chatLines(ann->received).size() == lines; }, 10));
}

TEST_F(HostNetTest, ConnectionsHaveNoDelay)
{
    start();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    ASSERT_TRUE(ann->waitFor(kLoadReady));
    EXPECT_TRUE(host->IPD1.noDelaySet(connectionOf("ann")));
    own().setNoDelay(true);
    EXPECT_TRUE(own().noDelaySet());
}

// The host of the program, on its own thread, with the owner's client on this thread. While this
// thread does not run its event loop (a window busy laying out text, say), the owner's client
// reads nothing; the two raw users, read and written here with blocking calls, still get every
// line, and the owner's connection is closed once its unsent data passes the bound.
TEST_F(HostNetTest, OnItsOwnThreadTheHostKeepsRelayingWhileTheOwnersClientStopsReading)
{
    ThreadedHost threadedHost(*this);
    HostService *service = &threadedHost.service();
    ChatHost &threaded = threadedHost.host();
    ASSERT_NE(threaded.thread(), QThread::currentThread());
    ASSERT_TRUE(threaded.StartChatHost()) << messages.join(" | ").toStdString();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    auto bob = rawLogsOn("bob");
    ASSERT_TRUE(ann->waitFor(kLoadReady) && bob->waitFor(kLoadReady));
    ASSERT_TRUE(WaitUntil([&] { return service->loggedOn().size() == 3; }, 5));
    bool ownerSeen = false;
    for (const HostUser &u : service->table())
        ownerSeen = ownerSeen || (u.owner && u.name == "owner");
    EXPECT_TRUE(ownerSeen) << "the owner is known on the host's thread too";

    // From here on this thread runs no event loop until the end.
    const int lines = 1696; // a multiple of the 32 lines between waits
    const QString filler(15000, QLatin1Char('y'));
    QStringList sent;
    const qsizetype annStart = ann->received.size();
    const qsizetype bobStart = bob->received.size();
    qsizetype expected = 0;
    for (int i = 0; i < lines; ++i) {
        sent << QString::number(i) + filler;
        ann->socket.write(toAnsi(BuildFrame("NOX_TEXT", sent.last())));
        ASSERT_TRUE(ann->socket.waitForBytesWritten(5000));
        expected += BuildFrame("NOX_TEXT", "ann: \r\n" + sent.last()).size();
        if (i % 32 != 31)
            continue;
        QElapsedTimer t;
        t.start();
        while ((ann->received.size() - annStart < expected || bob->received.size() - bobStart < expected)
               && t.elapsed() < 20000) {
            if (ann->received.size() - annStart < expected)
                ann->socket.waitForReadyRead(20);
            if (bob->received.size() - bobStart < expected)
                bob->socket.waitForReadyRead(20);
        }
        ASSERT_LT(t.elapsed(), 20000) << "line " << i << " did not reach both users";
    }
    EXPECT_EQ(chatLines(bob->received), sent);
    EXPECT_EQ(chatLines(ann->received), sent);
    QElapsedTimer t;
    t.start();
    while (!threaded.log().text().contains("Send Failed - Too much unsent data") && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(threaded.log().text().contains("Send Failed - Too much unsent data")) << threaded.log().text().toStdString();
    EXPECT_TRUE(bob->waitFor("owner Has Left NoxTalk."));
}

} // namespace nox::test
