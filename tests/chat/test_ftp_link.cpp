// The main window's FTP launchers and the fetch of a web page's "ftp:" link in the file-transfer
// window, against vsftpd started here on 127.0.0.1.
#include "wiring_support.h"
#include "ftp_link_support.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "chat/TransferForm.h"
#include "ftp/FtpClientForm.h"
#include "ftp/core/FtpLinkDownload.h"
#include "ftp/ftp_servers.h"
#include "shared/ToolHooks.h"

using namespace nox;
using namespace nox::testing;
using nox::test::FtpServerProcess;

namespace {

// Fixture for the link tests. The hand-over between browser and transfer window runs through
// globals, so each test must leave them empty for the next.
class FtpLinkTest : public WiringFixture {
protected:
    void SetUp() override
    {
        WiringFixture::SetUp();
        ASSERT_TRUE(local.isValid());
        UpdateOwnProfile([](SessionProfile &p) { p.Email = QStringLiteral("alice@example.org"); });
    }
    void TearDown() override
    {
        // The windows go first, while the main window and the rest of the base fixture still
        // exist; the globals are cleared only after that.
        CloseFtpLinkWindows();
        if (QPointer<FtpClientForm> f = FtpClientWindow()) {
            f->close();
            // A closed window isn't necessarily deleted at once. The QPointer turns null when it
            // is, and the wait lets that happen before the base is torn down.
            WaitUntil([&] { return !f; }, 3);
        }
        FtpLinkHost.clear();
        FtpLinkRemotePath.clear();
        FtpLinkTarget.clear();
        FtpDownloadRunning = 0;
        WiringFixture::TearDown();
    }
    // Sets the hand-over as the browser does and calls the hook.
    FtpForm *follow(const QString &host, const QString &remotePath, const QString &target)
    {
        // The hook takes no arguments, so host, path and target must be in the globals before it
        // is called. FtpDownloadRunning is raised here too, on the caller's side; the window's
        // part is to put it back to 0 when it closes.
        FtpLinkHost = host;
        FtpLinkRemotePath = remotePath;
        FtpLinkTarget = target;
        FtpDownloadRunning = 1;
        EXPECT_TRUE(bool(StartFtpLinkDownloadHook));
        // EXPECT_TRUE records the failure but goes on, and ASSERT can't be used in a function that
        // returns a value. This check keeps an empty hook from being called.
        if (!StartFtpLinkDownloadHook)
            return nullptr;
        StartFtpLinkDownloadHook();
        return FtpLinkWindow();
    }
    QTemporaryDir local;
};

} // namespace

// The button and the menu entry lead to the same window: the second launcher has to find the open
// one, which comparing the two pointers proves.
TEST_F(FtpLinkTest, TheFtpLaunchersOpenTheFtpWindow)
{
    ASSERT_TRUE(form->Command1->isEnabled());
    ASSERT_TRUE(form->MenuWWWFTP->isEnabled());
    form->Command1->click();
    QPointer<FtpClientForm> ftp = FtpClientWindow();
    ASSERT_TRUE(ftp);
    EXPECT_TRUE(ftp->isVisible());
    EXPECT_TRUE(FtpClientFormOpen);
    EXPECT_EQ(form->toolWindow(ToolWindow::Ftp), ftp.data());
    form->MenuWWWFTP->trigger();
    EXPECT_EQ(FtpClientWindow(), ftp.data()); // one instance
}

TEST_F(FtpLinkTest, ALinkFetchesItsFileAnonymouslyIntoTheChosenPath)
{
    // Without vsftpd on the machine the test is skipped, not failed.
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd());
    const QByteArray bytes = nox::test::Pattern(300 * 1024, 9);
    // work() is the folder as this process writes to it, remoteWork() the same folder as named in
    // the link. The space in the name checks that the path reaches the server unbroken.
    ASSERT_TRUE(nox::test::WriteFile(server.work() + QStringLiteral("/linked file.bin"), bytes));
    const QString target = local.filePath(QStringLiteral("saved.bin"));
    QPointer<FtpForm> w = follow(server.hostText(), server.remoteWork() + QStringLiteral("/linked file.bin"), target);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("NoxFile Transfer"));
    ASSERT_TRUE(WaitUntil([&] { return !w->linkDownload()->isRunning(); }, 20));
    EXPECT_TRUE(nox::test::ReadFile(target) == bytes);
    // The .part file next to the target must be gone once the file is complete.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("received successfully"))) << w->Label1->text().toStdString();
    EXPECT_EQ(w->PicProgress->text(), QStringLiteral("100%"));
    EXPECT_EQ(FtpDownloadRunning, 1); // until the window closes
    // Once the fetch is over ComCancel closes the window; while it runs, the same button only ends
    // the fetch.
    w->ComCancel->click();
    ASSERT_TRUE(WaitUntil([&] { return !w; }, 3));
    EXPECT_EQ(FtpDownloadRunning, 0);
}

// A failed fetch must not touch a file already at the target, so the old content is compared and
// not just its existence.
TEST_F(FtpLinkTest, AMissingFileIsAFailureAndTheOldFileStays)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd());
    const QString target = local.filePath(QStringLiteral("keep.txt"));
    ASSERT_TRUE(nox::test::WriteFile(target, "keep"));
    QPointer<FtpForm> w = follow(server.hostText(), server.remoteWork() + QStringLiteral("/missing.txt"), target);
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitUntil([&] { return !w->linkDownload()->isRunning(); }, 20));
    EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("Failed"))) << w->Label1->text().toStdString();
    EXPECT_EQ(nox::test::ReadFile(target), QByteArray("keep"));
    // With no fetch running the window accepts close() and releases FtpDownloadRunning, after a
    // failure just as after a success.
    w->close();
    ASSERT_TRUE(WaitUntil([&] { return !w; }, 3));
    EXPECT_EQ(FtpDownloadRunning, 0);
}

TEST_F(FtpLinkTest, TheWindowStaysWhileTheFileComesInAndCancelEndsIt)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    // At 200000 bytes a second the 4 MiB file needs about 21 seconds, which leaves time to act
    // while it is still coming in.
    ASSERT_TRUE(server.startVsftpd({QStringLiteral("anon_max_rate=200000")}));
    ASSERT_TRUE(nox::test::WriteFile(server.work() + QStringLiteral("/slow.bin"), nox::test::Pattern(4 * 1024 * 1024)));
    const QString target = local.filePath(QStringLiteral("slow.bin"));
    QPointer<FtpForm> w = follow(server.hostText(), server.remoteWork() + QStringLiteral("/slow.bin"), target);
    ASSERT_TRUE(w);
    // A percentage other than 0% means that data has arrived, so the close and the cancel below
    // meet a fetch in full swing and not one still connecting.
    ASSERT_TRUE(WaitUntil([&] { return w->PicProgress->text() != QLatin1String("") && w->PicProgress->text() != QLatin1String("0%"); }, 20));
    w->close();
    EXPECT_TRUE(w); // refused while the file comes in
    EXPECT_EQ(FtpDownloadRunning, 1);
    w->ComCancel->click();
    // There is no wait before this check: the click must have ended the fetch by the time it
    // returns.
    EXPECT_FALSE(w->linkDownload()->isRunning());
    EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("Cancelled"))) << w->Label1->text().toStdString();
    // Neither the target nor its partial file may remain after a cancel.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    w->close();
    ASSERT_TRUE(WaitUntil([&] { return !w; }, 3));
    EXPECT_EQ(FtpDownloadRunning, 0);
}

// The main window asks before it closes. A running link fetch makes it refuse and leaves the fetch
// alone; an idle transfer window is closed along with it.
TEST_F(FtpLinkTest, TheShutDownRefusesWhileTheLinkFileComesInAndClosesTheWindowAfterwards)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd({QStringLiteral("anon_max_rate=200000")}));
    ASSERT_TRUE(nox::test::WriteFile(server.work() + QStringLiteral("/slow.bin"), nox::test::Pattern(4 * 1024 * 1024)));
    QPointer<FtpForm> w = follow(server.hostText(), server.remoteWork() + QStringLiteral("/slow.bin"), local.filePath(QStringLiteral("slow.bin")));
    ASSERT_TRUE(w);
    EXPECT_EQ(form->toolWindow(ToolWindow::FtpLink), w.data());
    ASSERT_TRUE(WaitUntil([&] { return w->PicProgress->text() != QLatin1String("") && w->PicProgress->text() != QLatin1String("0%"); }, 20));
    // Earlier message boxes are dropped so that the last one recorded must come from this attempt
    // to close.
    boxes.clear();
    bool cancel = false;
    // cancel is passed by reference and comes back true when the close is refused.
    form->Form_Unload(cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->linkDownload()->isRunning());
    EXPECT_FALSE(form->isClosing());
    ASSERT_FALSE(boxes.calls().isEmpty());
    EXPECT_EQ(boxes.calls().last().text, "There are open windows you need to close before exiting.");

    w->ComCancel->click(); // the fetch ends; the window stays until it is closed
    ASSERT_TRUE(w);
    // cancel still holds true from the first attempt, so the false below shows that this call
    // wrote it.
    form->Form_Unload(cancel);
    EXPECT_FALSE(cancel);
    ASSERT_TRUE(WaitUntil([&] { return !w; }, 3));
    EXPECT_EQ(FtpDownloadRunning, 0);
}
