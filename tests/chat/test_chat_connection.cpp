// The chat connection without any window: the own host (the real host core on 127.0.0.1, which
// registers at the real name server), calls looked up at noxnamed and made to a scripted other
// user's host, hanging up, a lost connection and the lines that arrive.
//
// Both hosts live on 127.0.0.1, so the other user's host listens on a port of its own: when the
// connection announces the call ("Connecting To bob@..."), the fixture points HostPort (the port a
// call connects to) at that host, and when it announces the own logon it points it back.
#include "foreign_host.h"
#include "host/host_net_support.h"

#include <QSignalSpy>
#include <optional>

#include "chat/core/ChatConnection.h"
#include "chat/core/ChatSender.h"

using namespace nox;
using namespace nox::test;

namespace {

class ChatConnectionTest : public HostNetTest {
public:
    void SetUp() override
    {
        HostNetTest::SetUp();
        OwnProfile = profileOf("alice", "alice@x.org", "pw1");
        PublishOwnProfile();
        ownPort = HostPort;
        host->setOwnerClient(conn.socket());
        conn.setOwnHostAddress("127.0.0.1");
        conn.setDirectory(nameServer.get());
        SetChatSocket(conn.socket());
        conn.socket()->setSocketLayerOn(true);
        QObject::connect(&conn, &ChatConnection::statusLine, [this](const QString &line) {
            lines << line;
            if (callPort != 0 && line.startsWith("NoxTalk: Connecting To bob@"))
                HostPort = callPort;
            else if (line.startsWith("NoxTalk: Connecting To alice@"))
                HostPort = ownPort;
        });
        QObject::connect(&conn, &ChatConnection::discussionLine, [this](const QString &t) { said << t; });
        QObject::connect(&conn, &ChatConnection::ready, [this](const QString &l) { readies << l; });
        QObject::connect(&conn, &ChatConnection::failed, [this](const QString &m) { failures << m; });
        QObject::connect(&conn, &ChatConnection::closed, [this](bool own) { closes << own; });
        QObject::connect(&conn, &ChatConnection::connected,
                         [this](ChatConnection::Host h) { connects << (h == ChatConnection::Host::Own ? "own" : "other"); });
        QObject::connect(&conn, &ChatConnection::finished, [this](bool ok) { outcome = ok; });
        start();
        ASSERT_TRUE(nameServerPeer.registerAddress("bob@y.org", "bobpw", "127.0.0.1").contains("IP For"));
    }

    void TearDown() override
    {
        if (ChatSocket() == conn.socket())
            SetChatSocket(nullptr);
        conn.stop();
        IntentionalDisconnect = 0;
        ChatConnected = 0;
        ChatConnectFailed = 0;
        PeerAddress.clear();
        HostNetTest::TearDown();
    }

    // Runs a road to its end (bounded) and gives how it ended.
    std::optional<bool> run(bool started, double seconds = 15)
    {
        if (!started)
            return std::nullopt;
        outcome.reset();
        WaitUntil([this] { return outcome.has_value(); }, seconds);
        return outcome;
    }

    // Logs on to the own host and waits for its ready reply.
    void logOn()
    {
        const int before = int(readies.size());
        ASSERT_EQ(run(conn.connectOwnHost()), true) << lines.join("").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return int(readies.size()) > before; }, 5)) << lines.join("").toStdString();
    }

    // A call to `target` (the prompt leaves it in the own profile).
    bool call(const QString &target)
    {
        OwnProfile.Target = target;
        return conn.call();
    }

    int logons() const { return int(host->loggedOn().size()); }
    bool askedFor(const QString &email) const
    {
        for (const auto &r : nameServerPeer.requests())
            if (r.word == "NOX_SADD" && r.fields.value(5) == email)
                return true;
        return false;
    }

    ChatConnection conn;
    int ownPort = 0;
    int callPort = 0;
    QStringList lines, said, readies, failures, connects;
    QList<bool> closes;
    std::optional<bool> outcome;
};

} // namespace

TEST_F(ChatConnectionTest, OwnLogonReachesReady)
{
    logOn();
    EXPECT_EQ(readies, QStringList{"alice's System:"});
    EXPECT_EQ(connects, QStringList{"own"});
    EXPECT_EQ(logons(), 1);
    EXPECT_EQ(PeerAddress, "127.0.0.1");
    EXPECT_FALSE(conn.isBusy());
    EXPECT_FALSE(conn.logonAwaited());
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"NoxTalk: Connecting To alice@x.org...\r\n",
                                            "NoxTalk: Connected OK. Please Wait...\r\n"}));
    EXPECT_TRUE(lines.contains("NoxTalk: alice's System - Ready.\r\n")) << lines.join("").toStdString();
    // The host's greeting reaches the discussion, whole.
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.first().contains("NoxConference")) << said.join("|").toStdString();
    // One road at a time.
    ASSERT_TRUE(conn.connectOwnHost());
    EXPECT_FALSE(call("bob@y.org"));
    EXPECT_FALSE(conn.hangUp());
    EXPECT_FALSE(conn.closeOwn(1));
    EXPECT_EQ(run(true), true);
    EXPECT_TRUE(WaitUntil([this] { return readies.size() == 2 && logons() == 1; }, 5));
}

TEST_F(ChatConnectionTest, OwnLogonWithNoHostListeningFails)
{
    host->IPD1.setListening(false);
    EXPECT_EQ(run(conn.connectOwnHost()), false);
    ASSERT_EQ(lines.size(), 4) << lines.join("").toStdString();
    EXPECT_EQ(lines[0], "NoxTalk: Connecting To alice@x.org...\r\n");
    EXPECT_TRUE(lines[1].startsWith("NoxTalk: ")); // the socket's own reason
    EXPECT_EQ(lines[2], "NoxTalk: User's System Is Not On-line. Try Later.\r\n");
    EXPECT_EQ(lines[3], "NoxTalk: Can't Connect. Try Restarting Host.\r\n");
    EXPECT_TRUE(connects.isEmpty());
    EXPECT_FALSE(conn.socket()->isConnected());
    EXPECT_EQ(ChatConnectFailed, 0);
}

TEST_F(ChatConnectionTest, CallThroughTheNameServerAndHangUp)
{
    logOn();
    ForeignHost bob(ForeignHost::Mode::Answer);
    callPort = bob.port();
    QSignalSpy left(&conn, &ChatConnection::leftOwnHost);
    lines.clear();
    said.clear();

    EXPECT_EQ(run(call("bob@y.org")), true) << lines.join("").toStdString();
    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(askedFor("bob@y.org"));
    EXPECT_EQ(readies.last(), "bob's System:");
    EXPECT_EQ(connects, (QStringList{"own", "other"}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join("|").toStdString();
    EXPECT_TRUE(closes.isEmpty()); // the client's own close for a call is no lost connection
    EXPECT_TRUE(WaitUntil([this] { return logons() == 0; }, 3));
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"NoxTalk: Looking Up User...\r\n", "NoxTalk: Connecting To bob@y.org...\r\n"}));
    // Another user's host gets one logon, without the password.
    EXPECT_EQ(bob.received.count("NOXLOGON"), 1);
    EXPECT_FALSE(bob.received.contains("pw1"));
    EXPECT_EQ(said, QStringList{"You're Connected To bob's System...\r\n"});

    // Hanging up: back on the own host by one own logon.
    EXPECT_EQ(run(conn.hangUp()), true);
    EXPECT_TRUE(WaitUntil([&] { return bob.closedByPeer; }, 3));
    EXPECT_TRUE(WaitUntil([this] { return readies.last() == "alice's System:" && logons() == 1; }, 5));
    EXPECT_EQ(connects, (QStringList{"own", "other", "own"}));
    EXPECT_EQ(closes, QList<bool>{true}); // the own close of the call's connection
    EXPECT_TRUE(lines.contains("NoxTalk: Disconnecting...\r\n"));
}

TEST_F(ChatConnectionTest, FailedCallsEndOnTheOwnHost)
{
    struct Case {
        const char *name;
        QString target;
        std::optional<ForeignHost::Mode> peer; // the called host, if one listens
        int16_t timeout;
        QString message;                       // what the user is told ("" = nothing)
        bool lookUp;
    };
    const Case cases[] = {
        {"blank target", "", std::nullopt, 3, "Can't Connect.  There's No Host Name Entered In Your Session Profile!", false},
        {"unknown user", "carol@z.org", std::nullopt, 3, "Can't Connect.  Address Wasn't Found.", true},
        {"nobody listens", "bob@y.org", std::nullopt, 3, "", true},
        {"no ready line", "bob@y.org", ForeignHost::Mode::Silent, 1, "Connection Timed Out.", true},
        {"dropped during the logon", "bob@y.org", ForeignHost::Mode::DropOnLogon, 10,
         "Can't Connect.  The Host Closed The Connection.", true},
    };
    logOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ForeignHost> peer;
        QTcpServer closed; // a port where nothing listens
        if (c.peer) {
            peer = std::make_unique<ForeignHost>(*c.peer);
            callPort = peer->port();
        } else {
            closed.listen(QHostAddress::LocalHost, 0);
            callPort = closed.serverPort();
            closed.close();
        }
        SendTimeout = c.timeout;
        failures.clear();
        const int ready = int(readies.size());
        const int lookUps = int(nameServerPeer.requests().size());

        EXPECT_EQ(run(call(c.target)), false) << lines.join("").toStdString();
        EXPECT_EQ(failures, QStringList{c.message});
        EXPECT_EQ(int(nameServerPeer.requests().size()) > lookUps, c.lookUp);
        if (peer)
            EXPECT_EQ(peer->received.count("NOXLOGON"), 1);
        EXPECT_TRUE(WaitUntil([&] { return int(readies.size()) == ready + 1 && logons() == 1; }, 5))
            << lines.join("").toStdString();
        EXPECT_EQ(readies.last(), "alice's System:");
        EXPECT_EQ(IntentionalDisconnect, 0);
    }
}

TEST_F(ChatConnectionTest, ReceivedLinesReachTheirSignalWholeAndALostConnectionIsReported)
{
    logOn();
    said.clear();
    // Another user on the own host says two lines at once; the owner's connection gets them as
    // the host relays them, in one piece.
    auto carol = rawLogsOn("carol");
    ASSERT_TRUE(carol->waitFor("alice's System - Ready.")) << carol->received.toStdString();
    carol->send(BuildFrame("NOX_TEXT", "first line\r\nsecond line"));
    ASSERT_TRUE(WaitUntil([this] { return said.contains("carol: \r\nfirst line\r\nsecond line"); }, 5))
        << said.join("|").toStdString();

    // A frame that arrives in pieces is one line once its end is in.
    said.clear();
    const QString frame = BuildFrame("NOX_TEXT", "dave: \r\n" + QString(3000, 'x') + "~!tail");
    conn.IPPort1_DataIn(frame.left(1000), false);
    conn.IPPort1_DataIn(frame.mid(1000, 1500), false);
    EXPECT_TRUE(said.isEmpty());
    conn.IPPort1_DataIn(frame.mid(2500), false);
    EXPECT_EQ(said, QStringList{"dave: \r\n" + QString(3000, 'x') + "~!tail"});

    // The host drops the owner: a lost connection, not the client's own close.
    lines.clear();
    host->IPD1.setConnected(host->loggedOn().first(), false);
    ASSERT_TRUE(WaitUntil([this] { return !closes.isEmpty(); }, 5));
    EXPECT_EQ(closes, QList<bool>{false});
    EXPECT_TRUE(WaitUntil([this] { return !lines.isEmpty(); }, 2));
    EXPECT_TRUE(lines.last().startsWith("NoxTalk: Disconnected ")) << lines.join("").toStdString();
    EXPECT_FALSE(conn.logonAwaited());
}
