// The session-profile dialog driven as the user drives it: its checks, what Continue writes to
// record 1, and what Cancel, Esc and the close box leave alone.
#include <gtest/gtest.h>

#include "platform/core/wait.h"
#include "platform/core/credentials.h"
#include "platform/msgbox.h"
#include "shared/ConForm.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nox;

namespace {

// The dialog's three complaints word for word. The checks below compare the whole text, so new
// wording in the dialog has to be made here too.
const QString kUserMsg = "Invalid User Name. User Name Must Be A Minimum Of 4 Characters.";
const QString kPasswordMsg = "Invalid User Password. Password Must Be A Minimum Of 4 Characters.";
const QString kEmailMsg = "Invalid User Email Address. You Must Use A Valid Email Address.";

// Points the global data folder and the global credential store at throw-away ones for each test
// and undoes both afterwards, so the tests can write records and passwords freely.
class ProfileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An invalid QTemporaryDir has an empty path, which would turn BaseFolder into "/", so
        // set-up stops here.
        ASSERT_TRUE(dir.isValid());
        // The closing slash is needed because paths are made by plain joining, as with "nxefiles"
        // on the next line.
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        auto mem = std::make_unique<MemoryCredentialStore>();
        // The raw pointer is taken before the move, because mem is empty afterwards and the global
        // owns the object. It lets a test look into the store without owning it.
        store = mem.get();
        previous = SetCredentialStore(std::move(mem));
        DialogResult = 0;
    }
    void TearDown() override
    {
        // The call returns the in-memory store, and dropping that result destroys it. The store
        // pointer must not be used after this line.
        SetCredentialStore(std::move(previous));
        BaseFolder.clear();
        OwnProfile = SessionProfile{};
        DialogResult = 0;
    }
    // Puts the record on disk and reads it as the main window does at start-up.
    void startWith(const SessionProfile &p, const QString &storedPassword = {})
    {
        QFile f(ProfileFilePath());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(p.encode());
        // Closing flushes the buffered bytes, so that the load below, which opens the file for
        // itself, sees the full record.
        f.close();
        // The entry is filed under the trimmed name, the key the profile code looks for. An empty
        // storedPassword adds nothing, but it does not remove an entry from an earlier call in the
        // same test.
        if (!storedPassword.isEmpty())
            store->write(p.UserName.trimmed(), storedPassword);
        LoadOwnProfileAtStartup();
    }
    QByteArray fileBytes() const
    {
        QFile f(ProfileFilePath());
        // A file that can't be opened gives an empty array, just as an empty file does.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Texts may carry the blanks that pad them to their field width, so the tests trim them unless
    // the expected value fills the whole field.
    SessionProfile onDisk() const { return SessionProfile::decode(fileBytes()); }
    // Passes the user name and address checks but has no password; that comes from startWith or is
    // typed into the box. TimeOut 45 and Port 3000 are values the dialog keeps, unlike the 10 and
    // 0 used further down.
    static SessionProfile valid()
    {
        SessionProfile p;
        p.UserName = "annie";
        p.Email = "ann@x.org";
        p.City = "Oslo";
        p.Target = "bob@x.org";
        p.TimeOut = 45;
        p.Port = 3000;
        p.ProfileVisible = 1;
        return p;
    }

    // Removes the folder and everything in it when the fixture is destroyed, after TearDown.
    QTemporaryDir dir;
    MemoryCredentialStore *store = nullptr;
    std::unique_ptr<CredentialStore> previous;
};

} // namespace

TEST_F(ProfileDialogTest, ShowsTheProfileInItsBoxes)
{
    SessionProfile p = valid();
    // The leading blanks and the CR LF both change on the way into the box: the blanks go, and
    // toPlainText reports a line end as a single "\n".
    p.Interests = "  chess\r\ngo";
    startWith(p, "pw1234");
    ConForm form;
    EXPECT_EQ(form.windowTitle(), "NoxConference Session Profile");
    EXPECT_EQ(form.TextUserName->text(), "annie");
    EXPECT_EQ(form.TextPassword->text(), "pw1234");
    EXPECT_EQ(form.TextEmail->text(), "ann@x.org");
    EXPECT_EQ(form.TextInterests->toPlainText(), "chess\ngo");
    EXPECT_EQ(form.TextTimeOut->text(), "45");
    EXPECT_EQ(form.TextPort->text(), "3000");
    EXPECT_TRUE(form.Check1->isChecked());
    EXPECT_EQ(form.ComOkay->text(), "C&ontinue");
    EXPECT_EQ(form.ComCancel->text(), "&Cancel");
    EXPECT_EQ(form.TextUserName->maxLength(), 12);
    EXPECT_EQ(form.TextPassword->maxLength(), 8);
    EXPECT_EQ(form.TextPassword->echoMode(), QLineEdit::Password);
    // The style hint gives the masking character as a character code, hence the comparison with
    // int('-').
    EXPECT_EQ(form.TextPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.TextPassword),
              int('-'));
    // Children of a window that isn't shown are never visible, so the check on the hidden boxes
    // would prove nothing before this.
    form.show();
    for (QWidget *hidden : std::initializer_list<QWidget *>{form.TextFirstName, form.TextPort, form.TextTimeOut, form.Check1})
        EXPECT_FALSE(hidden->isVisible());

    // The user moves through the shown boxes and buttons only, in this order.
    QList<QWidget *> chain;
    // The focus chain is a ring, so the walk starts at the box expected first and ends on coming
    // back to it. The do-while form lets the starting box be counted before the end test.
    QWidget *w = form.TextEmail;
    do {
        // The ring also holds widgets that Tab skips, such as hidden boxes or ones without a tab
        // focus policy; these are left out of the comparison.
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
        w = w->nextInFocusChain();
    } while (w != form.TextEmail);
    const QList<QWidget *> expected = {form.TextEmail, form.TextUserName, form.TextPassword, form.TextCity,
                                       form.TextCountry, form.TextInterests, form.ComOkay, form.ComCancel};
    EXPECT_EQ(chain, expected);
}

TEST_F(ProfileDialogTest, ChecksTheUserNamePasswordAndAddress)
{
    struct Case {
        const char *user, *password, *email;
        QString message; // "" = accepted
        // Index into the focus array in the rejecting branch; accepted cases don't use it.
        int focus;       // 0 user, 1 password, 2 email
    };
    // Lengths count after trimming: " abc  " is three characters and fails, and "  @.  " is two
    // and fails although it has both signs. "a@b." and ".@ab" pass with exactly four, since the
    // place of the signs doesn't matter. The last row breaks all three rules and expects only the
    // user name message, which fixes the order of the checks.
    const Case cases[] = {
        {"abcd", "pass", "a@b.c", "", 0},
        {" abc  ", "pass", "a@b.c", kUserMsg, 0},    // three letters with blanks around them
        {"", "pass", "a@b.c", kUserMsg, 0},
        {"abcd", " ab ", "a@b.c", kPasswordMsg, 1},
        {"abcd", "pass", "a@b.", "", 2},               // four characters with @ and . anywhere
        {"abcd", "pass", ".@ab", "", 2},
        {"abcd", "pass", "ab.c", kEmailMsg, 2},        // no at sign
        {"abcd", "pass", "ab@cd", kEmailMsg, 2},       // no period
        {"abcd", "pass", "  @.  ", kEmailMsg, 2},      // long enough only with its blanks
        {"ab", "no", "bad", kUserMsg, 0},              // the first failing check speaks
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 / %2 / %3").arg(c.user, c.password, c.email).toStdString());
        // Each case starts from a newly written record, because an accepted case before it has
        // changed the file.
        startWith(valid());
        const QByteArray before = fileBytes();
        ConForm form;
        form.show();
        form.TextUserName->setText(c.user);
        form.TextPassword->setText(c.password);
        form.TextEmail->setText(c.email);
        // Declared inside the loop and before the click, so calls() holds just the boxes raised by
        // this case.
        MsgBoxScript boxes;
        QTest::mouseClick(form.ComOkay, Qt::LeftButton);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.calls().isEmpty());
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(onDisk().UserName.trimmed(), QString(c.user).trimmed());
            EXPECT_EQ(onDisk().Email.trimmed(), QString(c.email).trimmed());
            // The "?" fallback makes a missing entry fail the comparison with a readable value.
            EXPECT_EQ(store->read(QString(c.user).trimmed()).value_or("?"), c.password);
        } else {
            // Must be an ASSERT: first() on an empty list is not allowed, so the lines below can't
            // run without a call.
            ASSERT_EQ(boxes.calls().size(), 1);
            EXPECT_EQ(boxes.calls().first().text, c.message);
            EXPECT_EQ(boxes.calls().first().title, "NoxConference");
            EXPECT_EQ(boxes.calls().first().icon, MsgIcon::None);
            EXPECT_EQ(boxes.calls().first().buttons, MsgButtons::OK);
            EXPECT_TRUE(form.isVisible());
            QWidget *focus[] = {form.TextUserName, form.TextPassword, form.TextEmail};
            // The form remembers its focus child even when its window isn't active, so this check
            // doesn't depend on the window system.
            EXPECT_EQ(form.focusWidget(), focus[c.focus]);
            EXPECT_EQ(fileBytes(), before); // nothing written
        }
    }
}

TEST_F(ProfileDialogTest, ContinueWritesTheBoxesWithThePasswordInTheStore)
{
    startWith(valid(), "pw1234");
    ConForm form;
    form.show();
    // "@x.org" adds 6 to the 114. Only the first 100 characters are expected on disk, and 30 of
    // the 35 typed for the city.
    const QString email = QString(114, 'm') + "@x.org"; // 120 characters
    form.TextEmail->setText(email);
    form.TextCity->setText(QString(35, 'c'));
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    const QByteArray bytes = fileBytes();
    // Bytes 414 to 421 are the password field, which has to stay blank in the file.
    EXPECT_EQ(bytes.mid(414, 8), QByteArray(8, ' '));
    EXPECT_FALSE(bytes.contains("pw1234"));
    // Compared without trimming, since 100 characters fill the field and leave no room for
    // padding.
    EXPECT_EQ(onDisk().Email, email.left(100));
    EXPECT_EQ(onDisk().City, QString(30, 'c'));
    EXPECT_EQ(onDisk().Target.trimmed(), "bob@x.org"); // not the dialog's field
    EXPECT_EQ(store->read("annie").value_or("?"), "pw1234");
    EXPECT_EQ(OwnProfile.Password, "pw1234");
    // Continue leaves the result at 0; Cancel and Esc are the ways out that set it to 1.
    EXPECT_EQ(DialogResult, 0);
}

TEST_F(ProfileDialogTest, StoredNumbersAreNormalised)
{
    SessionProfile p = valid();
    // All three values are ones the dialog replaces: 10 becomes 30, port 0 becomes 2082, and any 5
    // in ProfileVisible becomes a plain 1.
    p.TimeOut = 10;
    p.Port = 0;
    p.ProfileVisible = 5;
    startWith(p, "pw1234");
    ConForm form;
    // The boxes already show the corrected numbers before Continue is pressed, so the correction
    // happens on loading and the file receives it with the write.
    EXPECT_EQ(form.TextTimeOut->text(), "30");
    EXPECT_EQ(form.TextPort->text(), "2082");
    form.show();
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_EQ(onDisk().TimeOut, 30);
    EXPECT_EQ(onDisk().Port, 2082);
    EXPECT_EQ(onDisk().ProfileVisible, 1);

    // The other side of the same rules: a negative ProfileVisible counts as off and is stored as
    // 0, and a negative port gets the same 2082 as port 0.
    p.ProfileVisible = -3;
    p.Port = -1;
    startWith(p, "pw1234");
    ConForm again;
    again.show();
    QTest::mouseClick(again.ComOkay, Qt::LeftButton);
    EXPECT_EQ(onDisk().ProfileVisible, 0);
    EXPECT_EQ(onDisk().Port, 2082);
}

TEST_F(ProfileDialogTest, ContinueWithoutChangesOnlyTrimsLeadingBlanks)
{
    // Nearly every text starts with a blank, so the byte comparison at the end shows both which
    // fields the dialog trims and which it passes through. TimeOut 40 and Port 2100 are kept as
    // they stand.
    SessionProfile p;
    p.RegisteredIP = " 1.2.3.4";
    p.FirstName = "  Ann";
    p.LastName = " Lee";
    p.Company = " Co";
    p.Address1 = " A1";
    p.Address2 = " A2";
    p.City = "  Oslo";
    p.State = "NY";
    p.Zip = " 123";
    p.Country = " Norway";
    p.Phone = " 555";
    p.Fax = " 556";
    p.Target = "  bob@x.org";
    p.UserName = "  annie";
    p.Email = " ann@x.org";
    p.Spare1 = " s1";
    p.Interests = " chess\r\ngo";
    p.TimeOut = 40;
    p.Port = 2100;
    p.ProfileVisible = 1;
    p.Marker = " MK";
    p.LastMailSession = " Work";
    p.LastFtpSession = " Site";
    p.Spare5 = " tail";
    p.SpareLong2 = 77;
    startWith(p, "pw1234");
    ConForm form;
    form.show();
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);

    SessionProfile expected = p;
    // The fields the dialog rewrites. RegisteredIP, Target, Spare1, Marker, the two session names
    // and Spare5 are missing here because their leading blanks must survive, as must the 77 in
    // SpareLong2.
    for (QString *s : {&expected.FirstName, &expected.LastName, &expected.Company, &expected.Address1,
                       &expected.Address2, &expected.City, &expected.Zip, &expected.Country, &expected.Phone,
                       &expected.Fax, &expected.UserName, &expected.Email, &expected.Interests})
        *s = s->trimmed();
    EXPECT_EQ(fileBytes(), expected.encode());
}

TEST_F(ProfileDialogTest, CancelEscAndTheCloseBoxWriteNothing)
{
    startWith(valid(), "pw1234");
    const QByteArray before = fileBytes();
    {
        ConForm form;
        form.show();
        form.TextUserName->setText("changed");
        QTest::mouseClick(form.ComCancel, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(DialogResult, 1);
    }
    // Cancel has just left a 1 here; without the reset, Esc would seem to set it even if it did
    // nothing.
    DialogResult = 0;
    {
        ConForm form;
        form.show();
        form.TextUserName->setText("changed");
        // The key goes to the text box, so this also shows that the box lets Esc through to the
        // dialog.
        QTest::keyClick(form.TextUserName, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(DialogResult, 1);
    }
    DialogResult = 0;
    {
        ConForm form;
        form.show();
        form.TextUserName->setText("changed");
        form.close();
        EXPECT_FALSE(form.isVisible());
        // The close box differs from Cancel and Esc: it leaves the result at 0.
        EXPECT_EQ(DialogResult, 0);
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(store->read("annie").value_or("?"), "pw1234");
}

TEST_F(ProfileDialogTest, BoxesHoldNoMoreThanTheirLimits)
{
    startWith(valid());
    ConForm form;
    form.show();
    // Typing goes in at the cursor, so the old "annie" would use up 5 of the 12 places.
    form.TextUserName->clear();
    QTest::keyClicks(form.TextUserName, "abcdefghijklmnop");
    EXPECT_EQ(form.TextUserName->text(), "abcdefghijkl");
    form.TextPassword->clear();
    QTest::keyClicks(form.TextPassword, "0123456789");
    EXPECT_EQ(form.TextPassword->text(), "01234567");

    form.TextInterests->clear();
    QTest::keyClicks(form.TextInterests, QString(150, 'a'));
    QTest::keyClick(form.TextInterests, Qt::Key_Return);
    QTest::keyClicks(form.TextInterests, QString(60, 'b'));
    // 150 + a line end (two characters when stored) + 48 make the 200.
    EXPECT_EQ(form.TextInterests->toPlainText(), QString(150, 'a') + "\n" + QString(48, 'b'));
    // The cut user name and password still pass the checks, so Continue goes through to the write.
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_EQ(onDisk().Interests, QString(150, 'a') + "\r\n" + QString(48, 'b'));
}

TEST_F(ProfileDialogTest, BoxesSelectTheirTextOnFocus)
{
    startWith(valid());
    ConForm form;
    form.show();
    form.activateWindow();
    // Focus events reach a box only in the active window, so the click has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.TextCity, Qt::LeftButton, {}, QPoint(5, 5));
    // Polls because the selection may be made after the click has been handled, not during it.
    EXPECT_TRUE(WaitUntil([&] { return form.TextCity->selectedText() == "Oslo"; }, 2.0));
}

TEST_F(ProfileDialogTest, ShowProfileDialogIsModal)
{
    startWith(valid());
    const QByteArray before = fileBytes();
    bool sawDialog = false;
    // Set up before ShowProfileDialog, which doesn't return until the dialog closes. The timer
    // fires inside the dialog's own event loop and presses Cancel from there.
    QTimer::singleShot(0, [&] {
        if (auto *form = qobject_cast<ConForm *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            form->ComCancel->click();
        }
    });
    ShowProfileDialog();
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(DialogResult, 1);
    EXPECT_EQ(fileBytes(), before);
}
