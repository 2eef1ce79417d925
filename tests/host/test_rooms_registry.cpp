// The private-room registry on its own: the connection table is set by hand and every frame the
// registry sends is recorded with its recipient.
#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include "wire/core/ChatFrame.h"
#include "host/core/RoomRegistry.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"

using namespace nox;

namespace {

// One entry is one call of the registry's send function, not one frame: several frames joined into
// one write make a single entry. That is why tests that care about joined writes check the size of
// the list.
struct Sent {
    QString frame;
    int to;
};

// ConnectionTable is global, so it is reset before and after a test; otherwise names from one test
// would be matched by the next. A test logs users on, feeds frames through op and then looks at
// sent and at the registry's own state.
class RoomsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (SessionProfile &rec : ConnectionTable) {
            rec = SessionProfile();
            // Set by hand so that a record counts as logged off whatever value a fresh
            // SessionProfile starts with.
            rec.ConnectionState = 0;
        }
        sent.clear();
        // The registry gets a function in place of sockets. The lambda writes to this fixture's
        // list, so the registry must not send after the fixture is gone.
        rooms = std::make_unique<RoomRegistry>([this](const QString &f, int n) { sent.append({f, n}); });
    }
    void TearDown() override
    {
        for (SessionProfile &rec : ConnectionTable)
            rec = SessionProfile();
    }

    // Connection k logged on as name.
    void logOn(int k, const QString &name, int16_t state = 2)
    {
        // Only the name and the state are filled in. The tests use state 2 for a user who is
        // logged on, and a name with state 0 for one who has logged off while the record still
        // holds the name.
        ConnectionTable[k].UserName = name;
        ConnectionTable[k].ConnectionState = state;
    }
    void op(const QString &word, const QString &payload, int sender) { rooms->dispatch(word, payload, sender); }
    QList<Sent> take()
    {
        // Hands out the record and empties it, so later checks see only newer writes. The function
        // to() below leaves the record as it is, and tests that use it clear sent themselves.
        QList<Sent> out = sent;
        sent.clear();
        return out;
    }
    // Everything connection k was sent, concatenated.
    QString to(int k) const
    {
        QString all;
        for (const Sent &s : sent)
            if (s.to == k)
                all += s.frame;
        return all;
    }
    // A two-member room: ann (1) invites bob (2), bob accepts.
    int roomOfAnnAndBob()
    {
        // Connections 1 and 2 must already be logged on as ann and bob. In a registry without
        // rooms the result is 100. The frames sent on the way are dropped, so the caller starts
        // with an empty record.
        op("NOX_PRIV", "bob~!", 1);
        // The registry keeps the current number as text, so it is read the same way as a number
        // from a payload.
        const int room = ReadRoomNumber(rooms->CurrentRoomNumber);
        op("NOX_PRES", QString::number(room) + "~!Accept~!ann", 2);
        sent.clear();
        return room;
    }

    std::unique_ptr<RoomRegistry> rooms;
    QList<Sent> sent;
};

// The invitation prompt's question as the receiving client words it: the inviter, then the
// invited names after the first, skipping the own name together with the separator after it.
QString promptText(const QString &pqryPayload, const QString &ownName)
{
    QStringList names = SplitFields(pqryPayload).mid(1); // inviter first, then the invited names
    const int n = int(names.size());
    QString t = "NoxTalk:\r\n\r\n" + names.value(0) + " Is Requesting A Private Talk With You";
    // Names holds the inviter plus the invited, so a count of two means that the reader is the
    // only one invited and there is nobody else to mention.
    if (n > 2) {
        t += " That Also Includes ";
        // The index k counts from one: names[0] is the inviter and k = 2 is the first invited
        // name. For ann, eve, bob, cy, dee read by eve, k = 2 is skipped and the text becomes
        // "bob, cy And dee".
        for (int k = 2; k <= n; ++k) {
            // Skipping a name also skips the separator after it but not the one before it. An own
            // name at the end would leave ", " behind, so the order in which the host lists the
            // names matters.
            if (Trim(names[k - 1]) == Trim(ownName))
                continue;
            t += names[k - 1];
            // " And " stands before the last name only when there are more than three names,
            // counting the inviter and the reader. With exactly three, one other name remains and
            // needs no separator.
            if (n > 3 && k == n - 1)
                t += " And ";
            else if (k < n)
                t += ", ";
        }
    }
    return t + "...";
}

} // namespace

TEST_F(RoomsTest, RoomsAreNumberedFromTheTopAndReusedWhenFreed)
{
    logOn(1, "ann");
    // Inviting oneself is the shortest way to get a room. It sends other frames to ann as well, so
    // the check looks only at the end of what she was sent.
    op("NOX_PRIV", "ann~!", 1);
    EXPECT_TRUE(to(1).endsWith("NOXPHONE1.1:NOX_PRAS~!100~@~@"));
    op("NOX_PRIV", "ann~!", 1);
    EXPECT_TRUE(to(1).endsWith("NOXPHONE1.1:NOX_PRAS~!99~@~@"));
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    EXPECT_EQ(rooms->RoomMembers(99), "ann~!");

    // Room 99 is still in use here. The next room is 100 again, not 98, so the search starts from
    // the top and does not count on from the last number.
    op("NOX_PLEA", "100~!ann", 1);
    EXPECT_FALSE(rooms->isInUse(100));
    sent.clear();
    op("NOX_PRIV", "ann~!", 1);
    EXPECT_TRUE(to(1).endsWith("NOXPHONE1.1:NOX_PRAS~!100~@~@"));
}

TEST_F(RoomsTest, InvitationReportsAndTheRoomAnswerGoInOneWrite)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(5, "gone", 0); // logged off, name still in the record
    // Three kinds of name: bob is logged on, gone has a record but is logged off, and nobody has
    // no record. The first two are reported to ann, the third produces no line at all.
    op("NOX_PRIV", "bob~!gone~!nobody~!", 1);
    const QList<Sent> s = take();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].to, 2);
    EXPECT_EQ(s[0].frame, "NOXPHONE1.1:NOX_PQRY~!100~!ann~!bob~!~@~@");
    // The reports follow the order of ann's list and the room answer comes last. One write keeps
    // them together on the inviter's connection.
    EXPECT_EQ(s[1].to, 1);
    EXPECT_EQ(s[1].frame, "NOXPHONE1.1:NOX_PRMD~!bob Was Sent Private Room Notification.\r\n~@~@"
                          "NOXPHONE1.1:NOX_PRMD~!gone Was Not Invited. No Longer Logged In.\r\n~@~@"
                          "NOXPHONE1.1:NOX_PRAS~!100~@~@");
    // An invitation does not make a member: bob stays pending until he accepts, and gone was never
    // added to the pending list.
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    EXPECT_EQ(rooms->pendingInvitees(100), QStringList{"bob"});
}

TEST_F(RoomsTest, BlankInviteeFieldsAreSkipped)
{
    // Free records carry blank names: a blank field must not match them.
    logOn(1, "ann");
    logOn(2, "bob");
    op("NOX_PRIV", "~!   ~!bob~!~!", 1);
    const QList<Sent> s = take();
    // One write to bob and one to ann. A blank field that matched a free record would show up as
    // another write or another report line.
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].to, 2);
    EXPECT_EQ(s[1].frame, "NOXPHONE1.1:NOX_PRMD~!bob Was Sent Private Room Notification.\r\n~@~@"
                          "NOXPHONE1.1:NOX_PRAS~!100~@~@");
}

TEST_F(RoomsTest, WithEveryRoomInUseTheInviterIsToldAndNothingElseIsSent)
{
    logOn(1, "ann");
    logOn(2, "bob");
    // Ten users take ten rooms each (no one user may take them all).
    for (int u = 0; u < RoomRegistry::RoomCount / RoomRegistry::MaxRoomsPerUser; ++u) {
        // The room takers use connections from 10 upwards, clear of ann on 1 and bob on 2.
        logOn(10 + u, QString("u%1").arg(u));
        for (int i = 0; i < RoomRegistry::MaxRoomsPerUser; ++i)
            op("NOX_PRIV", QString("u%1~!").arg(u), 10 + u);
    }
    // Rooms are handed out from 100 downwards, so room 1 being in use means that all the others
    // are too.
    ASSERT_TRUE(rooms->isInUse(1));
    sent.clear();
    const QString before = rooms->RoomMembers(1);

    op("NOX_PRIV", "bob~!", 1);
    const QList<Sent> s = take();
    // A single write, to ann: bob must not be invited to a room that does not exist.
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].to, 1);
    EXPECT_EQ(s[0].frame, "NOXPHONE1.1:NOX_SYST~!" + RoomRegistry::noFreeRoomText() + "\r\n~@~@");
    EXPECT_EQ(rooms->RoomMembers(1), before) << "no room in use is taken over";
    for (int r = 1; r <= 100; ++r)
        EXPECT_TRUE(rooms->pendingInvitees(r).isEmpty());
}

TEST_F(RoomsTest, AcceptAndDecline)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    op("NOX_PRIV", "bob~!cy~!", 1);
    sent.clear();

    op("NOX_PRES", "100~!Decline~!ann", 3);
    // The decline is reported to the inviter and changes no membership. It uses up cy's
    // invitation, as the empty pending list at the end of the test shows.
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PDEC~!cy Has Declined A Private Talk.\r\n~@~@");
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    sent.clear();

    op("NOX_PRES", "100~!Accept~!ann", 2);
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!bob~!");
    const QList<Sent> s = take();
    ASSERT_EQ(s.size(), 1) << "acceptance and room notice go to the inviter in one write";
    EXPECT_EQ(s[0].to, 1);
    // This notice reads "bob Has Entered Room.", while walking in with NOX_PNTR gives "User cy Has
    // Entered The Room."; the two texts are not interchangeable. Bob himself is sent nothing here.
    EXPECT_EQ(s[0].frame, "NOXPHONE1.1:NOX_PACC~!bob Has Accepted A Private Talk In Room #100.\r\n~@~@"
                          "NOXPHONE1.1:NOX_PSTX~!100~!bob Has Entered Room.\r\n~@~@");
    EXPECT_TRUE(rooms->pendingInvitees(100).isEmpty());
}

TEST_F(RoomsTest, OnlyAnInviteeAnswersAndOnlyOnce)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "mallory");
    op("NOX_PRIV", "bob~!", 1);
    sent.clear();

    struct Case {
        const char *what;
        QString payload;
        int sender;
    };
    // Connection 3 has no invitation, whatever inviter its payload names. The last row has the
    // real invitee, but for room 99, which shows that an invitation is tied to one room number.
    const Case forged[] = {
        {"uninvited acceptance", "100~!Accept~!ann", 3},
        {"uninvited, naming the invitee as inviter", "100~!Accept~!bob", 3},
        {"uninvited decline", "100~!Decline~!ann", 3},
        {"invitee answering for another room", "99~!Accept~!ann", 2},
    };
    for (const Case &c : forged) {
        SCOPED_TRACE(c.what);
        op("NOX_PRES", c.payload, c.sender);
        // A forged answer is dropped in silence: neither the sender nor ann hears of it.
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    }

    op("NOX_PRES", "100~!Accept~!somebody", 2); // the inviter is the host's record, not the payload's
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!bob~!");
    EXPECT_TRUE(to(1).startsWith("NOXPHONE1.1:NOX_PACC~!bob Has Accepted"));
    sent.clear();
    // The first acceptance used up the invitation, so the same frame is now treated like one from
    // somebody uninvited.
    op("NOX_PRES", "100~!Accept~!ann", 2);
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!bob~!") << "a second acceptance adds nobody";
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RoomsTest, InvitationsLastUntilTheRoomIsCreatedAnew)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    op("NOX_PRIV", "bob~!cy~!", 1);
    op("NOX_PLEA", "100~!ann", 1); // the inviter leaves: the room is free, the invitations stay
    ASSERT_FALSE(rooms->isInUse(100));
    sent.clear();

    // Pending invitations belong to the room number and outlive the last member. Bob's acceptance
    // therefore puts a freed room back in use, with him as its only member.
    op("NOX_PRES", "100~!Accept~!ann", 2);
    EXPECT_EQ(rooms->RoomMembers(100), "bob~!") << "accepted into the freed room: alone";

    op("NOX_PLEA", "100~!bob", 2);
    logOn(4, "dee");
    op("NOX_PRIV", "dee~!", 4); // room 100 made anew by somebody else
    // The rest of the test means something only if dee was given the same number that cy was
    // invited to.
    ASSERT_EQ(rooms->CurrentRoomNumber, "100");
    sent.clear();
    op("NOX_PRES", "100~!Accept~!ann", 3);
    EXPECT_EQ(rooms->RoomMembers(100), "dee~!") << "cy's invitation was to the earlier room";
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RoomsTest, AcceptingAfterTheInviterLoggedOffChangesNothing)
{
    logOn(1, "ann");
    logOn(2, "bob");
    op("NOX_PRIV", "bob~!", 1);
    // Only the state changes: the record keeps ann's name and the room still lists her. The
    // acceptance therefore has to look at whether the inviter is logged on, not just at the member
    // list.
    ConnectionTable[1].ConnectionState = 0;
    sent.clear();
    op("NOX_PRES", "100~!Accept~!ann", 2);
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RoomsTest, NonMembersAreServedNothing)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    const int room = roomOfAnnAndBob();
    const QString r = QString::number(room);

    // Connection 3 is logged on and the room exists, so membership is the one thing missing. Two
    // of the requests would change the room and two would let cy speak in it or see who is there.
    const QPair<QString, QString> asks[] = {
        {"NOX_PTXT", r + "~!psst"},
        {"NOX_PNAM", r + "~!Mine Now~!"},
        {"NOX_PLOC", r + "~!Lock~!cy"},
        {"NOX_PWHO", r + "~!cy"},
    };
    for (const auto &[word, payload] : asks) {
        SCOPED_TRACE(word.toStdString());
        op(word, payload, 3);
        // Not even a refusal is sent, so the outsider learns nothing about the room.
        EXPECT_TRUE(sent.isEmpty());
    }
    EXPECT_EQ(rooms->RoomNames(room), "");
    EXPECT_EQ(rooms->RoomLocks(room), 0);

    // The members are served.
    op("NOX_PTXT", r + "~!hello~!there", 2);
    // The text contains a field separator and still arrives whole, so everything after the room
    // number counts as text. The name in front comes from the sender's record, since the payload
    // carries none.
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PTXT~!bob~!100~!hello~!there~@~@");
    // The speaker gets his own words back like the other member.
    EXPECT_EQ(to(2), "NOXPHONE1.1:NOX_PTXT~!bob~!100~!hello~!there~@~@");
    EXPECT_EQ(to(3), "");
    sent.clear();
    op("NOX_PWHO", r + "~!ann", 1);
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PSTX~!100~!Current Room Occupants: \r\n    ann\r\n    bob\r\n~@~@");
    sent.clear();
    op("NOX_PNAM", r + "~!Den~!", 1);
    EXPECT_EQ(rooms->RoomNames(room), "Den");
    EXPECT_EQ(to(2), "NOXPHONE1.1:NOX_PSTX~!100~!User ann Has Named The Room 'Den'.\r\n~@~@");
}

TEST_F(RoomsTest, LockWords)
{
    logOn(1, "ann");
    logOn(2, "bob");
    const int room = roomOfAnnAndBob();
    struct Case {
        QString word;
        int lock;
        QString notice;
    };
    // Only the exact word "Lock" locks; other spellings and an empty word unlock. The second
    // "Lock" row puts the lock back on, so the row with "lock" really has something to undo. The
    // last two rows hit a room that is already open and are announced all the same.
    const Case cases[] = {
        {"Lock", 1, " Has Locked The Room."},   {"UnLock", 0, " Has Unlocked The Room."},
        {"Lock", 1, " Has Locked The Room."},   {"lock", 0, " Has Unlocked The Room."},
        {"Locked", 0, " Has Unlocked The Room."}, {"", 0, " Has Unlocked The Room."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        op("NOX_PLOC", QString::number(room) + "~!" + c.word + "~!ann", 1);
        EXPECT_EQ(rooms->RoomLocks(room), c.lock);
        const QString frame = "NOXPHONE1.1:NOX_PLOC~!100~!ann" + c.notice + "~@~@";
        EXPECT_EQ(to(1), frame);
        EXPECT_EQ(to(2), frame);
        sent.clear();
    }
}

TEST_F(RoomsTest, EnteringLockedFreeAndOpenRooms)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    const int room = roomOfAnnAndBob();
    op("NOX_PLOC", "100~!Lock~!ann", 1);
    sent.clear();

    op("NOX_PNTR", "100~!cy", 3);
    EXPECT_EQ(to(3), "NOXPHONE1.1:NOX_SYST~!Sorry, That Room Is Now Locked.\r\n~@~@");
    // Only the newcomer hears of the refusal; the members are not told that somebody tried.
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(rooms->RoomMembers(room), "ann~!bob~!");
    sent.clear();

    op("NOX_PNTR", "57~!cy", 3);
    EXPECT_TRUE(sent.isEmpty()) << "entering a free room does nothing";
    EXPECT_FALSE(rooms->isInUse(57));

    op("NOX_PLOC", "100~!UnLock~!ann", 1);
    sent.clear();
    op("NOX_PNTR", "100~!cy", 3);
    // A newcomer is added at the end of the list, and needs no invitation as long as the room is
    // open.
    EXPECT_EQ(rooms->RoomMembers(room), "ann~!bob~!cy~!");
    const QString notice = "NOXPHONE1.1:NOX_PSTX~!100~!User cy Has Entered The Room.\r\n~@~@";
    EXPECT_EQ(to(1), notice);
    // The newcomer is a member by the time the notice goes out, so he receives it as well,
    // followed by the NOX_PNTR answer meant for him alone.
    EXPECT_EQ(to(3), notice + "NOXPHONE1.1:NOX_PNTR~!100~@~@");
}

TEST_F(RoomsTest, LeavingBlanksInPlaceAndTheLastOneFreesTheRoom)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    const int room = roomOfAnnAndBob();
    op("NOX_PNTR", "100~!cy", 3);
    op("NOX_PNTR", "100~!cy", 3); // twice: still listed once
    // The name and the lock are set here so that the end of the test can show them being cleared.
    op("NOX_PNAM", "100~!Den~!", 1);
    op("NOX_PLOC", "100~!Lock~!ann", 1);
    ASSERT_EQ(rooms->RoomMembers(room), "ann~!bob~!cy~!");
    sent.clear();

    op("NOX_PLEA", "100~!cy", 3);
    // The two letters of cy become two blanks and the separator stays, so the fields of the others
    // do not move.
    EXPECT_EQ(rooms->RoomMembers(room), "ann~!bob~!  ~!");
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PSTX~!100~!User cy Has Left The Room.\r\n~@~@");
    EXPECT_EQ(to(3), "") << "the leaver gets no reply";
    sent.clear();

    op("NOX_PLIS", "", 3);
    // The blanked field is still part of the listing. A reader of it must not take the number of
    // fields for the number of members.
    EXPECT_EQ(to(3), "NOXPHONE1.1:NOX_PLIS~!Room #100 Locked~!Den~!ann~!bob~!  ~!~@~@");
    sent.clear();

    op("NOX_PLEA", "100~!ann", 1);
    op("NOX_PLEA", "100~!bob", 2);
    // Three blank fields are left in the list at this point, so a room counts as free when no name
    // remains, not when the list is empty.
    EXPECT_FALSE(rooms->isInUse(room));
    // Name and lock go with the last member; otherwise the next room under this number would start
    // out locked and named.
    EXPECT_EQ(rooms->RoomNames(room), "");
    EXPECT_EQ(rooms->RoomLocks(room), 0);
    sent.clear();
    op("NOX_PLIS", "", 3);
    EXPECT_EQ(to(3), "NOXPHONE1.1:NOX_PLIS~!~@~@");
}

TEST_F(RoomsTest, ListingShowsRoomsAscending)
{
    logOn(1, "ann");
    logOn(2, "bob");
    op("NOX_PRIV", "ann~!", 1);  // 100
    op("NOX_PRIV", "ann~!", 2);  // 99, bob's
    sent.clear();
    op("NOX_PLIS", "", 1);
    // Room 100 was made first but is listed last, so the order follows the numbers. An entry holds
    // the title, the room name, which is empty here, and then the members. Ann was invited to 99
    // but is not shown in it.
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PLIS~!Room #99~!~!bob~!Room #100~!~!ann~!~@~@");
}

TEST_F(RoomsTest, RoomNumbersOutsideOneToHundredTakeTheErrorPath)
{
    logOn(1, "ann");
    logOn(2, "bob");
    op("NOX_PRIV", "bob~!", 1);
    sent.clear();
    const QStringList words = {"NOX_PRES", "NOX_PNTR", "NOX_PTXT", "NOX_PNAM", "NOX_PLOC", "NOX_PWHO", "NOX_PLEA"};
    // "abc" and the empty text read as 0, and the eleven-digit number is cut to the largest int,
    // so all of these fail the same range check as 0, -1 and 101.
    for (const QString number : {"0", "-1", "101", "abc", "", "99999999999"}) {
        for (const QString &word : words) {
            SCOPED_TRACE((word + " " + number).toStdString());
            // The payload has all the fields the word needs, so the exception can come only from
            // the room number and not from a missing field.
            const QString payload = number + (word == "NOX_PRES" ? "~!Accept~!ann" : "~!x~!ann");
            EXPECT_THROW(op(word, payload, 2), HostPassError);
            // The exception must come before anything goes out, or a failed request would leave a
            // half-finished answer behind.
            EXPECT_TRUE(sent.isEmpty());
        }
        // A refusal touches no room: it is not an error, and nobody is told.
        EXPECT_NO_THROW(op("NOX_PRES", number + "~!Decline~!ann", 2));
        EXPECT_TRUE(sent.isEmpty());
    }
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");
    // Bob also declined six times, but for numbers that name no room, so his invitation to room
    // 100 is still open.
    EXPECT_EQ(rooms->pendingInvitees(100), QStringList{"bob"});

    // Room numbers that do name a room, however written.
    for (const QString number : {"1", "100", " 100", "0100", "100abc"})
        EXPECT_NO_THROW(op("NOX_PWHO", number + "~!bob", 2)) << number.toStdString();
}

TEST_F(RoomsTest, PayloadsWithoutTheirFieldsTakeTheErrorPath)
{
    logOn(1, "ann");
    // Each payload is one field short. The one for NOX_PNAM looks complete, but that word needs
    // the separator after the name too, as in "100~!Den~!".
    const QPair<QString, QString> cases[] = {
        {"NOX_PRES", "100"}, {"NOX_PNTR", "100"}, {"NOX_PTXT", "100"}, {"NOX_PNAM", "100~!name"},
        {"NOX_PLOC", "100"}, {"NOX_PWHO", "100"}, {"NOX_PLEA", "100"},
    };
    for (const auto &[word, payload] : cases)
        EXPECT_THROW(op(word, payload, 1), HostPassError) << word.toStdString();
    // A listing needs no fields, and NOX_PSTX is a word the registry sends rather than answers; an
    // empty payload is no error for either.
    EXPECT_NO_THROW(op("NOX_PLIS", "", 1));
    EXPECT_NO_THROW(op("NOX_PSTX", "", 1));
}

TEST_F(RoomsTest, AClosingConnectionLeavesEveryRoomAndItsInvitationsLapse)
{
    logOn(1, "ann");
    logOn(2, "bob");
    logOn(3, "cy");
    roomOfAnnAndBob();             // 100: ann, bob
    op("NOX_PRIV", "cy~!", 2);     // 99: bob, cy invited
    op("NOX_PRIV", "bob~!", 2);    // 98: bob alone
    sent.clear();

    // One call covers the three rooms bob is in. Only room 100 has somebody left to tell, so ann
    // gets one notice, and the other two become free.
    rooms->leaveAllRooms(2);
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!   ~!");
    EXPECT_EQ(to(1), "NOXPHONE1.1:NOX_PSTX~!100~!User bob Has Left The Room.\r\n~@~@");
    EXPECT_FALSE(rooms->isInUse(99));
    EXPECT_FALSE(rooms->isInUse(98));

    // cy's connection closes before answering; whoever logs on with its number was not invited.
    rooms->leaveAllRooms(3);
    // The new logon has the same name and the same connection number as the old one. If the
    // invitation had survived the close, it would match in both respects.
    logOn(3, "cy");
    op("NOX_PRES", "99~!Accept~!bob", 3);
    EXPECT_FALSE(rooms->isInUse(99));
}

// The invitation each invitee reads: never a dangling ", " or " And ", never the inviter listed
// as somebody else, every other invited user named once.
TEST_F(RoomsTest, InvitationWording)
{
    struct Case {
        QString invitees;  // ann's list
        QString recipient;
        QString question;  // "" = the recipient gets no invitation
    };
    const QString head = "NoxTalk:\r\n\r\nann Is Requesting A Private Talk With You";
    // A list of one, two, three and four names covers each branch of promptText. The later rows
    // add the inviter's own name, a repeated name and a name that is not logged on; none of them
    // may appear in the question.
    const Case cases[] = {
        {"bob~!", "bob", head + "..."},
        {"bob~!cy~!", "bob", head + " That Also Includes cy..."},
        {"bob~!cy~!", "cy", head + " That Also Includes bob..."},
        {"bob~!cy~!dee~!", "dee", head + " That Also Includes bob And cy..."},
        {"bob~!cy~!dee~!", "cy", head + " That Also Includes bob And dee..."},
        {"bob~!cy~!dee~!eve~!", "eve", head + " That Also Includes bob, cy And dee..."},
        {"bob~!cy~!dee~!eve~!", "bob", head + " That Also Includes cy, dee And eve..."},
        {"ann~!bob~!", "bob", head + "..."},
        {"ann~!bob~!", "ann", ""},
        {"bob~!bob~!cy~!", "bob", head + " That Also Includes cy..."},
        {"bob~!gone~!cy~!", "cy", head + " That Also Includes bob..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.invitees + " -> " + c.recipient).toStdString());
        // Called again for each row, so a row starts with an empty table, no rooms and no frames
        // from the row before.
        SetUp();
        const QStringList users = {"ann", "bob", "cy", "dee", "eve"};
        for (int i = 0; i < users.size(); ++i)
            logOn(i + 1, users[i]);
        op("NOX_PRIV", c.invitees, 1);
        // The users were logged on as connections 1 to 5 in list order, hence the index plus one.
        const int k = int(users.indexOf(c.recipient)) + 1;
        QStringList questions;
        // The payload lies between the 22 characters of "NOXPHONE1.1:NOX_PQRY~!" and the 4 of
        // "~@~@", which is why 26 is taken off the size. All questions are collected so that a
        // second invitation to the same user makes the comparison fail.
        for (const Sent &s : sent)
            if (s.to == k && s.frame.startsWith("NOXPHONE1.1:NOX_PQRY~!"))
                questions.append(promptText(s.frame.mid(22, s.frame.size() - 26), c.recipient));
        if (c.question.isEmpty())
            EXPECT_TRUE(questions.isEmpty());
        else
            EXPECT_EQ(questions, QStringList{c.question});
    }
}

// A client that invited only itself takes the invitation that comes back silently; it must come
// back exactly once, or that client would take the next real invitation for it.
TEST_F(RoomsTest, ASelfInvitationComesBackOnceAndOnlyWhenAlone)
{
    logOn(1, "ann");
    logOn(2, "bob");
    op("NOX_PRIV", "ann~!", 1);
    QList<Sent> s = take();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].to, 1);
    // Ann appears twice in the payload, once as the inviter and once as the invited user.
    EXPECT_EQ(s[0].frame, "NOXPHONE1.1:NOX_PQRY~!100~!ann~!ann~!~@~@");
    EXPECT_EQ(s[1].frame, "NOXPHONE1.1:NOX_PRMD~!ann Was Sent Private Room Notification.\r\n~@~@"
                          "NOXPHONE1.1:NOX_PRAS~!100~@~@");
    EXPECT_TRUE(rooms->pendingInvitees(100).isEmpty()) << "the creator needs no invitation to his own room";
    // With no pending entry the acceptance is ignored, so ann is not listed twice.
    op("NOX_PRES", "100~!Accept~!ann", 1);
    EXPECT_EQ(rooms->RoomMembers(100), "ann~!");

    // Named among others (or twice), the inviter is in the room already and is not asked.
    for (const QString list : {"ann~!bob~!", "ann~!ann~!"}) {
        // The second list holds nobody but ann, yet it does not count as inviting only herself:
        // the silent case needs her name exactly once and alone.
        op("NOX_PRIV", list, 1);
        for (const Sent &x : take())
            EXPECT_FALSE(x.to == 1 && x.frame.contains("NOX_PQRY")) << list.toStdString();
    }
}

TEST(RoomNumbers, ReadAsLeadingDigits)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is not
    // a digit: "12ab" gives 12 and "1.9" gives 1. Text without leading digits gives 0, and a
    // number too large for an int gives the largest int, so both fall outside the rooms 1 to 100.
    const QPair<QString, int> cases[] = {
        {"100", 100}, {" 7", 7}, {"0042", 42}, {"12ab", 12}, {"", 0}, {"x1", 0},
        {"-1", -1},   {"+5", 5}, {"1.9", 1},   {"99999999999999", 2147483647},
    };
    for (const auto &[text, n] : cases)
        EXPECT_EQ(ReadRoomNumber(text), n) << text.toStdString();
}
