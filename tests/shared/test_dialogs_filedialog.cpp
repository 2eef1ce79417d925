// The file open/save dialog, driven offscreen through its real controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs_test_support.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/Dialogs.h"
#include "shared/FileDialog.h"
#include "shared/core/Globals.h"

using namespace nox;
using nox::testing::writeFile;

namespace {

// Drives the real frmform dialog offscreen and checks what it leaves in the FileDialog* globals. A
// test sets the mode, extension and folder globals before it constructs the dialog, then types,
// clicks or sends events and reads back the path, name, folder and extension. The fixture gives
// the tests a temporary folder holding five small files and one subfolder, and starts them in mode
// 2 with ".txt". Since the globals outlive a dialog, a loop over several cases has to set again
// whatever an earlier dialog may have changed.
class FileDialogTest : public nox::testing::DialogGlobalsFixture {
protected:
    void SetUp() override
    {
        DialogGlobalsFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        root = NormalFolderPath(tmp.path());
        ASSERT_TRUE(QDir(root).mkdir("sub"));
        // The names exercise the filter: b.wav and C.WAV differ in case, while song.WAV.txt has
        // ".WAV" in the middle and so belongs to "*.txt" and not to "*.wav".
        for (const char *f : {"a.txt", "b.wav", "C.WAV", "d.rtf", "song.WAV.txt"})
            ASSERT_TRUE(writeFile(root + "/" + f, "x"));
        // The global folder carries a trailing slash, whereas folder() of the lists returns the
        // path without one.
        FileDialogFolder = root + "/";
        FileDialogExt = ".txt";
        FileDialogMode = 2;
    }
    // Types into the name box and presses OK; true when the dialog closed with a result.
    bool typeAndOk(frmform &dlg, const QString &text)
    {
        dlg.txtFileName->setText(text);
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        // Both halves are needed: a cancelled dialog is hidden too, so visibility alone would
        // count a cancel as a choice.
        return !dlg.isVisible() && dlg.result() == QDialog::Accepted;
    }
    QTemporaryDir tmp;
    QString root;
};

} // namespace

// The length rule applies to the finished name, after any extension is added. "a" becomes "a.txt",
// 5 characters, and passes; "ab.c" has a dot, gets nothing added, stays at 4 and is refused. At
// the other end 252 letters plus ".txt" make 256, which is refused as well.
TEST_F(FileDialogTest, OkRuleTable)
{
    struct Case {
        int mode;
        QString ext;
        QString typed;
        QString name; // "" = the dialog stays open
    } cases[] = {
        {2, ".txt", "chat", "chat.txt"},
        {2, ".txt", "  chat  ", "chat.txt"},      // blanks trimmed
        {2, ".txt", "a", "a.txt"},                // 5 characters: accepted
        {2, ".txt", "abcdefgh", "abcdefgh.txt"},  // 12 characters: accepted
        {2, ".txt", "abcdefghi", "abcdefghi.txt"}, // longer than the old 8.3 names: accepted
        {10, ".*", "holiday-photos-2026.zip", "holiday-photos-2026.zip"},
        {2, ".txt", QString(252, 'n'), ""}, // 256 characters: too long

        {2, ".txt", "x.doc", "x.doc"},            // has a dot: nothing appended
        {2, ".txt", "ab.c", ""},                  // 4 characters
        {3, ".rtf", "notes", "notes.rtf"},
        {10, ".*", "readme", "readme"},           // a wildcard extension is never appended
        {10, ".*", "abc", ""},
        {20, ".*", "pic.bmp", "pic.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.typed + " / " + c.ext).toStdString());
        FileDialogMode = int16_t(c.mode);
        FileDialogExt = c.ext;
        // An accepted dialog writes its folder back to this global, so it is set afresh for the
        // next case.
        FileDialogFolder = root + "/";
        // A non-empty value shows that opening the dialog clears the path; without it the check
        // after show() could pass by accident.
        FileDialogPath = "left over";
        frmform dlg;
        dlg.show();
        EXPECT_EQ(FileDialogPath, "");
        const bool closed = typeAndOk(dlg, c.typed);
        if (c.name.isEmpty()) {
            // A refused name must leave the dialog open with the path still empty, so a caller
            // that tests the path sees no choice.
            EXPECT_FALSE(closed);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(FileDialogPath, "");
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(FileDialogPath, root + "/" + c.name);
            EXPECT_EQ(FileDialogName, c.name);
            EXPECT_EQ(FileDialogFolder, root + "/");
            // The name box itself is rewritten to the completed name: typing "  chat  " leaves
            // "chat.txt" in it.
            EXPECT_EQ(dlg.txtFileName->text(), c.name);
        }
    }
}

// A name typed with a leading "/" is the whole path, whatever folder the lists show; the name rules
// apply to its last part.
TEST_F(FileDialogTest, AWholePathTypedIsTakenAsThePath)
{
    ASSERT_TRUE(QDir(root).mkdir("v1.2"));
    struct Case {
        int mode;
        QString ext;
        QString typed;
        QString path; // "" = the dialog stays open
    } cases[] = {
        {2, ".txt", root + "/sub/report", root + "/sub/report.txt"},
        {2, ".txt", root + "/v1.2/notes", root + "/v1.2/notes.txt"}, // a dot in a folder is no extension
        {10, ".*", "  " + root + "/sub/data.bin  ", root + "/sub/data.bin"},
        {2, ".txt", root + "/sub/ab.c", ""},                         // its last part is too short
        {10, ".*", root + "/sub/", ""},                               // a folder names no file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FileDialogMode = int16_t(c.mode);
        FileDialogExt = c.ext;
        FileDialogFolder = root + "/";
        frmform dlg;
        dlg.show();
        const bool closed = typeAndOk(dlg, c.typed);
        if (c.path.isEmpty()) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(FileDialogPath, "");
            continue;
        }
        ASSERT_TRUE(closed);
        EXPECT_EQ(FileDialogPath, c.path);
        EXPECT_EQ(FileDialogName, c.path.mid(c.path.lastIndexOf('/') + 1));
        EXPECT_EQ(FileDialogFolder, c.path.left(c.path.lastIndexOf('/') + 1));
    }
}

// Activation has two effects, a fresh read of the folder and a selected name box, and neither may
// alter the text already typed.
TEST_F(FileDialogTest, EveryActivationRereadsTheListAndSelectsTheName)
{
    FileDialogMode = 2;
    FileDialogExt = ".txt";
    FileDialogFolder = root + "/";
    frmform dlg;
    dlg.show();
    const QStringList before = dlg.filFiles->fileNames();
    dlg.txtFileName->setText("draft");
    // Nothing is selected at this point, so the selection found at the end must come from the
    // activation event.
    dlg.txtFileName->deselect();
    // While the user is in another window a file appears; coming back shows it.
    QFile f(root + "/appeared.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The event is sent by hand because no second window takes part; sendEvent delivers it before
    // returning, so the results can be checked at once.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dlg, &activate);
    EXPECT_FALSE(before.contains("appeared.txt"));
    EXPECT_TRUE(dlg.filFiles->fileNames().contains("appeared.txt"));
    EXPECT_EQ(dlg.txtFileName->text(), "draft");
    EXPECT_EQ(dlg.txtFileName->selectedText(), "draft");
}

// A star pattern typed as a name is a command to the list: OK filters by it, keeps the dialog open
// and stores the pattern without its star as the new extension.
TEST_F(FileDialogTest, StarPatternFiltersTheListAndBecomesTheExtension)
{
    frmform dlg;
    dlg.show();
    EXPECT_EQ(dlg.filFiles->fileNames(), QStringList({"a.txt", "song.WAV.txt"}));
    EXPECT_FALSE(typeAndOk(dlg, "*.wav"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.filFiles->pattern(), "*.wav");
    // C.WAV passes "*.wav" because matching ignores case, and song.WAV.txt drops out because its
    // ending is ".txt".
    EXPECT_EQ(dlg.filFiles->fileNames(), QStringList({"b.wav", "C.WAV"}));
    EXPECT_EQ(FileDialogExt, ".wav");
    // The new extension is what a dot-less name now gets.
    EXPECT_TRUE(typeAndOk(dlg, "chat"));
    EXPECT_EQ(FileDialogName, "chat.wav");
}

// Length separates patterns from bad names here: "*.wavx" has 6 characters, so it changes neither
// the filter nor the extension, yet it is not accepted as a name either.
TEST_F(FileDialogTest, LongStarTextsAreNotPatterns)
{
    frmform dlg;
    dlg.show();
    EXPECT_FALSE(typeAndOk(dlg, "*.wavx"));
    EXPECT_EQ(FileDialogExt, ".txt");
    EXPECT_EQ(dlg.filFiles->pattern(), "*.txt");
    // "*" alone is a pattern, and never becomes part of a name afterwards.
    EXPECT_FALSE(typeAndOk(dlg, "*"));
    EXPECT_EQ(dlg.filFiles->pattern(), "*");
    EXPECT_EQ(FileDialogExt, "*");
    // The extension is now "*", a wildcard, so "readme" is returned with nothing appended.
    EXPECT_TRUE(typeAndOk(dlg, "readme"));
    EXPECT_EQ(FileDialogName, "readme");
}

// With a folder highlighted but not yet opened, OK opens it when the name box holds no real name,
// which means either an empty text or a pattern.
TEST_F(FileDialogTest, HighlightedFolderIsOpenedByOkWithoutAName)
{
    for (const QString &text : {QString(), QString("*.txt")}) {
        frmform dlg;
        dlg.show();
        // highlight() moves the marker without opening the folder; opening is left to the OK click
        // that follows.
        ASSERT_TRUE(dlg.dirDirs->highlight(root + "/sub"));
        EXPECT_FALSE(typeAndOk(dlg, text));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.dirDirs->folder(), root + "/sub");
        EXPECT_EQ(dlg.filFiles->folder(), root + "/sub");
        EXPECT_EQ(FileDialogExt, ".txt");
        // Opening a folder also changes the current directory of the whole process, so relative
        // paths used afterwards resolve there.
        EXPECT_EQ(QDir::currentPath(), root + "/sub");
        // Now a name saves into the opened folder.
        EXPECT_TRUE(typeAndOk(dlg, "x"));
        EXPECT_EQ(FileDialogPath, root + "/sub/x.txt");
        EXPECT_EQ(FileDialogFolder, root + "/sub/");
    }
}

// "/" already ends in a slash, so joining folder and name must not add a second one: the result is
// "/chat.txt", not "//chat.txt".
TEST_F(FileDialogTest, RootFolderGivesOneSlash)
{
    frmform dlg;
    dlg.show();
    ASSERT_TRUE(dlg.dirDirs->setFolder("/"));
    EXPECT_EQ(dlg.lblCurrentDir->text(), "/");
    EXPECT_TRUE(typeAndOk(dlg, "chat"));
    EXPECT_EQ(FileDialogPath, "/chat.txt");
    EXPECT_EQ(FileDialogFolder, "/");
}

// The table fixes the look of the dialog for each listed mode and extension. Modes 2 and 3 share
// title and entries and differ in whether the check box is enabled; mode 20 is the listed one
// whose box starts ticked.
TEST_F(FileDialogTest, ModesSetTitleEntryAndCheckBox)
{
    struct Case {
        int mode;
        QString ext;
        QString title;
        QString entry;    // "" = the type list is hidden
        bool checkShown;
        bool checkEnabled;
        QString checkText;
        bool checked;
        bool playShown;
    } cases[] = {
        {2, ".txt", "Save Discussion", "Text Files: *.txt", true, false, "Save Selected Text Only", false, false},
        {2, ".rtf", "Save Discussion", "Rich Text Files: *.rtf", true, false, "Save Selected Text Only", false, false},
        {3, ".rtf", "Save Discussion", "Rich Text Files: *.rtf", true, true, "Save Selected Text Only", false, false},
        {5, ".wav", "Browse For A Sound File", "", false, true, "Save Selected Text Only", false, true},
        {10, ".*", "Select File To Upload...", "All Files: *.*", false, true, "Save Selected Text Only", false, false},
        {11, ".exe", "Browse For A Viewer File", "", false, true, "Save Selected Text Only", false, false},
        {12, ".msg", "Save Prepared Message Text", "Message Files: *.msg", true, false, "Save Selected Text Only", false, false},
        {13, ".msg", "Load Prepared Message Text", "Message Files: *.msg", true, true, "Merge Text At Cursor Position", false, false},
        {15, ".zip", "Save File To Disk", "Files: *.zip", false, true, "Save Selected Text Only", false, false},
        {16, ".*", "Save File To Disk", "All Files: *.*", false, true, "Save Selected Text Only", false, false},
        {20, ".*", "Attach A File To A Message:", "Files: *.*", true, true, " UUENCODE This File", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        FileDialogMode = int16_t(c.mode);
        FileDialogExt = c.ext;
        frmform dlg;
        // isVisible() is true for a child only while its window is shown, so the dialog must be
        // open before the visibility columns are compared.
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), c.title);
        if (c.entry.isEmpty()) {
            EXPECT_FALSE(dlg.Combo1->isVisible());
            EXPECT_FALSE(dlg.Label2->isVisible());
        } else {
            EXPECT_TRUE(dlg.Combo1->isVisible());
            EXPECT_EQ(dlg.Combo1->currentText(), c.entry);
        }
        EXPECT_EQ(dlg.CheckMerge->isVisible(), c.checkShown);
        // For a hidden check box the remaining columns are fillers and are not compared.
        if (c.checkShown) {
            EXPECT_EQ(dlg.CheckMerge->isEnabled(), c.checkEnabled);
            EXPECT_EQ(dlg.CheckMerge->text(), c.checkText);
            EXPECT_EQ(dlg.CheckMerge->isChecked(), c.checked);
        }
        EXPECT_EQ(dlg.ComPlay->isVisible(), c.playShown);
        // The filter is a star plus the extension, so ".*" gives "*.*".
        EXPECT_EQ(dlg.filFiles->pattern(), "*" + c.ext);
        EXPECT_EQ(dlg.cmdOk->text(), "&OK");
        EXPECT_EQ(dlg.cmdCancel->text(), "&Cancel");
    }
    // Mode 12 offers "selection only" when the composer has a selection.
    FileDialogMode = 12;
    FileDialogExt = ".msg";
    FileDialogHasSelection = true;
    frmform dlg;
    // This dialog is never shown: the box is enabled by the constructor, which therefore needs the
    // selection flag set beforehand.
    EXPECT_TRUE(dlg.CheckMerge->isEnabled());
}

// Picking the type entry brings back the mode's own pattern after the list has been filtered by
// something else.
TEST_F(FileDialogTest, ChoosingTheTypeEntryPutsItsPatternInTheNameBox)
{
    FileDialogMode = 3;
    FileDialogExt = ".rtf";
    frmform dlg;
    dlg.show();
    dlg.txtFileName->setText("something");
    // The filter is moved away first; otherwise "*.rtf" would still be in force and the reset
    // could not be seen.
    dlg.filFiles->setPattern("*.wav");
    // The signal is emitted directly. Choosing an entry that is already current raises activated
    // but not currentIndexChanged, so the dialog has to react to the former.
    emit dlg.Combo1->activated(0);
    EXPECT_EQ(dlg.txtFileName->text(), "*.rtf");
    EXPECT_EQ(dlg.filFiles->fileNames(), QStringList({"d.rtf"}));
    EXPECT_EQ(FileDialogExt, ".rtf");
    EXPECT_TRUE(typeAndOk(dlg, "notes"));
    EXPECT_EQ(FileDialogName, "notes.rtf");
}

// FileDialogSelOnly mirrors the check box when OK is pressed. Mode 20 yields 1 without a click
// because its box starts ticked, and mode 3 yields 0 or 1 depending on the click.
TEST_F(FileDialogTest, SelectionOnlyFollowsTheCheckBox)
{
    struct Case {
        int mode;
        bool tick;
        int selOnly;
    } cases[] = {{2, false, 0}, {3, false, 0}, {3, true, 1}, {20, false, 1}};
    for (const Case &c : cases) {
        FileDialogMode = int16_t(c.mode);
        FileDialogExt = ".txt";
        frmform dlg;
        dlg.show();
        // The click is aimed 4 pixels from the left edge, on the indicator; a check box ignores
        // clicks in the empty space beside its label, where the default centre point could fall.
        if (c.tick)
            QTest::mouseClick(dlg.CheckMerge, Qt::LeftButton, {}, QPoint(4, dlg.CheckMerge->height() / 2));
        EXPECT_TRUE(typeAndOk(dlg, "chat"));
        EXPECT_EQ(FileDialogSelOnly, c.selOnly) << c.mode;
    }
}

// One click copies the name and leaves the dialog open; a double click goes on to accept it, as OK
// would.
TEST_F(FileDialogTest, ClickingAFilePutsItsNameDoubleClickChoosesIt)
{
    frmform dlg;
    dlg.show();
    // Row 0 is a.txt under the "*.txt" filter. The rectangle is in viewport coordinates, which is
    // why the clicks go to the viewport and not to the list widget.
    const QRect r = dlg.filFiles->visualItemRect(dlg.filFiles->item(0));
    QTest::mouseClick(dlg.filFiles->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dlg.txtFileName->text(), "a.txt");
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseDClick(dlg.filFiles->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(FileDialogPath, root + "/a.txt");
}

// Three ways out, the Cancel button, the close box and Escape, must all end with an empty path,
// even with a usable name typed in the first two.
TEST_F(FileDialogTest, CancelAndCloseBoxLeaveNoPath)
{
    {
        frmform dlg;
        dlg.show();
        dlg.txtFileName->setText("chat");
        QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.txtFileName->text(), "");
        EXPECT_EQ(FileDialogPath, "");
    }
    {
        frmform dlg;
        dlg.show();
        dlg.txtFileName->setText("chat");
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(FileDialogPath, "");
    }
    {
        frmform dlg;
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(FileDialogPath, "");
    }
}

TEST_F(FileDialogTest, ShowFileDialogRunsModallyAndReturnsTheChoice)
{
    // The stale value makes sure that the path found at the end was written by this run.
    FileDialogPath = "stale";
    // The driver has to exist before ShowFileDialog(), which does not return until the dialog
    // closes; it acts from inside that modal loop.
    nox::testing::WhenModal<frmform> driver([](frmform *dlg) {
        dlg->txtFileName->setText("chat");
        QTest::keyClick(dlg->txtFileName, Qt::Key_Return); // the default button
    });
    ShowFileDialog();
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(FileDialogPath, root + "/chat.txt");
}

// A name supplied from elsewhere may carry folders, so what follows the last slash or backslash is
// kept: "a\b/c.doc" gives "c.doc". A last part of "." or ".." gives an empty name, so "dir/.."
// offers nothing.
TEST_F(FileDialogTest, NamesFromOutsideAreCutToABareName)
{
    struct Case {
        QString offered;
        QString bare;
    } cases[] = {{"report.zip", "report.zip"}, {"../../etc/passwd", "passwd"}, {"..\\..\\boot.ini", "boot.ini"},
                 {"/abs/x.txt", "x.txt"},      {"..", ""},                    {"dir/..", ""},
                 {".", ""},                    {"a\\b/c.doc", "c.doc"}};
    for (const Case &c : cases)
        EXPECT_EQ(BareFileName(c.offered), c.bare) << c.offered.toStdString();

    // Mode 16 starts in the "download" folder under BaseFolder, not in FileDialogFolder, which
    // still points at the root of the temporary folder.
    BaseFolder = root + "/";
    ASSERT_TRUE(QDir(root).mkpath("download/inner"));
    FileDialogMode = 16;
    FileDialogExt = ".*";
    // The cut name begins with a dot, and the wildcard extension adds nothing to it.
    OfferedFileName = "../../.bashrc1";
    frmform dlg;
    dlg.show();
    EXPECT_EQ(dlg.dirDirs->folder(), root + "/download");
    EXPECT_EQ(dlg.txtFileName->text(), ".bashrc1");
    // Changing folders proposes the offered name again.
    dlg.txtFileName->setText("other");
    ASSERT_TRUE(dlg.dirDirs->setFolder(root + "/download/inner"));
    EXPECT_EQ(dlg.txtFileName->text(), ".bashrc1");
    // OK is clicked directly because typeAndOk() would overwrite the proposed name that is being
    // tested.
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(FileDialogPath, root + "/download/inner/.bashrc1");
}

// Mode 15 takes its proposal from DownloadFileName, cut at the last separator even where slashes
// and backslashes are mixed, and selects it so that typing replaces it.
TEST_F(FileDialogTest, DownloadModeProposesTheBareDownloadName)
{
    FileDialogMode = 15;
    FileDialogExt = ".zip";
    DownloadFileName = "http:\\\\host/path/tool.zip";
    frmform dlg;
    dlg.show();
    EXPECT_EQ(dlg.txtFileName->text(), "tool.zip");
    EXPECT_EQ(dlg.txtFileName->selectedText(), "tool.zip");
    ASSERT_TRUE(dlg.dirDirs->setFolder(root + "/sub"));
    EXPECT_EQ(dlg.txtFileName->text(), "tool.zip");
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_EQ(FileDialogPath, root + "/sub/tool.zip");
}

TEST_F(FileDialogTest, AuditionPlaysTheNamedSoundAndStaysOpen)
{
    auto previous = SetSoundPlayer(std::make_unique<RecordingSoundPlayer>());
    auto &player = static_cast<RecordingSoundPlayer &>(Sound());
    FileDialogMode = 5;
    FileDialogExt = ".wav";
    {
        frmform dlg;
        dlg.show();
        EXPECT_EQ(dlg.filFiles->fileNames(), QStringList({"b.wav", "C.WAV"}));
        dlg.txtFileName->setText("b");
        QTest::mouseClick(dlg.ComPlay, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(player.played, QList<QString>({root + "/b.wav"}));
        EXPECT_EQ(FileDialogPath, root + "/b.wav");
        // A whole path plays the file there.
        dlg.txtFileName->setText(root + "/sub/bell");
        QTest::mouseClick(dlg.ComPlay, Qt::LeftButton);
        EXPECT_EQ(player.played.value(1), root + "/sub/bell.wav");
        // Only a text of exactly 5 characters is a pattern here.
        dlg.txtFileName->setText("*.tx");
        QTest::mouseClick(dlg.ComPlay, Qt::LeftButton);
        EXPECT_EQ(dlg.filFiles->pattern(), "*.wav");
        dlg.txtFileName->setText("*.txt");
        QTest::mouseClick(dlg.ComPlay, Qt::LeftButton);
        EXPECT_EQ(dlg.filFiles->pattern(), "*.txt");
        EXPECT_EQ(FileDialogExt, ".txt");
        EXPECT_EQ(player.played.size(), 2);
        // Cancel afterwards still means cancelled.
        QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        EXPECT_EQ(FileDialogPath, "");
    }
    SetSoundPlayer(std::move(previous));
}

TEST_F(FileDialogTest, CurrentFolderLabelIsCutPast25Characters)
{
    // A short template leaves room for the padding. With a 15-character base, pad is 25 - 15 - 1 =
    // 9, so p25 is 15 + 1 + 9 = 25 characters and p26 is one longer.
    QTemporaryDir shortTmp("/tmp/nxf-XXXXXX");
    ASSERT_TRUE(shortTmp.isValid());
    const QString base = NormalFolderPath(shortTmp.path());
    const int pad = 25 - int(base.size()) - 1;
    const QString p25 = base + "/" + QString(pad, 'a');
    const QString p26 = base + "/" + QString(pad + 1, 'b');
    ASSERT_EQ(p25.size(), 25);
    ASSERT_TRUE(QDir().mkpath(p25));
    ASSERT_TRUE(QDir().mkpath(p26));
    frmform dlg;
    dlg.show();
    ASSERT_TRUE(dlg.dirDirs->setFolder(p25));
    EXPECT_EQ(dlg.lblCurrentDir->text(), p25);
    ASSERT_TRUE(dlg.dirDirs->setFolder(p26));
    // One character past the limit, everything before the last part is replaced by "/... /", while
    // the last part stays whole.
    EXPECT_EQ(dlg.lblCurrentDir->text(), "/... /" + QString(pad + 1, 'b'));
}

// Choosing a drive that cannot be opened shows the system's error text, returns the drive list to
// the former entry and leaves the folder list alone.
TEST_F(FileDialogTest, AFailingDriveIsReportedAndTheListStepsBack)
{
    MsgBoxScript script;
    frmform dlg;
    dlg.show();
    dlg.drvDrives->setDrives({"/", root + "/gone"});
    // Following a folder selects its drive, here "/", without reporting a change; the index change
    // after it counts as the user's choice and triggers the message.
    dlg.drvDrives->setDriveOf(root);
    dlg.drvDrives->setCurrentIndex(1);
    ASSERT_EQ(script.calls().size(), 1);
    EXPECT_EQ(script.calls().at(0).text, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(dlg.drvDrives->drive(), "/");
    EXPECT_EQ(dlg.dirDirs->folder(), root);
}

// The spare height is divided by 1.2 and truncated: a 360-pixel window on a 600-pixel screen has
// 240 to spare, so 200 go above it and 40 below. The frame is part of the measured size, so title
// bar and borders count.
TEST_F(FileDialogTest, PlacedCentredAcrossAndAtAFifthOfTheRoomBelow)
{
    frmform dlg;
    dlg.show();
    const QRect screen = dlg.screen()->geometry();
    const QSize s = dlg.frameGeometry().size();
    EXPECT_EQ(dlg.frameGeometry().topLeft(),
              QPoint(screen.x() + (screen.width() - s.width()) / 2,
                     screen.y() + int((screen.height() - s.height()) / 1.2)));
}
