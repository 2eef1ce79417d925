// The mail windows driven offscreen against the real servers: a message with an attachment goes
// out through the composer to the SMTP sink, is put in the POP mailbox, comes back with Get Mail,
// and decodes to the same bytes.
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "mail/EmailForm.h"
#include "mail/FolderForm.h"
#include "mail/MailWindows.h"
#include "mail/MessageForm.h"
#include "shared/FileDialog.h"
#include "shared/core/Globals.h"
#include "shared/core/HelpTopics.h"
#include "mail/core/MailRetrieval.h"
#include "mail/core/MailTexts.h"
#include "mail_servers.h"
#include "mail_test_support.h"
#include "platform/core/popcontrol.h"
#include "platform/core/smtpcontrol.h"
#include "platform/core/textfiles.h"
#include "platform/core/uucode.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"

using namespace nox;
using namespace nox::test;

namespace {

class MailWindowsTest : public MailFolderFixture {
protected:
    void SetUp() override
    {
        MailFolderFixture::SetUp();
        QDir().mkpath(BaseFolder + QStringLiteral("download"));
        QDir().mkpath(BaseFolder + QStringLiteral("nxefiles"));
        MailRetrieval::SetSettleSeconds(0.05);
        OwnProfile.Email = QStringLiteral("me@example.org");
        ViewerTable.clear();
        ViewerCount = 0;
    }
    void TearDown() override
    {
        for (QWidget *w : {static_cast<QWidget *>(MessageFormWindow()), static_cast<QWidget *>(EmailFormWindow())}) {
            if (w) {
                QPointer<QWidget> g(w);
                w->close();
                delete g.data();
            }
        }
        MailRetrieval::SetSettleSeconds(1.0);
        MailFolderFixture::TearDown();
    }
    // MAIN with messages 1..n: subject "s<n>", body "body <n>", stored in that order.
    static bool fillMain(int count)
    {
        const QString main = FolderPath(QStringLiteral("folder"));
        QList<MailHeaderRecord> list;
        for (int n = 1; n <= count; ++n) {
            MailHeaderRecord r;
            r.FileNumber = n;
            r.Subject = QStringLiteral("s") + QString::number(n);
            r.DateStored = 40000 + n;
            list << r;
            textfiles::writeAll(MessageFilePath(main, 'e', n), QStringLiteral("body %1\r\n").arg(n));
            textfiles::writeAll(MessageFilePath(main, 'h', n), QStringLiteral("Subject: s%1\r\n").arg(n));
        }
        return RewriteIndex(main, list);
    }
    // Opens the mail window, adds a session for the server's mailbox and presses "&Get Mail".
    static EmailForm *getMail(const DovecotServer &dovecot, bool clearFromHost = false)
    {
        EmailForm *mail = OpenEmailForm();
        mail->TextHostName->setEditText(QStringLiteral("Test session"));
        mail->ComAdd_Click();
        mail->TextServerName->setText(dovecot.server());
        mail->TextUserName->setText(DovecotServer::user());
        mail->TextPassword->setText(DovecotServer::password());
        if (clearFromHost)
            mail->CheckDelete->setChecked(true);
        mail->ComConnect_Click();
        return mail;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Answers the next file dialog: the file chosen (its " UUENCODE This File" box as given), or
    // Cancel when path is empty.
    static void answerNextFileDialog(const QString &path, bool encode)
    {
        if (!path.isEmpty())
            FileDialogFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
        auto *poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, path, encode] {
            auto *d = qobject_cast<frmform *>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll->deleteLater();
            if (path.isEmpty()) {
                d->cmdCancel->click();
                return;
            }
            d->txtFileName->setText(QFileInfo(path).fileName());
            d->CheckMerge->setChecked(encode);
            d->cmdOk->click();
        });
        poll->start();
    }
    MsgBoxScript boxes;
};

} // namespace

TEST_F(MailWindowsTest, AnAttachmentSentThroughTheComposerComesBackByteForByte)
{
    SmtpSink sink;
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(sink.start(&why)) << why.toStdString();
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();

    // A binary file, its last encoded line starting with "." (14 bytes after whole lines).
    QByteArray data(45 * 3 + 14, Qt::Uninitialized);
    QRandomGenerator g(42);
    for (char &c : data)
        c = char(g.bounded(256));
    data[0] = 0; // certainly not text
    const QString attachment = base_.path() + QStringLiteral("/photo.bin");
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    MailToAddress = QStringLiteral("Alice <alice@example.org>");
    MailSubjectHandOff = QStringLiteral("The photo");
    MessageForm *composer = OpenMessageForm();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(MailToAddress.isEmpty());
    composer->Text1->setText(sink.server());
    composer->TextNote->setPlainText(QStringLiteral("Here it is.\n.\nBye"));
    // The dialog's " UUENCODE This File" box unticked: a binary file still goes encoded.
    answerNextFileDialog(attachment, false);
    composer->CheckAttach->setChecked(true);
    ASSERT_EQ(composer->AttachmentPath, attachment);
    EXPECT_FALSE(composer->EncodeAttachment);
    QPointer<MessageForm> guard(composer);
    composer->ComOkay_Click();
    EXPECT_FALSE(composer->close()) << "the composer stays while it sends";
    ASSERT_TRUE(WaitUntil([&] { return !guard || !guard->isVisible(); }, 15)) << composer->Status->text().toStdString();
    ASSERT_TRUE(sink.waitFor(1));
    bool told = false;
    for (const MsgBoxCall &c : boxes.calls())
        told = told || c.text.contains(QLatin1String("UUENCODED"));
    EXPECT_TRUE(told);
    EXPECT_EQ(sink.envelope(1), QStringList({"me@example.org", "alice@example.org"}));
    const QByteArray sent = sink.message(1);
    EXPECT_TRUE(sent.contains("\r\nbegin 644 photo.bin\r\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("Note: * This message contains the file photo.bin, which has been\r\n"));

    // The sent copy: listed with To, its size the header text plus the body.
    const QList<MailHeaderRecord> copies = ReadIndex(FolderPath(QStringLiteral("self")));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].To, "<alice@example.org>");
    EXPECT_EQ(copies[0].Date.size(), 25); // the date as passed, without the zone
    EXPECT_EQ(copies[0].Size, readFile(MessageFilePath(FolderPath(QStringLiteral("self")), 'e', 1)).size() +
                                  readFile(MessageFilePath(FolderPath(QStringLiteral("self")), 'h', 1)).size());

    // Delivered into the mailbox, fetched with delete on the server, read and decoded.
    dovecot.addMessage("Return-Path: <me@example.org>\r\n" + sent);
    EmailForm *mail = getMail(dovecot, true);
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->isTransferRunning());
    EXPECT_FALSE(mail->close()) << "the mail window stays while it fetches";
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    EXPECT_TRUE(dovecot.messageFiles().isEmpty());
    EXPECT_EQ(mail->view(), EmailForm::View::Folder);
    ASSERT_EQ(mail->ListMessages->count(), 1);
    EXPECT_TRUE(mail->ListMessages->item(0)->text().contains(QLatin1String("The photo")));

    boxes.answer(MsgResult::Yes); // decode this message?
    mail->ListMessages->setCurrentRow(0);
    mail->ComCode_Click();
    EXPECT_EQ(readFile(BaseFolder + QStringLiteral("download/photo.bin")), data);

    // The sent view lists the copy with the To column.
    mail->Command2_Click();
    ASSERT_EQ(mail->ListMessages->count(), 1);
    EXPECT_TRUE(mail->ListMessages->item(0)->text().contains(QLatin1String("<alice@example.org>")));
    mail->DrawMailProgress(5, 0); // nothing divides by zero
}

TEST_F(MailWindowsTest, TheReadMarkStandsAfterAWideNumberAndReachesItsOwnRecord)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    QList<MailHeaderRecord> list;
    for (int i = 1; i <= 1000; ++i) {
        MailHeaderRecord r;
        r.Subject = QStringLiteral("m") + QString::number(i);
        // Record 1 gets file number 1999 and record 1000 gets 1000, so code that took one for the
        // other would read or mark the wrong message.
        r.FileNumber = 2000 - i; // file numbers that are not record numbers
        // Rising dates keep the shown order equal to the index order, so row 999 is record 1000.
        r.DateStored = 40000 + i;
        list << r;
    }
    ASSERT_TRUE(RewriteIndex(main, list));
    textfiles::writeAll(MessageFilePath(main, 'e', 1000), QStringLiteral("last one\r\n"));
    // Opening the window already shows the last message and marks it as read; no click is needed
    // for the checks below.
    EmailForm *mail = OpenEmailForm();
    ASSERT_EQ(mail->ListMessages->count(), 1000);
    const QString line = mail->ListMessages->item(999)->text();
    // Four digits push the mark from the fourth column to the fifth. A mark written at a fixed
    // column would overwrite the last digit.
    EXPECT_TRUE(line.startsWith(QLatin1String("1000* m1000"))) << line.toStdString();
    EXPECT_TRUE(mail->TextMessage->toPlainText().contains(QLatin1String("last one")));
    const QList<MailHeaderRecord> back = ReadIndex(main);
    // The mark also reaches the file, in the right record; its neighbour stays unread.
    EXPECT_EQ(back[999].ReadFlag, 1);
    EXPECT_EQ(back[998].ReadFlag, 0);
}

TEST_F(MailWindowsTest, SessionsAreSavedSortedWithTheirPasswordsInTheStore)
{
    EmailForm *mail = OpenEmailForm();
    // The names are out of order to show the sorting, and "Cub" has three characters where four
    // are needed. The loop still fires the edits after that name is refused; Home mail keeps its
    // own password below, so they must not land on the entry before.
    for (const char *name : {"Work mail", "Home mail", "Cub"}) {
        mail->TextHostName->setEditText(QString::fromLatin1(name));
        mail->ComAdd_Click();
        mail->TextServerName->setText(QStringLiteral("pop.example.org"));
        mail->TextPassword->setText(QStringLiteral("pw-") + QString::fromLatin1(name));
        // Typing reaches the entry through the box's edit signal.
        emit mail->TextPassword->textEdited(mail->TextPassword->text());
        emit mail->TextServerName->textEdited(mail->TextServerName->text());
    }
    bool said = false;
    for (const MsgBoxCall &c : boxes.calls())
        said = said || c.text == QLatin1String("Name Must Be At Least 4 Characters Long.");
    EXPECT_TRUE(said) << "Cub is too short";
    // Closing the window writes the sessions. The pending events are then handled before the file
    // is read.
    ASSERT_TRUE(mail->close());
    QCoreApplication::processEvents();
    const QList<ServerSessionRecord> saved = LoadSessions(mailPath(QStringLiteral("sessions.nxl")), MailSessionKeys);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].SessionName, "Home mail");
    EXPECT_EQ(saved[1].SessionName, "Work mail");
    EXPECT_EQ(saved[0].Password, "pw-Home mail");
    const QByteArray raw = readFile(mailPath(QStringLiteral("sessions.nxl")));
    // Looks at the raw file, since LoadSessions fills the passwords in from the store and would
    // hide one left on disk.
    EXPECT_FALSE(raw.contains("pw-"));
}

TEST_F(MailWindowsTest, GetMailListsTheNewViewAndRetrieveFetchesTheWholeMessage)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    dovecot.addMessage("From: bob@example.org\r\nSubject: Long one\r\n\r\nfirst line\r\nsecond line\r\nREADME follows\r\n");
    // Deletion is not asked for, so the window ends in the view of new messages with the mail
    // still on the server.
    EmailForm *mail = getMail(dovecot);
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    EXPECT_EQ(mail->LabelLocalDir->text(), "New Message Headers:");
    EXPECT_TRUE(mail->LabelStatus->text().startsWith(QLatin1String("NoxEmail: 1 Message Waiting: "))) << mail->LabelStatus->text().toStdString();
    ASSERT_EQ(mail->ListMessages->count(), 1);
    // The same button serves both views; here its caption shows that it fetches the selected
    // message. Sorting by date is switched off in this view.
    EXPECT_EQ(mail->ComCheck->text(), "Retrieve");
    EXPECT_FALSE(mail->ComSortDate->isEnabled());

    mail->ListMessages->setCurrentRow(0);
    // Fetching the whole message is a second transfer, so it needs a wait of its own.
    mail->ComCheck_Click();
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    const QString shown = mail->TextMessage->toPlainText();
    // The text box reports its line ends as a single LF, so the CRLF of the header block is not
    // found here.
    EXPECT_TRUE(shown.startsWith(QLatin1String("From        : bob@example.org\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("second line"))) << shown.toStdString();
    EXPECT_TRUE(mail->ComReply->isEnabled());
    EXPECT_EQ(dovecot.messageFiles().size(), 1); // reading leaves it on the server

    // A reply hands the subject, the address and the text over to the composer.
    mail->ComReply_Click();
    MessageForm *composer = MessageFormWindow();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->TextTo->text(), "bob@example.org");
    EXPECT_EQ(composer->TextSubject->text(), "Re: Long one");
    composer->MenuEditInsert_Click();
    // The quote starts with the body: the header block shown above the message is not part of it.
    // The dialog with the original is not needed, as inserting works on the text handed over by
    // the reply.
    EXPECT_TRUE(composer->TextNote->toPlainText().startsWith(QLatin1String(">first line\n>second line\n")));
}

TEST_F(MailWindowsTest, AReplyOverAnOpenComposerStillQuotesItsMessage)
{
    // The composer a reply replaces empties the quoted message as it unloads; the new reply must
    // still have its own message to quote.
    const QString main = FolderPath(QStringLiteral("folder"));
    QList<MailHeaderRecord> list;
    for (int n = 1; n <= 2; ++n) {
        MailHeaderRecord r;
        r.FileNumber = n;
        r.From = QStringLiteral("user%1@example.org").arg(n);
        r.Subject = QStringLiteral("s") + QString::number(n);
        r.DateStored = 40000 + n;
        list << r;
        // Sender, subject and body all contain the message number, so a reply that mixes data of
        // two messages is noticed.
        textfiles::writeAll(MessageFilePath(main, 'e', n), QStringLiteral("text of %1\r\n").arg(n));
        textfiles::writeAll(MessageFilePath(main, 'h', n), QStringLiteral("Subject: s%1\r\n").arg(n));
    }
    ASSERT_TRUE(RewriteIndex(main, list));
    EmailForm *mail = OpenEmailForm();
    ASSERT_EQ(mail->ListMessages->count(), 2);
    // The first pass opens a composer and the second replies while it is still open, which is the
    // situation under test.
    for (int row : {0, 1}) {
        mail->ListMessages->setCurrentRow(row);
        mail->ComCheck_Click();
        mail->ComReply_Click();
        // Fetched again in each pass, because the reply replaces the composer and a pointer from
        // the first pass would be stale.
        QPointer<MessageForm> composer = MessageFormWindow();
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->TextTo->text(), QStringLiteral("user%1@example.org").arg(row + 1));
        EXPECT_EQ(composer->TextSubject->text(), QStringLiteral("Re: s%1").arg(row + 1));
        // Checks the handed text itself before the insert, which tells a lost hand-off from a
        // failure in quoting.
        EXPECT_TRUE(OriginalMessageText.startsWith(QStringLiteral("text of %1\r\n").arg(row + 1))) << "row " << row;
        composer->MenuEditInsert_Click();
        EXPECT_TRUE(composer->TextNote->toPlainText().startsWith(QStringLiteral(">text of %1\n").arg(row + 1)))
            << composer->TextNote->toPlainText().toStdString();
    }
}

TEST_F(MailWindowsTest, AReplyWhileTheComposerSendsLeavesItAndHandsNothingOver)
{
    // A server that takes the connection and never greets keeps the composer sending.
    QTcpServer silent;
    // Port 0 lets the system choose a free port; it is read back below for the composer's server
    // box.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString main = FolderPath(QStringLiteral("folder"));
    MailHeaderRecord r;
    r.FileNumber = 1;
    r.From = QStringLiteral("user1@example.org");
    r.Subject = QStringLiteral("s1");
    ASSERT_TRUE(RewriteIndex(main, {r}));
    textfiles::writeAll(MessageFilePath(main, 'e', 1), QStringLiteral("text of 1\r\n"));
    EmailForm *mail = OpenEmailForm();
    ASSERT_EQ(mail->ListMessages->count(), 1);

    MailToAddress = QStringLiteral("bob@example.org");
    QPointer<MessageForm> composer = OpenMessageForm();
    ASSERT_TRUE(composer);
    composer->Text1->setText(QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort()));
    composer->TextNote->setPlainText(QStringLiteral("unsent text"));
    composer->ComOkay_Click();
    // Waits for the connection, so that the composer is certainly in the middle of its send when
    // the reply is pressed.
    ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, 5));
    ASSERT_TRUE(composer->isSending());

    mail->ListMessages->setCurrentRow(0);
    mail->ComCheck_Click();
    mail->ComReply_Click();
    // The reply must neither replace the busy composer nor write into its text.
    EXPECT_EQ(MessageFormWindow(), composer.data());
    EXPECT_EQ(composer->TextNote->toPlainText(), "unsent text");
    // If these globals kept the reply's data, a composer opened later for something else would
    // start with that recipient and subject.
    EXPECT_TRUE(MailSubjectHandOff.isEmpty()); // nothing waits for the next composer to read
    EXPECT_TRUE(MailToAddress.isEmpty());
    EXPECT_TRUE(OriginalMessageText.isEmpty());

    // Deleting the socket closes the connection, which ends the wait for a greeting with an error.
    delete silent.nextPendingConnection(); // the send fails; the composer keeps its text
    ASSERT_TRUE(WaitUntil([&] { return !composer || !composer->isSending(); }, 10));
    // A failed send must keep the window, since it holds the only copy of the typed text in this
    // test.
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->Status->text(), "Failed To Send Mail.");
}

TEST_F(MailWindowsTest, ANewFolderIsMadeInLowerCaseAndFilingMovesTheMarkedMessages)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    ASSERT_TRUE(fillMain(3));
    EmailForm *mail = OpenEmailForm();
    ASSERT_EQ(mail->ListMessages->count(), 3);

    FolderFormMode = 0;
    {
        FolderForm form(mail);
        form.ComboUsers->setEditText(QStringLiteral("Work"));
        form.ComAdd_Click();
        EXPECT_TRUE(QDir(MailRoot() + QStringLiteral("work")).exists());
        EXPECT_FALSE(QDir(MailRoot()).entryList().contains(QStringLiteral("Work")));
        ASSERT_EQ(form.ComboUsers->findText(QStringLiteral("WORK")), 0);
        mail->ListMessages->clearSelection();
        mail->ListMessages->item(0)->setSelected(true);
        mail->ListMessages->item(2)->setSelected(true);
        form.ComboUsers->setCurrentIndex(0);
        boxes.answer(MsgResult::OK);
        form.ComStore_Click();
    }
    const QString work = FolderPath(QStringLiteral("work"));
    const QList<MailHeaderRecord> moved = ReadIndex(work);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0].Subject, "s1");
    EXPECT_EQ(moved[1].Subject, "s3");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'e', 2)), "body 3\r\n");
    const QList<MailHeaderRecord> left = ReadIndex(main);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].Subject, "s2");
    EXPECT_FALSE(QFile::exists(MessageFilePath(main, 'e', 1)));

    CurrentMailFolder = QStringLiteral("WORK");
    mail->DisplayFolder(CurrentMailFolder);
    EXPECT_EQ(mail->LabelLocalDir->text(), "WORK Folder: 2 Messages.");
}

TEST_F(MailWindowsTest, FilingThatCannotRewriteTheShownFolderSaysSoAndKeepsItsMessages)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    ASSERT_TRUE(fillMain(2));
    QDir().mkpath(MailRoot() + QStringLiteral("work"));
    EmailForm *mail = OpenEmailForm();
    ASSERT_EQ(mail->ListMessages->count(), 2);
    // The shown folder's index can no longer be replaced.
    QFile::remove(IndexPath(main));
    QDir().mkpath(IndexPath(main));

    FolderFormMode = 0;
    {
        FolderForm form(mail);
        mail->ListMessages->clearSelection();
        mail->ListMessages->item(0)->setSelected(true);
        form.ComboUsers->setCurrentIndex(form.ComboUsers->findText(QStringLiteral("WORK")));
        boxes.answer(MsgResult::OK);
        boxes.clear();
        form.ComStore_Click();
    }
    ASSERT_EQ(boxes.calls().size(), 2);
    EXPECT_EQ(boxes.calls()[1].text, QStringLiteral("The index of MAIN could not be written: the marked messages are still in MAIN, "
                                                     "and those copied to WORK are there as well."));
    for (int n : {1, 2})
        EXPECT_TRUE(QFile::exists(MessageFilePath(main, 'e', n))) << n;
    EXPECT_EQ(mail->MessageHeaders.size(), 3); // both messages are still the shown folder's
}

TEST_F(MailWindowsTest, ADecodedFileWithoutAnExtensionStartsNoViewer)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    MailHeaderRecord r;
    r.FileNumber = 1;
    r.Subject = QStringLiteral("file");
    ASSERT_TRUE(RewriteIndex(main, {r}));
    // "README" has no dot, so there is no extension to look up in the viewer table.
    textfiles::writeAll(MessageFilePath(main, 'e', 1), QString::fromLatin1(uucode::Encode("data", QStringLiteral("README"))));
    textfiles::writeAll(MessageFilePath(main, 'h', 1), QStringLiteral("Note: * UUENCODED\r\n"));
    // One command with the extensions it handles. An empty extension must not count as a match for
    // this entry, or the command would be started.
    ViewerTable = {ViewerEntry{QStringLiteral("/bin/false | .txt .doc"), QString()}};
    ViewerCount = 1;
    EmailForm *mail = OpenEmailForm();
    // Drops the boxes raised while the window opened, so the last call below belongs to the
    // decoding.
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    mail->ListMessages->setCurrentRow(0);
    mail->ComCode_Click();
    // Decoding itself succeeds; the missing viewer affects just the message shown and leaves the
    // command empty.
    EXPECT_EQ(*textfiles::readAll(BaseFolder + QStringLiteral("download/README")), "data");
    ASSERT_FALSE(boxes.calls().isEmpty());
    EXPECT_TRUE(boxes.calls().last().text.startsWith(QLatin1String("File Was Decoded.  However, No Viewer"))) << boxes.calls().last().text.toStdString();
    EXPECT_TRUE(ViewerCommand.isEmpty());
    ViewerTable.clear();
    ViewerCount = 0;
}

TEST_F(MailWindowsTest, AWindowDestroyedDuringItsTransferIsNotTouchedAfterwards)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    dovecot.addMessage("Subject: x\r\n\r\nbody\r\n");
    EmailForm *mail = getMail(dovecot);
    // Without this check the delete might come after the transfer, and the test would prove
    // nothing.
    ASSERT_TRUE(mail->isTransferRunning());
    delete mail;
    // Runs the event loop for a second. A callback still tied to the deleted window would fire in
    // that time.
    Pause(1.0); // the server's answers arrive for a window that is gone
    // The global pointer must be null again, as later opening and the TearDown of this fixture
    // depend on it.
    EXPECT_EQ(EmailFormWindow(), nullptr);
    EXPECT_EQ(dovecot.messageFiles().size(), 1);
}

TEST_F(MailWindowsTest, DeletingInAFolderRemovesTheFilesAndKeepsTheCounter)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    QList<MailHeaderRecord> list;
    for (int n = 1; n <= 3; ++n) {
        MailHeaderRecord r;
        r.FileNumber = n;
        r.Subject = QStringLiteral("s") + QString::number(n);
        r.DateStored = 40000 + n;
        list << r;
        // No header files are written, so deleting has to cope with a message that has only its
        // body file.
        textfiles::writeAll(MessageFilePath(main, 'e', n), QStringLiteral("body\r\n"));
    }
    ASSERT_TRUE(RewriteIndex(main, list));
    WriteCounter(main, 3);
    EmailForm *mail = OpenEmailForm();
    mail->ListMessages->clearSelection();
    mail->ListMessages->item(0)->setSelected(true);
    mail->ListMessages->item(1)->setSelected(true);
    // Clears earlier boxes, so the first recorded call is the question before deleting.
    boxes.clear();
    boxes.answer(MsgResult::OK);
    mail->ComDeleteMessage_Click();
    ASSERT_FALSE(boxes.calls().isEmpty());
    EXPECT_EQ(boxes.calls().first().text, "Delete Marked Messages?");
    EXPECT_EQ(boxes.calls().first().title, "Delete Message");
    const QList<MailHeaderRecord> left = ReadIndex(main);
    // The index is rewritten without the two rows, and the read flag of the message that stays
    // must survive this.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].Subject, "s3");
    EXPECT_EQ(left[0].ReadFlag, 1); // read when the folder was shown; the mark reached the file
    EXPECT_FALSE(QFile::exists(MessageFilePath(main, 'e', 1)));
    EXPECT_TRUE(QFile::exists(MessageFilePath(main, 'e', 3)));
    // The counter stays at 3 although one message is left, so the next number is 4. Numbering from
    // the count would give 2 and, one message later, overwrite file 3.
    EXPECT_EQ(NextFileNumber(main), 4);
    EXPECT_EQ(mail->LabelLocalDir->text(), "MAIN Folder: 1 Messages.");
}

TEST_F(MailWindowsTest, DeletingInTheNewViewDeletesOnTheServerAndListsWhatIsLeft)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    for (int i = 1; i <= 3; ++i)
        dovecot.addMessage("Subject: n" + QByteArray::number(i) + "\r\n\r\nb\r\n");
    EmailForm *mail = getMail(dovecot);
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    ASSERT_EQ(mail->ListMessages->count(), 3);
    mail->ListMessages->clearSelection();
    // Rows 0 and 2 are not adjacent, so a delete that renumbers after the first one would hit the
    // wrong message.
    mail->ListMessages->item(0)->setSelected(true);
    mail->ListMessages->item(2)->setSelected(true);
    boxes.answer(MsgResult::OK);
    mail->ComDeleteMessage_Click();
    // Deleting is followed by a new listing, so an idle moment alone does not prove the end; the
    // row count must have dropped to one as well.
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning() && mail->ListMessages->count() == 1; }, 20));
    EXPECT_TRUE(mail->ListMessages->item(0)->text().contains(QLatin1String("n2")));
    EXPECT_EQ(dovecot.messageFiles().size(), 1);
}

TEST_F(MailWindowsTest, TheSignatureGoesOutAndTheComposerRemembersItsSettings)
{
    SmtpSink sink;
    QString why;
    ASSERT_TRUE(sink.start(&why)) << why.toStdString();
    MailToAddress = QStringLiteral("bob@example.org");
    MessageForm *composer = OpenMessageForm();
    composer->TextNote->setPlainText(QStringLiteral("-- \nAlice"));
    // Saves the text now in the note box as the signature, so the message text has to be typed
    // afterwards. The file is padded to its fixed length.
    composer->MenuEditSaveSignature_Click();
    EXPECT_EQ(textfiles::readAll(mailPath(QStringLiteral("signatur.nxl")))->size(), 4000);
    composer->TextNote->setPlainText(QStringLiteral("Hello Bob"));
    composer->Text1->setText(sink.server());
    composer->TextName->setText(QStringLiteral("Alice A"));
    composer->TextReplyTo->setText(QStringLiteral("list@example.org"));
    QPointer<MessageForm> guard(composer);
    composer->ComOkay_Click();
    // After a successful send the window deletes itself, so a null guard is the sign of success.
    ASSERT_TRUE(WaitUntil([&] { return !guard; }, 15));
    ASSERT_TRUE(sink.waitFor(1));
    const QByteArray m = sink.message(1);
    // The empty line ends the headers. The signature follows the text on a new line, and the blank
    // after its two dashes is kept.
    EXPECT_TRUE(m.contains("\r\n\r\nHello Bob\r\n-- \r\nAlice\r\n")) << m.toStdString();
    // The reply address differs from the user's own, so it gets a header line of its own; the full
    // name is put before both addresses.
    EXPECT_TRUE(m.contains("Reply-To: Alice A<list@example.org>\r\n"));
    EXPECT_TRUE(m.contains("From: Alice A<me@example.org>\r\n"));
    // One setting a line: recipient, server, reply address and full name, with an empty fifth
    // line. The order matters, as the next composer reads the settings back from this file.
    EXPECT_EQ(*textfiles::readLines(mailPath(QStringLiteral("msetting.nxl"))),
              QStringList({"bob@example.org", sink.server(), "list@example.org", "Alice A", ""}));

    // The next composer brings the settings back; without a handed address the To comes too.
    composer = OpenMessageForm();
    EXPECT_EQ(composer->Text1->text(), sink.server());
    EXPECT_EQ(composer->TextName->text(), "Alice A");
    EXPECT_EQ(composer->TextTo->text(), "bob@example.org");
    EXPECT_TRUE(composer->TextTo->isHidden()); // the address-list layout
    EXPECT_FALSE(composer->Command2->isEnabled()) << "no address book is installed";
}

TEST_F(MailWindowsTest, TheAttachmentBoxFollowsEveryChangeOfItsStateAndIsNeverTickedWithoutAFile)
{
    const QString file = base_.path() + QStringLiteral("/notes.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some notes\r\n");
    }
    MailToAddress = QStringLiteral("bob@example.org");
    MessageForm *composer = OpenMessageForm();
    ASSERT_TRUE(composer);
    composer->show();
    // The space key ticks it as a click does: the file dialog opens; cancelling unticks it.
    answerNextFileDialog(QString(), false);
    composer->CheckAttach->setFocus();
    QTest::keyClick(composer->CheckAttach, Qt::Key_Space);
    EXPECT_FALSE(composer->CheckAttach->isChecked());
    EXPECT_TRUE(composer->AttachmentPath.isEmpty());
    // Ticked in code (as by a mnemonic): the dialog again, and the chosen file is kept.
    answerNextFileDialog(file, true);
    composer->CheckAttach->setChecked(true);
    EXPECT_TRUE(composer->CheckAttach->isChecked());
    EXPECT_EQ(composer->AttachmentPath, file);
    EXPECT_TRUE(composer->EncodeAttachment);
    // Unticked by the keyboard: no file is attached any more.
    QTest::keyClick(composer->CheckAttach, Qt::Key_Space);
    EXPECT_FALSE(composer->CheckAttach->isChecked());
    EXPECT_TRUE(composer->AttachmentPath.isEmpty());
}

TEST_F(MailWindowsTest, DecodingAndTheTooLargePromptNameTheRealFolderTheProgramAndWhatWentWrong)
{
    // A data folder whose name has capitals: the decode prompt names it as it is.
    BaseFolder = base_.path() + QStringLiteral("/Mail Data/");
    EnsureMailFolders();
    QDir().mkpath(BaseFolder + QStringLiteral("download"));
    const QString main = FolderPath(QStringLiteral("folder"));
    MailHeaderRecord small, large;
    small.FileNumber = 1;
    small.Subject = QStringLiteral("not encoded");
    large.FileNumber = 2;
    large.Subject = QStringLiteral("large");
    ASSERT_TRUE(RewriteIndex(main, {small, large}));
    textfiles::writeAll(MessageFilePath(main, 'e', 1), QStringLiteral("just text\r\n"));
    textfiles::writeAll(MessageFilePath(main, 'h', 1), QStringLiteral("Note: * UUENCODED\r\n"));
    textfiles::writeAll(MessageFilePath(main, 'e', 2), QString(30001, QLatin1Char('x')));
    textfiles::writeAll(MessageFilePath(main, 'h', 2), QString());
    EmailForm *mail = OpenEmailForm();
    mail->ListMessages->setCurrentRow(0);
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    boxes.answer(MsgResult::OK);
    mail->ComCode_Click();
    ASSERT_GE(boxes.calls().size(), 2);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Decode This Message And Save The File In The '") + BaseFolder +
                                          QStringLiteral("download/' Directory?"));
    EXPECT_NE(mail->LabelStatus->text(), QStringLiteral("Decoding File...")) << "the failed decode is not still running";

    // Too large to show: offered to the desktop's text program; without an opener, a message that says so.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(base_.path() + QStringLiteral("/empty-bin")));
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    boxes.answer(MsgResult::OK);
    mail->ListMessages->setCurrentRow(1);
    mail->ComCheck_Click();
    qputenv("PATH", savedPath);
    ASSERT_EQ(boxes.calls().size(), 2);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("This message is too large to be viewed in NoxEmail (30001 Bytes).  Would you "
                                                     "like to view it in the desktop's text program?"));
    EXPECT_TRUE(boxes.calls()[1].text.contains(QLatin1String("xdg-open"))) << boxes.calls()[1].text.toStdString();
    EXPECT_TRUE(boxes.calls()[1].text.contains(MessageFilePath(main, 'e', 2))) << boxes.calls()[1].text.toStdString();
}

TEST_F(MailWindowsTest, CancelEndsAHangingLogonAtOnceAndARefusedPasswordShowsTheServersReply)
{
    // A server that takes the connection and never greets.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    EmailForm *mail = OpenEmailForm();
    mail->TextHostName->setEditText(QStringLiteral("Silent session"));
    mail->ComAdd_Click();
    mail->TextServerName->setText(QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort()));
    mail->TextUserName->setText(QStringLiteral("alice"));
    mail->TextPassword->setText(QStringLiteral("pw"));
    mail->ComConnect_Click();
    Pause(0.3);
    ASSERT_TRUE(mail->isTransferRunning());
    ASSERT_TRUE(mail->ComCancel->isEnabled());
    QTest::mouseClick(mail->ComCancel, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 3)) << "Cancel ends the logon at once";
    EXPECT_TRUE(mail->ComConnect->isEnabled());
    EXPECT_FALSE(mail->ComCancel->isEnabled());
    EXPECT_EQ(mail->LabelStatus->text(), QStringLiteral("Cancelled."));

    // dovecot refusing the password: its own reply, not a name look-up failure.
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    mail->TextServerName->setText(dovecot.server());
    mail->TextPassword->setText(QStringLiteral("wrong password"));
    mail->ComConnect_Click();
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 15));
    EXPECT_TRUE(mail->LabelStatus->text().startsWith(QLatin1String("Server: -ERR"))) << mail->LabelStatus->text().toStdString();
}

TEST_F(MailWindowsTest, TheWindowAndItsReaderKeepTheirPlaceBetweenTheFolderViewAndGetMail)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    for (int i = 0; i < 3; ++i)
        dovecot.addMessage("Subject: s\r\n\r\nbody\r\n");
    EmailForm *mail = OpenEmailForm();
    mail->show();
    QCoreApplication::processEvents();
    auto place = [&] {
        QCoreApplication::processEvents();
        return std::make_tuple(mail->height(), mail->TextMessage->geometry(), mail->ListMessages->mapTo(mail, QPoint(0, 0)));
    };
    const auto folderView = place();
    EXPECT_EQ(getMail(dovecot), mail);
    const auto loaded = place();
    bool sawProgress = false;
    std::optional<decltype(place())> during;
    ASSERT_TRUE(WaitUntil([&] {
        if (mail->PicProgHolder->isVisible() && !during) {
            sawProgress = true;
            during = place();
        }
        return !mail->isTransferRunning();
    }, 15));
    const auto after = place();
    EXPECT_EQ(std::get<0>(loaded), std::get<0>(folderView));
    EXPECT_EQ(after, folderView);
    if (during)
        EXPECT_EQ(*during, folderView);
    EXPECT_TRUE(sawProgress);
}

TEST_F(MailWindowsTest, AClickIntoAFilledSessionBoxSelectsItsTextSoTypingReplacesIt)
{
    EmailForm *mail = OpenEmailForm();
    mail->show();
    mail->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mail));
    mail->TextHostName->setEditText(QStringLiteral("Work session"));
    mail->ComAdd_Click();
    mail->TextServerName->setText(QStringLiteral("pop.old-name.example"));
    mail->ListMessages->setFocus();
    QLineEdit *box = mail->TextServerName;
    const QPoint at(box->width() / 3, box->height() / 2);
    // A real click: the press, a small move with the button down, the release.
    QTest::mousePress(box, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QTest::mouseMove(box, at + QPoint(2, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, at + QPoint(2, 0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), QStringLiteral("pop.old-name.example"));
    QTest::keyClicks(box, QStringLiteral("localhost"));
    EXPECT_EQ(box->text(), QStringLiteral("localhost"));
}

TEST_F(MailWindowsTest, HelpOnTheMessageListDescribesTheColumnsAndTheSortRowTheWindowShows)
{
    const QString help = HelpTopicText(57);
    // A list line holds no date (ListLine), and the help names none.
    EXPECT_FALSE(help.contains(QLatin1String("its date"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QLatin1String("size in bytes")));
    // The sort row stands under the list.
    EmailForm *mail = OpenEmailForm();
    mail->show();
    QCoreApplication::processEvents();
    EXPECT_GT(mail->ComSortDate->mapTo(mail, QPoint(0, 0)).y(), mail->ListMessages->mapTo(mail, QPoint(0, mail->ListMessages->height())).y());
    EXPECT_TRUE(help.contains(QLatin1String("under the list")));
    EXPECT_FALSE(help.contains(QLatin1String("above the list")));
}

TEST_F(MailWindowsTest, InTheAddressListLayoutTheToListTakesTheWidthOfTheFieldsBelowIt)
{
    for (const bool fixedTo : {false, true}) {
        SCOPED_TRACE(fixedTo ? "fixed To" : "address list");
        MailToAddress = fixedTo ? QStringLiteral("bob@example.org") : QString();
        MessageForm *composer = OpenMessageForm();
        ASSERT_TRUE(composer);
        composer->show();
        QCoreApplication::processEvents();
        QWidget *to = fixedTo ? static_cast<QWidget *>(composer->TextTo) : static_cast<QWidget *>(composer->TextHostName);
        ASSERT_TRUE(to->isVisible());
        const QRect toBox(to->mapTo(composer, QPoint(0, 0)), to->size());
        const QRect subject(composer->TextSubject->mapTo(composer, QPoint(0, 0)), composer->TextSubject->size());
        EXPECT_EQ(toBox.left(), subject.left());
        EXPECT_EQ(toBox.right(), subject.right());
        QPointer<MessageForm> guard(composer);
        composer->close();
        delete guard.data();
    }
}

TEST_F(MailWindowsTest, GetMailTakesAServerNamedLocalhost)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    dovecot.addMessage("Subject: over localhost\r\n\r\nbody\r\n");
    EmailForm *mail = OpenEmailForm();
    mail->TextHostName->setEditText(QStringLiteral("Local session"));
    mail->ComAdd_Click();
    mail->TextServerName->setText(QStringLiteral("localhost:") + QString::number(dovecot.port()));
    mail->TextUserName->setText(DovecotServer::user());
    mail->TextPassword->setText(DovecotServer::password());
    boxes.clear();
    mail->ComConnect_Click();
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 15));
    EXPECT_TRUE(boxes.calls().isEmpty()) << boxes.calls().first().text.toStdString();
    ASSERT_EQ(mail->ListMessages->count(), 1);
    EXPECT_TRUE(mail->ListMessages->item(0)->text().contains(QLatin1String("over localhost")));
}

TEST_F(MailWindowsTest, ACorrectedServerNameIsSavedAndComesBackInTheNextRun)
{
    {
        EmailForm *mail = OpenEmailForm();
        for (const char *name : {"Work mail", "Home mail"}) {
            mail->TextHostName->setEditText(QString::fromLatin1(name));
            mail->ComAdd_Click();
            for (QLineEdit *box : {mail->TextServerName, mail->TextUserName, mail->TextPassword}) {
                box->selectAll();
                QTest::keyClicks(box, box == mail->TextServerName ? QStringLiteral("pop.wrong.example") : QStringLiteral("alice"));
            }
        }
        ASSERT_TRUE(mail->close());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        // The window comes up with the last session, Home mail. The user names Work mail by
        // typing its name into the session box rather than picking it, and corrects its server.
        EmailForm *mail = OpenEmailForm();
        ASSERT_EQ(mail->TextHostName->currentText(), QStringLiteral("Home mail"));
        ASSERT_EQ(mail->TextServerName->text(), QStringLiteral("pop.wrong.example"));
        mail->TextHostName->lineEdit()->selectAll();
        QTest::keyClicks(mail->TextHostName->lineEdit(), QStringLiteral("Work mail"));
        mail->TextServerName->setFocus();
        mail->TextServerName->selectAll();
        QTest::keyClicks(mail->TextServerName, QStringLiteral("pop.right.example"));
        ASSERT_TRUE(mail->close());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EmailForm *mail = OpenEmailForm();
    EXPECT_EQ(mail->TextHostName->currentText(), QStringLiteral("Work mail"));
    EXPECT_EQ(mail->TextServerName->text(), QStringLiteral("pop.right.example"));
    const QList<ServerSessionRecord> saved = LoadSessions(mailPath(QStringLiteral("sessions.nxl")), MailSessionKeys);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].SessionName, QStringLiteral("Home mail"));
    EXPECT_EQ(saved[0].Server, QStringLiteral("pop.wrong.example"));
    EXPECT_EQ(saved[1].Server, QStringLiteral("pop.right.example"));
}

TEST_F(MailWindowsTest, AUtf8MailWithEncodedWordsIsListedAndShownDecodedWhileItsFilesKeepTheBytes)
{
    DovecotServer dovecot;
    QString why;
    ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
    const QString text = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2014");
    const QByteArray body = text.toUtf8() + "\r\n";
    dovecot.addMessage("From: =?UTF-8?Q?Mia_M=C3=BCller?= <mia@example.org>\r\nTo: alice@example.org\r\n"
                       "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                       body);
    EmailForm *mail = getMail(dovecot);
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    ASSERT_EQ(mail->ListMessages->count(), 1);
    const QString line = mail->ListMessages->item(0)->text();
    EXPECT_TRUE(line.contains(QStringLiteral("Gr\u00fc\u00dfe  "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Mia M\u00fcller <mia@e..."))) << line.toStdString();
    mail->ListMessages->setCurrentRow(0);
    mail->ComCheck_Click();
    ASSERT_TRUE(WaitUntil([&] { return !mail->isTransferRunning(); }, 20));
    const QString shown = mail->TextMessage->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("From        : Mia M\u00fcller <mia@example.org>\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Subject     : Gr\u00fc\u00dfe\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(text)) << shown.toStdString();
    // On disk: the body as received, and the record's fields as they came.
    const QString folder = FolderPath(QStringLiteral("new"));
    EXPECT_EQ(readFile(MessageFilePath(folder, 'e', 1)), body);
    const QList<MailHeaderRecord> index = ReadIndex(folder);
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0].Subject, QStringLiteral("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="));
}

TEST_F(MailWindowsTest, TheComposerSendsTextBeyondWindows1252DeclaredAndKeepsItInTheSentCopy)
{
    SmtpSink sink;
    QString why;
    ASSERT_TRUE(sink.start(&why)) << why.toStdString();
    const QString text = QStringLiteral("Gr\u00fc\u00dfe ") + QString::fromUtf8("\xf0\x9f\x98\x80");
    MailToAddress = QStringLiteral("bob@example.org");
    MessageForm *composer = OpenMessageForm();
    ASSERT_TRUE(composer);
    composer->Text1->setText(sink.server());
    composer->TextSubject->setText(QStringLiteral("Gr\u00fc\u00dfe"));
    composer->TextNote->setPlainText(text);
    QPointer<MessageForm> guard(composer);
    composer->ComOkay_Click();
    ASSERT_TRUE(WaitUntil([&] { return !guard; }, 15));
    ASSERT_TRUE(sink.waitFor(1));
    const QByteArray m = sink.message(1);
    EXPECT_TRUE(m.contains("\r\nMIME-Version: 1.0\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("\r\nContent-Type: text/plain; charset=utf-8\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("\r\nMessage-ID: <")) << m.toStdString();
    EXPECT_TRUE(m.contains("\r\n\r\n" + text.toUtf8() + "\r\n")) << m.toStdString();
    // The sent copy reads back as written.
    const QString self = FolderPath(QStringLiteral("self"));
    const QByteArray copy = readFile(MessageFilePath(self, 'e', 1));
    const QString header = QString::fromLatin1(readFile(MessageFilePath(self, 'h', 1)));
    EXPECT_TRUE(MessageBodyText(copy, header).startsWith(text)) << copy.toStdString();
}
