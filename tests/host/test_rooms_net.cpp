// Private rooms through a running host over real sockets on 127.0.0.1: invitations, a forged
// acceptance, room talk that outsiders never see, locking, leaving, the error path, one user's
// share of the rooms and a member whose connection closes.
#include "host_net_support.h"

#include "host/core/RoomRegistry.h"

using namespace nox;
using namespace nox::test;

namespace {

// Logs on the owner and three users before a test body runs, each user over a connection of its
// own. The tests then compare what the different clients received, because a room rule is as much
// about who hears nothing as about who gets an answer.
class RoomsNetTest : public HostNetTest {
public:
    void SetUp() override
    {
        HostNetTest::SetUp();
        start();
        ownerLogsOn();
        // The logons run one after another, so ann, bob and cy keep indexes 0, 1 and 2, which the
        // accessors below rely on.
        for (const QString name : {"ann", "bob", "cy"}) {
            users.push_back(rawLogsOn(name));
            ASSERT_TRUE(users.back()->waitFor(" - Ready")) << name.toStdString();
        }
        // Waiting for the full list on ann's side shows that the host knows all three names. An
        // invitation sent earlier could name a user who is not logged on yet.
        ASSERT_TRUE(users[0]->waitFor("NOX_LIST~!owner~!1~!ann~!1~!bob~!1~!cy~!1~!~@~@"));
    }
    void TearDown() override
    {
        // The clients go before the base fixture is torn down, while the host they are connected
        // to is still there.
        users.clear();
        HostNetTest::TearDown();
    }
    RawClient &ann() { return *users[0]; }
    RawClient &bob() { return *users[1]; }
    RawClient &cy() { return *users[2]; }

    // Everything the host sent this client before now has arrived: a listing round trip.
    QString listRooms(RawClient &c)
    {
        // Counted before the request goes out, so a listing left over from an earlier call cannot
        // be taken for the answer to this one.
        const int before = c.count("NOX_PLIS~!");
        c.send(BuildFrame("NOX_PLIS", ""));
        EXPECT_TRUE(WaitUntil([&] { return c.count("NOX_PLIS~!") > before; }, 5));
        // The newest listing is the one wanted, hence the search from the end. The prefix
        // "NOXPHONE1.1:NOX_PLIS~!" is 22 characters long, so the result is what stands between it
        // and the closing "~@~@", and an empty listing gives "".
        const qsizetype at = c.received.lastIndexOf("NOXPHONE1.1:NOX_PLIS~!");
        const qsizetype end = c.received.indexOf("~@~@", at);
        return c.received.mid(at + 22, end - at - 22);
    }

    std::vector<std::unique_ptr<RawClient>> users;
};

} // namespace

TEST_F(RoomsNetTest, TheHostWindowsLoadInstallsAnEmptyRegistry)
{
    RoomRegistry *rooms = RoomRegistry::of(*host);
    ASSERT_NE(rooms, nullptr);
    ann().send(BuildFrame("NOX_PRIV", "ann~!"));
    ASSERT_TRUE(ann().waitFor("NOX_PRAS~!100~@~@"));
    EXPECT_TRUE(rooms->isInUse(100));
    host->Form_Load();
    // The pointer taken before the load is used again after it, so the reload has to leave the
    // registry at the same address while dropping its rooms.
    EXPECT_EQ(RoomRegistry::of(*host), rooms);
    EXPECT_FALSE(rooms->isInUse(100));
}

TEST_F(RoomsNetTest, InviteAcceptTalkLockAndLeave)
{
    ann().send(BuildFrame("NOX_PRIV", "bob~!"));
    ASSERT_TRUE(bob().waitFor("NOXPHONE1.1:NOX_PQRY~!100~!ann~!bob~!~@~@"));
    ASSERT_TRUE(ann().waitFor("NOXPHONE1.1:NOX_PRMD~!bob Was Sent Private Room Notification.\r\n~@~@"
                              "NOXPHONE1.1:NOX_PRAS~!100~@~@"));

    // cy was not invited: a forged acceptance gets him nothing.
    cy().send(BuildFrame("NOX_PRES", "100~!Accept~!ann"));
    // The listing travels on the same connection as the forged acceptance and after it, so its
    // reply shows the room as it stands once the forgery was handled: ann alone.
    EXPECT_EQ(listRooms(cy()), "Room #100~!~!ann~!");
    bob().send(BuildFrame("NOX_PRES", "100~!Accept~!ann"));
    // Both frames are searched for as one string, so nothing may come between the acceptance and
    // the room notice.
    ASSERT_TRUE(ann().waitFor("NOX_PACC~!bob Has Accepted A Private Talk In Room #100.\r\n~@~@"
                              "NOXPHONE1.1:NOX_PSTX~!100~!bob Has Entered Room.\r\n~@~@"));
    EXPECT_FALSE(ann().received.contains("cy Has Accepted"));

    // Room talk reaches the members only; an outsider's text reaches nobody.
    bob().send(BuildFrame("NOX_PTXT", "100~!hi ann"));
    const QString talk = "NOXPHONE1.1:NOX_PTXT~!bob~!100~!hi ann~@~@";
    EXPECT_TRUE(ann().waitFor(talk));
    EXPECT_TRUE(bob().waitFor(talk));
    cy().send(BuildFrame("NOX_PTXT", "100~!let me in"));
    cy().send(BuildFrame("NOX_PWHO", "100~!cy"));
    cy().send(BuildFrame("NOX_PNAM", "100~!cy's room~!"));
    // Cy's listing shows that his three frames were handled; ann's listing then shows that
    // whatever they caused to be sent to her has arrived. Only after both do the checks for absent
    // text prove something.
    EXPECT_EQ(listRooms(cy()), "Room #100~!~!ann~!bob~!");
    EXPECT_EQ(listRooms(ann()), "Room #100~!~!ann~!bob~!");
    EXPECT_FALSE(cy().received.contains("NOX_PTXT"));
    EXPECT_FALSE(cy().received.contains("NOX_PSTX"));
    EXPECT_FALSE(ann().received.contains("let me in"));
    // The owner sits in the host itself and is an outsider to this room too.
    EXPECT_FALSE(ownReceived.contains("NOX_PTXT"));

    // Locked: a newcomer is refused.
    ann().send(BuildFrame("NOX_PLOC", "100~!Lock~!ann"));
    EXPECT_TRUE(bob().waitFor("NOXPHONE1.1:NOX_PLOC~!100~!ann Has Locked The Room.~@~@"));
    cy().send(BuildFrame("NOX_PNTR", "100~!cy"));
    EXPECT_TRUE(cy().waitFor("NOXPHONE1.1:NOX_SYST~!Sorry, That Room Is Now Locked.\r\n~@~@"));
    EXPECT_EQ(listRooms(cy()), "Room #100 Locked~!~!ann~!bob~!");

    // Both leave: the room is free.
    bob().send(BuildFrame("NOX_PLEA", "100~!bob"));
    EXPECT_TRUE(ann().waitFor("NOXPHONE1.1:NOX_PSTX~!100~!User bob Has Left The Room.\r\n~@~@"));
    ann().send(BuildFrame("NOX_PLEA", "100~!ann"));
    // The last one to leave gets no reply to wait for, so the test polls the registry directly.
    EXPECT_TRUE(WaitUntil([&] { return !RoomRegistry::of(*host)->isInUse(100); }, 5));
    EXPECT_EQ(listRooms(cy()), "");
}

TEST_F(RoomsNetTest, RoomNumbersOutOfRangeTakeTheErrorPathAndTheConnectionStays)
{
    // The error path ends the whole pass, so each goes in a delivery of its own.
    int errors = 0;
    // Just below, below zero and just above the range 1 to 100. The log keeps growing, so the
    // expected count rises by one per number, and waiting for it keeps the next frame out of the
    // same delivery.
    for (const QString number : {"0", "-1", "101"}) {
        ann().send(BuildFrame("NOX_PTXT", number + "~!x"));
        ++errors;
        EXPECT_TRUE(WaitUntil([&] { return log().count("] [ERROR] 4: NOX_PTXT\r\n") == errors; }, 5))
            << number.toStdString() << log().toStdString();
    }
    EXPECT_EQ(listRooms(ann()), "") << "the connection goes on";
    EXPECT_FALSE(ann().received.contains("NOX_PTXT"));
}

TEST_F(RoomsNetTest, OneUserCannotTakeEveryRoom)
{
    QString hundred;
    // Ann names only herself, so a room is asked for a hundred times without involving anybody
    // else. With a share of ten rooms that makes ten NOX_PRAS answers and ninety refusals.
    for (int i = 0; i < 100; ++i)
        hundred += BuildFrame("NOX_PRIV", "ann~!");
    ann().send(hundred);
    ASSERT_TRUE(ann().waitFor("NOXPHONE1.1:NOX_SYST~!" + RoomRegistry::tooManyRoomsText() + "\r\n~@~@"));
    // The round trip makes sure that an invitation sent to bob by mistake would have arrived
    // before its absence is checked.
    listRooms(bob());
    EXPECT_FALSE(bob().received.contains("NOX_PQRY"));
    EXPECT_EQ(ann().count("NOX_PRAS~!"), RoomRegistry::MaxRoomsPerUser);
    EXPECT_EQ(ann().count(RoomRegistry::tooManyRoomsText()), 100 - RoomRegistry::MaxRoomsPerUser);

    // Somebody else still finds a free room.
    bob().send(BuildFrame("NOX_PRIV", "ann~!"));
    EXPECT_TRUE(bob().waitFor("NOX_PRAS~!"));
    EXPECT_TRUE(ann().waitFor("NOX_PQRY~!"));
}

TEST_F(RoomsNetTest, AMemberWhoseConnectionClosesLeavesTheRoomFirst)
{
    ann().send(BuildFrame("NOX_PRIV", "bob~!"));
    ASSERT_TRUE(bob().waitFor("NOX_PQRY~!100~!"));
    bob().send(BuildFrame("NOX_PRES", "100~!Accept~!ann"));
    ASSERT_TRUE(ann().waitFor("bob Has Entered Room."));

    bob().socket.disconnectFromHost();
    ASSERT_TRUE(ann().waitFor("NOX_WHON~!bob Has Left NoxTalk.\r\n~@~@"));
    // Both notices reach ann on one connection, so their positions in her received text give the
    // order in which the host sent them: out of the room first, then off the host.
    const qsizetype left = ann().received.indexOf("NOX_PSTX~!100~!User bob Has Left The Room.\r\n~@~@");
    ASSERT_GE(left, 0);
    EXPECT_LT(left, ann().received.indexOf("NOX_WHON~!bob Has Left NoxTalk."));
    // Bob's name is replaced by three blanks, one per letter, and his place in the list stays.
    EXPECT_EQ(RoomRegistry::of(*host)->RoomMembers(100), "ann~!   ~!");
}
