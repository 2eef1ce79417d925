// The chat host over real sockets on 127.0.0.1: start, admission, relays, refusals, the idle-logon
// deadline, the buffer cap and the host-side close.
#include "host_net_support.h"

#include <QElapsedTimer>

#include "platform/core/basic.h"

using namespace nox;
using namespace nox::test;

namespace {
const QString kReady = " - Ready";
} // namespace

TEST_F(HostNetTest, NothingListensBeforeTheStart)
{
    RawClient c(HostPort);
    EXPECT_FALSE(c.connected());
}

TEST_F(HostNetTest, StartRegistersAndReportsReady)
{
    start();
    EXPECT_TRUE(host->IPD1.isListening());
    ASSERT_EQ(nameServerPeer.requests().size(), 1);
    EXPECT_EQ(nameServerPeer.requests()[0].word, "NOX_RADD");
    EXPECT_EQ(nameServerPeer.requests()[0].fields.value(1), "owner@x.org");
    EXPECT_TRUE(log().contains("Host Message: - - ["));
    EXPECT_TRUE(log().contains("] Initializing...\r\n"));
    EXPECT_TRUE(log().contains("] Registering IP...\r\n"));
    EXPECT_TRUE(log().contains("] NoxTalk Ready!\r\n"));
    EXPECT_TRUE(status.contains("NoxTalk: Address Registered. IP For You Is -127.0.0.1- (owner@x.org)")) << status.toStdString();
    EXPECT_TRUE(status.contains("NoxTalk: Host Ready.\r\n"));
    EXPECT_EQ(OwnIPAddress, "127.0.0.1");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HostNetTest, StartFailures)
{
    struct Case {
        std::function<void(HostNetTest &)> arrange;
        QString message; // the message box text begins with this
        bool listensAfter;
    };
    QTcpServer squatter;
    const QList<Case> cases = {
        {[](HostNetTest &) { OwnProfile.Email = "a@."; }, "Can't Connect.  The Email Address In Your Session Profile Is Invalid!",
         true},
        {[](HostNetTest &) { OwnProfile.Password = " "; }, "Can't Connect.  There's No Password Entered", true},
        {[](HostNetTest &) { NameServerPort = PortWithNothingListening(); }, "Can't Connect.", true}, // refused
        {[&](HostNetTest &) { squatter.listen(QHostAddress::LocalHost, quint16(HostPort)); }, "Error: ", false},
    };
    for (const Case &c : cases) {
        messages.clear();
        OwnProfile = profileOf("owner", "owner@x.org", "ownerPw1");
        c.arrange(*this);
        EXPECT_FALSE(host->StartChatHost());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.message)) << messages[0].toStdString();
        EXPECT_EQ(host->IPD1.isListening(), c.listensAfter);
        host->IPD1.setListening(false);
    }
    EXPECT_TRUE(messages[0].endsWith(".  Make sure your WinSock is functioning properly, or try configuring NoxTalk Host to a different port."));
}

TEST_F(HostNetTest, OwnerAndThreeClientsChat)
{
    start();
    ownerLogsOn();
    EXPECT_TRUE(ownReceived.contains("You're Connected To owner's System...\r\n\r\nWelcome!\r\n~@~@"));
    EXPECT_TRUE(discussion.isEmpty()) << "the owner's own logon shows no banner";

    std::vector<std::unique_ptr<RawClient>> clients;
    for (const QString name : {"ann", "bob", "cy"}) {
        clients.push_back(rawLogsOn(name));
        ASSERT_TRUE(clients.back()->waitFor("NOX_SYST~!owner's System - Ready.\r\n~@~@")) << name.toStdString();
        EXPECT_TRUE(discussion.contains("NoxTalk: " + name + " (" + name + "@x.org)\r\nLogged Onto System At "));
    }
    ASSERT_TRUE(clients[2]->waitFor("NOX_LIST~!owner~!1~!ann~!1~!bob~!1~!cy~!1~!~@~@"));
    EXPECT_TRUE(clients[0]->waitFor("NOX_WHON~!cy Has Joined NoxTalk.\r\n~@~@"));

    clients[1]->send(BuildFrame("NOX_TEXT", "hello all"));
    const QString relayed = "NOXPHONE1.1:NOX_TEXT~!bob: \r\nhello all~@~@";
    for (auto &c : clients)
        EXPECT_TRUE(c->waitFor(relayed));
    EXPECT_TRUE(WaitUntil([&] { return ownReceived.contains(relayed); }, 5));

    own().setDataToSend(BuildFrame("NOX_TEXT", "LoL"));
    EXPECT_TRUE(clients[0]->waitFor("NOX_TEXT~!<owner is laughing out loud...>~@~@"));
    clients[0]->send(BuildFrame("NOX_ACTI", "waves"));
    EXPECT_TRUE(clients[2]->waitFor("NOX_TEXT~!<ann waves>~@~@"));
    clients[2]->send(BuildFrame("NOX_TRTF", "{\\rtf1 hi}"));
    EXPECT_TRUE(clients[1]->waitFor("NOX_TRTF~!cy: \r\n~!{\\rtf1 hi}~@~@"));

    // Profiles keep the password's place but never carry it.
    clients[0]->send(BuildFrame("NOX_PROF", "bob"));
    EXPECT_TRUE(clients[0]->waitFor("NOX_PROF~!bob~!~!bob@x.org~!~!~!~!~!~!~!~!Oslo~!"));
    clients[0]->send(BuildFrame("NOX_PROF", "nobody"));
    EXPECT_TRUE(clients[0]->waitFor("NOX_SYST~!Profile For User nobody Not Found.\r\n~@~@"));

    // Nobody's password reaches the log, the table or the discussion.
    EXPECT_FALSE(log().contains("s3cretPw"));
    EXPECT_FALSE(log().contains("ownerPw1"));
    EXPECT_FALSE(discussion.contains("s3cretPw"));
    for (const SessionProfile &rec : ConnectionTable)
        EXPECT_TRUE(Trim(rec.Password).isEmpty());
    EXPECT_TRUE(log().contains("127.0.0.1 - - ["));
    EXPECT_TRUE(log().contains("] User bob Logged Onto System. \r\n"));

    // A user who leaves is announced once and the others get a fresh list.
    clients[2]->socket.disconnectFromHost();
    EXPECT_TRUE(clients[0]->waitFor("NOX_WHON~!cy Has Left NoxTalk.\r\n~@~@"));
    EXPECT_TRUE(clients[0]->waitFor("NOX_LIST~!owner~!1~!ann~!1~!bob~!1~!~@~@"));
    EXPECT_TRUE(WaitUntil([&] { return log().contains("] User cy Logged Out. \r\n"); }, 5));
}

// Every refusal: its notice to the caller, its log line, the connection closed by the host.
TEST_F(HostNetTest, Refusals)
{
    struct Case {
        const char *what;
        std::function<void(HostNetTest &)> arrange;
        QString data;       // what the caller sends (a logon when empty)
        QString callerName;
        QString bind;       // the caller's address
        QString notice;     // "" = no reply
        QString logText;
    };
    std::vector<std::unique_ptr<RawClient>> keep;
    const QList<Case> cases = {
        {"deny entry", [](HostNetTest &) { DenyList = {AccessEntry::named("127.0.0.9")}; }, {}, "dan", "127.0.0.9",
         "NOXPHONE1.1:NOX_SYST~!Sorry, Connection Forbidden. Disconnecting...\r\n~@~@", "127.0.0.9 - - ["},
        {"deny prefix", [](HostNetTest &) { DenyList = {AccessEntry::named("127.0.0.")}; }, {}, "dan", "127.0.0.9",
         "NOXPHONE1.1:NOX_SYST~!Sorry, Connection Forbidden. Disconnecting...\r\n~@~@", "] Restricted IP Connection Refused.\r\n"},
        {"full host",
         [&keep](HostNetTest &t) {
             MaxConnections = 2;
             keep.push_back(t.rawLogsOn("ann"));
             ASSERT_TRUE(keep.back()->waitFor(kReady));
         },
         {}, "max", "127.0.0.1",
         "NOXPHONE1.1:NOX_SYST~!Sorry, Maximum Number Of Connections Reached. Please Try Again Later...\r\n~@~@",
         "] Restricted IP Connection Refused.\r\n"},
        {"not in group",
         [](HostNetTest &t) {
             CurrentAddressGroup = 2;
             t.host->hooks().accessGroupEmails = [] { return QStringList{"friend@x.org"}; };
         },
         {}, "stranger", "127.0.0.1", "NOXPHONE1.1:NOX_SYST~!Sorry, Access Is Denied.\r\n~@~@", "] Connection Refused. Not In Group\r\n"},
        {"duplicate",
         [&keep](HostNetTest &t) {
             keep.push_back(t.rawLogsOn("bob"));
             ASSERT_TRUE(keep.back()->waitFor(kReady));
         },
         {}, "bob", "127.0.0.1",
         "NOXPHONE1.1:NOX_SYST~!User bob Is Already Logged In. Disconnecting Instance. TRY AGAIN NOW.\r\n~@~@",
         "] Duplicate Connection For User bob Refused. \r\n"},
        {"out-of-date tag", nullptr, "NOXPHONE1.0:NOXLOGON~!old~!~@~@", "", "127.0.0.1",
         "NOXPHONE1.0:NOX_TEXT~!NoxConference Version 3.00 For Windows95.\r\n\r\nNoxTalk Server: Sorry, Your Version Of "
         "NoxTalk Is Out Of Date And Not Compatible With This Server.  See Your HELP Menu For Information On Obtaining "
         "The Latest Version Of NoxConference.\r\n~@~@",
         "] Invalid Version: NOXPHONE1.0:. Connection Closed. \r\n"},
        {"bad data", nullptr, "GET / HTTP/1.0\r\n\r\n", "", "127.0.0.1", "", "] [ERROR] Bad Data. Connection Closed. \r\n"},
        {"colon too late", nullptr, "ABCDEFGHIJKLMN:hello~@~@", "", "127.0.0.1", "",
         "] [ERROR] Bad Data. Connection Closed. \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        keep.clear();
        start();
        ownerLogsOn();
        if (c.arrange)
            c.arrange(*this);
        RawClient caller(HostPort, c.bind);
        ASSERT_TRUE(caller.connected());
        caller.send(c.data.isEmpty() ? logonFrame(profileOf(c.callerName, c.callerName + "@x.org")) : c.data);
        EXPECT_TRUE(caller.waitClosed()) << "the host closes the caller";
        if (c.notice.isEmpty())
            EXPECT_EQ(caller.received, "");
        else
            EXPECT_TRUE(caller.received.startsWith(c.notice)) << caller.received.toStdString();
        EXPECT_FALSE(caller.received.contains(kReady));
        EXPECT_TRUE(WaitUntil([&] { return log().contains(c.logText); }, 5)) << log().toStdString();
        EXPECT_TRUE(own().isEstablished()) << "the owner stays";
    }
}

TEST_F(HostNetTest, OwnerIsKnownBySocketNotByClaimedEmail)
{
    start();
    // Without the owner on his host, a caller claiming the owner's address is not taken for him.
    auto impostor = rawLogsOn("mallory", "owner@x.org");
    EXPECT_TRUE(impostor->waitFor("Thanks for calling! Unfortunately, my system is down right now!  Try again later..."));
    EXPECT_TRUE(impostor->waitClosed());
    EXPECT_TRUE(status.contains("NoxTalk Host: User mallory Attempted Connection. Your System Not Connected!\r\n"));
    EXPECT_TRUE(log().contains("] Told User mallory System is down. \r\n"));

    ownerLogsOn();
    // The group gate exempts the owner's socket only.
    CurrentAddressGroup = 3;
    host->hooks().accessGroupEmails = [] { return QStringList{"friend@x.org"}; };
    auto impostor2 = rawLogsOn("mallory", "owner@x.org");
    EXPECT_TRUE(impostor2->waitFor("NOXPHONE1.1:NOX_SYST~!Sorry, Access Is Denied.\r\n~@~@"));
    auto friendClient = rawLogsOn("pal", "friend@x.org");
    EXPECT_TRUE(friendClient->waitFor(kReady));
    EXPECT_TRUE(discussion.contains("NoxTalk: pal (friend@x.org)")) << "a caller with the owner's address still gets a banner";

    // A caller cannot push the owner's own client off by taking his name.
    CurrentAddressGroup = 0;
    auto namesake = rawLogsOn("owner", "someone@x.org");
    EXPECT_TRUE(namesake->waitFor("User owner Is Already Logged In."));
    EXPECT_TRUE(namesake->waitClosed());
    Pause(0.2);
    EXPECT_TRUE(own().isEstablished());
    own().setDataToSend(BuildFrame("NOX_TEXT", "still here"));
    EXPECT_TRUE(friendClient->waitFor("owner: \r\nstill here"));
}

TEST_F(HostNetTest, RedirectWhileTheOwnerIsInACallElsewhere)
{
    start();
    QTcpServer elsewhere; // another user's host that the owner's client has called
    elsewhere.listen(QHostAddress::LocalHost, 0);
    own().setRemoteHost("127.0.0.1");
    own().setRemotePort(elsewhere.serverPort());
    own().setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return own().isEstablished(); }, 5));
    auto caller = rawLogsOn("ann");
    EXPECT_TRUE(caller->waitFor("Thanks for calling! I'm currently connected to 'friend@y.org'. Feel free to join us!"));
    EXPECT_TRUE(caller->waitClosed());
    EXPECT_TRUE(log().contains("] Re-directed User ann. \r\n"));
    EXPECT_TRUE(status.contains("NoxTalk Host: User ann Attempted Connection. Re-directed.\r\n"));
}

TEST_F(HostNetTest, DuplicateGateByAddress)
{
    start();
    ownerLogsOn();
    auto watcher = rawLogsOn("watcher");
    ASSERT_TRUE(watcher->waitFor(kReady));

    // From another address: only the newcomer is turned away.
    auto bob = rawLogsOn("bob", "bob@x.org", "127.0.0.1");
    ASSERT_TRUE(bob->waitFor(kReady));
    auto elsewhere = rawLogsOn("bob", "bob@x.org", "127.0.0.2");
    EXPECT_TRUE(elsewhere->waitFor("User bob Is Already Logged In. That User Name Is In Use."));
    EXPECT_FALSE(elsewhere->received.contains("TRY AGAIN")) << "trying again cannot succeed while bob stays";
    EXPECT_TRUE(elsewhere->waitClosed());
    Pause(0.2);
    EXPECT_FALSE(bob->closed);

    // From the same address: the stale connection goes too, and its leaving is told once, with
    // its name, before its record is cleared.
    auto again = rawLogsOn("bob", "bob@x.org", "127.0.0.1");
    EXPECT_TRUE(again->waitFor("User bob Is Already Logged In. Disconnecting Instance. TRY AGAIN NOW."));
    EXPECT_TRUE(again->waitClosed());
    EXPECT_TRUE(bob->waitClosed());
    EXPECT_TRUE(watcher->waitFor("NOX_WHON~!bob Has Left NoxTalk.\r\n~@~@"));
    Pause(0.3);
    EXPECT_EQ(watcher->count("Has Left NoxTalk."), 1);
    EXPECT_EQ(log().count("] User bob Logged Out. \r\n"), 1);
    EXPECT_FALSE(log().contains("User  Logged Out."));

    // The next attempt finds no duplicate.
    auto third = rawLogsOn("bob", "bob@x.org", "127.0.0.1");
    EXPECT_TRUE(third->waitFor(kReady));
}

TEST_F(HostNetTest, TwoLogonsOfOneNameAtOnce)
{
    start();
    ownerLogsOn();
    RawClient a(HostPort, "127.0.0.1"), b(HostPort, "127.0.0.2");
    ASSERT_TRUE(a.connected() && b.connected());
    // Both frames are in the host's sockets before it handles either.
    a.send(logonFrame(profileOf("twin", "t1@x.org")));
    b.send(logonFrame(profileOf("twin", "t2@x.org")));
    WaitUntil([&] { return (a.received.contains(kReady) || a.closed) && (b.received.contains(kReady) || b.closed); }, 5);
    Pause(0.2);
    const int admitted = int(a.received.contains(kReady)) + int(b.received.contains(kReady));
    EXPECT_EQ(admitted, 1);
    int holders = 0;
    for (int k = 1; k <= 32; ++k)
        holders += ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == "twin";
    EXPECT_EQ(holders, 1);
}

TEST_F(HostNetTest, IdleConnectionsLoseTheirSlot)
{
    SendTimeout = 1; // two seconds to log on
    start();
    ownerLogsOn();
    host->IPD1.setMaxConnections(3);
    RawClient idle1(HostPort), idle2(HostPort);
    ASSERT_TRUE(WaitUntil([&] { return host->IPD1.connectionCount() == 3; }, 5));
    RawClient turnedAway(HostPort);
    EXPECT_TRUE(turnedAway.waitClosed()) << "every number is taken";

    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(idle1.waitClosed(6));
    EXPECT_TRUE(idle2.waitClosed(6));
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_TRUE(log().contains("] Logon Timed Out. Connection Closed. \r\n"));
    EXPECT_TRUE(own().isEstablished()) << "a logged-on connection has no deadline";

    auto late = rawLogsOn("late");
    EXPECT_TRUE(late->waitFor(kReady)) << "the freed number serves the next caller";
}

TEST_F(HostNetTest, DataBeforeLogonIsDropped)
{
    start();
    ownerLogsOn();
    RawClient c(HostPort);
    c.send(BuildFrame("NOX_TEXT", "sneaky"));
    Pause(0.3);
    own().setDataToSend(BuildFrame("NOX_TEXT", "marker"));
    ASSERT_TRUE(WaitUntil([&] { return ownReceived.contains("marker"); }, 5));
    EXPECT_FALSE(ownReceived.contains("sneaky"));
    EXPECT_FALSE(c.closed);
}

TEST_F(HostNetTest, BufferCapAndErrorPath)
{
    start();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    ASSERT_TRUE(ann->waitFor(kReady));

    // An unfinished frame may grow to 1 MiB; past that it is dropped with the error line.
    QString flood = ProtocolTag + "NOX_TEXT~!";
    flood += QString(1024 * 1024 + 10, u'x');
    ann->send(flood);
    EXPECT_TRUE(WaitUntil([&] { return log().contains("] [ERROR] : \r\n"); }, 10)) << log().right(300).toStdString();
    Pause(0.2);
    EXPECT_FALSE(ann->closed) << "the error path keeps the connection";
    ann->send(BuildFrame("NOX_TEXT", "after the flood"));
    EXPECT_TRUE(WaitUntil([&] { return ownReceived.contains("ann: \r\nafter the flood"); }, 5));

    // Payloads that cannot be taken apart end the pass with the step and the word.
    ann->send(BuildFrame("NOX_RING", "no separator"));
    EXPECT_TRUE(WaitUntil([&] { return log().contains("] [ERROR] 4: NOX_RING\r\n"); }, 5));
    ann->send(ProtocolTag + "~@~@");
    EXPECT_TRUE(WaitUntil([&] { return log().contains("] [ERROR] 3: \r\n"); }, 5));
    ann->send(BuildFrame("NOX_TEXT", "still open"));
    EXPECT_TRUE(WaitUntil([&] { return ownReceived.contains("ann: \r\nstill open"); }, 5));
}

TEST_F(HostNetTest, TargetedRelays)
{
    start();
    ownerLogsOn();
    auto ann = rawLogsOn("ann");
    auto bob = rawLogsOn("bob");
    ASSERT_TRUE(ann->waitFor(kReady) && bob->waitFor(kReady));

    ann->send(BuildFrame("NOX_RING", "bob~!"));
    EXPECT_TRUE(bob->waitFor("NOX_RING~!ann~!~@~@"));

    ann->send(BuildFrame("NOX_SURF", "http://example.invalid/~!bob~!ghost~!"));
    EXPECT_TRUE(bob->waitFor("NOX_SURF~!http://example.invalid/~!ann~!~@~@"));
    EXPECT_TRUE(ann->waitFor("NOX_SRFO~!NoxTalk Sent URL Successfully.\r\n~@~@"));

    // A file offer in somebody else's name is not passed on.
    ann->send(BuildFrame("NOX_QFIL", "bob~!owner~!evil.exe~!10~!"));
    ann->send(BuildFrame("NOX_SFIL", "bob~!owner~!evil.exe~!10~!"));
    ann->send(BuildFrame("NOX_QFIL", "bob~!ann~!notes.txt~!42~!"));
    EXPECT_TRUE(bob->waitFor("NOX_QFIL~!bob~!ann~!notes.txt~!42~!~@~@"));
    EXPECT_TRUE(ann->waitFor("NOX_SYST~!Requesting bob's Permission For Transfer.\r\n~@~@"));
    Pause(0.2);
    EXPECT_FALSE(bob->received.contains("evil.exe"));
    EXPECT_EQ(ann->count("Requesting bob's"), 1);

    bob->send(BuildFrame("NOX_OFIL", "ann~!OK~!"));
    EXPECT_TRUE(ann->waitFor("NOX_OFIL~!ann~!OK~!~@~@"));
    ann->send(BuildFrame("NOX_SFIL", "bob~!ann~!notes.txt~!42~!"));
    EXPECT_TRUE(ann->waitFor("NOX_SYST~!bob Has Accepted File Transfer.\r\n~@~@"));
    bob->send(BuildFrame("NOX_EFIL", "ann~!42~!"));
    EXPECT_TRUE(bob->waitFor("NOX_SYST~!42 Bytes. ann's Transfer Complete.\r\n~@~@"));
    EXPECT_TRUE(ann->waitFor("NOX_SYST~!42 Bytes. ann's Transfer Complete.\r\n~@~@"));

    // A refused offer is told to the offerer.
    ann->send(BuildFrame("NOX_QFIL", "bob~!ann~!more.txt~!7~!"));
    EXPECT_TRUE(bob->waitFor("more.txt"));
    bob->send(BuildFrame("NOX_OFIL", "ann~!NO~!"));
    EXPECT_TRUE(ann->waitFor("NOX_OFIL~!ann~!NO~!~@~@"));
    EXPECT_TRUE(ann->waitFor("NOX_SYST~!User Has Declined File Transfer.\r\n~@~@"));

    // A picture for bob carries ann's connection number and its own length; "ann" inside the data
    // sends nothing to ann.
    const QString picture = "BMxx~@~@ann~!yy";
    ann->send(BuildPictureFrame("NOX_SPIC", "~!1~!bob~!" + picture));
    ASSERT_TRUE(bob->waitFor(picture + "~@~@"));
    const qsizetype at = bob->received.indexOf(ProtocolTag + "NOX_SPIC");
    const QString relayed = bob->received.mid(at, bob->received.indexOf(picture + "~@~@", at) + picture.size() + 4 - at);
    EXPECT_EQ(relayed.mid(22, 10).toLongLong(), relayed.size());
    int annId = 0;
    for (int k = 1; k <= 32; ++k)
        if (ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == "ann")
            annId = k;
    EXPECT_TRUE(relayed.contains("~!1~!" + QString::number(annId) + "~!" + picture));
    EXPECT_TRUE(ann->waitFor("NOX_USUC~!~@~@"));
    EXPECT_FALSE(ann->received.contains("NOX_SPIC"));
}
