// The FTP window driven like a user against vsftpd and pyftpdlib (started here on 127.0.0.1), and
// against a scripted server whose listing names paths outside the folder.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ftp/core/FtpSettings.h"
#include "ftp_servers.h"
#include "ftp_window_support.h"
#include "platform/core/ftpcontrol.h"
#include "platform/progressbox.h"
#include "scripted_ftp_server.h"
#include "shared/core/ViewerTable.h"
#include "support/accessible_names.h"

using namespace nox;
using namespace nox::test;

namespace {

class FtpWindowBase : public FtpWindowFixture {
protected:
    void SetUp() override
    {
        FtpWindowFixture::SetUp();
        ASSERT_TRUE(local.isValid());
    }
    // Adds a session for the server and connects through the window.
    void connectTo(const QString &hostText, const QString &remoteDir, const QString &user = QStringLiteral("anonymous"),
                   const QString &password = QStringLiteral("tester@example.org"))
    {
        open();
        form->FTP1->setTimings({5, 10, 5, 10, 2});
        form->TextHostName->setEditText(QStringLiteral("Test Server"));
        form->ComAdd->click();
        form->TextServerName->setText(hostText);
        form->TextUserName->setText(user);
        form->TextPassword->setText(password);
        form->TextLocalDir->setText(local.path());
        form->TextRemoteDir->setText(remoteDir);
        form->Command1->click();
        ASSERT_TRUE(settled());
        ASSERT_EQ(form->Command1->text(), QStringLiteral("Disconnect")) << boxTexts().join(u'|').toStdString();
        ASSERT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString();
    }
    QTemporaryDir local;
};

// Every TEST_P on this fixture runs once for each server kind. Where the servers answer
// differently, the test asks server.kind().
class FtpWindowServers : public FtpWindowBase, public ::testing::WithParamInterface<FtpServerProcess::Kind> {
protected:
    void SetUp() override
    {
        // Checked before the base set-up, so that nothing is created for a server that is not
        // installed. A skip in SetUp also keeps the test body from running.
        if (!FtpServerProcess::available(GetParam()))
            GTEST_SKIP() << "server not installed";
        FtpWindowBase::SetUp();
        ASSERT_TRUE(GetParam() == FtpServerProcess::Vsftpd ? server.startVsftpd() : server.startPyftpdlib());
    }
    FtpServerProcess server;
};

} // namespace

TEST_P(FtpWindowServers, FoldersTransfersRenameDeleteAndView)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/readme.txt"), "hello\r\n"));
    QDir(server.work()).mkdir(QStringLiteral("sub"));
    if (server.kind() == FtpServerProcess::Vsftpd) {
        ASSERT_TRUE(QFile::link(QStringLiteral("readme.txt"), server.work() + QStringLiteral("/link to.txt")));
    }
    connectTo(server.hostText(), server.remoteWork());
    EXPECT_EQ(form->ListRemoteDirs->item(0)->text(), QStringLiteral(".."));
    EXPECT_TRUE(texts(form->ListRemoteDirs).contains(QStringLiteral("sub")));
    EXPECT_TRUE(texts(form->ListRemoteFiles).contains(QStringLiteral("readme.txt")));
    if (server.kind() == FtpServerProcess::Vsftpd) {
        EXPECT_TRUE(texts(form->ListRemoteFiles).contains(QStringLiteral("link to.txt")));
    }
    EXPECT_EQ(form->ListLocalDirs->item(0)->text(), QStringLiteral(".."));
    EXPECT_TRUE(form->ComRemoteRefresh->isEnabled());

    // Change into a folder and back.
    select(form->ListRemoteDirs, {QStringLiteral("sub")});
    form->ListRemoteDirs_DblClick();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(form->LabelRemoteDir->text().endsWith(QStringLiteral("/sub"))) << form->LabelRemoteDir->text().toStdString();
    form->ListRemoteDirs->setCurrentRow(0);
    form->ListRemoteDirs_DblClick();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(texts(form->ListRemoteDirs).contains(QStringLiteral("sub")));

    // Make and remove a folder.
    answers = {QStringLiteral("made here")};
    form->ComRemoteNew->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QFileInfo(server.work() + QStringLiteral("/made here")).isDir());
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    select(form->ListRemoteDirs, {QStringLiteral("made here")});
    form->ComRemoteRem->click();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(QFileInfo::exists(server.work() + QStringLiteral("/made here")));

    // Upload three files (one with a blank in its name), then fetch them back.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("one.bin"), Pattern(700 * 1024, 3)},
        {QStringLiteral("with blank.txt"), QByteArray("a line\r\n")},
        {QStringLiteral("three.dat"), Pattern(5000, 4)},
    };
    for (const auto &[name, bytes] : files)
        ASSERT_TRUE(WriteFile(local.filePath(name), bytes));
    form->ComLocalRefresh->click();
    QStringList names;
    for (const auto &f : files)
        names.append(f.first);
    select(form->ListLocalFiles, names);
    form->ComUpload->click();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString();
    for (const auto &[name, bytes] : files)
        EXPECT_TRUE(ReadFile(server.work() + u'/' + name) == bytes) << name.toStdString();
    EXPECT_TRUE(form->Command1->isEnabled());

    for (const auto &f : files)
        QFile::remove(local.filePath(f.first));
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    select(form->ListRemoteFiles, names);
    const QString last = SelectedNames(form->ListRemoteFiles).last();
    QStringList receiving;
    QObject::connect(form->FTP1, &FtpControl::StartTransfer, [&] { receiving.append(form->LabelLocalDir->text()); });
    sounds->played.clear();
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(receiving, (QStringList{QStringLiteral("Receiving 1 of 3"), QStringLiteral("Receiving 2 of 3"),
                                      QStringLiteral("Receiving 3 of 3")}));
    EXPECT_EQ(sounds->played, QStringList{QStringLiteral("event2.wav")});
    ASSERT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString();
    for (const auto &[name, bytes] : files) {
        EXPECT_TRUE(ReadFile(local.filePath(name)) == bytes) << name.toStdString();
        EXPECT_FALSE(QFile::exists(local.filePath(name + QStringLiteral(".part"))));
    }
    EXPECT_EQ(form->LabelStatus->text(),
              QStringLiteral("NoxFTP: Transfer Complete - file ") + last + QStringLiteral(" received successfully."));
    EXPECT_TRUE(texts(form->ListLocalFiles).contains(QStringLiteral("with blank.txt")));
    EXPECT_TRUE(form->LabelLocalDir->text().size() <= 45);

    // Rename and delete on the server.
    select(form->ListRemoteFiles, {QStringLiteral("three.dat")});
    answers = {QStringLiteral("renamed.dat")};
    form->ComRemoteRename->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QFile::exists(server.work() + QStringLiteral("/renamed.dat")));
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    select(form->ListRemoteFiles, {QStringLiteral("renamed.dat")});
    msg->answer(MsgResult::OK);
    form->ComRemoteDelete->click();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(QFile::exists(server.work() + QStringLiteral("/renamed.dat")));
    EXPECT_EQ(msg->calls().last().title, QStringLiteral("Delete File"));

    // View a remote text file through a viewer that records what it was given.
    const QString record = local.filePath(QStringLiteral("viewed.record"));
    const QString viewer = local.filePath(QStringLiteral("viewer.sh"));
    ASSERT_TRUE(WriteFile(viewer, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\n"));
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ViewerTable = {ViewerEntry{viewer + QStringLiteral(" | .txt"), QString()}};
    ViewerCount = 1;
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    select(form->ListRemoteFiles, {QStringLiteral("with blank.txt")});
    form->ListRemoteFiles_DblClick();
    ASSERT_TRUE(settled());
    const QString downloaded = BaseFolder + QStringLiteral("download/with blank.txt");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record) && !ReadFile(record).isEmpty(); }, 10));
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)), downloaded);
    EXPECT_EQ(ReadFile(downloaded), QByteArray("a line\r\n"));

    // Disconnect empties the panes.
    form->Command1->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form->Command1->text(), QStringLiteral("Connect"));
    EXPECT_EQ(form->ListRemoteFiles->count(), 0);
    EXPECT_EQ(form->ListLocalDirs->count(), 0);
    EXPECT_TRUE(form->TextServerName->isEnabled());
}

TEST_P(FtpWindowServers, MasksAreGlobbedOrTheRefusalShownWithThePanesUsable)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/b.log"), "b"));
    connectTo(server.hostText(), server.remoteWork());
    form->TextRemoteMask->setText(QStringLiteral("*.txt"));
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    if (server.kind() == FtpServerProcess::Vsftpd) {
        EXPECT_TRUE(boxTexts().isEmpty());
        EXPECT_EQ(texts(form->ListRemoteFiles), QStringList{QStringLiteral("a.txt")});
    } else {
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_TRUE(boxTexts().first().startsWith(QStringLiteral("550"))) << boxTexts().first().toStdString();
    }
    // Either way the pane still works.
    EXPECT_TRUE(form->ComRemoteRefresh->isEnabled());
    EXPECT_TRUE(form->ListRemoteFiles->isEnabled());
    EXPECT_FALSE(form->ListingPending);
    form->TextRemoteMask->setText(QStringLiteral("*.*"));
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(texts(form->ListRemoteFiles).contains(QStringLiteral("b.log")));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpWindowServers,
                         ::testing::Values(FtpServerProcess::Vsftpd, FtpServerProcess::Pyftpdlib),
                         [](const auto &info) {
                             // The returned text becomes the last part of the test name, so it
                             // must be unique and free of blanks and dashes.
                             return std::string(info.param == FtpServerProcess::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

// ---- Broken transfers and cancelling (vsftpd, slowed down so there is time to act) ----

namespace {
// Connects during set-up, so the test bodies begin with both files already in the remote pane.
class FtpWindowSlow : public FtpWindowBase {
protected:
    void SetUp() override
    {
        if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
            GTEST_SKIP() << "vsftpd not installed";
        FtpWindowBase::SetUp();
        // The rate is in bytes per second. At 300,000 the 4 MiB file needs about 14 seconds, so
        // the thresholds of 100 KiB and 50 KiB used below are passed long before it ends. The 1
        // KiB file would arrive almost at once.
        ASSERT_TRUE(server.startVsftpd({QStringLiteral("anon_max_rate=300000")}));
        ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/first.bin"), Pattern(4 * 1024 * 1024, 5)));
        ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/second.bin"), Pattern(1024, 6)));
        connectTo(server.hostText(), server.remoteWork());
    }
    FtpServerProcess server;
};
} // namespace

TEST_F(FtpWindowSlow, ADownloadCutOffByTheServerIsAFailureAndLeavesTheOldFile)
{
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("first.bin")), "older copy"));
    bool cut = false;
    QObject::connect(form->FTP1, &FtpControl::Transfer, [&](qint64 n) {
        if (!cut && n > 100 * 1024) {
            cut = true;
            EXPECT_TRUE(form->PicProgHolder->isVisibleTo(form)); // vsftpd names the size: the bar shows
            server.killSessions();
        }
    });
    select(form->ListRemoteFiles, {QStringLiteral("first.bin")});
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(cut);
    ASSERT_EQ(boxTexts().size(), 1);
    // The control's own reason, read before the cancel step clears it.
    EXPECT_FALSE(boxTexts().first().isEmpty());
    EXPECT_NE(boxTexts().first(), QStringLiteral("Transfer Aborted."));
    // The status row says so too, not that the server's word is awaited.
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("NoxFTP: Transfer Failed - ") + boxTexts().first());
    EXPECT_TRUE(form->LabelStatus->isVisibleTo(form));
    EXPECT_FALSE(form->LabelStatus->text().contains(QStringLiteral("received successfully")));
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("first.bin"))), QByteArray("older copy"));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("first.bin.part"))));
    EXPECT_FALSE(form->isBusy());
    EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_F(FtpWindowSlow, CancelEndsTheWholeBatch)
{
    bool cancelled = false;
    QObject::connect(form->FTP1, &FtpControl::Transfer, [&](qint64 n) {
        if (!cancelled && n > 50 * 1024) {
            cancelled = true;
            QMetaObject::invokeMethod(form->Command3, "click", Qt::QueuedConnection);
        }
    });
    select(form->ListRemoteFiles, {QStringLiteral("first.bin"), QStringLiteral("second.bin")});
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString(); // an interruption is not reported
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("second.bin"))));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("first.bin"))));
    EXPECT_FALSE(form->LabelStatus->text().contains(QStringLiteral("received successfully")));
    EXPECT_TRUE(sounds->played.isEmpty());
    // The session is still in step: a listing works.
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(texts(form->ListRemoteFiles).contains(QStringLiteral("second.bin")));
}

// ---- A hostile listing ----

TEST_F(FtpWindowBase, ListingNamesThatClimbOutWriteNothingOutsideTheFolder)
{
    ScriptedFtpServer hostile({
        QStringLiteral("-rw-r--r--    1 0        0              13 Dec 26 14:00 ../../x.txt"),
        QStringLiteral("01-02-24  10:30AM                   13 ..\\..\\y.txt"),
        QStringLiteral("-rw-r--r--    1 0        0              13 Dec 26 14:00 /tmp/abs.txt"),
        QStringLiteral("lrwxrwxrwx    1 0        0               5 Dec 26 14:00 fine.txt -> ../../x.txt"),
        QStringLiteral("drwxr-xr-x    2 0        0            4096 Dec 26 14:00 ../.."),
    });
    QDir(local.path()).mkpath(QStringLiteral("a/b"));
    const QString chosen = local.filePath(QStringLiteral("a/b"));
    connectTo(hostile.hostText(), QStringLiteral("/"));
    answers = {chosen};
    form->ComLocalChange->click();
    ASSERT_EQ(form->localFolder(), chosen);
    EXPECT_EQ(texts(form->ListRemoteFiles), QStringList{QStringLiteral("fine.txt")});
    EXPECT_EQ(texts(form->ListRemoteDirs), QStringList{QStringLiteral("..")});

    // Even a name that got into the list some other way is not joined to the folder.
    form->ListRemoteFiles->addItem(QStringLiteral("../../x.txt"));
    select(form->ListRemoteFiles, {QStringLiteral("fine.txt"), QStringLiteral("../../x.txt")});
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ReadFile(chosen + QStringLiteral("/fine.txt")), QByteArray("hostile bytes"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Invalid File Name.")});
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(local.filePath(QStringLiteral("a"))).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(hostile.retrieved, QStringList{QStringLiteral("fine.txt")}); // nothing else was even asked for
}

TEST_F(FtpWindowBase, AnEndlessListingIsCutAtTheLimitAndTheUserIsTold)
{
    ListingLimitScope limit(50);
    ScriptedFtpServer flood({});
    flood.floodLines = 300000; // endless for a window that keeps 50
    connectTo(flood.hostText(), QStringLiteral("/"));
    EXPECT_EQ(form->RawListing.size(), 50);
    EXPECT_EQ(form->ListRemoteFiles->count(), 50);
    EXPECT_EQ(form->ListRemoteFiles->item(49)->text(), QStringLiteral("file49.txt"));
    EXPECT_LT(flood.floodSent, flood.floodLines); // the rest was never read
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("NoxFTP: Listing Too Long - Only The First 50 Entries Are Shown."));
    EXPECT_FALSE(form->ListingPending);
    EXPECT_TRUE(form->ComRemoteRefresh->isEnabled());
    // The session is still in step: the next listing is read and cut the same way.
    form->ComRemoteRefresh->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form->RawListing.size(), 50);
    EXPECT_EQ(form->ListRemoteFiles->count(), 50);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(flood.commands.filter(QStringLiteral("ABOR")).size(), 2) << flood.commands.join(u'|').toStdString();
}

TEST_F(FtpWindowBase, TransferButtonsBetweenThePanesCarryTheirNames)
{
    open();
    EXPECT_EQ(form->ComDownload->accessibleName(), QStringLiteral("Download"));
    EXPECT_EQ(form->ComUpload->accessibleName(), QStringLiteral("Upload"));
    // The status row is read out by its words as they change, not by a fixed name.
    EXPECT_EQ(AccessibleText(form->LabelStatus), QStringLiteral("Not Connected"));
    form->TextServerName->setText(QStringLiteral("nodot"));
    form->Command1->click(); // refused at once; the row says "Connecting..."
    ASSERT_TRUE(settled());
    EXPECT_EQ(AccessibleText(form->LabelStatus), QStringLiteral("Connecting..."));
    EXPECT_EQ(LabelsNamedOverTheirWords(form), QStringList());
    EXPECT_TRUE(form->ComDownload->text().isEmpty());
    EXPECT_EQ(form->helpTopicOf(form->ComDownload), 56);
    EXPECT_EQ(form->helpTopicOf(form->TextRemoteMask), 51);
    EXPECT_EQ(form->helpTopicOf(form->TextHostName), 0);
}

// ---- The status row, the extended listings and the local pane ----

TEST_P(FtpWindowServers, ARefusedUploadSaysWhatHappenedInTheStatusRow)
{
    // A folder where the file would go: the server cannot create it (vsftpd: 553).
    ASSERT_TRUE(QDir().mkpath(server.work() + QStringLiteral("/clash.txt")));
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("clash.txt")), "some bytes"));
    connectTo(server.hostText(), server.remoteWork());
    select(form->ListLocalFiles, {QStringLiteral("clash.txt")});
    form->ComUpload->click();
    ASSERT_TRUE(settled());
    ASSERT_EQ(boxTexts().size(), 1);
    if (server.kind() == FtpServerProcess::Vsftpd) {
        EXPECT_TRUE(boxTexts().first().startsWith(QStringLiteral("553"))) << boxTexts().first().toStdString();
    }
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("NoxFTP: Transfer Failed - ") + boxTexts().first());
    EXPECT_TRUE(form->LabelStatus->isVisibleTo(form));
    EXPECT_FALSE(form->isBusy());
    EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_P(FtpWindowServers, TheBarShowsOnlyForSizedTransfers)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/sized.bin"), Pattern(2 * 1024 * 1024, 7)));
    connectTo(server.hostText(), server.remoteWork());
    bool barSeen = false;
    QStringList percents;
    bool busyWhileMoving = true;
    QObject::connect(form->FTP1, &FtpControl::Transfer, [&](qint64) {
        // Sized or not, the window counts as busy while data moves: commands only beep.
        busyWhileMoving = busyWhileMoving && form->isBusy();
        barSeen = barSeen || form->PicProgHolder->isVisibleTo(form);
        if (percents.isEmpty() || percents.last() != form->PicProgress->text())
            percents.append(form->PicProgress->text());
    });
    select(form->ListRemoteFiles, {QStringLiteral("sized.bin")});
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(boxTexts().isEmpty());
    EXPECT_TRUE(ReadFile(local.filePath(QStringLiteral("sized.bin"))) == Pattern(2 * 1024 * 1024, 7));
    EXPECT_FALSE(form->PicProgHolder->isVisibleTo(form));
    EXPECT_TRUE(busyWhileMoving);
    EXPECT_FALSE(form->isBusy());
    if (server.kind() == FtpServerProcess::Vsftpd) {
        // vsftpd names the size in its 150 reply.
        EXPECT_TRUE(barSeen);
        EXPECT_EQ(percents.last(), QStringLiteral("100%"));
    } else {
        // pyftpdlib starts with 125 and no size: no bar, the trail stays in the status row.
        EXPECT_FALSE(barSeen);
        EXPECT_TRUE(form->PicProgress->text().isEmpty());
    }
}

TEST_P(FtpWindowServers, RemoteExtendedListingAndEnlargeReduce)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/NOEXT"), "x"));
    connectTo(server.hostText(), server.remoteWork());
    // The name has no dot, so the file list leaves it out, while the extended listing below still
    // has it.
    EXPECT_FALSE(texts(form->ListRemoteFiles).contains(QStringLiteral("NOEXT")));
    form->ComRemoteExt->click();
    EXPECT_TRUE(form->TextExtended->isVisibleTo(form));
    const QString text = form->TextExtended->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Directory Of: ") + form->LabelRemoteDir->text() + QStringLiteral("\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("NOEXT"))); // listed here, not in the file list
    // Both positions are saved before enlarging, because reducing must bring back exactly these
    // and not just something smaller.
    const QRect listing = form->TextExtended->geometry(), closeButton = form->ComCloseExtended->geometry();
    // The same button works both ways: the first click enlarges the listing and hides the
    // connection controls, the next one undoes it.
    form->Command5->click();
    EXPECT_EQ(form->Command5->text(), QStringLiteral("&Reduce"));
    EXPECT_GT(form->TextExtended->height(), listing.height());
    EXPECT_FALSE(form->Command1->isVisibleTo(form));
    form->Command5->click();
    EXPECT_EQ(form->TextExtended->geometry(), listing);
    EXPECT_EQ(form->ComCloseExtended->geometry(), closeButton);
    EXPECT_TRUE(form->Command1->isVisibleTo(form));
    form->ComCloseExtended->click();
    EXPECT_FALSE(form->TextExtended->isVisibleTo(form));
}

TEST_F(FtpWindowBase, DisconnectAfterTheServerTimedOutShowsItsReplyAndSkipsTheLogoff)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd({QStringLiteral("idle_session_timeout=1")}));
    connectTo(server.hostText(), server.remoteWork());
    ASSERT_TRUE(WaitUntil([&] { return !form->FTP1->isLoggedOn(); }, 10));
    form->Command1->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("421 Timeout."));
    EXPECT_EQ(form->Command1->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(FtpWindowBase, LocalFolderAndFileCommands)
{
    ScriptedFtpServer server({});
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("a.txt")), "abc"));
    // 3 + 1,024 bytes give the total of 1,027 expected below, large enough to need a grouping
    // comma.
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("b.txt")), QByteArray(1024, 'b')));
    QDir(local.path()).mkpath(QStringLiteral("full/inner"));
    connectTo(server.hostText(), QStringLiteral("/"));
    EXPECT_EQ(texts(form->ListLocalDirs), (QStringList{QStringLiteral(".."), QStringLiteral("full")}));
    EXPECT_EQ(texts(form->ListLocalFiles), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // The extended listing counts the files and groups the total.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The text is built during the click, so the fixed locale is needed only here and is given up
    // before the checks.
    form->ComLocalExt->click();
    QLocale::setDefault(QLocale::system());
    EXPECT_TRUE(form->TextExtended->toPlainText().endsWith(QStringLiteral("\n\n 2 Files, 1,027 Bytes.")))
        << form->TextExtended->toPlainText().toStdString();
    form->ComCloseExtended->click();

    // New folder; a folder that holds something is not removed.
    answers = {QStringLiteral("made")};
    form->ComLocalNew->click();
    EXPECT_TRUE(texts(form->ListLocalDirs).contains(QStringLiteral("made")));
    select(form->ListLocalDirs, {QStringLiteral("full")});
    // The folder holds "inner", so it must stay, with a message. The empty folder "made" goes
    // without one further down.
    form->ComLocalRem->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Directory Is Not Empty. Can't Remove.")});
    EXPECT_TRUE(QFileInfo(local.filePath(QStringLiteral("full"))).isDir());
    // Emptied so that the next comparison sees only the messages that follow it.
    msg->clear();
    select(form->ListLocalDirs, {QStringLiteral("made")});
    form->ComLocalRem->click();
    EXPECT_FALSE(QFileInfo::exists(local.filePath(QStringLiteral("made"))));

    // Renaming onto an existing name is refused.
    select(form->ListLocalFiles, {QStringLiteral("a.txt")});
    answers = {QStringLiteral("b.txt")};
    // The new name belongs to b.txt, which must keep its 1,024 bytes. The refusal uses the same
    // message as an invalid name.
    form->ComLocalRename->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Invalid File Name.")});
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("b.txt"))), QByteArray(1024, 'b'));
    msg->clear();

    // Two selected files are asked about one by one; a refusal keeps that one.
    select(form->ListLocalFiles, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // Answers are used in the order they are queued: Cancel goes to a.txt, OK to b.txt. The first
    // refusal must not end the round of questions.
    msg->answer(MsgResult::Cancel);
    msg->answer(MsgResult::OK);
    form->ComLocalDelete->click();
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Delete The File 'a.txt'?"), QStringLiteral("Delete The File 'b.txt'?")}));
    EXPECT_TRUE(QFile::exists(local.filePath(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("b.txt"))));

    // Into a folder and back up.
    select(form->ListLocalDirs, {QStringLiteral("full")});
    form->ListLocalDirs_DblClick();
    EXPECT_EQ(form->localFolder(), local.filePath(QStringLiteral("full")));
    EXPECT_EQ(texts(form->ListLocalDirs), (QStringList{QStringLiteral(".."), QStringLiteral("inner")}));
    // Row 0 is "..", which leads from "full" back to the temporary folder.
    form->ListLocalDirs->setCurrentRow(0);
    form->ListLocalDirs_DblClick();
    EXPECT_EQ(form->localFolder(), local.path());
}

TEST_F(FtpWindowBase, ATransferWithNothingSelectedDoesNothing)
{
    ScriptedFtpServer server({QStringLiteral("-rw-r--r--    1 0        0              13 Dec 26 14:00 x.txt")});
    connectTo(server.hostText(), QStringLiteral("/"));
    const QString status = form->LabelStatus->text();
    form->ListRemoteFiles->clearSelection();
    form->ComDownload->click();
    ASSERT_TRUE(settled());
    form->ComUpload->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form->LabelStatus->text(), status); // no "received successfully" for nothing
    EXPECT_TRUE(sounds->played.isEmpty());
    EXPECT_TRUE(server.retrieved.isEmpty());
    EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_F(FtpWindowBase, ARefusedLogonIsShownAndTheSessionBlockComesBack)
{
    if (!FtpServerProcess::available(FtpServerProcess::Pyftpdlib))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startPyftpdlib());
    open();
    form->TextHostName->setEditText(QStringLiteral("Wrong Password"));
    form->ComAdd->click();
    form->TextServerName->setText(server.hostText());
    form->TextUserName->setText(QStringLiteral("nox"));
    form->TextPassword->setText(QStringLiteral("not the password"));
    form->TextLocalDir->setText(local.path());
    form->Command1->click();
    ASSERT_TRUE(settled());
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts().first().startsWith(QStringLiteral("530"))) << boxTexts().first().toStdString();
    EXPECT_EQ(form->Command1->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(form->Command1->isEnabled());
    EXPECT_TRUE(form->TextServerName->isEnabled());
    EXPECT_FALSE(form->Command3->isEnabled());
    EXPECT_EQ(form->ListLocalDirs->count(), 0);
    EXPECT_FALSE(form->FTP1->isConnected());
}

TEST_F(FtpWindowBase, TheWindowKeepsItsDesignSize)
{
    open();
    const QSize design = form->size();
    // Wider and lower at once, so that growing and shrinking are both covered.
    form->resize(design.width() + 80, design.height() - 40);
    // The size may come back only after events have been handled, so the test waits for it instead
    // of checking at once.
    ASSERT_TRUE(WaitUntil([&] { return form->size() == design; }, 3));
}
