// Two copies end to end, on one host: the user list, ringing, the profile request, private
// rooms (with a third user who is no copy of the program, only a bare chat client on the same
// host), and sending a user surfing.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <unistd.h>

#include "e2e/NetnsHarness.h"

namespace nox::e2e {

namespace {

// A short silent PCM wave file (8 kHz, 8 bit, mono, 800 samples).
QByteArray silentWave()
{
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    const quint32 samples = 800;
    QByteArray w = "RIFF" + le(36 + samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4)
                   + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(samples, 4);
    w.append(QByteArray(int(samples), char(0x80)));
    return w;
}

class UsersEndToEnd : public TwoCopiesTest {
protected:
    void SetUp() override
    {
        TwoCopiesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        alice = &startCopy(Side::A, {QStringLiteral("alice"), QStringLiteral("alice@a.nox.test")});
        CopySpec bobSpec(QStringLiteral("bob"), QStringLiteral("bob@b.nox.test"));
        bobSpec.city = QStringLiteral("Bergen");
        bobSpec.country = QStringLiteral("Norway");
        bobSpec.interests = QStringLiteral("sailing and chess");
        // The ring's wave file, as an installed copy has it in its folder.
        ASSERT_TRUE(QDir().mkpath(dataFolder(bobSpec.userName)));
        QFile harp(dataFolder(bobSpec.userName) + QStringLiteral("harp.wav"));
        ASSERT_TRUE(harp.open(QIODevice::WriteOnly));
        harp.write(silentWave());
        harp.close();
        // The browser bob's copy starts: it records its arguments, one a line, per start.
        browserRecord = workFolder() + QStringLiteral("/browser-record.txt");
        const QString browser = workFolder() + QStringLiteral("/fake-browser.sh");
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ printf 'argc=%s\\n' \"$#\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } >> '"
                     + browserRecord.toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        bobSpec.browser = browser;
        bob = &startCopy(Side::B, bobSpec);

        ASSERT_TRUE(alice->send(QStringLiteral("chat on")).ok);
        ASSERT_TRUE(bob->send(QStringLiteral("chat on")).ok);
        ASSERT_TRUE(alice->send(QStringLiteral("book bob@b.nox.test bob")).ok);
        const Answer called = alice->send(QStringLiteral("call bob@b.nox.test"), 30);
        ASSERT_TRUE(called.ok) << called;
        // Both sit on bob's host and see each other in the list.
        const Answer listA = alice->send(QStringLiteral("wait-user bob 5"));
        ASSERT_TRUE(listA.ok) << listA;
        const Answer listB = bob->send(QStringLiteral("wait-user alice 5"));
        ASSERT_TRUE(listB.ok) << listB;
    }

    // carol: a bare chat client from alice's namespace, logged on to bob's host, seen by both.
    void carolJoins()
    {
        carol = startRawClient(Side::A, QStringLiteral("carol"), QStringLiteral("carol@a.nox.test"), address(Side::B));
        ASSERT_NE(carol, nullptr);
        const Answer seen = alice->send(QStringLiteral("wait-user carol 10"));
        ASSERT_TRUE(seen.ok) << seen << "\ncarol received: " << carol->send(QStringLiteral("frames")).text
                             << "\nbob's status: " << bob->send(QStringLiteral("status")).text
                             << "\nbob's list: " << bob->send(QStringLiteral("users")).text
                             << "\nalice's status: " << alice->send(QStringLiteral("status")).text
                             << "\nalice received: " << alice->send(QStringLiteral("received")).text
                             << "\nalice's list now: " << alice->send(QStringLiteral("users")).text;
    }

    // alice invites bob, bob accepts: both sit in the room; its number.
    QString aliceAndBobInARoom()
    {
        const Answer invited = alice->send(QStringLiteral("invite bob"));
        EXPECT_TRUE(invited.ok) << invited;
        const Answer question = bob->send(QStringLiteral("invitation 10"));
        EXPECT_TRUE(question.ok) << question;
        const Answer accepted = bob->send(QStringLiteral("accept"));
        EXPECT_TRUE(accepted.ok) << accepted;
        EXPECT_EQ(accepted.text, invited.text);
        const Answer entered = alice->send(QStringLiteral("room-wait %1 bob Has Entered Room. 10").arg(invited.text));
        EXPECT_TRUE(entered.ok) << entered;
        return invited.ok && accepted.ok ? invited.text : QString();
    }

    // carol asks for the rooms list; the reply's payload. Frames on one connection are handled in
    // order, so the reply also shows that everything carol sent before it has been dealt with.
    QString carolsRoomList()
    {
        const int before = carol->send(QStringLiteral("count")).text.toInt();
        EXPECT_TRUE(carol->send(QStringLiteral("send NOX_PLIS ")).ok);
        const Answer reply = carol->send(QStringLiteral("wait-after %1 NOX_PLIS 10").arg(before));
        EXPECT_TRUE(reply.ok) << reply;
        return reply.text.mid(9);
    }

    // What bob's fake browser recorded, waiting up to the seconds for a first start.
    QString browserArguments(double seconds)
    {
        QDeadlineTimer deadline(qint64(seconds * 1000));
        for (;;) {
            QFile f(browserRecord);
            if (f.open(QIODevice::ReadOnly) && f.size() > 0)
                return QString::fromUtf8(f.readAll());
            if (deadline.hasExpired())
                return QString();
            ::usleep(50 * 1000);
        }
    }

    LineProcess *carol = nullptr;
    QString browserRecord;
};

TEST_F(UsersEndToEnd, RingReachesTheOtherUserWithTheRingSound)
{
    const Answer rang = alice->send(QStringLiteral("ring bob"));
    ASSERT_TRUE(rang.ok) << rang;
    EXPECT_TRUE(alice->send(QStringLiteral("wait-status -Ringing User- 5")).ok);
    const Answer rung = bob->send(QStringLiteral("wait-status NoxTalk: User alice Is Ringing You... 10"));
    EXPECT_TRUE(rung.ok) << rung;
    const Answer sound = bob->send(QStringLiteral("wait-sound harp.wav 5"));
    EXPECT_TRUE(sound.ok) << sound;
    // The caller hears nothing of his own ring.
    EXPECT_FALSE(alice->send(QStringLiteral("sounds")).text.contains(QStringLiteral("harp.wav")));
}

TEST_F(UsersEndToEnd, ProfileRequestShowsTheOtherUsersDetails)
{
    const Answer shown = alice->send(QStringLiteral("profile bob"));
    ASSERT_TRUE(shown.ok) << shown;
    for (const char *line : {"Name       : bob", "City       : Bergen", "Country    : Norway", "E-Mail     : bob@b.nox.test",
                             "Interests  : sailing and chess"})
        EXPECT_TRUE(shown.text.contains(QLatin1String(line))) << line << " in " << shown;
}

TEST_F(UsersEndToEnd, InvitedUserAcceptsAndBothTalkInTheRoom)
{
    const Answer invited = alice->send(QStringLiteral("invite bob"));
    ASSERT_TRUE(invited.ok) << invited;
    const QString room = invited.text;
    const Answer question = bob->send(QStringLiteral("invitation 10"));
    ASSERT_TRUE(question.ok) << question;
    EXPECT_TRUE(question.text.contains(QStringLiteral("alice Is Requesting A Private Talk With You"))) << question;
    const Answer accepted = bob->send(QStringLiteral("accept"));
    ASSERT_TRUE(accepted.ok) << accepted;
    EXPECT_EQ(accepted.text, room);

    ASSERT_TRUE(alice->send(QStringLiteral("room-say %1 just between us").arg(room)).ok);
    const Answer atBob = bob->send(QStringLiteral("room-wait %1 just between us 10").arg(room));
    EXPECT_TRUE(atBob.ok) << atBob;
    ASSERT_TRUE(bob->send(QStringLiteral("room-say %1 agreed").arg(room)).ok);
    const Answer atAlice = alice->send(QStringLiteral("room-wait %1 agreed 10").arg(room));
    EXPECT_TRUE(atAlice.ok) << atAlice;
    // Room text stays out of the main discussion.
    EXPECT_FALSE(bob->send(QStringLiteral("discussion")).text.contains(QStringLiteral("just between us")));
    EXPECT_FALSE(alice->send(QStringLiteral("discussion")).text.contains(QStringLiteral("agreed")));

    const Answer left = bob->send(QStringLiteral("room-leave %1").arg(room));
    EXPECT_TRUE(left.ok) << left;
    const Answer leaveNotice = alice->send(QStringLiteral("room-wait %1 bob Has Left 10").arg(room));
    EXPECT_TRUE(leaveNotice.ok) << leaveNotice;
}

TEST_F(UsersEndToEnd, RoomTextStaysWithTheMembersAndAForgedAcceptanceLetsNobodyIn)
{
    carolJoins();
    if (HasFatalFailure())
        return;
    const QString room = aliceAndBobInARoom();
    ASSERT_FALSE(room.isEmpty());

    ASSERT_TRUE(alice->send(QStringLiteral("room-say %1 just between us").arg(room)).ok);
    ASSERT_TRUE(bob->send(QStringLiteral("room-wait %1 just between us 10").arg(room)).ok);

    // carol was not invited: she claims alice's invitation, talks into the room and asks who is
    // in it. None of it may work.
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PRES %1~!Accept~!alice").arg(room)).ok);
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PTXT %1~!intruder line").arg(room)).ok);
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PWHO %1~!carol").arg(room)).ok);
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PNAM %1~!carol's room~!").arg(room)).ok);
    const QString list = carolsRoomList();
    EXPECT_TRUE(list.startsWith(QStringLiteral("Room #") + room + QStringLiteral("~!~!alice~!bob~!"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("carol"))) << list.toStdString();

    // The members keep talking after that.
    ASSERT_TRUE(bob->send(QStringLiteral("room-say %1 second secret").arg(room)).ok);
    const Answer atAlice = alice->send(QStringLiteral("room-wait %1 second secret 10").arg(room));
    ASSERT_TRUE(atAlice.ok) << atAlice;
    EXPECT_FALSE(atAlice.text.contains(QStringLiteral("intruder line"))) << atAlice;
    EXPECT_FALSE(atAlice.text.contains(QStringLiteral("carol"))) << atAlice;
    EXPECT_FALSE(alice->send(QStringLiteral("status")).text.contains(QStringLiteral("carol Has Accepted")));

    // A main-discussion line after it all reaches carol: by then any room frame would have too.
    ASSERT_TRUE(alice->send(QStringLiteral("say marker for carol")).ok);
    ASSERT_TRUE(carol->send(QStringLiteral("wait marker for carol 10")).ok);
    const QString seen = carol->send(QStringLiteral("frames")).text;
    for (const char *secret : {"just between us", "second secret", "intruder line", "Has Entered Room", "Room Occupants"})
        EXPECT_FALSE(seen.contains(QLatin1String(secret))) << secret << " reached carol: " << seen.toStdString();
    static const QRegularExpression roomWords(QStringLiteral("(^|\n)NOX_P(TXT|STX|LOC|NTR|RAS|ACC) "));
    EXPECT_FALSE(seen.contains(roomWords)) << seen.toStdString();
}

TEST_F(UsersEndToEnd, LockedRoomRefusesANewcomerAndTheLastToLeaveFreesIt)
{
    carolJoins();
    if (HasFatalFailure())
        return;
    const QString room = aliceAndBobInARoom();
    ASSERT_FALSE(room.isEmpty());

    const Answer locked = alice->send(QStringLiteral("room-lock %1").arg(room));
    ASSERT_TRUE(locked.ok) << locked;
    EXPECT_EQ(locked.text, QStringLiteral("Unl&ock"));
    const Answer notice = bob->send(QStringLiteral("room-wait %1 alice Has Locked The Room. 10").arg(room));
    EXPECT_TRUE(notice.ok) << notice;

    // The newcomer knocks and is turned away; the room keeps its two members.
    const int before = carol->send(QStringLiteral("count")).text.toInt();
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PNTR %1~!carol").arg(room)).ok);
    const Answer refused = carol->send(QStringLiteral("wait-after %1 Sorry, That Room Is Now Locked. 10").arg(before));
    EXPECT_TRUE(refused.ok) << refused;
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("NOX_SYST "))) << refused;
    EXPECT_TRUE(carolsRoomList().startsWith(QStringLiteral("Room #%1 Locked~!~!alice~!bob~!").arg(room)));

    // Both leave: the room is free (gone from the list, number given out again).
    ASSERT_TRUE(bob->send(QStringLiteral("room-leave %1").arg(room)).ok);
    const Answer left = alice->send(QStringLiteral("room-wait %1 User bob Has Left The Room. 10").arg(room));
    EXPECT_TRUE(left.ok) << left;
    ASSERT_TRUE(alice->send(QStringLiteral("room-leave %1").arg(room)).ok);
    // alice's leave and carol's question travel on different connections: ask until it is in.
    QString afterLeaving = carolsRoomList();
    for (QDeadlineTimer deadline(5000); !afterLeaving.isEmpty() && !deadline.hasExpired();) {
        ::usleep(100 * 1000);
        afterLeaving = carolsRoomList();
    }
    EXPECT_EQ(afterLeaving, QString());
    const Answer listed = alice->send(QStringLiteral("room-list"));
    ASSERT_TRUE(listed.ok) << listed;
    EXPECT_TRUE(listed.text.contains(QStringLiteral("No Rooms Are In Use..."))) << listed;
    EXPECT_FALSE(listed.text.contains(QStringLiteral("Room #"))) << listed;
    ASSERT_TRUE(alice->send(QStringLiteral("room-list-close")).ok);

    // A fresh room is unlocked again and carol may enter it from the list.
    const QString again = aliceAndBobInARoom();
    ASSERT_EQ(again, room);
    const int mark = carol->send(QStringLiteral("count")).text.toInt();
    ASSERT_TRUE(carol->send(QStringLiteral("send NOX_PNTR %1~!carol").arg(again)).ok);
    const Answer entered = carol->send(QStringLiteral("wait-after %1 NOX_PNTR %2 10").arg(mark).arg(again));
    EXPECT_TRUE(entered.ok) << entered;
    const Answer shown = alice->send(QStringLiteral("room-wait %1 User carol Has Entered The Room. 10").arg(again));
    EXPECT_TRUE(shown.ok) << shown;
}

TEST_F(UsersEndToEnd, SurfOpensTheOtherUsersBrowserWithExactlyThatAddress)
{
    // An address that is no web address is not opened on the receiving side.
    const Answer unsafe = alice->send(QStringLiteral("surf file:///etc/passwd bob"));
    ASSERT_TRUE(unsafe.ok) << unsafe;
    // Characters a shell would act on must reach the browser untouched, as one argument.
    const QString url = QStringLiteral("http://%1/surf/page.html?a=1&b=two;c=$HOME'(x)").arg(address(Side::A));
    const Answer surfed = alice->send(QStringLiteral("surf %1 bob").arg(url));
    ASSERT_TRUE(surfed.ok) << surfed;
    const QString recorded = browserArguments(10);
    EXPECT_EQ(recorded, QStringLiteral("argc=1\narg=") + url + u'\n')
        << "status at bob: " << bob->send(QStringLiteral("status")).text << "\nstatus at alice: "
        << alice->send(QStringLiteral("status")).text;
    // The sender's own browser stays shut: only bob's copy started one.
    EXPECT_FALSE(alice->send(QStringLiteral("status")).text.contains(QStringLiteral("Can't Run Your Browser")));
}

} // namespace

} // namespace nox::e2e
