// The host against peers that are not who they say, that name themselves oddly, that hold slots
// without logging on, or that send frames built to make the host work hard. Raw peers on
// 127.0.0.x; while one misbehaves, another's line still arrives.
#include "host_net_support.h"

#include <QSignalSpy>

#include "host/core/RoomRegistry.h"
#include "platform/core/basic.h"

using namespace nox;
using namespace nox::test;

namespace {
const QString kReady = " - Ready";

class HostileTest : public HostNetTest {
public:
    // Logs a raw peer on and waits for its acknowledgement.
    RawClient &join(const QString &name, const QString &bind = "127.0.0.1", const QString &email = QString())
    {
        peers.push_back(rawLogsOn(name, email, bind));
        EXPECT_TRUE(peers.back()->waitFor(kReady)) << name.toStdString();
        return *peers.back();
    }
    int connectionOf(const QString &name) const
    {
        for (int k = 1; k <= 32; ++k)
            if (ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == name)
                return k;
        return 0;
    }
    // Everything the host had to send c before now has reached it (a profile round trip).
    void settle(RawClient &c)
    {
        const int before = c.count("NOX_PROF~!owner~!");
        c.send(BuildFrame("NOX_PROF", "owner"));
        EXPECT_TRUE(WaitUntil([&] { return c.count("NOX_PROF~!owner~!") > before; }, 10));
    }
    // The owner's client says something and c hears it promptly: the host is not stuck.
    void hostStillAnswers(RawClient &c, const QString &marker)
    {
        own().setDataToSend(BuildFrame("NOX_TEXT", marker));
        EXPECT_TRUE(c.waitFor("owner: \r\n" + marker, 20)) << "the host no longer serves the others";
    }
    std::vector<std::unique_ptr<RawClient>> peers;

    void TearDown() override
    {
        peers.clear();
        HostNetTest::TearDown();
    }
};
} // namespace

TEST_F(HostileTest, ARefusedCallersProfileNeverReachesTheTable)
{
    start();
    ownerLogsOn();
    RawClient &ann = join("ann");
    join("bob", "127.0.0.1", "bob@x.org");
    const int annId = connectionOf("ann");

    // While the host turns the intruder away, nothing of his may be in the table, and a profile
    // asked for then is the real bob's.
    bool intruderSeen = false;
    QObject::connect(&host->log(), &HostLogStore::appended, [&](const QString &line, bool) {
        if (!line.contains("Duplicate Connection For User bob Refused."))
            return;
        for (int k = 1; k <= 32; ++k)
            intruderSeen = intruderSeen || Trim(ConnectionTable[k].Email) == "evil@x.org"
                           || Trim(ConnectionTable[k].City) == "Mordor";
        host->AnswerProfileRequest("bob", annId);
    });
    SessionProfile intruder = profileOf("bob", "evil@x.org");
    intruder.City = "Mordor";
    RawClient second(HostPort, "127.0.0.2");
    second.send(logonFrame(intruder));
    EXPECT_TRUE(second.waitClosed());
    EXPECT_FALSE(intruderSeen);

    ann.send(BuildFrame("NOX_PROF", "bob"));
    ASSERT_TRUE(WaitUntil([&] { return ann.count("NOX_PROF~!bob~!") == 2; }, 5));
    EXPECT_EQ(ann.count("NOX_PROF~!bob~!~!bob@x.org~!"), 2) << ann.received.toStdString();
    EXPECT_FALSE(ann.received.contains("evil@x.org"));
    EXPECT_FALSE(ann.received.contains("Mordor"));
}

TEST_F(HostileTest, ProfilesAreAnsweredOnlyFromAdmittedConnections)
{
    start();
    ownerLogsOn();
    RawClient &ann = join("ann");
    // A connection still at the gates (or a leftover) that carries a name answers nothing.
    RawClient idle(HostPort, "127.0.0.3");
    ASSERT_TRUE(WaitUntil([&] { return host->IPD1.connectionCount() == 3; }, 5));
    int idleId = 0;
    for (int k = 1; k <= 32; ++k)
        if (host->IPD1.isConnected(k) && host->IPD1.remoteHost(k) == "127.0.0.3")
            idleId = k;
    ASSERT_NE(idleId, 0);
    Pause(0.3); // the host has taken the opening in
    ConnectionTable[idleId].UserName = "ghost";
    ConnectionTable[idleId].Email = "ghost@x.org";
    ann.send(BuildFrame("NOX_PROF", "ghost"));
    EXPECT_TRUE(ann.waitFor("NOX_SYST~!Profile For User ghost Not Found.\r\n~@~@"));
    EXPECT_FALSE(ann.received.contains("ghost@x.org"));
}

TEST_F(HostileTest, UserNamesThatLookLikeOthersOrBreakTheLogAreRefused)
{
    start();
    ownerLogsOn();
    RawClient &alice = join("alice");
    struct Case {
        const char *what;
        QString name;
        QString notice;
    };
    const QString notAllowed = "NOX_SYST~!Sorry, That User Name Is Not Allowed. Disconnecting...\r\n~@~@";
    const QString inUse = "NOX_SYST~!User ali ce Is Already Logged In. That User Name Is In Use.\r\n~@~@";
    const Case cases[] = {
        {"empty", "", notAllowed},
        {"blanks only", "   ", notAllowed},
        {"no-break space after it", QString("alice") + QChar(0xA0), notAllowed},
        {"no-break space inside", QString("al") + QChar(0xA0) + "ice", notAllowed},
        {"tab", "ali\tce", notAllowed},
        {"line end", "alice\r\nX - - [Jan-01-2000; 10:00 AM] forged", notAllowed},
        {"control character", QString("ali") + QChar(0x01) + "ce", notAllowed},
        {"soft hyphen", QString("ali") + QChar(0xAD) + "ce", notAllowed},
        {"inner blank", "ali ce", inUse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawClient caller(HostPort, "127.0.0.2");
        caller.send(logonFrame(profileOf(c.name, "x@x.org")));
        EXPECT_TRUE(caller.waitClosed());
        EXPECT_TRUE(caller.received.contains(c.notice)) << caller.received.toStdString();
        EXPECT_FALSE(caller.received.contains(kReady));
    }
    EXPECT_FALSE(log().contains("forged")) << log().toStdString();
    settle(alice);
    EXPECT_EQ(host->loggedOn().size(), 2);
    EXPECT_FALSE(alice.closed);
}

TEST_F(HostileTest, ALogLineNeverTakesALineEndFromAPeer)
{
    start();
    ownerLogsOn();
    RawClient caller(HostPort, "127.0.0.2");
    caller.send("A\r\nB - - [x:junk");
    EXPECT_TRUE(caller.waitClosed());
    ASSERT_TRUE(WaitUntil([&] { return log().contains("Invalid Version: "); }, 5));
    EXPECT_TRUE(log().contains("Invalid Version: A  B - - [x:. Connection Closed. \r\n")) << log().toStdString();
    EXPECT_FALSE(log().contains("\r\nB - - [x:"));
}

TEST_F(HostileTest, AUserWithAnInnerBlankCanSendFiles)
{
    start();
    ownerLogsOn();
    RawClient &bob = join("bob smith");
    RawClient &ann = join("ann");
    // The sender's client writes its own name without blanks.
    bob.send(BuildFrame("NOX_QFIL", "ann~!bobsmith~!a.txt~!5~!"));
    EXPECT_TRUE(ann.waitFor("NOX_QFIL~!ann~!bobsmith~!a.txt~!5~!~@~@"));
    // The receiver answers and looks the sender up under that name.
    ann.send(BuildFrame("NOX_PROF", "bobsmith"));
    EXPECT_TRUE(ann.waitFor("NOX_PROF~!bob smith~!~!bob smith@x.org~!"));
    ann.send(BuildFrame("NOX_OFIL", "bobsmith~!OK"));
    EXPECT_TRUE(bob.waitFor("NOX_OFIL~!bobsmith~!OK~@~@"));
    bob.send(BuildFrame("NOX_SFIL", "ann~!bobsmith~!a.txt~!5~!"));
    EXPECT_TRUE(ann.waitFor("NOX_SFIL~!ann~!bobsmith~!a.txt~!5~!~@~@"));
    ann.send(BuildFrame("NOX_EFIL", "bobsmith~!5~!"));
    EXPECT_TRUE(bob.waitFor("NOX_EFIL~!bobsmith~!5~!~@~@"));
}

TEST_F(HostileTest, TransferWordsTravelOnlyBetweenTheOffersPair)
{
    start();
    ownerLogsOn();
    RawClient &ann = join("ann");
    RawClient &bob = join("bob");
    RawClient &eve = join("eve");

    // Before any offer, and from a third user during one, every later word is dropped.
    const QList<std::pair<QString, QString>> spoofs = {
        {"NOX_OFIL", "ann~!OK~!"}, {"NOX_SFIL", "bob~!eve~!x.exe~!9~!"}, {"NOX_AFIL", "ann~!"},
        {"NOX_AFIL", "bob~!"},     {"NOX_EFIL", "ann~!10~!"},           {"NOX_EFIL", "bob~!10~!"},
    };
    auto spoof = [&] {
        for (const auto &[word, payload] : spoofs)
            eve.send(BuildFrame(word, payload));
        settle(eve);
        settle(ann);
        settle(bob);
    };
    spoof();
    bob.send(BuildFrame("NOX_SFIL", "ann~!bob~!early.txt~!3~!")); // a start nobody accepted
    ann.send(BuildFrame("NOX_QFIL", "bob~!ann~!notes.txt~!10~!"));
    ASSERT_TRUE(bob.waitFor("NOX_QFIL~!bob~!ann~!notes.txt~!10~!~@~@"));
    spoof();
    for (const QString word : {"NOX_OFIL", "NOX_SFIL", "NOX_AFIL", "NOX_EFIL"}) {
        EXPECT_FALSE(ann.received.contains(word)) << word.toStdString();
        EXPECT_FALSE(bob.received.contains(word)) << word.toStdString();
    }
    EXPECT_FALSE(eve.received.contains("Has Accepted File Transfer"));
    EXPECT_FALSE(eve.received.contains("Notification Of Upload Abort Sent"));
    EXPECT_FALSE(ann.received.contains("early.txt"));

    // The pair's own words pass, in their order.
    ann.send(BuildFrame("NOX_SFIL", "bob~!ann~!notes.txt~!10~!"));
    settle(ann);
    EXPECT_FALSE(bob.received.contains("NOX_SFIL")) << "no start before the answer";
    bob.send(BuildFrame("NOX_OFIL", "ann~!OK~!"));
    EXPECT_TRUE(ann.waitFor("NOX_OFIL~!ann~!OK~!~@~@"));
    ann.send(BuildFrame("NOX_SFIL", "bob~!ann~!notes.txt~!10~!"));
    EXPECT_TRUE(bob.waitFor("NOX_SFIL~!bob~!ann~!notes.txt~!10~!~@~@"));
    spoof();
    EXPECT_FALSE(ann.received.contains("NOX_EFIL"));
    EXPECT_FALSE(bob.received.contains("NOX_AFIL"));
    bob.send(BuildFrame("NOX_EFIL", "ann~!10~!"));
    EXPECT_TRUE(ann.waitFor("NOX_EFIL~!ann~!10~!~@~@"));

    // Once ended, the offer is gone: a late abort from either side goes nowhere.
    bob.send(BuildFrame("NOX_AFIL", "ann~!"));
    settle(bob);
    settle(ann);
    EXPECT_FALSE(ann.received.contains("NOX_AFIL"));

    // An abort within a live offer reaches the other side, from either end.
    ann.send(BuildFrame("NOX_QFIL", "bob~!ann~!two.txt~!4~!"));
    ASSERT_TRUE(bob.waitFor("two.txt"));
    bob.send(BuildFrame("NOX_AFIL", "ann~!"));
    EXPECT_TRUE(ann.waitFor("NOX_AFIL~!ann~!~@~@"));
}

TEST_F(HostileTest, CallersThatNeverLogOnCannotLockTheOwnerOut)
{
    start(); // the owner's client is not on yet
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int a = 2; a <= 10; ++a)
        for (int i = 0; i < 5; ++i)
            idle.push_back(std::make_unique<RawClient>(HostPort, QString("127.0.0.%1").arg(a)));
    Pause(0.5);
    // No address holds more than its share of waiting connections, and a slot stays free.
    QMap<QString, int> perAddress;
    for (int k = 1; k <= 32; ++k)
        if (host->IPD1.isConnected(k))
            ++perAddress[host->IPD1.remoteHost(k)];
    for (auto it = perAddress.begin(); it != perAddress.end(); ++it)
        EXPECT_LE(it.value(), LogonSlots::PerAddress) << it.key().toStdString();
    EXPECT_LT(host->IPD1.connectionCount(), host->IPD1.maxConnections());
    EXPECT_TRUE(log().contains("] Too Many Connections Waiting To Log On. Connection Closed. \r\n"));

    // The owner's own client gets a slot and passes the count gate, however many wait.
    ownerLogsOn();
}

TEST_F(HostileTest, APrefixOfTheTagArrivingAloneIsKept)
{
    start();
    ownerLogsOn();
    struct Case {
        const char *what;
        QString first;
        QString rest;
    };
    const QString frame = logonFrame(profileOf("carl", "carl@x.org"));
    const Case cases[] = {
        {"the whole tag", "NOXPHONE1.1:", frame.mid(TagLength)},
        {"part of the tag", "NOX", frame.mid(3)},
        {"one character", "N", frame.mid(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawClient caller(HostPort, "127.0.0.2");
        caller.send(c.first);
        Pause(0.3); // the first piece arrives alone
        EXPECT_FALSE(caller.closed);
        caller.send(c.rest);
        EXPECT_TRUE(caller.waitFor(kReady)) << caller.received.toStdString();
        caller.socket.disconnectFromHost();
        ASSERT_TRUE(WaitUntil([&] { return !connectionOf("carl"); }, 5));
    }

    // The tag followed by blanks begins no frame: the next frame is read as it is.
    auto ann = rawLogsOn("ann");
    ASSERT_TRUE(ann->waitFor(kReady));
    ann->send("NOXPHONE1.1:   ");
    Pause(0.3);
    ann->send(BuildFrame("NOX_TEXT", "after the blanks"));
    EXPECT_TRUE(WaitUntil([&] { return ownReceived.contains("ann: \r\nafter the blanks~@~@"); }, 5));
}

TEST_F(HostileTest, RelaysWalkTheirPayloadOnceAndTellEachUserOnce)
{
    start();
    ownerLogsOn();
    RawClient &ann = join("ann");
    RawClient &bob = join("bob");
    RawClient &cy = join("cy");

    // A picture naming more users than there are connections takes the error path.
    QString names;
    for (int i = 0; i < 40; ++i)
        names += "bob~!";
    ann.send(BuildPictureFrame("NOX_SPIC", "~!40~!" + names + "BMdata"));
    EXPECT_TRUE(WaitUntil([&] { return log().contains("] [ERROR] 4: NOX_SPIC\r\n"); }, 10)) << log().right(300).toStdString();
    hostStillAnswers(cy, "after the picture");
    EXPECT_FALSE(bob.received.contains("NOX_SPIC"));

    // A picture of nearly 1 MiB that names bob many times reaches him once.
    QString many;
    for (int i = 0; i < 32; ++i)
        many += "bob~!";
    const QString data = "BM" + QString(1000 * 1000, u'p');
    ann.send(BuildPictureFrame("NOX_UPIC", "~!32~!" + many + data));
    hostStillAnswers(cy, "during the big picture");
    EXPECT_TRUE(bob.waitFor(data.right(50) + "~@~@", 20));
    settle(bob);
    EXPECT_EQ(bob.count("NOX_UPIC"), 1);

    // A surf request that names a user over and over sends him the address once.
    QString surf = "http://example.invalid/~!";
    for (int i = 0; i < 50000; ++i)
        surf += "bob~!";
    ann.send(BuildFrame("NOX_SURF", surf));
    EXPECT_TRUE(ann.waitFor("NoxTalk Sent URL Successfully.", 20));
    settle(bob);
    EXPECT_EQ(bob.count("NOX_SURF~!"), 1);
}

TEST_F(HostileTest, RoomsHoldEachUserOnceAndNeverMoreNamesThanConnections)
{
    start();
    ownerLogsOn();
    RawClient &ann = join("ann");
    RawClient &bob = join("bob");
    RawClient &cy = join("cy");

    // A room creation with a frame full of distinct names is served in one walk.
    QString invite = "bob~!";
    for (int i = 0; invite.size() < 1000 * 1000; ++i)
        invite += QString::number(i) + "~!";
    ann.send(BuildFrame("NOX_PRIV", invite));
    hostStillAnswers(cy, "after the big room");
    ASSERT_TRUE(ann.waitFor("NOX_PRAS~!100~@~@", 20));
    EXPECT_TRUE(bob.waitFor("NOX_PQRY~!100~!ann~!bob~!~@~@"));

    // Entering over and over leaves one entry, and a room line goes to cy once.
    QString enters;
    for (int i = 0; i < 20000; ++i)
        enters += BuildFrame("NOX_PNTR", "100~!");
    cy.send(enters);
    hostStillAnswers(ann, "after the entries");
    settle(cy);
    EXPECT_EQ(RoomRegistry::of(*host)->RoomMembers(100), "ann~!cy~!");
    ann.send(BuildFrame("NOX_PTXT", "100~!one line"));
    EXPECT_TRUE(cy.waitFor("NOX_PTXT~!ann~!100~!one line~@~@"));
    settle(cy);
    EXPECT_EQ(cy.count("NOX_PTXT~!ann~!100~!one line"), 1);
    EXPECT_EQ(cy.count("User cy Has Entered The Room."), 1);
}
