// The folder chooser in its second mode: locating the user's web browser program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs_test_support.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/PathForm.h"
#include "shared/BrowserBridge.h"
#include "platform/core/launch.h"
#include "shared/core/Globals.h"

using namespace nox;
using nox::testing::writeFile;

namespace {

// The bin folder holds one candidate of each sort: a program that runs, a text file, a file named
// firefox without execute permission, and a folder named chromium. The tests tell from these what
// the chooser lists, accepts and refuses.
class BrowserChooserTest : public nox::testing::DialogGlobalsFixture {
protected:
    void SetUp() override
    {
        DialogGlobalsFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        // Folders are compared as text with what the form reports, so the root is brought into the
        // same form first.
        root = NormalFolderPath(tmp.path());
        BaseFolder = root + "/base/";
        ASSERT_TRUE(QDir().mkpath(BaseFolder + "nxefiles"));
        bin = root + "/bin";
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(writeFile(bin + "/mybrowser", "#!/bin/sh\nexit 0\n", true));
        ASSERT_TRUE(writeFile(bin + "/notes.txt", "not a program"));
        ASSERT_TRUE(writeFile(bin + "/firefox", "not executable"));
        ASSERT_TRUE(QDir(bin).mkdir("chromium"));
        // Makes bin the folder where the chooser opens while no browser is known.
        ProgramFolderOverride = bin;
        PathFormMode = 1;
        BrowserPath.clear();
        BrowserKind = 0;
        // One test replaces PATH for the whole process, so the old value is kept for TearDown.
        savedPath = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        DialogGlobalsFixture::TearDown();
    }
    QByteArray browpath()
    {
        QFile f(BaseFolder + "nxefiles/browpath.nxl");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir tmp;
    QString root, bin;
    QByteArray savedPath;
};

// The name stands as the form shows it, in capitals. With nothing picked it is empty and the full
// stop follows the blank directly.
QString missingText(const QString &name)
{
    return "Can't find the file " + name + ".  Please select a drive and path where it exists.";
}

} // namespace

TEST_F(BrowserChooserTest, OpensWithTheBrowserListAndExecutablesOnly)
{
    PathForm form;
    form.show();
    EXPECT_EQ(form.Label1->text(), "Using the directory box below, locate your browser and click okay:");
    ASSERT_TRUE(form.ComboBrowser->isVisible());
    // The position in this list is also the value stored in BrowserKind: 0 for Firefox, 1 for
    // Chromium, 2 for another browser.
    ASSERT_EQ(form.ComboBrowser->count(), 3);
    EXPECT_EQ(form.ComboBrowser->itemText(0), "Firefox");
    EXPECT_EQ(form.ComboBrowser->itemText(1), "Chromium");
    EXPECT_EQ(form.ComboBrowser->itemText(2), "Other Browser (select it in the file list)");
    EXPECT_EQ(form.ComboBrowser->currentIndex(), 0);
    // No browser known yet: the program's folder.
    EXPECT_EQ(form.Dir1->folder(), bin);
    // The text file and the plain firefox file lack execute permission and chromium is a folder,
    // so one name is left.
    EXPECT_EQ(form.File1->fileNames(), QStringList({"mybrowser"}));
}

TEST_F(BrowserChooserTest, OpensAtTheKnownBrowsersFolderWithItsEntry)
{
    ASSERT_TRUE(QDir().mkpath(root + "/opt/web"));
    // Only the folder exists, not the browser in it. The form opens there all the same, going by
    // the folder part of the path.
    BrowserPath = root + "/opt/web/browser";
    BrowserKind = 1;
    PathForm form;
    form.show();
    EXPECT_EQ(form.Dir1->folder(), root + "/opt/web");
    EXPECT_EQ(form.ComboBrowser->currentIndex(), 1);
}

TEST_F(BrowserChooserTest, AcceptsAnExecutablePickedInTheFileList)
{
    MsgBoxScript script;
    PathForm form;
    form.show();
    form.ComboBrowser->setCurrentIndex(2);
    ASSERT_TRUE(form.File1->selectFile("mybrowser"));
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_TRUE(script.calls().isEmpty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(BrowserKind, 2);
    EXPECT_EQ(BrowserPath, bin + "/mybrowser");
    // Okay saves the choice at once, with the list position as the two leading digits.
    EXPECT_EQ(browpath(), "02" + (bin + "/mybrowser").toUtf8() + "\r\n");
}

TEST_F(BrowserChooserTest, RefusesMissingOrUnrunnableProgramsAndTouchesNothing)
{
    const QString empty = root + "/empty";
    ASSERT_TRUE(QDir().mkpath(empty));
    // For the first two entries the name follows from the entry, so Okay looks for firefox or
    // chromium in the folder shown. Entry 2 depends on the file list, where nothing is picked.
    struct Case {
        QString folder;
        int entry;
        QString shownName;
    } cases[] = {
        {empty, 0, "FIREFOX"},   // not there
        {bin, 0, "FIREFOX"},     // there, but not executable
        {bin, 1, "CHROMIUM"},    // a folder of that name
        {bin, 2, ""},            // "other" with nothing picked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString() + " " + std::to_string(c.entry));
        // A new script for each case keeps the count of messages at one.
        MsgBoxScript script;
        // The listing is taken before the form opens, to show that the check for a program neither
        // creates nor removes anything.
        const QStringList before = QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        PathForm form;
        form.show();
        ASSERT_TRUE(form.Dir1->setFolder(c.folder));
        form.ComboBrowser->setCurrentIndex(c.entry);
        QTest::mouseClick(form.ComOkay, Qt::LeftButton);
        ASSERT_EQ(script.calls().size(), 1);
        EXPECT_EQ(script.calls().at(0).text, missingText(c.shownName));
        EXPECT_EQ(script.calls().at(0).icon, MsgIcon::Exclamation);
        EXPECT_EQ(script.calls().at(0).title, "");
        // A refusal leaves the form open for another try, so the test closes it itself.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(BrowserPath, "");
        EXPECT_EQ(browpath(), "<missing>");
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        EXPECT_EQ(QFile(bin + "/firefox").size(), QByteArray("not executable").size());
        form.close();
    }
}

TEST_F(BrowserChooserTest, ChoosingAnEntryMovesToWhereThatProgramIsOnThePath)
{
    const QString pathBin = root + "/pathbin";
    ASSERT_TRUE(QDir().mkpath(pathBin));
    ASSERT_TRUE(writeFile(pathBin + "/firefox", "#!/bin/sh\n", true));
    // PATH now has this one folder, so a browser installed on the machine can't change the result.
    qputenv("PATH", pathBin.toLocal8Bit());

    PathForm form;
    form.show();
    ASSERT_EQ(form.Dir1->folder(), bin);
    // Chromium is nowhere on this PATH: nothing moves.
    form.ComboBrowser->setCurrentIndex(1);
    // QComboBox emits activated only when the user makes a choice, not on setCurrentIndex, so the
    // test sends it by hand.
    emit form.ComboBrowser->activated(1);
    EXPECT_EQ(form.Dir1->folder(), bin);
    form.ComboBrowser->setCurrentIndex(0);
    emit form.ComboBrowser->activated(0);
    EXPECT_EQ(form.Dir1->folder(), pathBin);
    // No file is picked here: entry 0 and the folder it moved to are enough to give the path.
    QTest::mouseClick(form.ComOkay, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(BrowserKind, 0);
    EXPECT_EQ(BrowserPath, pathBin + "/firefox");
    EXPECT_EQ(browpath(), "00" + (pathBin + "/firefox").toUtf8() + "\r\n");
}

TEST_F(BrowserChooserTest, CancelFlagsItAndPutsTheOldPathBack)
{
    BrowserPath = bin + "/mybrowser";
    int exits = 0;
    ExitHook previous = SetPathFormExitHook([&] { ++exits; });
    nox::testing::WhenModal<PathForm> driver([this](PathForm *form) {
        // The path changes while the form is open, so the check below shows that Cancel restores
        // the value from before the form opened and does not merely leave it alone.
        BrowserPath = "changed meanwhile";
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    });
    ShowPathForm();
    SetPathFormExitHook(previous);
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_TRUE(BrowserPromptCancelled);
    EXPECT_TRUE(LastPathFormCancelled());
    EXPECT_EQ(BrowserPath, bin + "/mybrowser");
    EXPECT_EQ(exits, 0); // only the data-folder mode ends the program
    // Cancel saves nothing, not even the restored path.
    EXPECT_EQ(browpath(), "<missing>");
}

TEST_F(BrowserChooserTest, AfterACancelABrowserChosenLaterIsStarted)
{
    {
        // The block ends this driver before the next is set up, so the second form is answered
        // only by the driver that chooses a browser.
        nox::testing::WhenModal<PathForm> cancel([](PathForm *form) { QTest::mouseClick(form->Command1, Qt::LeftButton); });
        ShowPathForm();
        ASSERT_EQ(cancel.seen(), 1);
    }
    // The flag is still set from the first form. The launch below must not take it for a new
    // cancel: it has to ask, accept the choice, start the program and leave the flag cleared.
    ASSERT_TRUE(BrowserPromptCancelled);

    // No browser yet: starting one asks for it, and the user picks one this time.
    BrowserPath.clear();
    nox::testing::WhenModal<PathForm> choose([](PathForm *form) {
        form->ComboBrowser->setCurrentIndex(2);
        ASSERT_TRUE(form->File1->selectFile("mybrowser"));
        QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    });
    const auto before = LaunchedPrograms().size();
    // Starts as true, so the check below proves that the launch itself reported success.
    bool failed = true;
    LaunchExternalBrowser(failed);
    EXPECT_EQ(choose.seen(), 1);
    EXPECT_FALSE(failed);
    ASSERT_EQ(LaunchedPrograms().size(), before + 1);
    EXPECT_EQ(LaunchedPrograms().last().program, bin + "/mybrowser");
    EXPECT_FALSE(BrowserPromptCancelled);
}
