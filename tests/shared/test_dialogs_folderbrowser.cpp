// The drive, folder and file lists the file dialog and the folder chooser are built from.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs_test_support.h"
#include "platform/folderbrowser.h"

using namespace nox;
using nox::testing::writeFile;

// Tests the text helpers first, then the list widgets built on them. Path shortening, pattern
// matching and mount-table parsing take plain strings and are checked by tables of cases. The
// drive, folder and file lists are then driven by calls, clicks and keys, with signal spies
// telling a silent update from a reported one. The folder and file lists work on real temporary
// folders, which have to be filled before setFolder() reads them.
TEST(FolderBrowser, ShortenPathKeepsFirstAndLastPart)
{
    // The limit is inclusive: "/home/user/" has 11 characters, so 19 more make 30 and stay whole,
    // while 20 more make 31 and are cut. A cut path becomes "/... /" and its last part.
    struct Case {
        QString path;
        int limit;
        QString shown;
    } cases[] = {
        {"/home/user/abcdefghijklmnopqr", 30, "/home/user/abcdefghijklmnopqr"},           // 29
        {"/home/user/abcdefghijklmnopqrs", 30, "/home/user/abcdefghijklmnopqrs"},         // 30: whole
        {"/home/user/abcdefghijklmnopqrst", 30, "/... /abcdefghijklmnopqrst"},            // 31: cut
        {"/srv/a/b/c/d/e/f/g/h/i/j/k/last", 25, "/... /last"},
        {"/", 25, "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortenPath(c.path, c.limit), c.shown) << c.path.toStdString();
}

TEST(FolderBrowser, PatternsMatchWithoutRegardToCase)
{
    // A pattern must cover the whole name, so "chat" does not match "chat.txt". A semicolon
    // separates alternatives, "?" takes one character, an empty pattern matches, and "*.*" accepts
    // even README, which has no dot.
    struct Case {
        const char *name;
        const char *pattern;
        bool match;
    } cases[] = {
        {"chat.TXT", "*.txt", true},      {"chat.txt", "*.TXT", true},   {"chat.txt.bak", "*.txt", false},
        {"song.wav", "*.txt;*.wav", true}, {"README", "*.*", true},       {"README", "*.txt", false},
        {"a.b", "*", true},               {"x.rtf", "", true},           {"ab.txt", "a?.txt", true},
        {"abc.txt", "a?.txt", false},     {"chat", "chat", true},        {"chat.txt", "chat", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(FolderBrowser, DrivesAreRealMountPointsOnly)
{
    // Fields are device, mount point, type and options. The text "\040" is how the mount table
    // writes a space, so it must be decoded to give "usb stick".
    const QString mounts = "proc /proc proc rw 0 0\n"
                           "sysfs /sys sysfs rw 0 0\n"
                           "/dev/vda / ext4 rw 0 0\n"
                           "devtmpfs /dev devtmpfs rw 0 0\n"
                           "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                           "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                           "tmpfs /tmp tmpfs rw 0 0\n"
                           "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                           "/dev/sdc1 /run/media/me/DISK ext4 rw 0 0\n"
                           "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
                           "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                           "/dev/sdd1 /home ext4 rw 0 0\n";
    // Table order is kept and the repeated USB line appears once. Type alone does not decide: the
    // tmpfs on /tmp stays while the one under /run/user is dropped.
    EXPECT_EQ(ParseMountPoints(mounts),
              QStringList({"/", "/tmp", "/media/usb stick", "/run/media/me/DISK", "/home"}));
    // Empty input still yields "/", so a drive list is never left without an entry.
    EXPECT_EQ(ParseMountPoints(QString()), QStringList({"/"}));
    EXPECT_EQ(MountPoints().value(0), "/");
}

TEST(FolderBrowser, DriveListFindsTheDriveOfAFolderAndReportsOnlyUserChoices)
{
    DriveList drives;
    // The drives are nested, so a folder on the stick lies under all three; the longest match has
    // to win.
    drives.setDrives({"/", "/home", "/home/user/stick"});
    QSignalSpy changed(&drives, &DriveList::driveChanged);
    drives.setDriveOf("/home/user/stick/photos");
    EXPECT_EQ(drives.drive(), "/home/user/stick");
    // "/homework" starts with the letters of "/home" but is not inside it, so a plain prefix
    // comparison would pick the wrong drive.
    drives.setDriveOf("/homework");
    EXPECT_EQ(drives.drive(), "/");
    // Neither setDriveOf() call emitted driveChanged, so code that follows a folder does not set
    // off the handling of a user's choice.
    EXPECT_EQ(changed.count(), 0);
    drives.setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "/home");
}

// Gives the folder tests a shown list opened on a temporary folder with three visible subfolders
// and one hidden one.
class FolderListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = NormalFolderPath(tmp.path());
        for (const char *d : {"beta", "Alpha", ".hidden", "gamma"})
            ASSERT_TRUE(QDir(root).mkdir(d));
        // The list needs a size and has to be shown before its rows have positions that can be
        // clicked.
        list.resize(300, 400);
        list.show();
        ASSERT_TRUE(list.setFolder(root));
    }
    QPoint centreOf(const QString &path)
    {
        // Relies on entries() having the same order as the rows of the widget.
        const int row = list.entries().indexOf(path);
        EXPECT_GE(row, 0) << path.toStdString();
        return list.visualItemRect(list.item(row)).center();
    }
    QTemporaryDir tmp;
    QString root;
    FolderList list;
};

TEST_F(FolderListTest, ListsTheChainAboveAndTheVisibleSubfoldersSorted)
{
    const QStringList entries = list.entries();
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries.first(), "/");
    // The comparison runs from the end because the number of folders above root depends on where
    // the temporary folder lies. The dot folder is left out.
    EXPECT_EQ(entries.mid(entries.size() - 4),
              QStringList({root, root + "/Alpha", root + "/beta", root + "/gamma"}));
    EXPECT_EQ(list.highlighted(), root);
}

// A click moves the highlight and emits entryClicked, while the open folder stays; a double click
// changes the folder and emits folderChanged once.
TEST_F(FolderListTest, OneClickHighlightsADoubleClickOpens)
{
    QSignalSpy opened(&list, &FolderList::folderChanged);
    QSignalSpy clicked(&list, &FolderList::entryClicked);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(root + "/beta"));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(list.highlighted(), root + "/beta");
    EXPECT_EQ(list.folder(), root);
    EXPECT_EQ(opened.count(), 0);

    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centreOf(root + "/beta"));
    EXPECT_EQ(list.folder(), root + "/beta");
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), root + "/beta");
    EXPECT_EQ(list.highlighted(), list.folder());
}

TEST_F(FolderListTest, EnterOpensTheHighlightedEntry)
{
    ASSERT_TRUE(list.highlight(root + "/gamma"));
    EXPECT_EQ(list.folder(), root);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.folder(), root + "/gamma");
    // Going up: the parent is in the chain.
    ASSERT_TRUE(list.highlight(root));
    // Key_Return and Key_Enter are separate codes for the main and keypad keys, so both are tried.
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(list.folder(), root);
}

// A failed setFolder() returns false, keeps the folder that was open and writes the reason to the
// optional error argument: ENOENT for a missing path, ENOTDIR for a plain file.
TEST_F(FolderListTest, AFolderThatCannotBeOpenedChangesNothingAndGivesTheSystemText)
{
    QString error;
    EXPECT_FALSE(list.setFolder(root + "/missing", &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(list.folder(), root);
    ASSERT_TRUE(writeFile(root + "/plain", "x"));
    EXPECT_FALSE(list.setFolder(root + "/plain", &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(strerror(ENOTDIR)));
    // An empty text means that the folder can be opened.
    EXPECT_EQ(FolderOpenError(root), "");
}

TEST(FileListTest, FiltersByPatternAndByExecutable)
{
    QTemporaryDir tmp;
    const QString root = NormalFolderPath(tmp.path());
    ASSERT_TRUE(writeFile(root + "/a.txt", "a"));
    ASSERT_TRUE(writeFile(root + "/B.TXT", "b"));
    ASSERT_TRUE(writeFile(root + "/c.wav", "c"));
    ASSERT_TRUE(writeFile(root + "/run-me", "#!/bin/sh\n", true));
    ASSERT_TRUE(writeFile(root + "/.secret.txt", "s"));
    // This folder's name fits "*.txt", so its absence from the results shows that the list holds
    // files only; the dot file is missing as well.
    ASSERT_TRUE(QDir(root).mkdir("folder.txt"));

    FileList files;
    QSignalSpy pathSpy(&files, &FileList::pathChanged);
    QSignalSpy patternSpy(&files, &FileList::patternChanged);
    ASSERT_TRUE(files.setFolder(root));
    EXPECT_EQ(pathSpy.count(), 1);
    // B.TXT sorts between a.txt and c.wav, so the order ignores case; by character code it would
    // come first.
    EXPECT_EQ(files.fileNames(), QStringList({"a.txt", "B.TXT", "c.wav", "run-me"}));
    files.setPattern("*.txt");
    EXPECT_EQ(patternSpy.count(), 1);
    EXPECT_EQ(files.fileNames(), QStringList({"a.txt", "B.TXT"}));
    files.setPattern("*");
    // With the pattern at "*", the executable test alone decides, and run-me is the one file that
    // passes.
    files.setExecutableOnly(true);
    EXPECT_EQ(files.fileNames(), QStringList({"run-me"}));
    EXPECT_EQ(files.fileName(), "");
    ASSERT_TRUE(files.selectFile("run-me"));
    EXPECT_EQ(files.fileName(), "run-me");
}
