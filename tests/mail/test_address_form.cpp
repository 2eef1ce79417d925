// The address book window driven offscreen: adding, deleting, editing, the group buttons, the
// group-name editor, "&Close" and "&Cancel" with the group file and the own profile byte for byte,
// and EnsureAddressKnown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "host/RestrictForm.h"
#include "host/core/AccessLists.h"
#include "mail/AddressForm.h"
#include "platform/core/basic.h"
#include "platform/core/credentials.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/PromptHooks.h"
#include "shared/ToolHooks.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"
#include "test_address_support.h"

using namespace nox;
using nox::test::emails;
using nox::test::entry;

namespace {

// An unreadable or absent file gives a marker text, so a comparison can tell it from a file that
// exists but is empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class AddressFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        QDir().mkpath(BaseFolder + "nxefiles");
        savedStore = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
        auto player = std::make_unique<RecordingSoundPlayer>();
        sound = player.get();
        savedPlayer = SetSoundPlayer(std::move(player));
        ASSERT_TRUE(LoadOwnProfileAtStartup());
        ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
            p.UserName = "me";
            p.Email = "me@x.org";
        }));
        AddressGroups = {GeneralGroupName, "----", "----", "----", "----", "----"};
        PublishAddressGroup(0, {});
        AddressToAdd.clear();
        AddressFormPrefill = 0;
        AddressFormDone = false;
        AddressBookCancelled = false;
        mainWindow = std::make_unique<QWidget>();
        PromptMainWindow = mainWindow.get();
        boxes = std::make_unique<MsgBoxScript>();
        OpenGroupEditorHook = [] { ShowGroupEditor(); }; // as the main window links it
    }
    void TearDown() override
    {
        delete form.data();
        if (AddressForm *left = TheAddressForm())
            delete left;
        boxes.reset();
        OpenComposerHook = {};
        OpenWhoisHook = {};
        OpenGroupEditorHook = {};
        ShowNotesWindowHook = {};
        PromptMainWindow = nullptr;
        PublishAddressGroup(0, {});
        AddressGroups = {GeneralGroupName, "----", "----", "----", "----", "----"};
        AddressToAdd.clear();
        MailToAddress.clear();
        NoteRecipient.clear();
        NoteMode = 0;
        RestrictFormMode = 0;
        SetSoundPlayer(std::move(savedPlayer));
        SetCredentialStore(std::move(savedStore));
        OwnProfile = SessionProfile{};
        BaseFolder.clear();
        SetBusy(false);
    }

    // Always builds a new window, throwing away the one before it without its close or cancel
    // steps. Tests use this to see how a changed group, hook or flag affects the next opening,
    // since a window already open keeps the button states it started with.
    AddressForm &open()
    {
        delete form.data();
        form = new AddressForm;
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
        return *form;
    }
    // Sends real key strokes after emptying the line, so the window reacts to each character as it
    // would for a user. An empty text just clears the line.
    void type(const QString &text)
    {
        form->TextHostName->TextLine->clear();
        QTest::keyClicks(form->TextHostName->TextLine, text);
    }
    // Clicks the middle of the row in the list as currently sorted, so the row number changes when
    // an earlier entry is added. The row must exist.
    void choose(int row)
    {
        QListWidget *list = form->TextHostName->List;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < form->TextHostName->count(); ++i)
            out << form->TextHostName->item(i);
        return out;
    }
    // The texts of the boxes shown since the last clear(), in order; an empty list means the
    // action raised none.
    QStringList messages() const
    {
        QStringList out;
        for (const MsgBoxCall &c : boxes->calls())
            out << c.text;
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<CredentialStore> savedStore;
    std::unique_ptr<SoundPlayer> savedPlayer;
    // Not owned: the global player holds the object.
    RecordingSoundPlayer *sound = nullptr;
    std::unique_ptr<MsgBoxScript> boxes;
    std::unique_ptr<QWidget> mainWindow;
    // A guarded pointer, because the book may be destroyed after its own buttons close it; tests
    // check it for null before asking whether it is visible.
    QPointer<AddressForm> form;
};

// Adding and closing refuse a malformed address with slightly different endings, so two texts are
// kept. They are compared exactly, including the double space in the text for the own address.
const QString kInvalidAdd = QStringLiteral(
    "Invalid User Email Address. You Must Use A Valid Email Address To Identify The User You Want To Connect To.");
const QString kInvalidClose =
    QStringLiteral("Invalid User Email Address. You Must Use A Valid Email Address To Identify A User.");
const QString kOwn = QStringLiteral("Invalid User Email Address.  You Must Use Somebody Else's!");

} // namespace

TEST_F(AddressFormTest, AddPutsEachAcceptedAddressAtItsSortedPlace)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("amy@x.org", "amy"), entry("zed@x.org")}));
    struct Case {
        const char *name;
        QString typed;
        QStringList message;   // the box shown, if any
        QStringList list;      // the list afterwards
        int selected;          // the entry selected afterwards (typing leaves the one chosen)
    };
    const Case cases[] = {
        {"three characters", "a@.", {kInvalidAdd}, {"amy@x.org", "zed@x.org"}, -1},
        {"no at sign", "amy.x.org", {kInvalidAdd}, {"amy@x.org", "zed@x.org"}, -1},
        {"four characters", "b@c.", {}, {"amy@x.org", "b@c.", "zed@x.org"}, 1},
        {"the own address", "  me@x.org ", {kOwn}, {"amy@x.org", "b@c.", "zed@x.org"}, -1},
        {"listed already", " zed@x.org", {}, {"amy@x.org", "b@c.", "zed@x.org"}, -1},
        {"differs only in case", "AMY@x.org", {}, {"amy@x.org", "AMY@x.org", "b@c.", "zed@x.org"}, 1},
    };
    open();
    EXPECT_EQ(form->windowTitle(), "NoxConference Address Book");
    EXPECT_EQ(form->selectedIndex(), -1); // no Target yet
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that an expected empty message list really means this click
        // raised no box.
        boxes->clear();
        type(c.typed);
        QTest::mouseClick(form->ComAdd, Qt::LeftButton);
        EXPECT_EQ(messages(), c.message);
        EXPECT_EQ(items(), c.list);
        EXPECT_EQ(form->selectedIndex(), c.selected);
    }
    // A listed address empties the text; a new entry's fields start empty.
    type("zed@x.org");
    form->ComAdd->click();
    EXPECT_EQ(form->TextHostName->text(), "");
    type("new@x.org");
    form->ComAdd->click();
    EXPECT_EQ(form->TextHostName->text(), "new@x.org");
    EXPECT_EQ(form->TextUsername->text(), "");
    // Offscreen the window may not be active, in which case no widget has the focus at all; that
    // is accepted too.
    EXPECT_TRUE(form->TextUsername->hasFocus() || !QApplication::focusWidget());
    // Nothing reached the file yet.
    EXPECT_EQ(emails(ReadAddressGroup(0)), QStringList({"amy@x.org", "zed@x.org"}));
}

TEST_F(AddressFormTest, CloseSavesTheGroupInListOrderAndMakesTheAddressTheTarget)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("amy@x.org", "amy"), entry("zed@x.org", "zed")}));
    open();
    type("bob@y.org");
    form->ComAdd->click();
    // Nineteen characters are typed; the first twelve, bobby_the_lo, are what the expected record
    // below contains.
    QTest::keyClicks(form->TextUsername, "bobby_the_long_name"); // cut to 12 in the record
    QTest::keyClicks(form->TextName, "Bob Y");
    QTest::keyClicks(form->TextComments, "met at the fair");
    form->ComOkay->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    EXPECT_TRUE(AddressFormDone);
    EXPECT_FALSE(AddressBookCancelled);
    EXPECT_FALSE(AddressFormOpen);
    // Either outcome counts as closed: the window was destroyed, or it is merely hidden and
    // waiting for deletion.
    EXPECT_TRUE(WaitUntil([this] { return !form || !form->isVisible(); }, 2));

    AddressRecord bob = entry("bob@y.org", "bobby_the_lo");
    bob.RealName = "Bob Y";
    bob.Comments = "met at the fair";
    // Built from the encoded records in sorted order, amy, bob, zed, so the comparison covers
    // field widths, order and the absence of any extra bytes in the file.
    const QByteArray expected = entry("amy@x.org", "amy").encode() + bob.encode() + entry("zed@x.org", "zed").encode();
    EXPECT_EQ(fileBytes(AddressGroupPath(0)), expected);
    EXPECT_EQ(emails(AddressBook), QStringList({"amy@x.org", "bob@y.org", "zed@x.org"}));
    // The profile in memory is copied and then read anew from disk. That proves the Target was
    // stored and that saving it left the Email as it was.
    SessionProfile stored = OwnProfile;
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(Trim(OwnProfile.Target), "bob@y.org");
    EXPECT_EQ(OwnProfile.Email, stored.Email);

    // The next opening selects the Target with its fields.
    open();
    // Bob sits at index 1 between amy and zed, and is selected because his address is now the
    // stored Target.
    EXPECT_EQ(form->selectedIndex(), 1);
    EXPECT_EQ(form->TextName->text(), "Bob Y");
}

TEST_F(AddressFormTest, CloseAddsATypedAddressAndRefusesABadOne)
{
    open();
    // An empty text and a three-character one get the malformed-address message, the own address
    // its own. After each the book must stay open with its done flag unset, so the next case can
    // go on in the same window.
    for (const auto &[typed, message] : {std::pair<QString, QString>{"", kInvalidClose},
                                         {"ab@", kInvalidClose}, {"me@x.org", kOwn}}) {
        boxes->clear();
        type(typed);
        form->ComOkay->click();
        EXPECT_EQ(messages(), QStringList({message})) << typed.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(AddressFormDone);
    }
    EXPECT_EQ(fileBytes(AddressGroupPath(0)), QByteArray()); // created empty by the opening, not saved
    boxes->clear();
    // The trailing space is trimmed before the address is saved, and ComAdd is not needed: closing
    // adds the typed address.
    type("carol@z.org ");
    form->ComOkay->click();
    EXPECT_TRUE(AddressFormDone);
    EXPECT_EQ(emails(ReadAddressGroup(0)), QStringList({"carol@z.org"}));
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(Trim(OwnProfile.Target), "carol@z.org");
}

TEST_F(AddressFormTest, CancelLeavesTheFileTheProfileAndTheGroupInMemory)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("amy@x.org", "amy")}));
    // Taken before the window opens, so any write during the session shows up as a difference.
    const QByteArray before = fileBytes(AddressGroupPath(0));
    open();
    type("bob@y.org");
    form->ComAdd->click();
    // After the addition the sorted list is amy, bob, so row 0 is the entry that was there before.
    // The test thus covers both a new entry and an edit of an old one.
    choose(0);
    QTest::keyClicks(form->TextUsername, "X");
    form->Command1->click();
    EXPECT_TRUE(AddressFormDone);
    EXPECT_TRUE(AddressBookCancelled);
    EXPECT_EQ(fileBytes(AddressGroupPath(0)), before);
    EXPECT_EQ(emails(AddressBook), QStringList({"amy@x.org"}));
    // The published record still reads amy without the typed X, which shows that the fields edit
    // the window's own copy and not the shared list.
    EXPECT_EQ(AddressBook.at(0).UserName, "amy");
    EXPECT_EQ(CurrentAccessGroup().emails, QStringList({"amy@x.org"}));
    // Read again from disk, so a Target written by mistake would be seen even if memory looked
    // right.
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(Trim(OwnProfile.Target), "");
}

TEST_F(AddressFormTest, AnotherWindowReloadingTheGroupMeanwhileCorruptsNothing)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("a@x.org", "a"), entry("b@x.org", "b"), entry("c@x.org", "c")}));
    open();
    // Row 2 is chosen on purpose: the list published below has a single entry, so an index of 2
    // into the shared list would run past its end.
    choose(2);
    ASSERT_EQ(form->TextUsername->text(), "c");
    // The connect prompt (or the composer) loads the group from its file while the book is open.
    LoadAddressGroup(0);
    // Replaces the shared list while the window still shows three entries. The edits that follow
    // must land in the window's own records.
    PublishAddressGroup(0, {entry("x@x.org")});
    QTest::keyClicks(form->TextUsername, "2");
    choose(0);
    QTest::keyClicks(form->TextName, "Anne");
    form->ComOkay->click();
    const QList<AddressRecord> saved = ReadAddressGroup(0);
    // Stops the test if the count is off, because the lines after it index all three records.
    ASSERT_EQ(emails(saved), QStringList({"a@x.org", "b@x.org", "c@x.org"}));
    EXPECT_EQ(saved[0].RealName, "Anne");
    EXPECT_EQ(saved[1].UserName, "b");
    EXPECT_EQ(saved[2].UserName, "c2");
    EXPECT_EQ(emails(AddressBook), QStringList({"a@x.org", "b@x.org", "c@x.org"}));
}

TEST_F(AddressFormTest, TypingAnotherAddressLeavesTheChosenEntryAlone)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("a@x.org", "a")}));
    open();
    choose(0);
    ASSERT_EQ(form->TextUsername->text(), "a");
    type("new@x.org");
    EXPECT_EQ(form->selectedIndex(), -1);
    EXPECT_EQ(form->TextUsername->text(), "");
    // With nothing selected this has no record to go to and is discarded. The new entry ends up
    // with the user name n alone, not with oops in front of it.
    QTest::keyClicks(form->TextUsername, "oops");
    form->ComAdd->click();
    QTest::keyClicks(form->TextUsername, "n");
    form->ComOkay->click();
    const QList<AddressRecord> saved = ReadAddressGroup(0);
    ASSERT_EQ(emails(saved), QStringList({"a@x.org", "new@x.org"}));
    EXPECT_EQ(saved[0].UserName, "a");
    EXPECT_EQ(saved[1].UserName, "n");
}

TEST_F(AddressFormTest, DeleteAsksAndTheLastEntryLeavesNothingSelected)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("a@x.org"), entry("b@x.org")}));
    open();
    // Nothing is selected yet, so the book explains itself and asks no question.
    form->ComDelete->click();
    EXPECT_EQ(messages(), QStringList({"You Must First Select An Address To Delete."}));
    choose(1);
    boxes->clear();
    // The answer is queued before the click, since the question is asked and answered inside it.
    boxes->answer(MsgResult::No);
    form->ComDelete->click();
    ASSERT_EQ(boxes->calls().size(), 1);
    EXPECT_EQ(boxes->calls()[0].text, "Delete Address b@x.org?");
    EXPECT_EQ(boxes->calls()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes->calls()[0].icon, MsgIcon::Question);
    EXPECT_EQ(items(), QStringList({"a@x.org", "b@x.org"}));
    boxes->answer(MsgResult::Yes);
    form->ComDelete->click();
    EXPECT_EQ(items(), QStringList({"a@x.org"}));
    // The deleted row was the last one, so the selection moves up to index 0. Deleting that too
    // leaves -1 and an empty text.
    EXPECT_EQ(form->selectedIndex(), 0);
    EXPECT_EQ(form->TextHostName->text(), "a@x.org");
    boxes->answer(MsgResult::Yes);
    form->ComDelete->click();
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(form->selectedIndex(), -1);
    EXPECT_EQ(form->TextHostName->text(), "");
    // Typing into a box with nothing selected does nothing.
    QTest::keyClicks(form->TextComments, "lost");
    EXPECT_EQ(form->TextComments->toPlainText(), "");
    boxes->clear();
    // An empty book with no text typed cannot be closed this way: there is no address to make the
    // Target.
    form->ComOkay->click();
    EXPECT_EQ(messages(), QStringList({kInvalidClose}));
}

TEST_F(AddressFormTest, OnlyItsOwnButtonsCloseIt)
{
    open();
    // A second opener is shown the open book, with the address it brings.
    AddressToAdd = "zz@x.org";
    // Returns at once because a book is already open; a second modal loop would never end here, as
    // nothing is armed to close it. The address handed over is shown in the open window and then
    // cleared from the global.
    ShowAddressFormModal();
    EXPECT_EQ(TheAddressForm(), form.data());
    EXPECT_EQ(form->TextHostName->text(), "zz@x.org");
    EXPECT_TRUE(AddressToAdd.isEmpty());
    EXPECT_TRUE(AddressFormOpen);
    // A plain close request is turned down, so close() gives false. Only the book's own buttons
    // finish the session and set its result flags.
    EXPECT_FALSE(form->close());
    QTest::keyClick(form.data(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    const QSize size = form->size();
    // The size is fixed, so asking for fifty more in each direction changes nothing.
    form->resize(size.width() + 50, size.height() + 50);
    EXPECT_EQ(form->size(), size);
}

TEST_F(AddressFormTest, AGroupButtonSavesTheGroupLeftAndShowsTheOther)
{
    AddressGroups[3] = "Friends";
    ASSERT_TRUE(WriteAddressGroup(3, {entry("f1@x.org", "f1"), entry("f2@x.org")}));
    open();
    // Only slots with a name show a button, here 0 and 3. Visibility is asked relative to the
    // window, so the check does not depend on the window itself being shown.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->Option1[i]->isVisibleTo(form), i == 0 || i == 3) << i;
    EXPECT_EQ(form->Option1[3]->text(), "Friends");
    EXPECT_TRUE(form->Option1[0]->isChecked());
    EXPECT_EQ(form->Label1->text(), "General Addresses");
    type("g@x.org");
    form->ComAdd->click();
    // Leaving group 0 writes its list to the file straight away, including the address just added,
    // without waiting for ComOkay.
    form->Option1[3]->click();
    EXPECT_EQ(emails(ReadAddressGroup(0)), QStringList({"g@x.org"}));
    EXPECT_EQ(CurrentAddressGroup, 3);
    EXPECT_EQ(form->Label1->text(), "Friends");
    EXPECT_EQ(items(), QStringList({"f1@x.org", "f2@x.org"}));
    // Switching groups selects the first entry, unlike a first opening without a Target, which
    // selects none.
    EXPECT_EQ(form->selectedIndex(), 0);
    EXPECT_EQ(form->TextUsername->text(), "f1");
    EXPECT_EQ(CurrentAccessGroup().emails, QStringList({"f1@x.org", "f2@x.org"}));
    // Cancelling does not take the change of group back: the next opening still starts in group 3.
    form->Command1->click();
    open();
    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_EQ(form->Label1->text(), "Friends");
    EXPECT_EQ(items(), QStringList({"f1@x.org", "f2@x.org"}));
}

TEST_F(AddressFormTest, TheGroupEditorOpensInItsSecondModeAndTheBookReturnsToGroupZero)
{
    AddressGroups[2] = "Work";
    AddressGroups[4] = "Chess";
    ASSERT_TRUE(WriteAddressGroup(2, {entry("w@x.org")}));
    ASSERT_TRUE(WriteAddressGroup(0, {entry("g@x.org")}));
    // Compared byte for byte after the editor closes, to show that the entries of group 2 were not
    // written into group 0's file on the way back.
    const QByteArray general = fileBytes(AddressGroupPath(0));
    CurrentAddressGroup = 2;
    open();
    ASSERT_EQ(items(), QStringList({"w@x.org"}));
    type("w2@x.org");
    // Held only in the window at this point, so the book has unsaved entries for a group that the
    // editor is about to delete.
    form->ComAdd->click();
    // In the editor: delete group 2 (the one shown, with its members), name a new group 1.
    QString title;
    boxes->answer(MsgResult::Yes);
    // Command2 waits until the editor closes, so the steps inside it are put on a timer first. The
    // queued Yes answers the question that deleting the group raises.
    QTimer::singleShot(50, [&title] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *editor = qobject_cast<RestrictForm *>(w);
            if (!editor || !editor->isVisible())
                continue;
            title = editor->windowTitle();
            // Entry 1 of the list is group 2, as the checks after the editor closes show: its file
            // and its button are both gone.
            editor->ComboUsers->setListIndex(1);
            editor->ComDelete->click();
            editor->ComboUsers->setText("Family");
            // Slots 1, 2, 3 and 5 are free at this moment; the new name goes to the lowest of
            // them, so Family appears on button 1.
            editor->ComAdd->click();
            editor->ComClose->click();
        }
    });
    form->Command2->click();
    EXPECT_EQ(title, "Group Access Control");
    // The window still held w and w2 when the editor returned. Saving them then would have created
    // the file again.
    EXPECT_FALSE(QFile::exists(AddressGroupPath(2))) << "the deleted group's members stay deleted";
    EXPECT_EQ(fileBytes(AddressGroupPath(0)), general) << "group 0 got nothing of group 2";
    EXPECT_EQ(CurrentAddressGroup, 0);
    EXPECT_TRUE(form->Option1[0]->isChecked());
    EXPECT_EQ(form->Label1->text(), "General Addresses");
    EXPECT_EQ(items(), QStringList({"g@x.org"}));
    EXPECT_TRUE(form->Option1[1]->isVisibleTo(form));
    EXPECT_EQ(form->Option1[1]->text(), "Family");
    EXPECT_FALSE(form->Option1[2]->isVisibleTo(form));
    EXPECT_TRUE(form->Option1[4]->isVisibleTo(form));

    // From a group the editor keeps, the entries in memory go back to that group's file.
    form->Option1[4]->click();
    type("c@x.org");
    form->ComAdd->click();
    // This time the editor is closed without changes, so group 4 still exists and its unsaved
    // entry must be written to its file before the book goes back to group 0.
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<RestrictForm *>(w); editor && editor->isVisible())
                editor->ComClose->click();
    });
    form->Command2->click();
    EXPECT_EQ(emails(ReadAddressGroup(4)), QStringList({"c@x.org"}));
    EXPECT_EQ(CurrentAddressGroup, 0);
}

TEST_F(AddressFormTest, WithoutAGroupEditorLinkedAddGroupOnlyBeeps)
{
    OpenGroupEditorHook = {};
    CurrentAddressGroup = 0;
    open();
    sound->beeps = 0;
    // A modal editor would be open while the click runs: the timer closes it and counts it.
    bool opened = false;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<RestrictForm *>(w); editor && editor->isVisible()) {
                opened = true;
                editor->ComClose->click();
            }
    });
    closer.start(50);
    form->Command2->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_FALSE(IsBusy());
}

TEST_F(AddressFormTest, TheHandOverButtons)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("bob@y.org"), entry("me@x.org")}));
    open();
    // Without their windows the buttons stay off.
    EXPECT_FALSE(form->ComEmail->isEnabled());
    EXPECT_FALSE(form->ComWho->isEnabled());
    EXPECT_FALSE(form->ComNote->isEnabled());

    // The hooks add to these counters and copy the hand-over globals at the moment they are
    // called, so later cases cannot change what was seen.
    int composers = 0, whois = 0, notes = 0;
    QString mailTo, domain, subject = QStringLiteral("not handed over");
    MailSubjectHandOff = QStringLiteral("Re: an older mail"); // left by an earlier opener
    OpenComposerHook = [&] { ++composers; mailTo = MailToAddress; subject = MailSubjectHandOff; };
    // The domain reaches the whois window through the same global that carries the recipient of a
    // mail.
    OpenWhoisHook = [&] { ++whois; domain = MailToAddress; };
    ShowNotesWindowHook = [&] { ++notes; EXPECT_EQ(NoteMode, 1); };
    // Opened again because the buttons are enabled according to the hooks present when the window
    // is built.
    open();
    ASSERT_TRUE(form->ComEmail->isEnabled());
    // The three call counters are running totals over the whole table, while beeps is counted anew
    // for each row. A refused action therefore repeats the totals of the row before and has one
    // beep.
    struct Case {
        const char *name;
        QString typed;
        int select;
        QPushButton *AddressForm::*button;
        int composers, whois, notes, beeps;
    };
    const Case cases[] = {
        {"mail with an empty text", "", -1, &AddressForm::ComEmail, 0, 0, 0, 1},
        {"mail", " bob@y.org ", -1, &AddressForm::ComEmail, 1, 0, 0, 0},
        {"whois without an at sign", "example.org", -1, &AddressForm::ComWho, 1, 0, 0, 1},
        {"whois", "bob@y.org", -1, &AddressForm::ComWho, 1, 1, 0, 0},
        {"note with nothing selected", "bob@y.org", -1, &AddressForm::ComNote, 1, 1, 0, 1},
        {"note to the own address", "", 1, &AddressForm::ComNote, 1, 1, 0, 1},
        {"note", "", 0, &AddressForm::ComNote, 1, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sound->beeps = 0;
        // Removes the choice left by the row before, so a case that only types starts with nothing
        // selected.
        form->TextHostName->setListIndex(-1);
        if (c.select >= 0)
            choose(c.select);
        else
            type(c.typed);
        (form->*c.button)->click();
        EXPECT_EQ(composers, c.composers);
        EXPECT_EQ(whois, c.whois);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(sound->beeps, c.beeps);
    }
    EXPECT_EQ(mailTo, "bob@y.org");
    EXPECT_EQ(subject, ""); // the book's mail starts without it
    EXPECT_EQ(domain, "y.org");
    EXPECT_EQ(NoteRecipient, "bob@y.org");

    // With the composer open, mail and whois are off.
    MessageFormOpen = true;
    open();
    EXPECT_FALSE(form->ComEmail->isEnabled());
    EXPECT_FALSE(form->ComWho->isEnabled());
    MessageFormOpen = false;
}

TEST_F(AddressFormTest, EnsureAddressKnownOffersOnlyAnUnknownAddress)
{
    ASSERT_TRUE(WriteAddressGroup(0, {entry("bob@y.org")}));
    LoadAddressGroup(0);
    struct Case {
        const char *name;
        QString picked;
        int16_t known;
        bool bookShown;
    };
    const Case cases[] = {
        {"no at sign", "example.org", 0, false},
        {"no full stop", "bob@localhost", 0, false},
        {"in the group", "bob@y.org", 1, false},
        {"differs in case", "Bob@y.org", 0, true},
        {"the own address", "me@x.org", 1, false},
        {"unknown", "carol@z.org", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shownText;
        bool shown = false;
        // If a book opens, this fires inside its loop, notes the text and cancels, so the address
        // stays unknown. If none opens, it fires during the Pause at the end of the round and
        // finds nothing.
        QTimer::singleShot(30, [&] {
            if (AddressForm *book = TheAddressForm()) {
                shown = true;
                shownText = book->TextHostName->text();
                book->Command1->click();
            }
        });
        PickedAddress = c.picked;
        // Neither of the two results, so an unchanged value would show that the call had set
        // nothing.
        int16_t known = -1;
        EnsureAddressKnown(known);
        EXPECT_EQ(known, c.known);
        EXPECT_EQ(shown, c.bookShown);
        if (c.bookShown) {
            EXPECT_EQ(shownText, c.picked);
            EXPECT_TRUE(AddressToAdd.isEmpty());
        }
        // Longer than the timer's 30 ms, so it has fired before the locals it refers to go out of
        // scope at the end of the round.
        Pause(0.05);
    }
    // Added in the book, the address is known from then on.
    QTimer::singleShot(30, [] {
        if (AddressForm *book = TheAddressForm())
            book->ComOkay->click();
    });
    PickedAddress = "carol@z.org";
    int16_t known = -1;
    EnsureAddressKnown(known);
    // The result tells what was known when the call began, so it is 0 even though the address was
    // added during the call. The second call finds it and gives 1 with no book to answer.
    EXPECT_EQ(known, 0);
    EnsureAddressKnown(known);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(emails(ReadAddressGroup(0)), QStringList({"bob@y.org", "carol@z.org"}));
}
