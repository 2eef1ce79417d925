/*
 * Checks how a file name is matched to a viewer program, how the viewer list is kept on disk and
 * how a viewer is started. A list line holds a program, a bar and its extensions; lookup takes the
 * extension after the last dot and returns the index of the first line listing it, and starting a
 * viewer builds on that lookup. The list, its count and the last command are globals, which the
 * fixture clears after each test. A small shell script plays the viewer and records the arguments
 * it receives.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/launch.h"
#include "platform/core/records.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "shared/NoxFileForm.h"
#include "shared/core/Globals.h"
#include "shared/core/ViewerTable.h"

using namespace nox;

namespace {

class ViewerTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        BaseFolder = m_dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
    }
    void TearDown() override
    {
        ViewerTable.clear();
        ViewerCount = 0;
        ViewerCommand.clear();
        BaseFolder.clear();
    }
    // Fills the list in memory without touching the file. ViewerCount has to be kept equal to the
    // size of the list by hand.
    void useLines(const QStringList &lines)
    {
        ViewerTable.clear();
        for (const QString &l : lines)
            ViewerTable.append(ViewerEntry{l, QString()});
        ViewerCount = int(ViewerTable.size());
    }
    // A viewer that writes the number of its arguments and each argument on a line of its own.
    QString fakeViewer()
    {
        const QString script = m_dir.filePath("viewer.sh");
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and then renames it. The test waits only for the
        // final name to exist, so without the rename it could read a half-written file.
        f.write("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.args.tmp\"\n"
                "mv \"$0.args.tmp\" \"$0.args\"\n");
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return script;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ViewerTableTest, LooksUpByTheLastDotAndAWholeExtensionOfTheList)
{
    useLines({"/usr/bin/textview | .txt .doc", "no separator .zip", "/opt/gif one | .gif", "/opt/gif two | .gif .JPG",
              "/usr/bin/any |"});
    struct Case {
        const char *name;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"REPORT.TXT", 0},          // case does not matter
        {"archive.tx", std::nullopt}, // part of ".txt" is no match
        {"note.t", std::nullopt},
        {"note.xt", std::nullopt},
        {"letter.doc", 0},
        {"no dot", std::nullopt},
        {"trailing.", std::nullopt}, // an empty extension matches nothing
        {"pic.gif", 2},             // the first of two ".gif" lines wins
        {"photo.jpg", 3},           // the list is lower-cased before the test
        {"x.zip", std::nullopt},    // a line without "|" lists nothing
        {"two.words.doc", 0},       // only the last dot counts
        {"/tmp/a.b/plain", std::nullopt}, // a dot in a folder is no extension
        {".txt", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindViewer(c.name), c.index);
    }
    EXPECT_EQ(ViewerProgram("/opt/gif one | .gif"), "/opt/gif one");
    // The blanks around the bar are optional.
    EXPECT_EQ(ViewerProgram("/bin/x|.txt"), "/bin/x");
}

TEST_F(ViewerTableTest, WritesAndReadsFourHundredByteRecords)
{
    const QStringList lines = {"/usr/bin/gedit | .txt .doc", "  /opt/view | .gif  "};
    ASSERT_TRUE(SaveViewerTable(lines));
    EXPECT_EQ(ViewerCount, 2);
    const QString path = BaseFolder + "nxefiles/viewers.nxl";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // Two records of 400 bytes: the entry padded with blanks to 200, then a second field of 200,
    // which is blank here.
    ASSERT_EQ(bytes.size(), 800);
    EXPECT_EQ(bytes.left(200), QByteArray("/usr/bin/gedit | .txt .doc").leftJustified(200, ' '));
    EXPECT_EQ(bytes.mid(200, 200), QByteArray(200, ' '));
    // The second record starts at byte 400, and the blanks around its line were trimmed before it
    // was stored.
    EXPECT_EQ(bytes.mid(400, 200), QByteArray("/opt/view | .gif").leftJustified(200, ' '));

    // Memory is emptied so that the two entries can only come from the file.
    ViewerTable.clear();
    ViewerCount = 0;
    LoadViewerTable();
    ASSERT_EQ(ViewerCount, 2);
    EXPECT_EQ(ViewerTable[0].Entry, "/usr/bin/gedit | .txt .doc");
    EXPECT_EQ(ViewerTable[1].Entry, "/opt/view | .gif");

    // A shorter table replaces the file whole.
    ASSERT_TRUE(SaveViewerTable({"/bin/one | .a"}));
    EXPECT_EQ(QFileInfo(path).size(), 400);

    // With no file, loading has to leave an empty list and not keep the earlier entries.
    QFile::remove(path);
    LoadViewerTable();
    EXPECT_EQ(ViewerCount, 0);
    EXPECT_TRUE(ViewerTable.isEmpty());
}

TEST_F(ViewerTableTest, DefaultLineNamesAnEditorOnThePath)
{
    const QString line = DefaultViewerLine();
    ASSERT_TRUE(line.endsWith(" | .txt"));
    const QString program = ViewerProgram(line);
    // xdg-open is accepted without looking for it; any other program has to be found on the path.
    EXPECT_TRUE(program == "xdg-open" || !FindOnPath(program).isEmpty()) << program.toStdString();
}

TEST_F(ViewerTableTest, StartsTheViewerWithThePathAsOneArgument)
{
    const QString viewer = fakeViewer();
    // The first line lists only .doc, so the lookup has to go on to the second.
    useLines({"/nonexistent/first | .doc", viewer + " | .txt"});
    // The name comes from another user: blanks, quotes and shell syntax must reach the viewer as text.
    const QString name = "two words $(touch pwned) `id` \"q\"; x.txt";
    const QString full = m_dir.filePath(name);
    const ViewerStart r = StartViewer(name, full);
    EXPECT_TRUE(r.matched);
    ASSERT_TRUE(r.started) << r.error.toStdString();
    // ViewerCommand is one text with the path in double quotes. What the viewer really received is
    // checked through its arguments file below.
    EXPECT_EQ(ViewerCommand, viewer + " \"" + full + "\"");
    const QString args = viewer + ".args";
    // The viewer runs as a separate process, so its file appears some time after StartViewer
    // returns.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(args); }, 10));
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The leading 1 is the argument count: the blanks and quotes in the name did not split the
    // path.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "1\n" + full + "\n");
    // Had a shell expanded the name, touch would have created this file in its working folder, so
    // both the viewer's folder and the current one are checked.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(ViewerTableTest, ReportsNoMatchAndAFailedStart)
{
    useLines({"/nonexistent/viewer | .doc"});
    // A stale value, to show that a lookup without a match empties the command.
    ViewerCommand = "left over";
    const ViewerStart none = StartViewer("a.txt", "/tmp/a.txt");
    EXPECT_FALSE(none.matched);
    EXPECT_EQ(ViewerCommand, "");

    MsgBoxScript boxes;
    const ViewerStart failed = OpenWithViewer("a.doc", "/tmp/a.doc");
    EXPECT_TRUE(failed.matched);
    EXPECT_FALSE(failed.started);
    EXPECT_FALSE(failed.error.isEmpty());
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, failed.error); // the system's own reason
    // The command is filled in even though the program could not be started.
    EXPECT_EQ(ViewerCommand, "/nonexistent/viewer \"/tmp/a.doc\"");

    boxes.clear();
    OpenWithViewer("a.txt", "/tmp/a.txt");
    EXPECT_TRUE(boxes.calls().isEmpty()); // no entry: the caller's fallback, no message here
}
