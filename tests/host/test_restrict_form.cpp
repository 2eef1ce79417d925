// The restrictions dialog in both modes, driven offscreen: the deny list and the group names in
// memory, and their files byte for byte when the dialog closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "host/RestrictForm.h"
#include "host/core/AccessLists.h"
#include "host_net_support.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

using namespace nox;

namespace {

// One 220-byte record: the name blank-padded to 20, then the spare bytes (zeros unless given).
QByteArray rec(const QByteArray &name, const QByteArray &spare = QByteArray(200, '\0'))
{
    // The last argument of leftJustified cuts longer names, so the name part is 20 bytes whatever
    // is passed: "Work" gets 16 blanks, a name of 24 characters loses 4.
    return name.leftJustified(20, ' ', true) + spare;
}

// A missing file and an empty one both give an empty array. The last test uses this to show that
// nothing has been written yet.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE works only in a function returning void. When it fails it leaves this helper, not
// the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The deny list, the group names, the current group and the dialog's mode are globals that outlive
// a test. SetUp puts them in a known state around a temporary folder and TearDown undoes that, so
// the tests can run in any order. The helpers work the dialog through key and mouse events, as a
// user would.
class RestrictFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        DenyList.clear();
        // Index 0 is the general group, which the dialog doesn't list, and "----" marks a free
        // group. Row n of the dialog's list is therefore group n + 1.
        AddressGroups = {GeneralGroupName, "----", "----", "----", "----", "----"};
        savedGroup = CurrentAddressGroup;
        CurrentAddressGroup = 0;
        // The recorder belongs to the sound module from here on; the plain pointer is kept to read
        // its beep count. The replaced player is held for TearDown.
        previousPlayer = SetSoundPlayer(std::unique_ptr<SoundPlayer>(sound = new RecordingSoundPlayer));
    }
    void TearDown() override
    {
        SetSoundPlayer(std::move(previousPlayer));
        DenyList.clear();
        CurrentAddressGroup = savedGroup;
        RestrictFormMode = 0;
        BaseFolder.clear();
    }

    // The form's constructor gets no mode, so the global is set before the form is made. Waiting
    // for the window to be exposed lets the clicks and the focus checks work on a window that is
    // really shown.
    std::unique_ptr<RestrictForm> open(int mode)
    {
        RestrictFormMode = int16_t(mode);
        auto f = std::make_unique<RestrictForm>();
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        return f;
    }
    // Clears only the text line. The row chosen in the list stays chosen, which the renaming tests
    // depend on.
    void type(RestrictForm &f, const QString &text)
    {
        f.ComboUsers->TextLine->clear();
        QTest::keyClicks(f.ComboUsers->TextLine, text);
    }
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget itself.
    void choose(RestrictForm &f, int row)
    {
        QListWidget *list = f.ComboUsers->List;
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    QStringList items(const RestrictForm &f) const
    {
        QStringList out;
        for (int i = 0; i < f.ComboUsers->count(); ++i)
            out.append(f.ComboUsers->item(i));
        return out;
    }
    QStringList shown(const MsgBoxScript &boxes) const
    {
        QStringList out;
        for (const MsgBoxCall &c : boxes.calls())
            out.append(c.text);
        return out;
    }

    QTemporaryDir dir;
    int16_t savedGroup = 0;
    RecordingSoundPlayer *sound = nullptr;
    std::unique_ptr<SoundPlayer> previousPlayer;
};

} // namespace

TEST_F(RestrictFormTest, DenyListEditsMemoryAtOnceAndTheFileOnClose)
{
    const QByteArray kept(200, '\x07'); // spare bytes of an entry read from the file stay as they were
    const QByteArray original = rec("10.0.0.", kept) + rec("10.1.1.1") + rec("192.168.4.20");
    // The file has to be there before LoadAccessLists, which fills DenyList from it.
    writeBytes(AccessListPath(), original);
    LoadAccessLists();
    MsgBoxScript boxes;

    auto f = open(0);
    EXPECT_EQ(f->windowTitle(), "IP's To Deny");
    EXPECT_EQ(f->ComAdd->text(), "&Add IP");
    EXPECT_EQ(f->ComDelete->text(), "&Delete IP");
    EXPECT_EQ(f->ComClose->text(), "&Close");
    EXPECT_FALSE(f->ComEdit->isVisible());
    EXPECT_EQ(items(*f), (QStringList{"10.0.0.", "10.1.1.1", "192.168.4.20"}));

    type(*f, "  172.16.  ");
    QTest::mouseClick(f->ComAdd, Qt::LeftButton);
    EXPECT_EQ(items(*f).last(), "172.16.");
    ASSERT_EQ(DenyList.size(), 4);
    // The blanks around the typed text are gone, and a new entry's 200 spare bytes are zeros.
    EXPECT_EQ(DenyList.last().encode(), rec("172.16."));
    EXPECT_EQ(f->ComboUsers->text(), "");
    EXPECT_TRUE(f->ComboUsers->TextLine->hasFocus());

    // The middle one goes; the others keep their order.
    choose(*f, 1);
    EXPECT_EQ(f->ComboUsers->text(), "10.1.1.1");
    // The answer is queued before the click, because the question is asked and answered while
    // mouseClick is still running.
    boxes.answer(MsgResult::Yes);
    QTest::mouseClick(f->ComDelete, Qt::LeftButton);
    // A count of one also shows that adding the entry put up no box.
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "Delete Restriction On 10.1.1.1?");
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes.calls()[0].icon, MsgIcon::Question);
    EXPECT_EQ(items(*f), (QStringList{"10.0.0.", "192.168.4.20", "172.16."}));

    EXPECT_EQ(readBytes(AccessListPath()), original) << "the file changes only when the dialog closes";
    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    // The 0x07 bytes of the first entry come back unchanged, so an entry is written back whole and
    // not rebuilt from its name.
    EXPECT_EQ(readBytes(AccessListPath()), rec("10.0.0.", kept) + rec("192.168.4.20") + rec("172.16."));
}

TEST_F(RestrictFormTest, DenyListRefusals)
{
    // The second name has exactly 20 letters, the full width of the name field.
    DenyList = {AccessEntry::named("10.0.0.1"), AccessEntry::named("abcdefghijklmnopqrst")};
    MsgBoxScript boxes;
    auto f = open(0);
    struct Case {
        QString typed;
        QString message; // "" = added
        QString shownAs;
    };
    // Names are trimmed and cut to 20 characters before they are compared. The 23 letters ending
    // in "uvw" lose those three and match the entry ending in "t"; the 24 digits lose their last
    // four and are new.
    const Case cases[] = {
        {"10.0.0.1", "That Entry Already Exists.", ""},
        {"   10.0.0.1 ", "That Entry Already Exists.", ""},
        {"abcdefghijklmnopqrstuvw", "That Entry Already Exists.", ""}, // would be stored as the existing one
        {"", "Invalid Entry.", ""},
        {"    ", "Invalid Entry.", ""},
        {"123456789012345678901234", "", "12345678901234567890"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes.clear();
        // The size is taken anew for each row, since a row that adds leaves the list longer.
        const int before = int(DenyList.size());
        type(*f, c.typed);
        QTest::mouseClick(f->ComAdd, Qt::LeftButton);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.calls().isEmpty());
            ASSERT_EQ(DenyList.size(), before + 1);
            EXPECT_EQ(items(*f).last(), c.shownAs);
            EXPECT_EQ(DenyList.last().Name, c.shownAs);
        } else {
            EXPECT_EQ(shown(boxes), QStringList{c.message});
            EXPECT_EQ(DenyList.size(), before);
        }
        // After a refusal as well as after an addition, the user can type on at once.
        EXPECT_TRUE(f->ComboUsers->TextLine->hasFocus());
    }

    // Delete: nothing chosen, then a "No".
    boxes.clear();
    QTest::mouseClick(f->ComDelete, Qt::LeftButton);
    EXPECT_EQ(shown(boxes), QStringList{"No IP Selected."});
    choose(*f, 0);
    boxes.clear();
    // With "No" the list keeps its three entries: the two it began with and the one the table
    // added.
    boxes.answer(MsgResult::No);
    QTest::mouseClick(f->ComDelete, Qt::LeftButton);
    EXPECT_EQ(DenyList.size(), 3);

    // Escape closes and keeps the file in step with memory.
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    // This test never wrote the file before, so closing saves the whole list and not just the
    // changes.
    EXPECT_EQ(readBytes(AccessListPath()), rec("10.0.0.1") + rec("abcdefghijklmnopqrst") + rec("12345678901234567890"));
}

TEST_F(RestrictFormTest, GroupNamesFiveAtMostAndADeletedGroupLosesItsMembers)
{
    MsgBoxScript boxes;
    auto f = open(1);
    EXPECT_EQ(f->windowTitle(), "Group Access Control");
    EXPECT_EQ(f->ComAdd->text(), "&Add Group");
    EXPECT_EQ(f->ComDelete->text(), "&Delete Group");
    EXPECT_EQ(f->ComEdit->text(), "&Edit Group");
    EXPECT_TRUE(f->ComEdit->isVisible());
    EXPECT_EQ(items(*f), QStringList(5, "----"));

    // Each name goes to the first free group, so the five fill groups 1 to 5 in this order and the
    // general group keeps index 0.
    for (const QString name : {"Family", "Work", "Chess Club", "Neighbours", "Old School"}) {
        type(*f, name);
        QTest::mouseClick(f->ComAdd, Qt::LeftButton);
    }
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(AddressGroups, (QStringList{"General Addresses", "Family", "Work", "Chess Club", "Neighbours", "Old School"}));
    type(*f, "Sixth");
    QTest::mouseClick(f->ComAdd, Qt::LeftButton);
    EXPECT_EQ(shown(boxes),
              QStringList{"Only 5 Groups Can Be Created. Delete An Un-needed Group If You Need To Add Another."});

    // Deleting group 2 deletes its member file too.
    ASSERT_TRUE(WriteAddressGroup(2, {AddressRecord()}));
    ASSERT_TRUE(QFile::exists(AddressGroupPath(2)));
    // Group 3 gets a member file as well, to show that deleting group 2 leaves its neighbour's
    // file alone.
    ASSERT_TRUE(WriteAddressGroup(3, {AddressRecord()}));
    // Makes the group about to be deleted the one in force, so that the fall back to 0 can be
    // seen.
    CurrentAddressGroup = 2;
    choose(*f, 1);
    EXPECT_EQ(f->ComboUsers->text(), "Work");
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    QTest::mouseClick(f->ComDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "CAUTION: Deleting This Group Will Also Delete All Address Listings In The Group.  "
                                     "Delete Group Entry For Work?");
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::YesNo);
    EXPECT_FALSE(QFile::exists(AddressGroupPath(2)));
    EXPECT_TRUE(QFile::exists(AddressGroupPath(3)));
    EXPECT_EQ(AddressGroups[2], "----");
    // The row stays in the list as a free one. Removing it would shift the rows after it away from
    // their group numbers.
    EXPECT_EQ(f->ComboUsers->item(1), "----");
    EXPECT_EQ(f->ComboUsers->listIndex(), -1);
    EXPECT_EQ(CurrentAddressGroup, 0) << "a deleted group no longer gates the callers";

    // The next name takes the lowest free group.
    type(*f, "  A name longer than twenty  ");
    QTest::mouseClick(f->ComAdd, Qt::LeftButton);
    // Blanks are trimmed before the name is cut to 20 characters, which leaves the "t" of
    // "twenty". Cut first, the two leading blanks would count and the name would end at "than".
    EXPECT_EQ(AddressGroups[2], "A name longer than t");
    EXPECT_EQ(f->ComboUsers->item(1), "A name longer than t");

    EXPECT_FALSE(QFile::exists(GroupsPath())) << "written only when the dialog closes";
    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    // The general group isn't in the file: the first record is group 1, and the reused group 2
    // stands second.
    EXPECT_EQ(readBytes(GroupsPath()),
              rec("Family") + rec("A name longer than t") + rec("Chess Club") + rec("Neighbours") + rec("Old School"));
}

TEST_F(RestrictFormTest, GroupEditorRefusalsAndRenaming)
{
    // Used and free groups are mixed, so a row number can't be mistaken for a count of the names
    // in use.
    AddressGroups = {GeneralGroupName, "Family", "----", "Work", "----", "----"};
    MsgBoxScript boxes;
    auto f = open(1);
    EXPECT_EQ(items(*f), (QStringList{"Family", "----", "Work", "----", "----"}));

    // Choosing a free group empties the text line for a new name.
    type(*f, "leftover");
    choose(*f, 1);
    EXPECT_EQ(f->ComboUsers->text(), "");
    EXPECT_TRUE(f->ComboUsers->TextLine->hasFocus());

    // act is run later, in the loop. messages lists the boxes it must put up and beeps how many
    // beeps it must add.
    struct Case {
        const char *what;
        std::function<void()> act;
        QStringList messages;
        int beeps;
    };
    auto click = [&](QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); };
    // The free marker is answered with a beep and no box, since a group named "----" would count
    // as free. The rows share one dialog, so a choice made in one lasts into the next; the
    // "nothing chosen" rows therefore set the index to -1 first.
    const Case cases[] = {
        {"add the free marker", [&] { type(*f, " ---- "); click(f->ComAdd); }, {}, 1},
        {"add a name in use", [&] { type(*f, "Work"); click(f->ComAdd); }, {"That Entry Already Exists."}, 0},
        {"add nothing", [&] { type(*f, ""); click(f->ComAdd); }, {"Invalid Entry."}, 0},
        {"delete the free marker", [&] { type(*f, "----"); click(f->ComDelete); }, {}, 1},
        {"delete nothing chosen", [&] { f->ComboUsers->setListIndex(-1); type(*f, "x"); click(f->ComDelete); },
         {"No Group Selected."}, 0},
        {"delete a free group", [&] { choose(*f, 3); click(f->ComDelete); }, {}, 1},
        {"edit the free marker", [&] { type(*f, "----"); click(f->ComEdit); }, {}, 1},
        {"edit nothing chosen", [&] { f->ComboUsers->setListIndex(-1); type(*f, "x"); click(f->ComEdit); },
         {"No Group Name Selected."}, 0},
        {"rename to a name in use", [&] { choose(*f, 0); type(*f, "Work"); click(f->ComEdit); },
         {"That Entry Already Exists."}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The recorder counts beeps over the whole test, so a row is judged by the difference.
        const int beeps = sound->beeps;
        c.act();
        EXPECT_EQ(shown(boxes), c.messages);
        EXPECT_EQ(sound->beeps - beeps, c.beeps);
        // Every row is a refusal, so the names must be the same after each of them.
        EXPECT_EQ(AddressGroups, (QStringList{GeneralGroupName, "Family", "----", "Work", "----", "----"}));
    }

    // "&Edit Group" renames the chosen group; its member file stays.
    ASSERT_TRUE(WriteAddressGroup(1, {AddressRecord()}));
    choose(*f, 0);
    // The chosen row says which group is renamed and the text line gives the new name.
    type(*f, "Relatives");
    boxes.clear();
    QTest::mouseClick(f->ComEdit, Qt::LeftButton);
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(AddressGroups[1], "Relatives");
    EXPECT_EQ(f->ComboUsers->item(0), "Relatives");
    // Member files go by group number, so a rename needs no change to them.
    EXPECT_TRUE(QFile::exists(AddressGroupPath(1)));

    f->close(); // by the window's frame: written as by "&Close"
    // Free groups are written too, as "----" padded with blanks, so the file has five records and
    // a record's place gives its group number.
    EXPECT_EQ(readBytes(GroupsPath()), rec("Relatives") + rec("----") + rec("Work") + rec("----") + rec("----"));
}

TEST_F(RestrictFormTest, ShowRestrictFormIsModalInTheModeSet)
{
    DenyList = {AccessEntry::named("10.9.9.9")};
    RestrictFormMode = 0;
    QString title;
    QStringList listed;
    // Has to be set up before ShowRestrictForm, which returns only when the dialog closes. The
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        WaitUntil([] { return qobject_cast<RestrictForm *>(QApplication::activeModalWidget()) != nullptr; }, 5);
        if (auto *f = qobject_cast<RestrictForm *>(QApplication::activeModalWidget())) {
            // Title and entries are copied out while the dialog is open, so the checks afterwards
            // don't need the form.
            title = f->windowTitle();
            for (int i = 0; i < f->ComboUsers->count(); ++i)
                listed.append(f->ComboUsers->item(i));
            // Ends the modal loop, so that ShowRestrictForm returns to the test.
            f->ComClose->click();
        }
    });
    ShowRestrictForm();
    EXPECT_EQ(title, "IP's To Deny");
    EXPECT_EQ(listed, QStringList{"10.9.9.9"});
    EXPECT_EQ(readBytes(AccessListPath()), rec("10.9.9.9"));
}

// A new entry refuses the next logon while the dialog is still open; the file waits for "&Close".
using RestrictFormHostTest = nox::test::HostNetTest;
TEST_F(RestrictFormHostTest, ANewDenyEntryRefusesTheNextLogonWhileTheDialogIsOpen)
{
    // The host runs here together with the dialog, and both work on the same DenyList.
    start();
    ownerLogsOn();
    MsgBoxScript boxes;
    RestrictFormMode = 0;
    RestrictForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // The test's callers connect from this address, so the new entry applies to the next one.
    QTest::keyClicks(f.ComboUsers->TextLine, "127.0.0.1");
    QTest::mouseClick(f.ComAdd, Qt::LeftButton);

    auto caller = rawLogsOn("dan");
    EXPECT_TRUE(caller->waitFor("NOXPHONE1.1:NOX_SYST~!Sorry, Connection Forbidden. Disconnecting...\r\n~@~@"));
    EXPECT_TRUE(caller->waitClosed());
    // An empty result means the refusal came from the list in memory, as the entry hasn't reached
    // the file.
    EXPECT_EQ(readBytes(AccessListPath()), QByteArray());

    QTest::mouseClick(f.ComClose, Qt::LeftButton);
    EXPECT_EQ(readBytes(AccessListPath()), rec("127.0.0.1"));
}
