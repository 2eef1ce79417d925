// The text prompt in each of its modes, driven as the user drives it.
#include <gtest/gtest.h>

#include "platform/core/records.h"
#include "platform/core/wait.h"
#include "platform/core/credentials.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "shared/Dialogs.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nox;

namespace {

class InputPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The closing slash matters: paths are made by appending a name straight to BaseFolder, as
        // in the two lines below.
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        QDir().mkpath(BaseFolder + "nxcfiles");
        previousStore = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
        auto player = std::make_unique<RecordingSoundPlayer>();
        // The raw pointer is taken before the move, because the fixture gives up ownership here
        // but still has to read the beep count.
        sound = player.get();
        previousPlayer = SetSoundPlayer(std::move(player));
        mainWindow = std::make_unique<QWidget>();
        PromptMainWindow = mainWindow.get();
        InputMode = 0;
        InputResult.clear();
        DialogResult = 0;
        CurrentAddressGroup = 1;
        // Six group names, of which the first two are real. Index 1 matches CurrentAddressGroup,
        // which is why "Friends" turns up in the connect prompt's title.
        AddressGroups = QStringList(6, "----");
        AddressGroups[0] = "General Addresses";
        AddressGroups[1] = "Friends";
        // Runs last, once the folder and the credential store have been replaced, so that the load
        // works on the test's own data.
        LoadOwnProfileAtStartup();
    }
    void TearDown() override
    {
        // The hooks hold lambdas that capture locals of the test body by reference. Those locals
        // are gone by now, so the hooks must not outlive the test.
        OpenAddressBookHook = {};
        OpenBrowserHook = {};
        ShowNotesWindowHook = {};
        PromptMainWindow = nullptr;
        SetSoundPlayer(std::move(previousPlayer));
        SetCredentialStore(std::move(previousStore));
        BaseFolder.clear();
        OwnProfile = SessionProfile{};
        AddressBook.clear();
        AddressCount = 0;
        AddressFormDone = false;
        SurferFormOpen = false;
        AddressToAdd.clear();
        InputMode = 0;
        InputResult.clear();
        DialogResult = 0;
    }
    // Saves a group whose records carry nothing but an e-mail address. A failed ASSERT returns
    // from this helper only, so the calling test is marked as failed but runs on.
    static void writeGroup(int group, const QStringList &emails)
    {
        QList<AddressRecord> list;
        for (const QString &e : emails) {
            AddressRecord a;
            a.Email = e;
            list.append(a);
        }
        ASSERT_TRUE(WriteAddressGroup(group, list));
    }
    // Lists the entries in box order, so comparing the result checks the order as well as the
    // contents.
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    }
    // Opens the prompt in a waiting mode as its callers do.
    static InputForm *openWaiting(int16_t mode)
    {
        // The caller's half of the bargain: DialogResult 0 means no answer yet, later 1 for OK or
        // 2 for cancel. The caller disables the main window, and the prompt enables it again when
        // it is answered.
        DialogResult = 0;
        InputMode = mode;
        PromptMainWindow->setEnabled(false);
        ShowInputPrompt();
        // In the waiting modes ShowInputPrompt() returns while the prompt is still up, so the form
        // has to be looked up. The result is null when no prompt is visible, which callers must
        // check.
        return qobject_cast<InputForm *>(QApplication::topLevelWidgets().isEmpty() ? nullptr : findPrompt());
    }
    // Only a visible form counts: a prompt that has been closed can linger among the top-level
    // widgets until it is deleted.
    static InputForm *findPrompt()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<InputForm *>(w); f && f->isVisible())
                return f;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<CredentialStore> previousStore;
    std::unique_ptr<SoundPlayer> previousPlayer;
    RecordingSoundPlayer *sound = nullptr;
    std::unique_ptr<QWidget> mainWindow;
    // Used as the context object of single-shot timers. Destroying it with the fixture drops the
    // ones still pending, so they cannot fire into a later test.
    QObject timers; // timers that must not outlive the test
};

} // namespace

TEST_F(InputPromptTest, TextModesShowTheirTitleLabelAndLimit)
{
    struct Case {
        int16_t mode;
        QString title, label;
        int limit;
    };
    const Case cases[] = {
        {1, "NoxConference Input", "Enter A Name For This Room", 40},
        {6, "Change Directory", "Enter The New Path:", 40},
        {7, "Create Directory", "Enter The New Directory Name:", 40},
        {8, "Rename A File", "Enter The New File Name:", 40},
        {9, "Send User Surfing...", "Send this user to:", 400},
    };
    // A prompt in pick mode, built only to measure where its buttons sit. The text modes must
    // place both buttons 200 twips lower, and the loop checks that difference instead of fixed
    // positions.
    InputMode = 3;
    InputForm picker;
    const int okayTopInPickMode = picker.ComOkay->y();
    const int cancelTopInPickMode = picker.Command1->y();
    picker.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode has to be set before the form is constructed, since the constructor lays the
        // form out for it.
        InputMode = c.mode;
        InputResult.clear();
        InputForm form;
        form.show();
        EXPECT_EQ(form.windowTitle(), c.title);
        EXPECT_EQ(form.LabelInput->text(), c.label);
        EXPECT_TRUE(form.TextInput->isVisible());
        EXPECT_FALSE(form.TextHostName->isVisible());
        EXPECT_FALSE(form.Label20->isVisible());
        EXPECT_FALSE(form.Command2->isVisible());
        EXPECT_EQ(form.ComOkay->y() - okayTopInPickMode, TwipsToPixelsY(200));
        EXPECT_EQ(form.Command1->y() - cancelTopInPickMode, TwipsToPixelsY(200));
        // Real key events, one more than the field takes: in mode 1, 41 keys leave 40 characters,
        // and in mode 9, 401 leave 400.
        QTest::keyClicks(form.TextInput, QString(c.limit + 1, 'n'));
        EXPECT_EQ(form.TextInput->text(), QString(c.limit, 'n')); // one past the limit is refused
        // OK trims the ends but keeps the inner blank, and answering sets InputMode back to 0.
        form.TextInput->setText("  My Room  ");
        QTest::mouseClick(form.ComOkay, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(InputResult, "My Room");
        EXPECT_EQ(InputMode, 0);
    }
}

TEST_F(InputPromptTest, BlankTextReadsAsCancelled)
{
    InputMode = 7;
    // A leftover answer, so the empty result below can only come from the prompt overwriting it.
    InputResult = "old";
    InputForm form;
    form.show();
    form.TextInput->setText("    ");
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_EQ(InputResult, "");
}

TEST_F(InputPromptTest, SurfModeIsPresetAndReportsOkayOrCancel)
{
    // InputResult works in both directions in this mode: its text fills the box unchanged, blanks
    // included, and the trimmed answer comes back in it.
    InputResult = "  http://example.org/page  ";
    InputForm *form = openWaiting(9);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_EQ(form->TextInput->text(), "  http://example.org/page  ");
    // The selection may be made only once events are processed, hence the wait of up to two
    // seconds.
    EXPECT_TRUE(WaitUntil([&] { return form->TextInput->selectedText() == form->TextInput->text(); }, 2.0));
    EXPECT_EQ(DialogResult, 0); // the caller is still waiting
    QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    EXPECT_EQ(DialogResult, 1);
    EXPECT_EQ(InputResult, "http://example.org/page");
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(InputMode, 0);

    // The second round cancels. The preset address must not survive as an answer, so InputResult
    // has to end up empty along with DialogResult 2.
    InputResult = "http://example.org/";
    form = openWaiting(9);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    EXPECT_EQ(DialogResult, 2);
    EXPECT_EQ(InputResult, "");
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(InputPromptTest, ConnectModeWithAnEmptyGroupStoresAnEmptyTarget)
{
    // An old target is planted so that the empty one read at the end proves that OK wrote it.
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.Target = "old@x.org"; }));
    // Opening for writing creates the file with no bytes in it, and the temporary QFile closes it
    // again at the end of the statement.
    QFile(AddressGroupPath(1)).open(QIODevice::WriteOnly); // empty group file
    AddressBook = {AddressRecord{}}; // left over from another group
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "NoxTalk: Friends             "); // the name field's 20 characters
    EXPECT_EQ(form->LabelInput->text(), "Connect To A User:");
    EXPECT_FALSE(form->TextInput->isVisible());
    EXPECT_TRUE(form->TextHostName->isVisible());
    EXPECT_TRUE(form->Command2->isVisible());
    EXPECT_TRUE(form->Label20->isVisible());
    EXPECT_EQ(form->TextHostName->count(), 0);
    EXPECT_EQ(AddressCount, 0);
    EXPECT_TRUE(AddressBook.isEmpty());
    QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    EXPECT_EQ(DialogResult, 1);
    EXPECT_TRUE(mainWindow->isEnabled());
    // Reads record 1 of the profile file itself rather than OwnProfile, so this checks what was
    // saved. The field is trimmed before comparing because it may be padded with blanks.
    EXPECT_EQ(SessionProfile::decode(*records::read(ProfileFilePath(), 862, 1)).Target.trimmed(), "");
}

TEST_F(InputPromptTest, ConnectModePreselectsTheLastTargetAndStoresThePick)
{
    writeGroup(1, {"a@x.org", "b@x.org", "c@x.org", "d@x.org"});
    // The target is the third address of the group, so index 2 must be preselected. The password
    // is set to see what saving the pick does with it.
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.Target = "c@x.org"; p.Password = "pw1234"; p.UserName = "annie"; }));
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(items(form->TextHostName), QStringList({"a@x.org", "b@x.org", "c@x.org", "d@x.org"}));
    EXPECT_EQ(form->TextHostName->currentIndex(), 2);
    EXPECT_EQ(AddressCount, 4);
    form->TextHostName->setCurrentIndex(1);
    QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    EXPECT_EQ(DialogResult, 1);
    const QByteArray rec = *records::read(ProfileFilePath(), 862, 1);
    EXPECT_EQ(SessionProfile::decode(rec).Target.trimmed(), "b@x.org");
    EXPECT_EQ(rec.mid(414, 8), QByteArray(8, ' ')); // the password stays out of the file
    // Keeping the password out of the record must not wipe it from memory.
    EXPECT_EQ(OwnProfile.Password, "pw1234");
}

TEST_F(InputPromptTest, ConnectModeCancelLeavesTheProfileAlone)
{
    writeGroup(1, {"a@x.org"});
    // The raw record is kept from before the prompt opens, so the comparison at the end covers
    // every byte and not just the target.
    const QByteArray before = *records::read(ProfileFilePath(), 862, 1);
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    form->TextHostName->setCurrentIndex(0);
    // The key goes to the combo box and not to the form, so Escape has to work while a child
    // control has the focus.
    QTest::keyClick(form->TextHostName, Qt::Key_Escape);
    EXPECT_EQ(DialogResult, 2);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(*records::read(ProfileFilePath(), 862, 1), before);
}

TEST_F(InputPromptTest, CloseBoxCountsAsCancel)
{
    // This first prompt is answered with OK to leave a real text in InputResult. Closing the
    // second one must then clear it, which an already empty string would not show.
    InputMode = 8;
    {
        InputForm form;
        form.show();
        form.TextInput->setText("new-name.txt");
        QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    }
    ASSERT_EQ(InputResult, "new-name.txt");
    InputMode = 6;
    {
        InputForm form;
        form.show();
        form.TextInput->setText("/pub");
        form.close();
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(InputResult, "");
    EXPECT_EQ(InputMode, 0);

    // In a waiting mode closing also has to report 2 and enable the main window, or the caller
    // would go on waiting behind a disabled window.
    InputForm *surf = openWaiting(9);
    ASSERT_NE(surf, nullptr);
    surf->close();
    EXPECT_EQ(DialogResult, 2);
    EXPECT_EQ(InputResult, "");
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(InputPromptTest, ResizingSnapsBack)
{
    InputMode = 1;
    InputForm form;
    form.show();
    const QSize opened = form.size();
    form.resize(opened.width() + 120, opened.height() + 80);
    // The size may be restored only after resize() has returned, so the check waits for it.
    EXPECT_TRUE(WaitUntil([&] { return form.size() == opened; }, 2.0));
}

TEST_F(InputPromptTest, ASecondPromptIsRefusedWhileOneWaits)
{
    InputResult = "http://example.org/";
    InputForm *first = openWaiting(9);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(InputPromptOpen());

    // Sets the globals as a second caller would, overwriting the mode of the prompt that is still
    // open.
    InputMode = 1;
    InputResult = "stale";
    // Were it not refused, a modal prompt would open; this closes it so the test fails, not hangs.
    QTimer::singleShot(500, &timers, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    ShowInputPrompt();
    // The refusal beeps once and empties InputResult, so the second caller reads a cancel. It also
    // restores mode 9 and leaves DialogResult at 0, as the first caller is still waiting for its
    // own answer.
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_EQ(InputResult, "");
    EXPECT_EQ(InputMode, 9); // the open prompt's mode
    EXPECT_EQ(findPrompt(), first);
    EXPECT_EQ(DialogResult, 0);

    // The first prompt must still work normally after the refusal.
    first->TextInput->setText("http://example.org/b");
    QTest::mouseClick(first->ComOkay, Qt::LeftButton);
    EXPECT_EQ(InputResult, "http://example.org/b");
    EXPECT_EQ(DialogResult, 1);
    EXPECT_FALSE(InputPromptOpen());
}

TEST_F(InputPromptTest, ModalModesReturnWhenTheUserAnswers)
{
    InputMode = 1;
    bool sawPrompt = false;
    // Queued before the call because ShowInputPrompt() blocks in this mode. The timer fires inside
    // the prompt's own event loop and answers it there; without it the call would not return.
    QTimer::singleShot(0, [&] {
        if (auto *form = qobject_cast<InputForm *>(QApplication::activeModalWidget())) {
            sawPrompt = true;
            form->TextInput->setText(" Lounge ");
            form->ComOkay->click();
        }
    });
    ShowInputPrompt();
    EXPECT_TRUE(sawPrompt);
    EXPECT_EQ(InputResult, "Lounge");
    EXPECT_EQ(InputMode, 0);
    EXPECT_FALSE(InputPromptOpen());
}

TEST_F(InputPromptTest, ButtonsForWindowsNotThereYetAreDisabled)
{
    // No hooks are installed in this test, so the buttons that lead to the address book and the
    // browser have nothing to open.
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Command2->isEnabled());
    EXPECT_FALSE(form->Label20->isEnabled());
    form->close();

    // In this mode OK itself opens the notes window, so it is the button to be disabled. The form
    // is not shown, so the constructor alone must settle this.
    InputMode = 5;
    InputForm notes;
    EXPECT_FALSE(notes.ComOkay->isEnabled());
}

TEST_F(InputPromptTest, NoteModeOpensTheNotesWindowForThePick)
{
    writeGroup(1, {"a@x.org", "b@x.org"});
    QString recipient;
    int16_t mode = 0;
    int opened = 0;
    // Copies the recipient and the mode at the moment the window would open. The hook must be in
    // place before the form is built, or OK would be disabled.
    ShowNotesWindowHook = [&] { ++opened; recipient = NoteRecipient; mode = NoteMode; };
    InputMode = 5;
    InputForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "NoxNotes");
    EXPECT_EQ(form.LabelInput->text(), "Send A Note To User:");
    EXPECT_FALSE(form.Command2->isVisible());
    EXPECT_FALSE(form.Label20->isVisible());
    // The two widths are converted separately and then added, since converting their sum of 4200
    // twips in one step could round differently.
    EXPECT_EQ(form.TextHostName->width(), TwipsToPixelsX(2880) + TwipsToPixelsX(1320));
    EXPECT_EQ(form.TextHostName->currentIndex(), -1);
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible()); // nothing picked: OK is ignored
    EXPECT_EQ(opened, 0);
    form.TextHostName->setCurrentIndex(1);
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(recipient, "b@x.org");
    EXPECT_EQ(mode, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(InputPromptTest, AddressBookButtonWaitsThenRefills)
{
    writeGroup(1, {"a@x.org"});
    bool promptDisabledMeanwhile = false;
    // The hook returns at once, as opening a window does. The timer fires 20 ms later, inside the
    // wait that the button started, and plays the user's part.
    OpenAddressBookHook = [&] {
        QTimer::singleShot(20, [&] {
            if (InputForm *f = findPrompt())
                promptDisabledMeanwhile = !f->isEnabled();
            // The group is written before the flag is set, because the flag ends the wait and the
            // list is then refilled from the file.
            writeGroup(1, {"a@x.org", "new@x.org"});
            AddressFormDone = true; // the book closes
        });
    };
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->Command2->isEnabled());
    // The click returns only when the wait is over, so the results can be checked straight away.
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_TRUE(promptDisabledMeanwhile);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(items(form->TextHostName), QStringList({"a@x.org", "new@x.org"}));
    form->close();
}

TEST_F(InputPromptTest, APromptClosedDuringItsWaitIsLeftAlone)
{
    writeGroup(1, {"a@x.org"});
    OpenAddressBookHook = [this] {
        // The program closes the prompt (shutting down) while the address book is open.
        QTimer::singleShot(20, [] {
            if (InputForm *f = findPrompt())
                f->close();
        });
        // Ends the wait if closing the prompt does not. Bound to the fixture's timers, as the test
        // is normally over before the 600 ms are up.
        QTimer::singleShot(600, &timers, [] { AddressFormDone = true; }); // the book closes much later
    };
    // The form is deleted during this test, and a QPointer turns null when that happens where a
    // plain pointer would dangle.
    QPointer<InputForm> form = openWaiting(3);
    ASSERT_TRUE(form);
    form->Command2->click();
    EXPECT_FALSE(AddressFormDone); // the wait ended because the prompt went, not the book
    EXPECT_EQ(DialogResult, 2);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }, 2.0));
}

TEST_F(InputPromptTest, WhosBeenOnPicksTheFollowedAddress)
{
    writeGroup(1, {"a@x.org", "b@x.org", "c@x.org"});
    QString pick = "b@x.org";
    // Plays the browser: it counts as open while SurferFormOpen is true, and the button's handler
    // waits for that to end.
    OpenBrowserHook = [&] {
        EXPECT_EQ(LinksActive, 1);
        SurferFormOpen = true;
        QTimer::singleShot(20, [&] {
            // The address is set before the flag drops, so it is there when the wait ends. The
            // added blanks check that it is trimmed before being looked up.
            AddressToAdd = " " + pick + " ";
            SurferFormOpen = false;
        });
    };
    int bookOpened = 0;
    OpenAddressBookHook = [&] {
        ++bookOpened;
        EXPECT_EQ(AddressToAdd.trimmed(), "z@x.org"); // the book gets the address to add
        AddressFormDone = true;
    };
    InputForm *form = openWaiting(3);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->Label20, Qt::LeftButton);
    EXPECT_EQ(form->TextHostName->currentIndex(), 1);
    EXPECT_EQ(bookOpened, 0);

    // The hook captured pick by reference, so the browser set up above now returns this address.
    pick = "z@x.org"; // not in the group: the address book is offered
    QTest::mouseClick(form->Label20, Qt::LeftButton);
    EXPECT_EQ(bookOpened, 1);
    form->close();
}
