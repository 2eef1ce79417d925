// noxnamed on a real network: listening on every address of machine A (namespace A), with a
// registrant on A that reaches it over loopback, and callers on machine B (namespace B, across
// the veth pair) and on A. Requests are made from threads that enter the namespace first, so
// each connection's source address is what it would be on that machine.
#include <QStandardPaths>
#include <QTcpSocket>
#include <iostream>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "e2e/NetnsHarness.h"
#include "fixtures/NoxnamedRequests.h"

namespace nox::e2e {

namespace {

using nox::test::RawReply;
using nox::test::ReadToClose;
using nox::test::RequestFrame;

// One request from inside the namespace to address:port; the whole reply up to the close.
RawReply RequestIn(const QString &netns, const QString &address, quint16 port, const QByteArray &request)
{
    RawReply reply;
    std::thread worker([&] {
        const QByteArray path = QStringLiteral("/run/netns/%1").arg(netns).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            reply.text = QStringLiteral("<cannot enter %1>").arg(netns);
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        QTcpSocket s;
        s.connectToHost(QHostAddress(address), port);
        if (!s.waitForConnected(3000)) {
            reply.text = QStringLiteral("<no connection: %1>").arg(s.errorString());
            return;
        }
        s.write(request);
        s.waitForBytesWritten(3000);
        reply = ReadToClose(s);
    });
    worker.join();
    return reply;
}

QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                 QStringLiteral("/usr/bin")});
}

QByteArray Register(const QString &email)
{
    return RequestFrame(QStringLiteral("NOX_RADD"), email, QStringLiteral("pw"));
}
QByteArray LookUp(const QString &email)
{
    return RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("caller@nox.test"), QString(), email);
}

class NameServerNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString reason = NetnsPair::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        NetnsPair::removeStale();
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(net.create(&error)) << error.toStdString();
        // As on a machine that shares its name server: every address, the page at its default.
        ASSERT_TRUE(server.start(QStringLiteral("0.0.0.0:0"), dir.path() + QStringLiteral("/names.sqlite"), {},
                                 {ipTool(), QStringLiteral("netns"), QStringLiteral("exec"), net.nsA},
                                 &error, 15))
            << error.toStdString();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "---- stderr of noxnamed ----\n" << server.log().toStdString() << "\n";
        server.stop(3);
        net.destroy();
    }
    quint16 port() const { return server.port(); }

    QTemporaryDir dir;
    NetnsPair net;
    nox::test::NoxnamedProcess server{QStringLiteral(NOX_E2E_NOXNAMED)};
};

} // namespace

TEST_F(NameServerNetwork, ALoopbackRegistrationIsReportedElsewhereAsTheServersOwnAddress)
{
    // alice's copy runs on A with "localhost" as its name server: she registers as 127.0.0.1.
    const RawReply alice = RequestIn(net.nsA, QStringLiteral("127.0.0.1"), port(), Register(QStringLiteral("alice@a.test")));
    ASSERT_TRUE(alice.text.contains(QStringLiteral("IP For You Is -127.0.0.1-"))) << alice.text;
    // bob's copy on B names A as its name server and registers at his own address.
    const RawReply bob = RequestIn(net.nsB, net.addressA, port(), Register(QStringLiteral("bob@b.test")));
    ASSERT_TRUE(bob.text.contains(QStringLiteral("IP For You Is -") + net.addressB + u'-')) << bob.text;

    struct Case {
        const char *name;
        QString netns;
        QString serverAddress; // where the caller reaches the name server
        QString target;
        QString reported;
    };
    const Case cases[] = {
        {"a caller on B is given A's address, never his own loopback", net.nsB, net.addressA,
         QStringLiteral("alice@a.test"), net.addressA},
        {"a caller on A over loopback keeps the loopback address", net.nsA, QStringLiteral("127.0.0.1"),
         QStringLiteral("alice@a.test"), QStringLiteral("127.0.0.1")},
        {"a caller on A at its network address is given that address", net.nsA, net.addressA,
         QStringLiteral("alice@a.test"), net.addressA},
        {"an address that is no loopback one is reported as registered", net.nsA, QStringLiteral("127.0.0.1"),
         QStringLiteral("bob@b.test"), net.addressB},
        {"and so it is to a caller on B", net.nsB, net.addressA, QStringLiteral("bob@b.test"), net.addressB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply r = RequestIn(c.netns, c.serverAddress, port(), LookUp(c.target));
        EXPECT_TRUE(r.closedByServer);
        EXPECT_TRUE(r.text.contains(QStringLiteral("User Found. IP Is -") + c.reported + QStringLiteral("- For ") + c.target))
            << r.text;
    }
}

TEST_F(NameServerNetwork, ThePageOfRecentUsersIsServedOnTheNameServersAddressesAtPort8007)
{
    RequestIn(net.nsA, QStringLiteral("127.0.0.1"), port(), Register(QStringLiteral("alice@a.test")));
    const QByteArray get = "GET /latest.html HTTP/1.0\r\nHost: names\r\n\r\n";
    const RawReply page = RequestIn(net.nsB, net.addressA, 8007, get);
    EXPECT_TRUE(page.text.startsWith(QStringLiteral("HTTP/1."))) << page.text;
    EXPECT_TRUE(page.text.contains(QStringLiteral("<a href=\"noxtalk:alice@a.test\">alice@a.test</a>"))) << page.text;
    EXPECT_FALSE(page.text.contains(QStringLiteral("127.0.0.1"))) << "no IP address is shown";
    EXPECT_FALSE(page.text.contains(net.addressA)) << "no IP address is shown";
}

} // namespace nox::e2e

namespace nox::e2e {

namespace {

// The network case with two copies: noxnamed on every address of A; alice's copy on A keeps
// "localhost" (here 127.0.0.1) as its name server, bob's copy on B enters A's address.
class SharedNameServer : public TwoCopiesTest {
protected:
    SharedNameServer() { nameServerListen = QStringLiteral("0.0.0.0"); }
};

} // namespace

TEST_F(SharedNameServer, ACallerOnAnotherMachineReachesTheUserOnTheNameServersMachine)
{
    CopySpec aliceSpec(QStringLiteral("alice"), QStringLiteral("alice@a.nox.test"));
    aliceSpec.nameServer = QStringLiteral("127.0.0.1:%1").arg(NameServerPort);
    alice = &startCopy(Side::A, aliceSpec);
    bob = &startCopy(Side::B, {QStringLiteral("bob"), QStringLiteral("bob@b.nox.test")});
    ASSERT_TRUE(alice->send(QStringLiteral("chat on")).ok);
    ASSERT_TRUE(bob->send(QStringLiteral("chat on")).ok);
    EXPECT_EQ(nameServer().registeredAddress(QStringLiteral("alice@a.nox.test")), QStringLiteral("127.0.0.1"));

    ASSERT_TRUE(bob->send(QStringLiteral("book alice@a.nox.test alice")).ok);
    const Answer called = bob->send(QStringLiteral("call alice@a.nox.test"), 30);
    ASSERT_TRUE(called.ok) << called;
    EXPECT_EQ(called.text, QStringLiteral("connected ") + address(Side::A)) << "alice's machine, not bob's own";
    ASSERT_TRUE(bob->send(QStringLiteral("say hello across")).ok);
    const Answer atAlice = alice->send(QStringLiteral("wait-discussion hello across 10"));
    EXPECT_TRUE(atAlice.ok) << atAlice;
}

} // namespace nox::e2e
