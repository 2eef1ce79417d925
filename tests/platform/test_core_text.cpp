// Single-byte text, the string habits and line files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/textfiles.h"

using namespace nox;

TEST(Ansi, EveryByteRoundTrips)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString s = fromAnsi(all);
    // One character per byte means that an index into the string is also the byte value, which the
    // checks below rely on.
    ASSERT_EQ(s.size(), 256);
    EXPECT_EQ(toAnsi(s), all);
    EXPECT_EQ(s.at(0x80), QChar(0x20AC)); // euro sign
    EXPECT_EQ(s.at(0x81), QChar(0x81));   // undefined byte keeps its value
    EXPECT_EQ(s.at(0x9F), QChar(0x0178));
}

TEST(Ansi, CharactersWithoutAByteBecomeQuestionMarks)
{
    EXPECT_EQ(toAnsi(QString::fromUtf8("a\u4e2db\u20ac")), QByteArray("a?b\x80"));
}

TEST(Basic, PositionsAndPieces)
{
    // Positions count from 1 and 0 means not found: the eight letters of NOXPHONE put "1.1" at 9.
    EXPECT_EQ(InStr("NOXPHONE1.1:", "1.1"), 9);
    EXPECT_EQ(InStr("abc", "z"), 0);
    // The search starts at 3 and so misses the b at 2, but the result still counts from the start
    // of the text.
    EXPECT_EQ(InStr("abcabc", "b", 3), 5);
    EXPECT_EQ(InStr("abc", "a", 10), 0);
    EXPECT_EQ(InStrRev("a\\b\\c", "\\"), 4);
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abc", 5), "");
    // A start of 0 acts like 1 and does not use up one of the two characters.
    EXPECT_EQ(Mid("abc", 0, 2), "ab");
    EXPECT_EQ(Left("abc", 10), "abc");
    EXPECT_EQ(Left("abc", -1), "");
    EXPECT_EQ(Right("abc", 2), "bc");
    // Only blanks are trimmed, so the final tab stays and protects the blank before it.
    EXPECT_EQ(Trim("  a b \t "), "a b \t");
    EXPECT_EQ(FixWidth("abc", 5), "abc  ");
    EXPECT_EQ(FixWidth("abcdef", 3), "abc");
}

TEST(Basic, LeadingNumbers)
{
    struct Case { const char *text; double value; };
    const Case cases[] = {
        {" 12", 12}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-7", -7}, {"  3.5x", 3.5},
        {"+4", 4}, {"&H1F", 31}, {"1 2", 1}, {".5", 0.5}, {"-", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Val(c.text), c.value) << c.text;
    EXPECT_TRUE(ValFitsInt16("32767"));
    EXPECT_FALSE(ValFitsInt16("32768"));
    // Twenty digits exceed 64 bits, so the range check must not wrap round to a value that fits.
    EXPECT_FALSE(ValFitsInt16("99999999999999999999"));
    // A number that is not negative gets a blank in the place of the sign.
    EXPECT_EQ(Str(5), " 5");
    EXPECT_EQ(Str(-5), "-5");
    // 3661 seconds are 1 hour, 1 minute and 1 second; the odd second is dropped, and hours run on
    // past 24.
    EXPECT_EQ(HoursMinutes(3600 + 61), "01:01");
    EXPECT_EQ(HoursMinutes(30 * 3600), "30:00");
}

TEST(TextFiles, LinesEndAtCrLfCrOrLf)
{
    EXPECT_EQ(textfiles::splitLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    // A line end closes a line and does not open another, so two ends give two lines, not three.
    EXPECT_EQ(textfiles::splitLines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_EQ(textfiles::splitLines(""), QStringList{});
    EXPECT_EQ(textfiles::splitLines("\r\n"), QStringList{""});
}

TEST(TextFiles, WritesCrLfAndRoundTripsHighBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.cfg");
    const QString line = QString::fromUtf8("caf\u00e9 \u20ac");
    ASSERT_TRUE(textfiles::writeLines(path, {line, ""}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Four bytes for the accented word, a blank, the euro byte and two line ends: ten in all.
    EXPECT_EQ(f.readAll(), QByteArray("caf\xe9 \x80\r\n\r\n"));
    f.close();
    EXPECT_EQ(*textfiles::readLines(path), (QStringList{line, ""}));
    ASSERT_TRUE(textfiles::appendLine(path, "z"));
    EXPECT_EQ(textfiles::readLines(path)->last(), "z");
    EXPECT_FALSE(textfiles::readLines(dir.filePath("missing")).has_value());
}
