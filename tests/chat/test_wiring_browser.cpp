// The program's own browser reaches the other tool windows through the main window's launchers:
// a page served by python3's http.server on 127.0.0.1, opened from the main window's menu and
// clicked in the real window. A "mailto:" link opens the real composer for its address; an "ftp:"
// link carrying a port fetches its file from vsftpd on 127.0.0.1 into the path chosen in the file
// dialog, in the transfer window the shut-down then closes.
#include "wiring_support.h"
#include "ftp_link_support.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

#include "browser/SurferForm.h"
#include "browser/core/BrowserSettings.h"
#include "fixtures/web_servers.h"
#include "ftp/ftp_servers.h"
#include "mail/MailWindows.h"
#include "mail/MessageForm.h"
#include "support/surfer_support.h"

using namespace nox;
using namespace nox::testing;
using nox::test::FtpServerProcess;

namespace {

class BrowserLinks : public WiringFixture {
protected:
    void SetUp() override
    {
        WiringFixture::SetUp();
        ASSERT_TRUE(web.start()) << web.lastError().toStdString();
        UpdateOwnProfile([](SessionProfile &p) { p.Email = QStringLiteral("alice@example.org"); });
        FtpDownloadRunning = 0;
    }
    void TearDown() override
    {
        CloseFtpLinkWindows();
        if (QPointer<SurferForm> b = TheSurferForm()) {
            b->close();
            WaitUntil([&] { return !b; }, 2);
        }
        if (QPointer<MessageForm> c = MessageFormWindow()) {
            c->close();
            delete c.data();
        }
        YieldOnce();
        HomeUrl = savedHome;
        for (QString *v : {&MailToAddress, &MailSubjectHandOff, &MailBodyHandOff, &MailServerHandOff, &OriginalMessageText,
                           &FtpLinkHost, &FtpLinkRemotePath, &FtpLinkTarget})
            v->clear();
        FtpDownloadRunning = 0;
        LinksActive = 0;
        WiringFixture::TearDown();
    }
    // Serves the page and opens it in the browser from the main window's menu.
    SurferForm *openPage(const QByteArray &html)
    {
        EXPECT_TRUE(web.writeDoc(QStringLiteral("links.html"), html));
        HomeUrl = web.url(QStringLiteral("/links.html"));
        form->MenuWWWLatest->trigger();
        SurferForm *f = TheSurferForm();
        EXPECT_TRUE(f);
        if (f) {
            EXPECT_TRUE(WaitPageDone(f)) << f->LabelStatus->text().toStdString();
        }
        return f;
    }
    PythonWebServer web;
    QString savedHome = HomeUrl;
};

} // namespace

TEST_F(BrowserLinks, AMailtoLinkOpensTheComposerForItsAddressAndNothingElse)
{
    // What earlier openers may have left: none of it belongs to this mail.
    MailSubjectHandOff = QStringLiteral("Re: an older mail");
    MailBodyHandOff = QStringLiteral("[FORWARDED MESSAGE]\r\n\r\nold text");
    MailServerHandOff = QStringLiteral("pop.old.example");
    OriginalMessageText = QStringLiteral("the message answered earlier");

    SurferForm *f = openPage("<html><body><p>Write to <a href=\"mailto:Friend@Example.org\">a friend</a>.<br></body></html>\n");
    ASSERT_TRUE(f);
    ASSERT_TRUE(ClickLink(f, "mailto:"));
    QPointer<MessageForm> composer = MessageFormWindow();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->isVisible());
    EXPECT_TRUE(MessageFormOpen);
    EXPECT_FALSE(composer->TextTo->isHidden());
    EXPECT_EQ(composer->TextTo->text(), "friend@example.org"); // a followed link is lower-cased whole
    EXPECT_EQ(composer->TextSubject->text(), "");
    EXPECT_EQ(composer->TextNote->toPlainText(), "");
    EXPECT_EQ(composer->Text1->text(), "");
    composer->MenuEdit_Click();
    EXPECT_FALSE(composer->MenuEditInsert->isEnabled()); // no message to quote
    EXPECT_TRUE(MailToAddress.isEmpty());
    EXPECT_EQ(form->toolWindow(ToolWindow::MailComposer), composer.data());
    EXPECT_FALSE(f->BrowserBusy);

    // A second mail link while the composer is open brings that composer forward unchanged and
    // leaves no address behind for the next window that reads one.
    composer->TextSubject->setText(QStringLiteral("Hello"));
    ASSERT_TRUE(ClickLink(f, "mailto:"));
    EXPECT_EQ(MessageFormWindow(), composer.data());
    EXPECT_EQ(composer->TextSubject->text(), "Hello");
    EXPECT_TRUE(MailToAddress.isEmpty());
}

TEST_F(BrowserLinks, AnFtpLinkWithAPortFetchesItsFileIntoTheChosenPath)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP() << "vsftpd is not installed";
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd());
    // The anonymous root is where the logon starts; the link names the file from there, in lower
    // case as every followed link is requested.
    const QByteArray bytes = nox::test::Pattern(200 * 1024 + 17, 5);
    ASSERT_TRUE(nox::test::WriteFile(server.root() + QStringLiteral("/linked.bin"), bytes));
    const QString link = QStringLiteral("ftp://127.0.0.1:%1/linked.bin").arg(server.port());
    SurferForm *f = openPage("<html><body><a href=\"" + link.toUtf8() + "\">The file</a><br></body></html>\n");
    ASSERT_TRUE(f);

    QString folder, caption;
    AnswerNextFileDialog(f, QStringLiteral("saved copy.bin"), &folder, &caption);
    ASSERT_TRUE(ClickLink(f, "ftp:"));
    EXPECT_EQ(FtpLinkHost, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    const QString target = QDir(folder).filePath(QStringLiteral("saved copy.bin"));
    EXPECT_EQ(QFileInfo(FtpLinkTarget).absoluteFilePath(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(FtpDownloadRunning, 1);
    QPointer<FtpForm> w = FtpLinkWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(form->toolWindow(ToolWindow::FtpLink), w.data());
    ASSERT_TRUE(WaitUntil([&] { return !w || !w->linkDownload()->isRunning(); }, 20));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("received successfully"))) << w->Label1->text().toStdString();
    EXPECT_TRUE(nox::test::ReadFile(target) == bytes) << QFileInfo(target).size();

    // The shut-down closes the finished fetch's window with the other tool windows.
    bool cancel = true;
    form->Form_Unload(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(WaitUntil([&] { return !w; }, 3));
    EXPECT_EQ(FtpDownloadRunning, 0);
}
