// The user list from the host's NOX_LIST and NOX_WHON, the per-user buttons' rule, rings and Bye.
#include "users_test_support.h"
#include <QTemporaryDir>

#include "chat/core/UserRooms.h"
#include "host/NoxCForm.h"
#include "host/core/ChatHost.h"

using namespace nox;
using namespace nox::testing;

namespace {

// Named after what the user sees. The form's own member names differ in places: Profile is
// ComListUsers, NoxFile is ComWhois and Ring is ComPage.
struct Buttons {
    bool profile, email, noxFile, ring, bye, room, surf, noxPic;
};

Buttons buttonsOf(NoxForm *f)
{
    // Filled by position, so the order here must match the order of the fields, and so must every
    // list of expected values in the tests.
    return {f->ComListUsers->isEnabled(), f->ComEmail->isEnabled(), f->ComWhois->isEnabled(), f->ComPage->isEnabled(),
            f->ComExtra->isEnabled(),     f->ComPrivacy->isEnabled(), f->ComSurf->isEnabled(), f->ComUpload->isEnabled()};
}

// Compares button by button, so that a failure names the one that is wrong.
void expectButtons(NoxForm *f, const Buttons &want)
{
    const Buttons got = buttonsOf(f);
    EXPECT_EQ(got.profile, want.profile) << "Profile";
    EXPECT_EQ(got.email, want.email) << "Email";
    EXPECT_EQ(got.noxFile, want.noxFile) << "NoxFile";
    EXPECT_EQ(got.ring, want.ring) << "Ring";
    EXPECT_EQ(got.bye, want.bye) << "Bye";
    EXPECT_EQ(got.room, want.room) << "Room";
    EXPECT_EQ(got.surf, want.surf) << "Surf";
    EXPECT_EQ(got.noxPic, want.noxPic) << "NoxPic";
}

class UserListTest : public UsersFixture {
protected:
    // Sets record k of the own host's table on the host's thread and waits until the main window
    // has the host's new snapshot.
    void setRecord(int k, const QString &name, int16_t state)
    {
        HostService &service = HostWindow()->service();
        bool seen = false;
        // Connected before the change is made, otherwise the signal could pass before anyone
        // listens.
        QMetaObject::Connection c = QObject::connect(&service, &HostService::tableChanged, [&] { seen = true; });
        // The table belongs to the host's thread, so the change and its publication run there as
        // one step.
        service.call([&](ChatHost &h) {
            ConnectionTable[k].UserName = name;
            ConnectionTable[k].ConnectionState = state;
            h.publishTable();
        });
        ASSERT_TRUE(WaitUntil([&] { return seen; }, 3));
        // The slot refers to a local variable and must be gone before this method returns.
        QObject::disconnect(c);
    }
};

} // namespace

TEST(UserListRules, ParseUserListAndButtonRuleTable)
{
    // Names and flags come in pairs, with "1" for present.
    const auto list = ParseUserList("bob~!1~!carol~!0~!dave~!1~!eve");
    ASSERT_EQ(list.size(), 3); // "eve" has no flag field: the list ends before it
    EXPECT_EQ(list[0].name, "bob");
    EXPECT_TRUE(list[0].present);
    EXPECT_FALSE(list[1].present);
    // Both prefixes are two characters wide, so a name starts at the same place whether its user
    // is here or not.
    EXPECT_EQ(UserListItemText("bob", true), "..bob");
    EXPECT_EQ(UserListItemText("bob", false), "  bob");

    struct Case {
        // The four fields are the number selected, whether any of them is absent, whether one is
        // the user himself, and whether he is on the own host. The fifth row, one absent user on
        // the own host, leaves just Ring and Bye.
        UserSelection s;
        bool transfer;
        bool profile, email, ring, bye, room, surf, pic;
        // Empty means that the rule leaves the NoxFile button as it is. That happens in the one
        // row with a running transfer.
        std::optional<bool> noxFile;
        QString caption;
    } cases[] = {
        {{1, false, false, false}, false, true, true, true, false, true, true, true, true, "Rin&g"},
        {{1, false, false, true}, false, true, true, true, true, true, true, true, true, "Rin&g"},
        {{1, false, false, false}, true, true, true, true, false, true, true, true, std::nullopt, "Rin&g"},
        {{1, false, true, false}, false, true, false, false, false, true, false, false, false, ""},
        {{1, true, false, true}, false, false, false, true, true, false, false, false, false, "&Ring"},
        {{1, true, false, false}, false, false, false, true, false, false, false, false, false, "&Ring"},
        {{2, false, false, false}, false, false, false, false, false, true, true, true, true, ""},
        {{2, false, true, false}, false, false, false, false, false, false, false, false, false, ""},
        {{3, true, false, false}, false, false, false, false, false, false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s.count << c.s.anyAbsent << c.s.anySelf << c.s.onOwnHost << c.transfer);
        const auto r = UserButtonRule(c.s, c.transfer);
        // The rule may return nothing, so this must hold before the result is used.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->profile, c.profile);
        EXPECT_EQ(r->email, c.email);
        EXPECT_EQ(r->ring, c.ring);
        EXPECT_EQ(r->bye, c.bye);
        EXPECT_EQ(r->room, c.room);
        EXPECT_EQ(r->surf, c.surf);
        EXPECT_EQ(r->noxPic, c.pic);
        EXPECT_EQ(r->noxFile, c.noxFile);
        EXPECT_EQ(r->ringCaption, c.caption);
    }
    EXPECT_FALSE(UserButtonRule({}, false)); // nothing selected: nothing changes
}

TEST_F(UserListTest, OneUserIsSelectedAndEnablesHisButtons)
{
    // Without a composer Email stays off rather than pretend.
    const auto composer = OpenComposerHook;
    OpenComposerHook = nullptr;
    feed("NOX_LIST", "bob~!1~!");
    EXPECT_EQ(itemTexts(), QStringList{"..bob"});
    // A list with a single user selects him without a click, which is what enables the buttons.
    ASSERT_TRUE(form->ListUsers->item(0)->isSelected());
    expectButtons(form, {true, false, true, true, false, true, true, true});
    EXPECT_EQ(form->ComPage->text(), "Rin&g");

    OpenComposerHook = [] {};
    // The buttons are worked out when a list arrives, so the new hook shows only after feeding it
    // again.
    feed("NOX_LIST", "bob~!1~!");
    EXPECT_TRUE(form->ComEmail->isEnabled());
    OpenComposerHook = composer;
}

TEST_F(UserListTest, OwnNameAloneGivesProfileAndRoomOnly)
{
    feed("NOX_LIST", "alice~!1~!");
    expectButtons(form, {true, false, false, false, false, true, false, false});
}

TEST_F(UserListTest, LeaveNoticeUnmarksTheUserAndDisablesAllButtons)
{
    feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    selectRows({1});
    ASSERT_TRUE(form->ComPage->isEnabled());
    feed("NOX_WHON", "bob Has Left NoxTalk.\r\n");
    // The row stays in its place and only its mark changes, from two dots to two blanks.
    EXPECT_EQ(itemTexts(), (QStringList{"..alice", "  bob", "..carol"}));
    // The user who left was the one selected. Dropping the selection is what turns all the buttons
    // off.
    EXPECT_TRUE(form->ListUsers->selectedItems().isEmpty());
    expectButtons(form, {false, false, false, false, false, false, false, false});
    EXPECT_TRUE(status().contains("NoxTalk: bob Has Left NoxTalk.\r\n"));

    feed("NOX_WHON", "bob Has Joined NoxTalk.\r\n");
    EXPECT_EQ(itemTexts()[1], "..bob");
    feed("NOX_WHON", "dave Has Joined NoxTalk.\r\n"); // not in the list: not added
    EXPECT_EQ(form->ListUsers->count(), 3);
}

TEST_F(UserListTest, SeveralPresentUsersAndUsersWhoLeft)
{
    feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!dave~!0~!");
    selectRows({1, 2});
    // Two others who are present: what works for a group stays on, while profile, mail and ring
    // need exactly one user.
    expectButtons(form, {false, false, true, false, false, true, true, true});
    // Row 0 is the user himself. His own name in a group turns everything off.
    selectRows({0, 1});
    expectButtons(form, {false, false, false, false, false, false, false, false});

    // A user who left but is still logged on at the own host can be dropped; one who is not, not.
    setRecord(3, "dave", 2);
    selectRows({3});
    expectButtons(form, {false, false, false, true, true, false, false, false});
    EXPECT_EQ(form->ComPage->text(), "&Ring");
    // Clears the record, so the host no longer knows the user.
    setRecord(3, QString(), 0);
    // The buttons follow a change of selection. Going to another row and back makes the rule run
    // again on the new table.
    selectRows({2});
    selectRows({3});
    EXPECT_FALSE(form->ComExtra->isEnabled());
}

TEST_F(UserListTest, RingSendsAndShowsTheStatusLine)
{
    feed("NOX_LIST", "alice~!1~!bob~!1~!");
    selectRows({1});
    // Called directly instead of by a click, to reach the handler's own check of the connection.
    form->ComPage_Click(); // not connected: nothing happens
    EXPECT_FALSE(status().contains("-Ringing User-"));

    connectChat();
    QTest::mouseClick(form->ComPage, Qt::LeftButton);
    // The frame travels over a real socket, so it has to be waited for before its payload is read.
    ASSERT_TRUE(host.waitFor("NOX_RING"));
    EXPECT_EQ(host.payloads("NOX_RING"), QStringList{"bob~!"});
    EXPECT_TRUE(status().contains("NoxTalk: -Ringing User-\r\n"));
}

// When the data folder is not the program's folder it holds none of the sounds installed beside
// the program: the ring and the arrival notice play those.
TEST_F(UserListTest, NoticeSoundsTheDataFolderLacksPlayFromBesideTheProgram)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QString saved = ProgramFolderOverride;
    ProgramFolderOverride = program.path();
    for (const char *name : {"harp.wav", "notify2.wav"})
        ASSERT_TRUE(writeBytes(program.path() + "/" + name, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
    feed("NOX_RING", "bob~!");
    EXPECT_EQ(sounds->played, QList<QString>{program.path() + "/harp.wav"});
    EXPECT_EQ(sounds->beeps, 0);
    sounds->played.clear();
    NotifySound = 1;
    form->AppendDiscussion(QStringLiteral("bob: hi"));
    EXPECT_EQ(sounds->played, QList<QString>{program.path() + "/notify2.wav"});
    ProgramFolderOverride = saved;
}

TEST_F(UserListTest, BeingRungPlaysTheHarpUnlessTheRingerIsOff)
{
    const QString harp = path("harp.wav");
    feed("NOX_RING", "bob~!");
    EXPECT_TRUE(status().contains("NoxTalk: User bob Is Ringing You...\r\n"));
    EXPECT_EQ(sounds->beeps, 1); // no harp.wav: the system's sound stands in
    EXPECT_TRUE(sounds->played.isEmpty());

    // A file that is no wave cannot play: three beeps say so.
    ASSERT_TRUE(writeBytes(harp, "not a sound"));
    feed("NOX_RING", "bob~!");
    EXPECT_TRUE(sounds->played.isEmpty());
    // One beep from the first ring and three from this one.
    EXPECT_EQ(sounds->beeps, 1 + 3);

    // The length is given because the header contains zero bytes, at which a plain string would
    // end. These 16 bytes are enough for the file to be taken as a wave.
    ASSERT_TRUE(writeBytes(harp, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
    feed("NOX_RING", "bob~!");
    EXPECT_EQ(sounds->played, QList<QString>{harp});
    // Still four: a ring that plays its file adds no beep.
    EXPECT_EQ(sounds->beeps, 4);

    // Switches off the sound alone. The status line still has to appear.
    RingerOn = 0;
    sounds->played.clear();
    sounds->beeps = 0;
    feed("NOX_RING", "carol~!");
    EXPECT_TRUE(status().contains("NoxTalk: User carol Is Ringing You...\r\n"));
    EXPECT_TRUE(sounds->played.isEmpty());
    EXPECT_EQ(sounds->beeps, 0);
}

TEST_F(UserListTest, ByeDropsTheUsersConnectionOnTheOwnHost)
{
    connectChat();
    ChatHost &chatHost = HostWindow()->host();
    HostService &service = HostWindow()->service(); // the host's own members change on its thread
    service.call([](ChatHost &h) { h.IPD1.setLocalAddress("127.0.0.1"); });
    QTcpServer probe;
    // Port 0 makes the system pick a free port. It is read and released again so that the host can
    // listen on it.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    // The port is set before listening starts, and all three steps run on the host's thread.
    service.call([port](ChatHost &h) {
        h.IPD1.setSocketLayerOn(true);
        h.IPD1.setLocalPort(port);
        h.IPD1.setListening(true);
    });
    ASSERT_TRUE(service.isListening());

    QTcpSocket bob;
    bob.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(bob.waitForConnected(3000));
    int k = 0;
    // The host assigns the connection number, so the test searches for it. Numbers start at 1,
    // which leaves 0 to mean none found yet.
    ASSERT_TRUE(WaitUntil([&] {
        for (int n = 1; n <= ChatHost::MaxConnectionId; ++n)
            if (chatHost.IPD1.isConnected(n))
                k = n;
        return k != 0;
    }, 3));
    // Gives the raw connection a name and a state, as if bob had logged on. This links the row in
    // the list to the connection to be dropped.
    setRecord(k, "bob", 2);

    // Bob is marked as absent here, but the host's table still has him. That combination is what
    // makes Bye available.
    feed("NOX_LIST", "alice~!1~!bob~!0~!");
    selectRows({1});
    ASSERT_TRUE(form->ComExtra->isEnabled());
    QTest::mouseClick(form->ComExtra, Qt::LeftButton);
    // The state is tested first, because waiting for a disconnect makes no sense on a socket that
    // is already closed.
    EXPECT_TRUE(WaitUntil([&] { return bob.state() == QAbstractSocket::UnconnectedState || bob.waitForDisconnected(50); }, 3));
    // Dropping the connection also has to clear the user's record.
    EXPECT_TRUE(Trim(ConnectionTable[k].UserName).isEmpty());
    EXPECT_TRUE(host.payloads("NOX_RING").isEmpty()); // nothing is sent to anybody
    EXPECT_EQ(host.frames.size(), 0);
    // The host window is not created by this test, so its port is closed again before the test
    // ends.
    service.call([](ChatHost &h) { h.IPD1.setListening(false); });
}
