// Start-up: the splash settling the data folder, and the folder chooser in its data-folder mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs_test_support.h"
#include "platform/core/wait.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/PathForm.h"
#include "shared/core/Globals.h"

using namespace nox;
using nox::testing::writeFile;

namespace {

// Covers how the program settles its data folder at start-up. The splash tries to write
// "noxtalk.hlp" in the program folder; on success that folder becomes BaseFolder and the start-up
// continuation runs. On failure the PathForm chooser opens and stays until a writable folder is
// accepted or the user cancels, which calls the exit hook instead. The tests steer this through
// ProgramFolderOverride and replace both hooks with counters, so neither outcome starts or ends a
// real program.
const QString Mode0Message =
    "The Program cannot Save to the current disk drive.  Please select a drive and path where files can be saved.";
const QString Refusal =
    "The Program can't write to the selected disk drive.  Please select a drive and path where saving is possible.";

// Prepares three kinds of folder: writable, blocked (it exists but the probe file cannot be
// written) and impossible (it cannot be created).
class StartupTest : public nox::testing::DialogGlobalsFixture {
protected:
    void SetUp() override
    {
        DialogGlobalsFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        root = NormalFolderPath(tmp.path());
        BaseFolder.clear();
        PathFormMode = 0;
        // Both hooks capture this fixture and return the one they replace, so TearDown() must put
        // the old ones back before the object goes away.
        previousContinuation = SetStartupContinuation([this] { ++continued; });
        previousExit = SetPathFormExitHook([this] { ++exits; });
        // A folder where the probe cannot be written: its "noxtalk.hlp" is a folder.
        blocked = root + "/blocked";
        ASSERT_TRUE(QDir().mkpath(blocked + "/noxtalk.hlp"));
        // A program folder that cannot even exist: it would lie under a regular file.
        ASSERT_TRUE(writeFile(root + "/plainfile", "x"));
        impossible = root + "/plainfile/bin";
        writable = root + "/data";
        ASSERT_TRUE(QDir().mkpath(writable));
    }
    void TearDown() override
    {
        SetStartupContinuation(previousContinuation);
        SetPathFormExitHook(previousExit);
        DialogGlobalsFixture::TearDown();
    }
    // Opens the start-up splash and waits until it has settled or given up.
    void runSplash(const std::function<bool()> &until)
    {
        // The splash lives on the stack and is destroyed when this function returns, so the
        // condition must cover all that the test expects of it.
        InitialForm splash;
        splash.show();
        EXPECT_FALSE(splash.Command1->isVisible());
        EXPECT_EQ(splash.Label1->text(), " Version 3.00 ");
        // The probing happens while this wait processes events, so a test must not look at
        // BaseFolder before the condition holds.
        EXPECT_TRUE(WaitUntil(until, 10));
    }
    QTemporaryDir tmp;
    QString root, blocked, impossible, writable;
    int continued = 0;
    int exits = 0;
    std::function<void()> previousContinuation;
    ExitHook previousExit;
};

} // namespace

// A slash is added only where it is missing, so "/" stays "/" and does not become "//".
TEST_F(StartupTest, ProgramFolderHasOneTrailingSlash)
{
    struct Case {
        QString folder;
        QString expected;
    } cases[] = {{"/opt/nox", "/opt/nox/"}, {"/opt/nox/", "/opt/nox/"}, {"/", "/"}};
    for (const Case &c : cases) {
        ProgramFolderOverride = c.folder;
        EXPECT_EQ(ProgramFolder(), c.expected);
    }
    // An empty override falls back to the folder of the running executable.
    ProgramFolderOverride.clear();
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
}

// The probe must not truncate a help file that is already there: its text "kept" has to survive,
// and no message appears.
TEST_F(StartupTest, WritableProgramFolderBecomesTheDataFolder)
{
    MsgBoxScript script;
    ProgramFolderOverride = writable;
    ASSERT_TRUE(writeFile(writable + "/noxtalk.hlp", "kept")); // an existing help file stays as it is
    runSplash([this] { return continued > 0; });
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(BaseFolder, writable + "/");
    QFile help(writable + "/noxtalk.hlp");
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_EQ(help.readAll(), "kept");
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_F(StartupTest, ProbeLeavesAnEmptyHelpFileWhenNoneWasThere)
{
    ProgramFolderOverride = writable + "/";
    runSplash([this] { return continued > 0; });
    EXPECT_EQ(BaseFolder, writable + "/");
    ASSERT_TRUE(QFile::exists(writable + "/noxtalk.hlp"));
    // Where there was no help file, the probe leaves an empty one behind and does not remove it.
    EXPECT_EQ(QFileInfo(writable + "/noxtalk.hlp").size(), 0);
}

// The first OK is refused with a message and the chooser stays open; the second, on a writable
// folder, is accepted and start-up goes on.
TEST_F(StartupTest, UnwritableProgramFolderLoopsThroughTheChooserUntilOneIsWritable)
{
    MsgBoxScript script;
    // A path below a regular file fails for any user, whereas permission bits would not stop a
    // superuser.
    ProgramFolderOverride = impossible;
    QStringList shownMessages;
    bool stayedOpen = false;
    // The callback runs inside the chooser's modal loop, so the values it collects by reference
    // are checked after the splash has finished.
    nox::testing::WhenModal<PathForm> driver([&](PathForm *form) {
        shownMessages << form->Label1->text();
        EXPECT_FALSE(form->ComboBrowser->isVisible());
        EXPECT_EQ(BaseFolder, impossible + "/"); // no longer empty while the chooser is open
        // First a folder that cannot be written: refused, the chooser stays.
        ASSERT_TRUE(form->Dir1->setFolder(blocked));
        QTest::mouseClick(form->ComOkay, Qt::LeftButton);
        stayedOpen = form->isVisible();
        ASSERT_TRUE(form->Dir1->setFolder(writable));
        QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    });
    runSplash([this] { return continued > 0; });
    // One chooser served both attempts; it was not closed and opened again after the refusal.
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(shownMessages, QStringList({Mode0Message}));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(script.calls().size(), 1);
    EXPECT_EQ(script.calls().at(0).text, Refusal);
    EXPECT_EQ(script.calls().at(0).icon, MsgIcon::Exclamation);
    EXPECT_EQ(script.calls().at(0).title, "");
    // InputResult holds the folder without a trailing slash, and BaseFolder gets one added.
    EXPECT_EQ(InputResult, writable);
    EXPECT_EQ(BaseFolder, writable + "/");
    EXPECT_TRUE(QFile::exists(writable + "/noxtalk.hlp"));
    EXPECT_EQ(exits, 0);
}

TEST_F(StartupTest, CancelInTheChooserEndsTheProgramWithoutWriting)
{
    ProgramFolderOverride = blocked;
    nox::testing::WhenModal<PathForm> driver([&](PathForm *form) {
        // A writable folder is opened first, so the missing help file afterwards proves that
        // Cancel does not probe.
        ASSERT_TRUE(form->Dir1->setFolder(writable));
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    });
    // The continuation never runs on this path, so the wait ends once the driver has acted and no
    // modal window is left.
    runSplash([&] { return driver.seen() == 1 && !QApplication::activeModalWidget(); });
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(continued, 0);
    // BaseFolder is empty again, although it is filled while the chooser is open.
    EXPECT_EQ(BaseFolder, "");
    EXPECT_FALSE(QFile::exists(writable + "/noxtalk.hlp"));
}

TEST_F(StartupTest, ChooserEscapeAndCloseBoxCountAsCancel)
{
    // Pass 0 presses Escape and pass 1 closes the window; the total of 2 exits shows that the hook
    // ran once for each.
    for (int how = 0; how < 2; ++how) {
        PathForm form;
        form.show();
        if (how == 0)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.cancelled());
    }
    EXPECT_EQ(exits, 2);
}

TEST_F(StartupTest, ChooserStartsAtTheCurrentFolderAndMakesTheOpenedFolderCurrent)
{
    // The current directory belongs to the process, and the chooser reads it when it opens.
    QDir::setCurrent(writable);
    PathForm form;
    form.show();
    EXPECT_EQ(form.Dir1->folder(), writable);
    EXPECT_EQ(form.windowTitle(), "");
    EXPECT_EQ(form.ComOkay->text(), "&Okay");
    EXPECT_EQ(form.Command1->text(), "&Cancel");
    ASSERT_TRUE(form.Dir1->setFolder(root));
    EXPECT_EQ(QDir::currentPath(), root);
    // Only a highlighted folder is not the chosen one: OK takes the opened folder.
    ASSERT_TRUE(form.Dir1->highlight(writable));
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_EQ(InputResult, root);
    // The probe file shows which folder was really tested: the opened one, not the highlighted
    // one.
    EXPECT_TRUE(QFile::exists(root + "/noxtalk.hlp"));
    EXPECT_FALSE(QFile::exists(writable + "/noxtalk.hlp"));
}

TEST_F(StartupTest, ChooserFolderLabelIsCutPast30Characters)
{
    QTemporaryDir shortTmp("/tmp/nxp-XXXXXX");
    ASSERT_TRUE(shortTmp.isValid());
    const QString base = NormalFolderPath(shortTmp.path());
    // With a 15-character base, pad is 30 - 15 - 1 = 14, so p30 has 30 characters and is shown
    // whole. p31 has one more and is cut to "/... /" and its last part.
    const int pad = 30 - int(base.size()) - 1;
    const QString p30 = base + "/" + QString(pad, 'a');
    const QString p31 = base + "/" + QString(pad + 1, 'b');
    ASSERT_EQ(p30.size(), 30);
    ASSERT_TRUE(QDir().mkpath(p30));
    ASSERT_TRUE(QDir().mkpath(p31));
    PathForm form;
    form.show();
    ASSERT_TRUE(form.Dir1->setFolder(p30));
    EXPECT_EQ(form.Label2->text(), p30);
    ASSERT_TRUE(form.Dir1->setFolder(p31));
    EXPECT_EQ(form.Label2->text(), "/... /" + QString(pad + 1, 'b'));
}

// Same recovery as in the file dialog: the system's text is shown, the drive goes back to "/" and
// the opened folder does not change.
TEST_F(StartupTest, ChooserReportsAFailingDriveAndStepsBack)
{
    MsgBoxScript script;
    PathForm form;
    form.show();
    ASSERT_TRUE(form.Dir1->setFolder(writable));
    form.Drive1->setDrives({"/", root + "/nodrive"});
    // Selects "/" silently; the index change on the next line is what counts as a user's choice.
    form.Drive1->setDriveOf(writable);
    form.Drive1->setCurrentIndex(1);
    ASSERT_EQ(script.calls().size(), 1);
    EXPECT_EQ(script.calls().at(0).text, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(script.calls().at(0).title, "NoxConference");
    EXPECT_EQ(form.Drive1->drive(), "/");
    EXPECT_EQ(form.Dir1->folder(), writable);
}

TEST_F(StartupTest, AboutBoxShowsItsButtonAndChecksNothing)
{
    BaseFolder = writable + "/";
    // The folder is real and differs from BaseFolder, so a probe here would leave a help file or
    // change BaseFolder.
    ProgramFolderOverride = root + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(ProgramFolderOverride));
    // Set up before ShowAboutBox(), which blocks until the box is closed by this click.
    nox::testing::WhenModal<InitialForm> driver([](InitialForm *box) {
        EXPECT_TRUE(box->Command1->isVisible());
        EXPECT_EQ(box->Command1->text(), "&Okay");
        QTest::mouseClick(box->Command1, Qt::LeftButton);
    });
    ShowAboutBox();
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(BaseFolder, writable + "/");
    EXPECT_FALSE(QFile::exists(ProgramFolderOverride + "/noxtalk.hlp"));
}

TEST_F(StartupTest, StartupSplashIgnoresEscapeUntilClosedByTheProgram)
{
    ProgramFolderOverride = writable;
    InitialForm splash;
    splash.show();
    // The splash stays open after start-up has settled; it is up to the program to close it later.
    ASSERT_TRUE(WaitUntil([this] { return continued > 0; }, 10));
    EXPECT_EQ(SplashWindow(), &splash);
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_TRUE(splash.isVisible());
    // Closes the window that SplashWindow() returned, here the local object, which is only hidden
    // and is destroyed at the end of the test.
    CloseSplash();
    EXPECT_FALSE(splash.isVisible());
}
