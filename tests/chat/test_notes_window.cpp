// The notes window in its faces, driven offscreen, with the notes going through the real name
// server (noxnamed, behind a tap that records the requests).
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "chat/MsgForm.h"
#include "chat/Notes.h"
#include "chat/core/NameServerClient.h"
#include "chat/core/NotesCore.h"
#include "fixtures/NameServerSettings.h"
#include "fixtures/TappedNoxnamed.h"
#include "chat/core/ChatSender.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"
#include "shared/dialogs_test_support.h"

using namespace nox;
using nox::test::PortWithNothingListening;
using nox::test::SavedNameServerSettings;
using nox::test::TappedNoxnamed;

namespace {

// Drives the notes window by its widgets and follows each note to the name server and back.
// NoteMode, NoteRecipient and NotesList are set before the window opens and decide its face: mode
// 1 writes a new note, 2 reads fetched ones and 3 answers the note being read. Sending goes
// through the installed client, and what arrived is read from the tap's requests or fetched from
// the server. The two buttons change their meaning with the face, so tests check their captions as
// well as their effect. Windows delete themselves on closing, which tests observe through a
// QPointer turning null.
const QString kAlice = QStringLiteral("alice@example.org");
const QString kBob = QStringLiteral("bob@example.org");

// Owns the folder, server, sockets and client that the globals point to during a test. TearDown
// must therefore detach the globals before these members are destroyed.
class NotesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        SavedNameServerSettings::pointAt(server.port(), 3); // a registration hashes its password
        OwnProfile = SessionProfile{};
        OwnProfile.UserName = QStringLiteral("alice");
        // The trailing blanks must not appear in the window's From line or in the note that is
        // sent.
        OwnProfile.Email = kAlice + "  ";
        OwnProfile.Password = QStringLiteral("s3cret");
        NotesList = QStringList(1);
        NoteMode = 0;
        NoteRecipient.clear();
        SetNameServerClient(&client);
        SetStatusSink([this](const QString &s) { status << s; });
        // The raw pointer is taken before ownership moves to SetSoundPlayer, which hands back the
        // player it replaces.
        auto player = std::make_unique<RecordingSoundPlayer>();
        sound = player.get();
        previousPlayer = SetSoundPlayer(std::move(player));
    }
    // The window goes first, while the client and the globals it works with are still in place;
    // after that each global is detached or reset for the next test.
    void TearDown() override
    {
        // Closing only schedules the deletion, so the event loop has to run until the pointer
        // turns null. Otherwise the window would still exist when the fixture is taken apart.
        if (QPointer<MsgForm> f = TheMsgForm()) {
            f->close();
            WaitUntil([&] { return !f; }, 2);
        }
        SetChatSocket(nullptr);
        SetNameServerClient(nullptr);
        SetStatusSink({});
        SetSoundPlayer(std::move(previousPlayer));
        ShowNotesWindowHook = {};
        OwnProfile = SessionProfile{};
        NotesList = QStringList(1);
        NoteMode = 0;
        NoteRecipient.clear();
        BaseFolder.clear();
        InputMode = 0;
        AddressBook.clear();
        AddressCount = 0;
    }

    // A read face over these notes, as a note count frame opens it.
    MsgForm *openReadFace(const QStringList &notes)
    {
        // Puts the placeholder in front, so the first note given here stands at index 1, as after
        // a real fetch.
        NotesList = QStringList(1) + notes;
        NoteMode = 2;
        ShowNotesWindow();
        MsgForm *f = TheMsgForm();
        EXPECT_TRUE(f && f->isVisible() && !f->isModal());
        return f;
    }
    // A compose face shown without waiting, so that the test can drive it.
    MsgForm *openComposeFace(const QString &recipient)
    {
        NoteRecipient = recipient;
        NoteMode = 1;
        auto *f = new MsgForm;
        // Makes closing delete the window, which is what lets the tests wait for their QPointer to
        // turn null.
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        return f;
    }
    // The notes waiting on the server for an address that has no account yet: its first
    // registration (here) gives it one, and the fetch takes them off the server.
    QStringList notesFor(const QString &email)
    {
        const QString password = QStringLiteral("pw-of-") + email.left(email.indexOf(u'@'));
        server.registerAddress(email, password, QStringLiteral("127.0.0.7"));
        return server.fetchNotes(email, password);
    }
    // A missing log and an empty one both give an empty array.
    QByteArray noteLog() const
    {
        QFile f(BaseFolder + "notelog.nxl");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Connects a chat socket to a listener on 127.0.0.1 (CheckNotes needs the chat on).
    void chatOn()
    {
        ASSERT_TRUE(chatHost.listen(QHostAddress::LocalHost, 0));
        chatSocket.setRemoteHost("127.0.0.1");
        chatSocket.setRemotePort(chatHost.serverPort());
        chatSocket.setConnected(true);
        ASSERT_TRUE(WaitUntil([&] { return chatSocket.isEstablished(); }, 3));
        SetChatSocket(&chatSocket);
    }

    QTemporaryDir dir;
    SavedNameServerSettings savedSettings;
    TappedNoxnamed server;
    IPPort nsSocket;
    // Declared after its socket so that it is destroyed before it.
    NameServerClient client{&nsSocket};
    QTcpServer chatHost;
    IPPort chatSocket;
    QStringList status;
    // Not owned: the player belongs to the program from SetUp until TearDown replaces it.
    RecordingSoundPlayer *sound = nullptr;
    std::unique_ptr<SoundPlayer> previousPlayer;
};

const QString kCarolsNote = QStringLiteral("To: alice@example.org\r\nFrom: carol@example.org\r\n"
                                           "Time: Time: 05-Mar-2024; 03:07 PM\r\nSubject: Lunch?\r\n\r\nAt noon?");

} // namespace

// Types a note as a user would and compares the sent frame with the labels that were on screen.
TEST_F(NotesWindowTest, TheComposeFaceSendsTheNoteAndCloses)
{
    // The blanks around the recipient must be gone both in the label and in field 8 of the
    // request.
    QPointer<MsgForm> f = openComposeFace("  " + kBob + " ");
    EXPECT_EQ(MsgFormOpen, 1);
    EXPECT_EQ(f->windowTitle(), "Leave A Note...");
    EXPECT_EQ(f->LabelTo->text(), "To: " + kBob);
    EXPECT_EQ(f->LabelFrom->text(), "From: " + kAlice);
    EXPECT_TRUE(f->LabelDate->text().startsWith("Time: "));
    EXPECT_EQ(f->ComOkay->text(), "&Send");
    EXPECT_EQ(f->ComCancel->text(), "&Cancel");
    EXPECT_FALSE(f->TextMessage->isVisible());
    EXPECT_FALSE(f->ComPrevious->isVisible());
    EXPECT_FALSE(f->ComNext->isVisible());
    EXPECT_TRUE(f->TextNote->isVisible());

    // Typed key by key because this checks the limit on typing: the text has 41 characters and the
    // field stops at NoteSubjectLimit.
    QTest::keyClicks(f->TextSubject, "Hello there, this subject is far too long");
    EXPECT_EQ(f->TextSubject->text().size(), NoteSubjectLimit);
    f->TextSubject->setText("Hello");
    f->TextNote->setFocus();
    QTest::keyClicks(f->TextNote, "line one");
    QTest::keyClick(f->TextNote, Qt::Key_Return);
    QTest::keyClicks(f->TextNote, "line two");
    // Copied before the click, because the label is deleted with the window and the sent note must
    // carry this very line.
    const QString timeLine = f->LabelDate->text();
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !f; }, 5)) << "a sent note closes the window";
    EXPECT_EQ(MsgFormOpen, 0);

    ASSERT_EQ(server.requests().size(), 1);
    const auto &r = server.requests().first();
    EXPECT_EQ(r.word, "NOX_LMSG");
    EXPECT_EQ(r.fields.value(8), kBob);
    // The Return key puts a bare line feed into the editor, but the note goes out with carriage
    // return plus line feed.
    EXPECT_EQ(r.rest, "To: " + kBob + "\r\nFrom: " + kAlice + "\r\n" + timeLine +
                          "\r\nSubject: Hello\r\n\r\nline one\r\nline two");
    EXPECT_FALSE(IsBusy());
}

// A refused connection must not cost the user the text: the window stays, and the same button
// sends the note once the port is right.
TEST_F(NotesWindowTest, AFailedSendKeepsTheNoteForAnotherTry)
{
    // Must exist before the click that fails, so that the message box is recorded instead of
    // waiting for a user.
    MsgBoxScript boxes;
    NameServerPort = PortWithNothingListening(); // the connection is refused
    QPointer<MsgForm> f = openComposeFace(kBob);
    f->TextNote->setPlainText("keep me");
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_TRUE(f);
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls().first().text, "Can't Connect.  Check 'Name Server' DNS/IP In Host Setup And/Or Try Again.");
    EXPECT_EQ(boxes.calls().first().title, "NoxConference");
    EXPECT_EQ(f->TextNote->toPlainText(), "keep me");
    EXPECT_EQ(f->ComOkay->text(), "&Send");
    EXPECT_FALSE(IsBusy());

    // Only the setting changes, so the second click shows that the port is read anew for each send
    // and that the body was kept.
    NameServerPort = server.port();
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !f; }, 5));
    const QStringList left = notesFor(kBob);
    ASSERT_EQ(left.size(), 1) << left.join(u'|').toStdString();
    // The subject was left empty, so just the end is compared: the empty line after the headers
    // and then the body.
    EXPECT_TRUE(left[0].endsWith("\r\n\r\nkeep me")) << left[0].toStdString();
}

// Walks forward to the last note and one step back, checking at both ends that the button leading
// further is disabled.
TEST_F(NotesWindowTest, TheReadFaceStepsThroughTheNotes)
{
    QPointer<MsgForm> f = openReadFace({"one", "two", "three"});
    EXPECT_EQ(f->windowTitle(), "You Have 3 Notes...");
    EXPECT_EQ(f->ComOkay->text(), "&Close");
    EXPECT_EQ(f->ComCancel->text(), "&Reply");
    EXPECT_TRUE(f->TextMessage->isVisible());
    EXPECT_FALSE(f->TextNote->isVisible());
    EXPECT_FALSE(f->LabelTo->isVisible());
    // The window keeps the text with its original line ends; the editor turns them into single
    // line feeds, which is why the next check is written differently.
    EXPECT_EQ(f->shownText(), ShownNoteText("one", 1, 3));
    EXPECT_TRUE(f->TextMessage->toPlainText().startsWith("Note 1 of 3:\n" + QString(26, '*') + "\none\n"));
    EXPECT_FALSE(f->ComPrevious->isEnabled());
    EXPECT_TRUE(f->ComNext->isEnabled());
    // The notes now belong to the window, so stepping does not touch the global list.
    EXPECT_EQ(NotesList, QStringList(1)) << "the window took the notes";

    QTest::mouseClick(f->ComNext, Qt::LeftButton);
    EXPECT_TRUE(f->ComPrevious->isEnabled());
    EXPECT_TRUE(f->ComNext->isEnabled());
    QTest::mouseClick(f->ComNext, Qt::LeftButton);
    EXPECT_EQ(f->noteShown(), 3);
    EXPECT_EQ(f->shownText(), ShownNoteText("three", 3, 3));
    EXPECT_FALSE(f->ComNext->isEnabled());
    QTest::mouseClick(f->ComPrevious, Qt::LeftButton);
    EXPECT_EQ(f->noteShown(), 2);

    // Typing into the shown note changes nothing.
    QTest::keyClicks(f->TextMessage, "xyz");
    EXPECT_EQ(f->shownText(), ShownNoteText("two", 2, 3));

    // Copy Note puts the note on the clipboard.
    f->MenuEditCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(ShownNoteText("two", 2, 3)).replace("\r\n", "\n"));

    // Read before closing and compared after reopening, to show that neither stepping nor an empty
    // read face writes to the log.
    const QByteArray logged = noteLog();
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !f; }, 2));
    EXPECT_EQ(MsgFormOpen, 0);

    // Reopened without a new fetch: nothing to show, nothing logged again.
    f = openReadFace({});
    EXPECT_EQ(f->noteCount(), 0);
    EXPECT_EQ(f->TextMessage->toPlainText(), QString());
    EXPECT_FALSE(f->ComNext->isEnabled());
    EXPECT_FALSE(f->ComPrevious->isEnabled());
    EXPECT_FALSE(f->ComCancel->isEnabled()) << "nothing to reply to";
    EXPECT_EQ(noteLog(), logged);
    const QByteArray r(26, '*');
    EXPECT_EQ(logged, r + "\r\none\r\n\r\n" + r + "\r\ntwo\r\n\r\n" + r + "\r\nthree\r\n\r\n");
}

// Covers the two cases the longer walk leaves out: a single note, and notes that arrive while the
// window is already open.
TEST_F(NotesWindowTest, OneNoteIsCountedInTheSingularAndCannotBeStepped)
{
    QPointer<MsgForm> f = openReadFace({"only"});
    EXPECT_EQ(f->windowTitle(), "You Have 1 Note...");
    EXPECT_FALSE(f->ComPrevious->isEnabled());
    EXPECT_FALSE(f->ComNext->isEnabled());

    // A later count frame finds the window loaded: brought forward, not reloaded.
    NotesList.append("later");
    NoteMode = 2;
    ShowNotesWindow();
    EXPECT_EQ(TheMsgForm(), f.data());
    EXPECT_EQ(f->noteCount(), 1);
    EXPECT_EQ(NotesList, QStringList({QString(), "later"})) << "waits for the next read face";
}

// Reply and Cancel are the same button, so pressing it twice must lead from the note to the
// compose face and back without sending. The body outlives cancelling and a failed send, and only
// a successful send empties it.
TEST_F(NotesWindowTest, AReplyAnswersTheSenderAndReturnsToTheNote)
{
    // The note to answer is the second one, so the way back can be told from simply showing the
    // first again.
    QPointer<MsgForm> f = openReadFace({"first", kCarolsNote});
    QTest::mouseClick(f->ComNext, Qt::LeftButton);
    QTest::mouseClick(f->ComCancel, Qt::LeftButton); // Reply
    // A reply has its own mode because it ends differently from a new note: it returns to the note
    // it answers instead of closing.
    EXPECT_EQ(f->mode(), 3);
    // Taken from the From line of the shown note, as the subject is from its Subject line.
    EXPECT_EQ(NoteRecipient, "carol@example.org");
    EXPECT_EQ(f->LabelTo->text(), "To: carol@example.org");
    EXPECT_EQ(f->TextSubject->text(), "Lunch?");
    EXPECT_EQ(f->ComOkay->text(), "&Send");
    EXPECT_EQ(f->ComCancel->text(), "&Cancel");
    EXPECT_TRUE(f->TextNote->isVisible());
    EXPECT_FALSE(f->TextMessage->isVisible());
    EXPECT_FALSE(f->ComNext->isVisible());
    f->TextNote->setPlainText("Yes, at noon.");

    QTest::mouseClick(f->ComCancel, Qt::LeftButton); // back to the same note
    EXPECT_EQ(f->ComCancel->text(), "&Reply");
    EXPECT_EQ(f->noteShown(), 2);
    EXPECT_EQ(f->shownText(), ShownNoteText(kCarolsNote, 2, 2));
    EXPECT_TRUE(f->TextMessage->isVisible());
    EXPECT_TRUE(f->ComPrevious->isEnabled());
    EXPECT_FALSE(f->ComNext->isEnabled());
    EXPECT_TRUE(server.requests().isEmpty());

    // A failed reply keeps the compose face and the body.
    MsgBoxScript boxes;
    NameServerPort = PortWithNothingListening();
    // Opens the compose face again; the recipient and subject are filled in from the note, while
    // the body still holds the earlier text.
    QTest::mouseClick(f->ComCancel, Qt::LeftButton);
    EXPECT_EQ(f->TextNote->toPlainText(), "Yes, at noon.") << "the body keeps what it held";
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(f->ComOkay->text(), "&Send");
    EXPECT_EQ(f->TextNote->toPlainText(), "Yes, at noon.");

    // A successful one empties the body and returns to the note.
    NameServerPort = server.port();
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    // Unlike a new note, a sent reply leaves the window open.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ComOkay->text(), "&Close");
    EXPECT_EQ(f->TextNote->toPlainText(), QString());
    EXPECT_EQ(f->shownText(), ShownNoteText(kCarolsNote, 2, 2));
    // Reading with value(0) gives an empty string when no note arrived, so the checks below fail
    // with a message instead of indexing past the end.
    const QString sent = notesFor("carol@example.org").value(0);
    EXPECT_TRUE(sent.startsWith("To: carol@example.org\r\nFrom: " + kAlice + "\r\nTime: ")) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith("\r\nSubject: Lunch?\r\n\r\nYes, at noon.")) << sent.toStdString();
}

// Plays both users in one process, one after the other, by exchanging the profile between the
// steps. The order matters: alice's note waits on the server before bob has an account, and bob
// must register before he can fetch.
TEST_F(NotesWindowTest, ANoteGoesToTheNameServerAndComesBackAsTheReadFace)
{
    // Alice leaves a note for Bob.
    QPointer<MsgForm> f = openComposeFace(kBob);
    f->TextSubject->setText("Meeting");
    f->TextNote->setPlainText("Tomorrow at ten.\nRoom 2.");
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !f; }, 5));

    // Bob checks his notes: with the chat off he is told to start it, and nothing is asked.
    OwnProfile.UserName = "bob";
    OwnProfile.Email = kBob;
    OwnProfile.Password = "bobpw";
    // Connects the menu commands and the notes window to this client; from here the test uses the
    // menu as the program does.
    InstallNotesHooks(&client);
    MsgBoxScript boxes;
    // No chat socket is set yet, so the command ends in a message box, and the request count stays
    // at the one for alice's note.
    MenuWWWNotes_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls().first().text.startsWith("The Chat Host Must Be Started In Order To Check Notes."));
    EXPECT_EQ(server.requests().size(), 1);

    // Starting his chat registers him, which gives his account its password.
    ASSERT_EQ(client.RegisterAddress(), QString());
    chatOn();
    MenuWWWNotes_Click();
    // The window is opened by the reply to the fetch, not by this test, so the test has to wait
    // for it to appear.
    ASSERT_TRUE(WaitUntil([&] { return TheMsgForm() != nullptr; }, 5));
    f = TheMsgForm();
    EXPECT_EQ(f->mode(), 2);
    EXPECT_EQ(f->windowTitle(), "You Have 1 Note...");
    EXPECT_TRUE(f->shownText().contains("From: " + kAlice + "\r\n"));
    // Typed with a bare line feed, the two lines come back separated by carriage return plus line
    // feed.
    EXPECT_TRUE(f->shownText().contains("Subject: Meeting\r\n\r\nTomorrow at ten.\r\nRoom 2.\r\n"));
    EXPECT_TRUE(noteLog().contains("Subject: Meeting\r\n\r\nTomorrow at ten.\r\nRoom 2.\r\n\r\n"));
    EXPECT_EQ(NotesList, QStringList(1));
    EXPECT_TRUE(status.contains("NoxTalk: Checking Host For Notes...\r\n"));
    // Fetching took the note off the server, so a second fetch with the same account finds none.
    EXPECT_EQ(server.fetchNotes(kBob, "bobpw"), QStringList()) << "delivered";
    EXPECT_FALSE(IsBusy());

    // Bob replies to Alice from the read face.
    QTest::mouseClick(f->ComCancel, Qt::LeftButton);
    EXPECT_EQ(NoteRecipient, kAlice);
    EXPECT_EQ(f->TextSubject->text(), "Meeting");
    f->TextNote->setPlainText("Fine.");
    QTest::mouseClick(f->ComOkay, Qt::LeftButton);
    EXPECT_EQ(f->ComOkay->text(), "&Close");
    // Alice never registered in this test, so her first registration can take place here, as
    // notesFor requires.
    const QStringList forAlice = notesFor(kAlice);
    ASSERT_EQ(forAlice.size(), 1) << forAlice.join(u'|').toStdString();
    EXPECT_TRUE(forAlice[0].startsWith("To: " + kAlice + "\r\nFrom: " + kBob + "\r\n")) << forAlice[0].toStdString();
}

// Follows the menu command through two modal windows, the prompt for a recipient and then the
// compose face, and cancels so that nothing is sent.
TEST_F(NotesWindowTest, TheTextPromptOpensTheComposeFaceForThePick)
{
    AddressRecord a;
    a.Email = kBob;
    // The prompt offers the addresses of the current group, so bob has to be written into group 0
    // before it opens.
    ASSERT_TRUE(WriteAddressGroup(0, {a}));
    CurrentAddressGroup = 0;
    OwnProfile.Target = kBob; // preselected in the prompt's list
    QString label;
    bool wasModal = false;
    // Both helpers are set up before the command runs, because it does not return until its modal
    // windows are closed.
    nox::testing::WhenModal<InputForm> prompt([](InputForm *p) {
        EXPECT_EQ(p->LabelInput->text(), "Send A Note To User:");
        EXPECT_TRUE(p->ComOkay->isEnabled()) << "the notes window is installed";
        QTest::mouseClick(p->ComOkay, Qt::LeftButton);
    });
    nox::testing::WhenModal<MsgForm> notes([&](MsgForm *m) {
        // Copied out while the window exists; after Cancel there is nothing left to ask.
        label = m->LabelTo->text();
        wasModal = m->isModal();
        QTest::mouseClick(m->ComCancel, Qt::LeftButton);
    });
    MenuWWWNoteSend_Click();
    EXPECT_EQ(prompt.seen(), 1);
    EXPECT_EQ(notes.seen(), 1);
    EXPECT_EQ(label, "To: " + kBob);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(NoteMode, 1);
    // The window is counted as open until it is really gone, which can take a turn of the event
    // loop after the command returns.
    EXPECT_TRUE(WaitUntil([] { return MsgFormOpen == 0; }, 2));
    EXPECT_TRUE(server.requests().isEmpty()) << "cancelled";
    EXPECT_FALSE(IsBusy());
}

// Checks typing and setting the text separately, since both have to respect the limit.
TEST_F(NotesWindowTest, TheBodyHoldsAtMost1600Characters)
{
    QPointer<MsgForm> f = openComposeFace(kBob);
    f->TextNote->setPlainText(QString(1590, 'a'));
    f->TextNote->moveCursor(QTextCursor::End);
    // Of the 20 keys only the first 10 fit after 1590 characters; the rest are ignored and the
    // existing text stays.
    QTest::keyClicks(f->TextNote, QString(20, 'b'));
    EXPECT_EQ(f->TextNote->toPlainText(), QString(1590, 'a') + QString(10, 'b'));
    // A longer text set in one go is cut to the limit instead of being refused.
    f->TextNote->setPlainText(QString(2000, 'c'));
    EXPECT_EQ(f->TextNote->toPlainText().size(), NoteTextLimit);
    QTest::mouseClick(f->ComCancel, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !f; }, 2)) << "Cancel on a new note closes the window";
}
