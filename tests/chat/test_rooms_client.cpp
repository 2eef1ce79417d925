// The private-room windows, the room strip and the rooms list, driven by the host's room frames.
#include "users_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

#include "chat/core/UserRooms.h"
#include "shared/FileDialog.h"
#include "shared/SoundEvents.h"
#include "shared/core/SoundConfig.h"

using namespace nox;
using namespace nox::testing;

namespace {

// Fixture whose tests begin with a connected client. Its helpers act for the host by feeding
// frames into the client, and the tests read the outcome from windows, slots, recorded sounds and
// the payloads that reached the host.
class RoomsTest : public UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        // Every room event has a sound file of its own, so the tests can tell them apart.
        SoundTable = QStringList(11);
        // Events count from 1, so entry 0 of the eleven stays empty. The table is filled before
        // connectChat(), so a sound played while connecting already maps to a test path.
        for (int e = 1; e <= 10; ++e)
            SoundTable[e] = path(QStringLiteral("event%1.wav").arg(e));
        connectChat();
    }

    // Looks at everything recorded so far. A test that expects the same event a second time has to
    // clear sounds->played first, or the earlier playback satisfies the check.
    bool played(int event) const { return sounds->played.contains(SoundEventFile(event)); }

    // Feeds the host's entry frame and returns the window found in the slot the caller expects. A
    // failed expectation here doesn't end the test, so the result can be null.
    RoomForm *openRoom(const QString &room, int expectedSlot)
    {
        feed("NOX_PRAS", room);
        RoomForm *w = RoomWindow(expectedSlot);
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }

    // Answers the next modal text prompt with text.
    void answerNamePrompt(const QString &text)
    {
        // Has to be called before the click that opens the prompt, because that click doesn't
        // return while the modal prompt is up. The zero timer fires in the prompt's own event
        // loop. With form as its context, it is dropped if form is destroyed first.
        QTimer::singleShot(0, form, [text] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<InputForm *>(w); p && p->isVisible()) {
                    p->TextInput->setText(text);
                    p->ComOkay->click();
                }
        });
    }
};

} // namespace

TEST(RoomListParsing, EntriesNamesMembersAndLocks)
{
    // The fields split at ~! into a caption, a name, then members up to the next caption. Here the
    // empty field after "Room #99" is its name, bob and carol are members, and "Room #100 Locked"
    // starts the second entry. The separator at the very end adds no member after dave.
    const auto rooms = ParseRoomList("Room #99~!~!bob~!     ~!carol~!Room #100 Locked~!Room #5~!dave~!");
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].caption, "Room #99");
    EXPECT_EQ(rooms[0].number, "99");
    EXPECT_FALSE(rooms[0].locked);
    EXPECT_EQ(rooms[0].name, "");
    EXPECT_EQ(rooms[0].members, (QStringList{"bob", "carol"})); // the blank field of a leaver is left out
    // A room may be named like a caption: the field after a caption is always the name.
    EXPECT_EQ(rooms[1].caption, "Room #100 Locked");
    EXPECT_TRUE(rooms[1].locked);
    EXPECT_EQ(rooms[1].number, "100");
    EXPECT_EQ(rooms[1].name, "Room #5");
    EXPECT_EQ(rooms[1].members, QStringList{"dave"});
    EXPECT_TRUE(ParseRoomList("").isEmpty());
}

TEST_F(RoomsTest, OpeningShowsTheRoomAndTheStrip)
{
    RoomForm *w = openRoom("100", 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "NoxTalk Room #100");
    EXPECT_EQ(w->roomNumber(), "100");
    EXPECT_EQ(w->TextReceive->Text(), "NoxTalk: alice Has Entered Room.\r\n\r\n");
    EXPECT_EQ(w->ComLock->text(), "L&ock");
    // A slot holds the room number as an integer, and 0 marks it free.
    EXPECT_EQ(RoomSlots[1], 100);
    EXPECT_TRUE(played(SoundEnterRoom));
    ASSERT_TRUE(RoomStrip());
    EXPECT_TRUE(RoomStripOpen);
    EXPECT_EQ(RoomStrip()->windowTitle(), "Rooms");
    EXPECT_EQ(RoomStrip()->ComRoom[1]->text(), "#100");
    EXPECT_TRUE(RoomStrip()->ComRoom[1]->isVisible());
    EXPECT_FALSE(RoomStrip()->ComRoom[2]->isVisible());

    // A second room takes the next window; the same room again no second one.
    openRoom("99", 2);
    // The frame is fed directly, as openRoom would expect a window. Room 99 already sits in slot
    // 2, so slot 3 has to stay free.
    feed("NOX_PNTR", "99");
    EXPECT_EQ(RoomSlots[3], 0);
}

TEST_F(RoomsTest, TextSystemLinesLightsAndTheNotifySound)
{
    RoomForm *w = openRoom("100", 1);
    // The payload is sender, room and text. Only the first two separators split it, so a ~! typed
    // by the user stays part of the text.
    feed("NOX_PTXT", "bob~!100~!hello~!there");
    EXPECT_EQ(w->TextReceive->Text(), "NoxTalk: alice Has Entered Room.\r\n\r\nbob:\r\nhello~!there\r\n\r\n");
    // Bright green on the strip means text has arrived that the user hasn't looked at yet. It
    // turns to dark green (0, 128, 0) once the composing box gets the focus.
    EXPECT_EQ(RoomStrip()->Shape3[1]->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(RoomStrip()->Shape6[1]->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_TRUE(sounds->played.contains(path("notify2.wav")));

    // Text for a room no window shows is dropped; the arrival sound still plays.
    sounds->played.clear();
    const QString before = w->TextReceive->Text();
    feed("NOX_PTXT", "bob~!77~!elsewhere");
    EXPECT_EQ(w->TextReceive->Text(), before);
    EXPECT_TRUE(sounds->played.contains(path("notify2.wav")));

    feed("NOX_PSTX", "100~!User carol Has Entered The Room.\r\n");
    EXPECT_TRUE(w->TextReceive->Text().endsWith("NoxTalk: User carol Has Entered The Room.\r\n\r\n"));

    sounds->played.clear();
    // This arrives as ordinary room text, yet its wording sets off the entry sound. The recording
    // was cleared just before because opening the room had already played that sound.
    feed("NOX_PTXT", "carol~!100~!carol Has Entered Room #100");
    EXPECT_TRUE(played(SoundEnterRoom));

    // Focusing the composing box marks the room as seen.
    w->TextToSend_GotFocus();
    EXPECT_EQ(RoomStrip()->Shape3[1]->palette().color(QPalette::Window), QColor(0, 128, 0));
}

TEST_F(RoomsTest, LongDiscussionIsCutBeforeTheNextText)
{
    RoomForm *w = openRoom("100", 1);
    // The two lengths sit on either side of the limit. At 12000 the old text is kept whole and
    // grows by the 11 added characters to 12011. At 12001 it is first cut to 4000, giving 4011.
    for (int length : {12000, 12001}) {
        SCOPED_TRACE(length);
        // The closing Z marks the end of the old text. Finding it right before the new text shows
        // that the cut removes the oldest part and keeps the newest.
        w->TextReceive->setText(QString(length - 1, 'a') + "Z");
        feed("NOX_PTXT", "bob~!100~!x");
        const QString t = w->TextReceive->Text();
        const QString added = "bob:\r\nx\r\n\r\n";
        if (length > 12000) {
            EXPECT_EQ(t.size(), 4000 + added.size());
        } else {
            EXPECT_EQ(t.size(), length + added.size());
        }
        EXPECT_TRUE(t.endsWith("Z" + added));
    }
}

TEST_F(RoomsTest, SendLockNameWhoAndLeave)
{
    RoomForm *w = openRoom("100", 1);
    QTest::keyClicks(w->TextToSend, "hi all");
    QTest::keyClick(w->TextToSend, Qt::Key_Return);
    // The frame travels to the host over the connection, so the test has to wait before reading
    // payloads. The host keeps all it received, which is why the second wait for the same word
    // asks for a count of 2.
    ASSERT_TRUE(host.waitFor("NOX_PTXT"));
    EXPECT_EQ(host.payloads("NOX_PTXT"), QStringList{"100~!hi all"});
    EXPECT_EQ(w->TextToSend->Text(), "");

    // Ctrl+Enter is a new line in the box, F5 sends.
    QTest::keyClicks(w->TextToSend, "one");
    QTest::keyClick(w->TextToSend, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(w->TextToSend, "two");
    QTest::keyClick(w->TextToSend, Qt::Key_F5);
    ASSERT_TRUE(host.waitFor("NOX_PTXT", 2));
    EXPECT_EQ(host.payloads("NOX_PTXT").last(), "100~!one\r\ntwo");

    QTest::keyClick(w->TextToSend, Qt::Key_Return); // nothing typed
    EXPECT_TRUE(w->TextReceive->Text().endsWith("NoxTalk: Nothing To Send!\r\n\r\n"));

    QTest::mouseClick(w->ComLock, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PLOC"));
    EXPECT_EQ(host.payloads("NOX_PLOC"), QStringList{"100~!Lock~!alice"});
    // The click only sends a request. The button stays disabled with its old label until the host
    // answers, so a second request can't go out in between.
    EXPECT_FALSE(w->ComLock->isEnabled());
    feed("NOX_PLOC", "100~!alice Has Locked The Room.");
    EXPECT_EQ(w->ComLock->text(), "Unl&ock");
    EXPECT_TRUE(w->ComLock->isEnabled());
    EXPECT_TRUE(played(SoundRoomLocked));
    EXPECT_TRUE(w->TextReceive->Text().endsWith("NoxTalk: alice Has Locked The Room.\r\n\r\n"));
    QTest::mouseClick(w->ComLock, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PLOC", 2));
    EXPECT_EQ(host.payloads("NOX_PLOC").last(), "100~!UnLock~!alice");
    // Here bob unlocks the room, not the local user. The label follows the host's frame, whoever
    // acted.
    feed("NOX_PLOC", "100~!bob Has Unlocked The Room.");
    EXPECT_EQ(w->ComLock->text(), "L&ock");
    EXPECT_TRUE(played(SoundRoomUnlocked));

    answerNamePrompt("Lounge");
    QTest::mouseClick(w->ComName, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PNAM"));
    EXPECT_EQ(host.payloads("NOX_PNAM"), QStringList{"100~!Lounge~!"});

    QTest::mouseClick(w->ComWhos, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PWHO"));
    EXPECT_EQ(host.payloads("NOX_PWHO"), QStringList{"100~!alice"});
    feed("NOX_PSTX", "100~!Current Room Occupants: \r\n    alice\r\n    bob\r\n");
    EXPECT_TRUE(w->TextReceive->Text().contains("NoxTalk: Current Room Occupants: \r\n    alice\r\n    bob\r\n"));

    QTest::mouseClick(w->ComLeave, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PLEA"));
    EXPECT_EQ(host.payloads("NOX_PLEA"), QStringList{"100~!alice"});
    // Leaving frees the slot at once, without a frame back from the host. The window is hidden and
    // emptied so that the next room starts with nothing left over.
    EXPECT_EQ(RoomSlots[1], 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->roomNumber(), "");
    EXPECT_EQ(w->TextReceive->Text(), "");
    EXPECT_FALSE(RoomStripOpen); // the last room was left
}

TEST_F(RoomsTest, LeavingOneOfTwoKeepsTheStripAndWindowsAreReused)
{
    RoomForm *first = openRoom("100", 1);
    openRoom("99", 2);
    first->close(); // the close box leaves the room and keeps the window
    ASSERT_TRUE(host.waitFor("NOX_PLEA"));
    EXPECT_EQ(host.payloads("NOX_PLEA"), QStringList{"100~!alice"});
    EXPECT_TRUE(RoomStripOpen);
    EXPECT_FALSE(RoomStrip()->ComRoom[1]->isVisible());
    // The slot still points to the hidden window. Room 98 then takes slot 1, the lowest free one,
    // and gets the same object with a fresh discussion.
    EXPECT_EQ(RoomWindow(1), first);

    RoomForm *again = openRoom("98", 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->TextReceive->Text(), "NoxTalk: alice Has Entered Room.\r\n\r\n");
    EXPECT_EQ(RoomStrip()->ComRoom[1]->text(), "#98");
}

TEST_F(RoomsTest, AllTenInUseTakesNoWindowOver)
{
    // Fills every slot: room 100 goes to slot 1, room 99 to slot 2, and so on down to room 91 in
    // slot 10.
    for (int i = 1; i <= 10; ++i)
        openRoom(QString::number(101 - i), i);
    feed("NOX_LIST", "alice~!1~!bob~!1~!");
    // Rows count from 0 in the order of the list frame, so row 1 is bob.
    selectRows({1});

    // Inviting: refused before anything is sent.
    form->ComPrivacy_Click();
    EXPECT_TRUE(status().contains("NoxTalk: MAXIMUM ALREADY REACHED.\r\n"));

    // Entering from the list: refused as well.
    feed("NOX_PLIS", "Room #50~!~!bob~!");
    CurrentForm *list = CurrentRoomsWindow();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Label1.size(), 1);
    ASSERT_TRUE(list->Label1[0]->isEnabled());
    list->Label1_Click(0);

    // The host's entry for a room no window can show: every window keeps its room, and the
    // room is left again.
    feed("NOX_PNTR", "50");
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(RoomSlots[i], 101 - i);
    EXPECT_EQ(RoomWindow(10)->windowTitle(), "NoxTalk Room #91");
    // Waiting for the leave frame also makes the two emptiness checks below meaningful. Frames
    // arrive in the order they were sent, so an invitation or entry request sent earlier would be
    // here by now.
    ASSERT_TRUE(host.waitFor("NOX_PLEA"));
    EXPECT_EQ(host.payloads("NOX_PLEA"), QStringList{"50~!alice"});
    EXPECT_TRUE(host.payloads("NOX_PRIV").isEmpty());
    EXPECT_TRUE(host.payloads("NOX_PNTR").isEmpty());
    // One refusal each for the invitation, the click in the list and the host's entry frame.
    EXPECT_EQ(status().count("MAXIMUM ALREADY REACHED."), 3);
}

TEST_F(RoomsTest, RoomsListButtonsAndPlainTextNames)
{
    form->ComListRooms_Click();
    ASSERT_TRUE(host.waitFor("NOX_PLIS"));
    EXPECT_EQ(host.payloads("NOX_PLIS"), QStringList{""});

    feed("NOX_PLIS", "");
    ASSERT_TRUE(CurrentRoomsWindow());
    EXPECT_EQ(CurrentRoomsWindow()->windowTitle(), "Current Rooms");
    // An empty list still produces one label, which carries the notice instead of a room.
    ASSERT_EQ(CurrentRoomsWindow()->Label2.size(), 1);
    EXPECT_EQ(CurrentRoomsWindow()->Label2[0]->text(), "No Rooms Are In Use...");

    feed("NOX_PLIS", "Room #98 Locked~!Quiet~!bob~!Room #99~!<b>Big</b>~!alice~!Room #100~!~!carol~!");
    CurrentForm *list = CurrentRoomsWindow();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Label1.size(), 3);
    EXPECT_FALSE(list->Label1[0]->isEnabled()); // locked
    EXPECT_FALSE(list->Label1[1]->isEnabled()); // the user is in it
    EXPECT_TRUE(list->Label1[2]->isEnabled());
    QStringList labels;
    for (QLabel *l : list->Label2) {
        // Names come from other users. Plain text format makes a name such as <b>Big</b> appear as
        // typed instead of being rendered as markup.
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        labels << l->text();
    }
    // Label2 runs through all rooms in one flat list, each room's name followed by its members,
    // while Label1 has one entry per room. Index 2 in Label1 is therefore room 100, although its
    // name is the fifth entry here.
    EXPECT_EQ(labels, (QStringList{"Quiet", "bob", "<b>Big</b>", "alice", "Room Has No Name", "carol"}));

    // Entering a room may delete the list window or just hide it. The guarded pointer turns null
    // on deletion, so the wait below can accept either outcome without touching a dead object.
    QPointer<CurrentForm> guard(list);
    list->Label1_Click(2);
    ASSERT_TRUE(host.waitFor("NOX_PNTR"));
    EXPECT_EQ(host.payloads("NOX_PNTR"), QStringList{"100~!alice"});
    EXPECT_TRUE(WaitUntil([&] { return guard.isNull() || !guard->isVisible(); }, 2));
}

TEST_F(RoomsTest, InvitingSelectedUsersAndFreeingOnDisconnect)
{
    feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    selectRows({1, 2});
    QTest::mouseClick(form->ComPrivacy, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PRIV"));
    // One frame carries all selected names in row order, each followed by a separator.
    EXPECT_EQ(host.payloads("NOX_PRIV"), QStringList{"bob~!carol~!"});
    EXPECT_EQ(SelfInvite, 0);

    openRoom("100", 1);
    openRoom("99", 2);
    ASSERT_TRUE(form->ResetRoomWindowsHook);
    // Runs the hook directly, without a real disconnect. It has to free both slots, hide the
    // windows and close the strip. The assertion above matters because calling an empty hook would
    // throw.
    form->ResetRoomWindowsHook();
    EXPECT_EQ(FirstFreeRoomSlot(), 1);
    EXPECT_EQ(RoomSlots[2], 0);
    EXPECT_FALSE(RoomWindow(1)->isVisible());
    EXPECT_FALSE(RoomStripOpen);
}

TEST_F(RoomsTest, SavingTheDiscussionAndTheEditMenu)
{
    RoomForm *w = openRoom("100", 1);
    feed("NOX_PTXT", "bob~!100~!hello");
    const QString file = path("room.txt");
    // The file has to exist beforehand, otherwise no overwrite question would appear.
    ASSERT_TRUE(writeBytes(file, "old"));
    FileDialogFolder = BaseFolder;
    // Scheduled before the save starts, since the file dialog blocks until it is answered. The
    // answer to the overwrite question is queued up front for the same reason.
    QTimer::singleShot(0, form, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<frmform *>(top); dlg && dlg->isVisible()) {
                dlg->txtFileName->setText("room.txt");
                dlg->cmdOk->click();
            }
    });
    boxes.answer(MsgResult::OK);
    w->MenuFileSave_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].title, "File Exists");
    EXPECT_EQ(boxes.calls()[0].text, file.toUpper() + " already exists.  Overwrite it?");
    // The old content is replaced, not appended to. The file holds the discussion, which itself
    // ends in a blank line, plus one more line break.
    EXPECT_EQ(readBytes(file), QByteArray("NoxTalk: alice Has Entered Room.\r\n\r\nbob:\r\nhello\r\n\r\n\r\n"));

    const double start = w->TextReceive->font().pointSizeF();
    // The entry is a toggle: the first call goes from 8.25 to 14 points and the second one back.
    // Its check mark is read after MenuEdit_Click, the handler for opening the menu.
    w->MenuEditFont_Click();
    EXPECT_EQ(w->TextToSend->font().pointSizeF(), 14);
    w->MenuEdit_Click();
    EXPECT_TRUE(w->MenuEditFont->isChecked());
    w->MenuEditFont_Click();
    EXPECT_DOUBLE_EQ(w->TextReceive->font().pointSizeF(), 8.25);
    EXPECT_DOUBLE_EQ(start, 8.25);
}
