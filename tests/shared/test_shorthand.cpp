/*
 * Checks how shorthand entries are split, written and read back. An entry is one text of up to
 * three parts joined by " | ": an expression, its rich text and its plain text. SaveShorthandTable
 * writes the entries to shorthnd.nxl, each closed by a terminator line, and LoadShorthandTable
 * fills the global table and its separate count from there. The file is found through the global
 * BaseFolder, so that has to be set before anything is saved or loaded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/rtf.h"
#include "shared/core/Globals.h"
#include "shared/core/ShorthandTable.h"

using namespace nox;

namespace {

// Gives each test an empty folder of its own for the shorthand file and clears the globals
// afterwards.
class ShorthandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        BaseFolder = m_dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
    }
    void TearDown() override
    {
        // The count is a variable of its own and doesn't follow the list, so both have to be reset
        // together.
        ShorthandTable.clear();
        ShorthandCount = 0;
        BaseFolder.clear();
    }
    QByteArray fileBytes()
    {
        QFile f(BaseFolder + "nxefiles/shorthnd.nxl");
        // The marker text keeps a missing file apart from an empty one, which would give an empty
        // array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ShorthandTest, DefaultEntryIsTheFourPiecesJoined)
{
    // Compared to the letter, including the double blanks after "Hello!". The rich part holds no "
    // | " itself, so the split finds exactly the three parts.
    const QString expected =
        QStringLiteral("greet | {\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 "
                       "Symbol;}{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Arial;}{\\f4\\fnil\\fprq2 MS Sans Serif;}{\\f5\\fnil "
                       "Times New Roman;}}")
        + QStringLiteral("{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green255\\blue255;"
                         "\\red255\\green255\\blue255;}")
        + QStringLiteral("\\deflang1033\\pard\\plain\\f5\\fs24\\cf2\\b\\i Hello!  \\plain\\f5\\fs24\\cf1\\b Welcome To My "
                         "NoxTalk System!\\plain\\f0\\fs24\\cf3\\b")
        + QStringLiteral("\\par } | Hello!  Welcome To My NoxTalk System!");
    EXPECT_EQ(DefaultShorthandEntry(), expected);
    EXPECT_EQ(ShorthandExpression(expected), "greet");
    EXPECT_EQ(ShorthandPlainText(expected), "Hello!  Welcome To My NoxTalk System!");
    const QString rich = ShorthandRichText(expected);
    EXPECT_TRUE(rich.startsWith("{\\rtf1") && rich.endsWith("\\par }"));
    // Reading the rich part must give the same words as the plain part of the entry; the closing
    // \par adds no line end to them.
    EXPECT_EQ(rtf::read(rich).plainText(), "Hello!  Welcome To My NoxTalk System!");
}

TEST_F(ShorthandTest, FileFormatEndsEachEntryWithCrAndTheTerminatorLine)
{
    // The CR after each entry stands alone, while the terminator line ends in CR LF. A reader has
    // to accept both as line ends.
    EXPECT_EQ(FormatShorthandFile({"a | r | p", "b | s | q"}), "a | r | p\r~@~@\r\nb | s | q\r~@~@\r\n");

    struct Case {
        const char *name;
        QString file;
        QStringList entries;
    };
    // "a ~@~@" and "~@~@ " with its blank stay part of the text, because only a line of exactly
    // "~@~@" closes an entry. Text after the last terminator is dropped. A lone terminator gives
    // one empty entry, whereas an empty file gives none.
    const QList<Case> cases = {
        {"two entries", "a | r | p\r~@~@\r\nb | s | q\r~@~@\r\n", {"a | r | p", "b | s | q"}},
        {"lines joined with CR LF", "k | {\\rtf1\r\n\\par }\r\nmore | x\r~@~@\r\n", {"k | {\\rtf1\r\n\\par }\r\nmore | x"}},
        {"trailing line ends removed", "k | r | p\r\n\r\n\r~@~@\r\n", {"k | r | p"}},
        {"lines after the last terminator form no entry", "a | r | p\r~@~@\r\ndangling\r\n", {"a | r | p"}},
        {"a terminator must be the whole line", "a ~@~@\r\n~@~@ \r\nb\r~@~@\r\n", {"a ~@~@\r\n~@~@ \r\nb"}},
        {"an empty entry", "~@~@\r\n", {""}},
        {"empty file", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseShorthandFile(c.file), c.entries);
    }
}

TEST_F(ShorthandTest, MultiLineRichTextRoundTripsThroughTheFile)
{
    // CR LF stands inside both the rich and the plain part, so this entry spreads over several
    // lines of the file.
    const QString multi = "hi | {\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\r\n\\pard\\plain\\f0\\fs20 one\\par\r\n"
                          "\\pard\\plain\\f0\\fs20 two\\par\r\n} | one\r\ntwo";
    const QStringList texts = {multi, DefaultShorthandEntry(), "caf\u00E9 | {\\rtf1 x\\par } | caf\u00E9\r\n"};
    ASSERT_TRUE(SaveShorthandTable(texts));
    // Saving sets the count as well, without a load in between.
    EXPECT_EQ(ShorthandCount, 3);
    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.startsWith(QByteArray("hi | {\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\r\n")));
    EXPECT_EQ(bytes.count("~@~@\r\n"), 3);
    // The accented letter is the one byte E9; in UTF-8 it would take two.
    EXPECT_TRUE(bytes.contains("caf\xE9 | ")); // single-byte text on disk

    // Emptied so that the entries checked below can only have come from the file.
    ShorthandTable.clear();
    ShorthandCount = 0;
    LoadShorthandTable();
    // Stops the test before the indexing below if fewer entries came back.
    ASSERT_EQ(ShorthandCount, 3);
    EXPECT_EQ(ShorthandTable[0].Text, multi);
    EXPECT_EQ(ShorthandTable[1].Text, DefaultShorthandEntry());
    EXPECT_EQ(ShorthandTable[2].Text, "caf\u00E9 | {\\rtf1 x\\par } | caf\u00E9"); // apart from the trailing line end
    EXPECT_EQ(ShorthandRichText(ShorthandTable[0].Text),
              "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\r\n\\pard\\plain\\f0\\fs20 one\\par\r\n"
              "\\pard\\plain\\f0\\fs20 two\\par\r\n}");
    EXPECT_EQ(ShorthandPlainText(ShorthandTable[0].Text), "one\r\ntwo");
}

TEST_F(ShorthandTest, MissingFileIsCreatedEmpty)
{
    const QString path = BaseFolder + "nxefiles/shorthnd.nxl";
    ASSERT_FALSE(QFile::exists(path));
    // An old entry in memory shows that loading empties the table and the count even when there is
    // no file to read.
    ShorthandTable.append(ShorthandEntry{QString(), "stale"});
    ShorthandCount = 1;
    LoadShorthandTable();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(ShorthandCount, 0);
    EXPECT_TRUE(ShorthandTable.isEmpty());
}

TEST_F(ShorthandTest, SplitsEntriesAtTheFirstTwoSeparators)
{
    EXPECT_EQ(ShorthandExpression("k | r | p | more"), "k");
    EXPECT_EQ(ShorthandRichText("k | r | p | more"), "r");
    // Separators after the second belong to the plain text, so that part may contain " | ", while
    // the expression and the rich text can't.
    EXPECT_EQ(ShorthandPlainText("k | r | p | more"), "p | more");
    EXPECT_EQ(ShorthandRichText("k | only rich"), "only rich");
    // A missing part comes back empty, and a text with no separator at all is taken whole as the
    // expression.
    EXPECT_EQ(ShorthandPlainText("k | only rich"), "");
    EXPECT_EQ(ShorthandExpression("no separator"), "no separator");
}
