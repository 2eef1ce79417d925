// The host under load: a reader that stops reading holds up nobody else, and what the host keeps
// for it is bounded; connections get no-delay.
#include <gtest/gtest.h>

#include "host_net_support.h"
#include "wire/core/FrameAssembler.h"
#include "wire/core/SocketSender.h"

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

    const int lines = 400; // about 26 MB for each reader: far past the bound and the system's buffers
    const QString filler(64 * 1024 - 64, QLatin1Char('x'));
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
        if (i % 8 == 7)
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

} // namespace nox::test
