/*
 * Tests that turn RTF strings into a Document with read, turn Documents back into RTF with write,
 * and check the paragraphs, runs and formats in between. The two table-driven reading tests send
 * rows through a loop that compares the plain text and then runs a row's optional extra check;
 * ordinary rows get a fixed header from wrap, while hostile rows are complete inputs. The writing
 * tests start from Documents built in code and look at the markup, at the trip back through read,
 * and at what the external unrtf program makes of it. The tests share only constants and helpers
 * that build fresh values, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/core/rtf.h"

using namespace nox;
using namespace nox::rtf;

namespace {

// The rich part of the dictionary's default "greet" entry, as the old rich-text box wrote it.
const QString GreetRtf = QStringLiteral(
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}"
    "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Arial;}{\\f4\\fnil\\fprq2 MS Sans Serif;}{\\f5\\fnil Times New Roman;}}"
    "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green255\\blue255;\\red255\\green255\\blue255;}"
    "\\deflang1033\\pard\\plain\\f5\\fs24\\cf2\\b\\i Hello!  \\plain\\f5\\fs24\\cf1\\b Welcome To My NoxTalk System!"
    "\\plain\\f0\\fs24\\cf3\\b\\par }");

// Puts the body directly into the document group, so its braces must balance. Font 0 is Arial and
// also the default; font 1 is Courier New. The colour table opens with an empty entry 0, which
// makes red entry 1, so \cf1 in a body gives 0xFF0000.
QString wrap(const QString &body)
{
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Courier New;}}"
                          "{\\colortbl ;\\red255\\green0\\blue0;}")
        + body + u'}';
}

// Sums the runs over the paragraphs, so a test can bound how finely the reader splits text;
// paragraphs without runs add nothing.
int totalRuns(const Document &d)
{
    int n = 0;
    for (const Paragraph &p : d.paragraphs)
        n += int(p.runs.size());
    return n;
}

} // namespace

TEST(RtfReader, ReadsTheDefaultGreetEntry)
{
    const Document d = read(GreetRtf);
    EXPECT_EQ(d.plainText(), "Hello!  Welcome To My NoxTalk System!");
    ASSERT_EQ(d.paragraphs.size(), 1);
    const auto &runs = d.paragraphs[0].runs;
    // The source has three \plain groups with text or a mark, yet only two runs come out: the last
    // group holds nothing but \par, so its format goes to the paragraph end instead of an empty
    // run.
    ASSERT_EQ(runs.size(), 2);

    EXPECT_EQ(runs[0].text, "Hello!  ");
    EXPECT_EQ(runs[0].format.fontName, "Times New Roman");
    // \fs counts half points, so \fs24 is 12 points.
    EXPECT_EQ(runs[0].format.pointSize, 12.0);
    EXPECT_TRUE(runs[0].format.bold);
    EXPECT_TRUE(runs[0].format.italic);
    EXPECT_FALSE(runs[0].format.underline);
    // Colour indexes start at 0 and this table has no empty first entry: 0 is black, 1 yellow, 2
    // cyan, 3 white. \cf2 therefore gives cyan, packed as red, green, blue from the high byte
    // down.
    EXPECT_EQ(runs[0].format.color, std::optional<uint32_t>(0x00FFFF)); // cyan

    EXPECT_EQ(runs[1].text, "Welcome To My NoxTalk System!");
    EXPECT_EQ(runs[1].format.fontName, "Times New Roman");
    EXPECT_EQ(runs[1].format.pointSize, 12.0);
    EXPECT_TRUE(runs[1].format.bold);
    // \plain clears the italic set for the greeting; bold survives only because the second group
    // sets \b again.
    EXPECT_FALSE(runs[1].format.italic);
    EXPECT_EQ(runs[1].format.color, std::optional<uint32_t>(0xFFFF00)); // yellow

    // The paragraph mark carries the last \plain group: MS Sans Serif, white, bold.
    EXPECT_EQ(d.paragraphs[0].endFormat.fontName, "MS Sans Serif");
    EXPECT_EQ(d.paragraphs[0].endFormat.color, std::optional<uint32_t>(0xFFFFFF));
}

TEST(RtfReader, ReadsCharacterAndParagraphControls)
{
    // One row: the body goes through wrap, text is compared with plainText, and check looks at
    // details that plain text cannot show. A null check means the text comparison is enough.
    struct Case {
        const char *name;
        QString body;
        QString text;
        std::function<void(const Document &)> check;
    };
    const QList<Case> cases = {
        {"escapes and hex bytes", QStringLiteral("\\pard a\\\\b\\{c\\}d \\'e9\\'80\\'7c\\'7e\\par"),
         QStringLiteral("a\\b{c}d \u00E9\u20AC|~"), nullptr},
        {"unicode with fallback skip", QStringLiteral("\\pard x\\u8364?y\\uc2\\u20013\\'3f\\'3fz\\par"),
         QStringLiteral("x\u20ACy\u4E2Dz"), nullptr},
        {"negative unicode", QStringLiteral("\\pard \\u-3913?\\par"), QStringLiteral("\uF0B7"), nullptr},
        {"tab and line", QStringLiteral("\\pard a\\tab b\\line c\\par"), QStringLiteral("a\tb\r\nc"),
         [](const Document &d) {
             // \line breaks the line without ending the paragraph: there is still one paragraph,
             // text() holds U+2028, and plainText turns that into CR LF.
             ASSERT_EQ(d.paragraphs.size(), 1);
             EXPECT_EQ(d.paragraphs[0].text(), QStringLiteral("a\tb\u2028c"));
         }},
        {"two paragraphs with alignment and indents",
         QStringLiteral("\\pard\\qc\\li100\\ri50\\fi-20 one\\par\\pard\\qr two\\par"), QStringLiteral("one\r\ntwo"),
         [](const Document &d) {
             ASSERT_EQ(d.paragraphs.size(), 2);
             EXPECT_EQ(d.paragraphs[0].alignment, Alignment::Center);
             EXPECT_EQ(d.paragraphs[0].leftIndent, 100);
             EXPECT_EQ(d.paragraphs[0].rightIndent, 50);
             EXPECT_EQ(d.paragraphs[0].firstIndent, -20);
             EXPECT_EQ(d.paragraphs[1].alignment, Alignment::Right);
             // The indent is 0 again because the second \pard resets the paragraph settings;
             // without that reset the 100 from the first paragraph would carry over.
             EXPECT_EQ(d.paragraphs[1].leftIndent, 0);
         }},
        {"bold off, ulnone, strike, groups restore",
         QStringLiteral("\\pard\\b\\ul\\strike A{\\i B}\\b0\\ulnone\\strike0 C\\par"), QStringLiteral("ABC"),
         [](const Document &d) {
             const auto &r = d.paragraphs[0].runs;
             // Three runs, one per format: A has bold, underline and strike; B adds italic inside
             // its group; the closing brace drops italic again, and the three "off" words then
             // clear the rest before C.
             ASSERT_EQ(r.size(), 3);
             EXPECT_TRUE(r[0].format.bold && r[0].format.underline && r[0].format.strike && !r[0].format.italic);
             EXPECT_TRUE(r[1].format.bold && r[1].format.italic);
             EXPECT_FALSE(r[2].format.bold || r[2].format.underline || r[2].format.strike || r[2].format.italic);
         }},
        {"unknown words and optional destinations ignored",
         QStringLiteral("{\\*\\generator Foo 1.0;}{\\*\\unknowndest hidden}\\pard\\whatever12 \\sa200 ok\\par"),
         QStringLiteral("ok"), nullptr},
        {"stylesheet and info skipped", QStringLiteral("{\\stylesheet{\\s1 Heading;}}{\\info{\\title T}}\\pard ok\\par"),
         QStringLiteral("ok"), nullptr},
        {"font and colour switch", QStringLiteral("\\pard\\f1\\fs40\\cf1 big\\par"), QStringLiteral("big"),
         [](const Document &d) {
             const auto &f = d.paragraphs[0].runs[0].format;
             EXPECT_EQ(f.fontName, "Courier New");
             EXPECT_EQ(f.pointSize, 20.0);
             EXPECT_EQ(f.color, std::optional<uint32_t>(0xFF0000));
         }},
        {"an empty last paragraph after a line end is kept", QStringLiteral("\\pard a\\par\\pard\\par"),
         QStringLiteral("a\r\n"), nullptr},
        {"trailing text without a mark is a paragraph", QStringLiteral("\\pard a\\par b"), QStringLiteral("a\r\nb"),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Document d = read(wrap(c.body));
        EXPECT_EQ(d.plainText(), c.text);
        // Calling an empty std::function throws, so rows without a check must be skipped here. A
        // failed ASSERT inside a check leaves only that lambda, and the loop goes on with the next
        // row.
        if (c.check)
            c.check(d);
    }
}

TEST(RtfReader, SurvivesHostileInput)
{
    struct Case {
        const char *name;
        QString rtf;
        QString text;  // expected text; a null string: only check bounds
        std::function<void(const Document &)> check;
    };
    // 200000 nested groups would exhaust the stack of a reader that recursed per brace. The
    // expected text is "start end": the text at the bottom is dropped, but the closing braces must
    // still be matched against the opening ones, or " end" would be lost or land outside the
    // document.
    const QString deep = QStringLiteral("{\\rtf1 start") + QString(200000, u'{') + QStringLiteral("deep")
                         + QString(200000, u'}') + QStringLiteral(" end}");
    // Here the groups never close, so the input ends while the reader is still deep inside; the
    // text before them must survive and the "x" at the bottom is dropped.
    const QString unclosed = QStringLiteral("{\\rtf1 open") + QString(300000, u'{') + QStringLiteral("x");
    QString manyFonts = QStringLiteral("{\\rtf1{\\fonttbl");
    // Builds fonts Font0 to Font4999; arg fills both %1 places with the same number. Selecting
    // \f4999 is expected to give Font0, so an entry that far down the table must not be used and
    // the default font steps in.
    for (int i = 0; i < 5000; ++i)
        manyFonts += QStringLiteral("{\\f%1 Font%1;}").arg(i);
    manyFonts += QStringLiteral("}\\f4999 z}");
    QString toggles = QStringLiteral("{\\rtf1 ");
    // Each round adds two letters, a bold x and a plain y, so 20000 rounds give 40000 runs of one
    // letter each.
    for (int i = 0; i < 20000; ++i)
        toggles += QStringLiteral("\\b x\\b0 y");
    toggles += u'}';

    const QList<Case> cases = {
        {"deep nesting", deep, QStringLiteral("start end"), nullptr},
        {"unclosed groups", unclosed, QStringLiteral("open"), nullptr},
        {"huge font size", QStringLiteral("{\\rtf1 \\fs99999999999999999 big\\fs-40 small\\fs0 zero}"),
         QStringLiteral("bigsmallzero"),
         [](const Document &d) {
             const auto &r = d.paragraphs[0].runs;
             // Two runs for three words: \fs-40 and \fs0 are both raised to the minimum, so
             // "small" and "zero" have equal formats and are joined.
             ASSERT_EQ(r.size(), 2);
             EXPECT_EQ(r[0].format.pointSize, MaxHalfPoints / 2.0);
             EXPECT_EQ(r[1].format.pointSize, MinHalfPoints / 2.0);
         }},
        {"bad table indexes", QStringLiteral("{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}"
                                             "\\f77\\cf99 a\\cf-3 b\\f-1\\cf1 c}"),
         QStringLiteral("abc"),
         [](const Document &d) {
             const auto &r = d.paragraphs[0].runs;
             // Font 77 and font -1 fall back to Arial, and colours 99 and -3 count as no colour.
             // That leaves "a" and "b" with the same format, so they form one run, and only the
             // valid \cf1 starts a second.
             ASSERT_EQ(r.size(), 2);
             EXPECT_EQ(r[0].text, "ab");
             EXPECT_EQ(r[0].format.fontName, "Arial");
             EXPECT_FALSE(r[0].format.color.has_value());
             EXPECT_EQ(r[1].format.color, std::optional<uint32_t>(0x010203));
         }},
        {"huge colour components", QStringLiteral("{\\rtf1{\\colortbl ;\\red9999\\green-5\\blue300;}\\cf1 c}"),
         QStringLiteral("c"),
         [](const Document &d) { EXPECT_EQ(d.paragraphs[0].runs[0].format.color, std::optional<uint32_t>(0xFF00FF)); }},
        {"object keeps only its result",
         QStringLiteral("{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 01050000}"
                        "inner text{\\result visible}}b}"),
         QStringLiteral("avisibleb"), nullptr},
        {"picture skipped", QStringLiteral("{\\rtf1 a{\\pict\\wmetafile8\\picw100 0a0b0c0d}b}"), QStringLiteral("ab"),
         nullptr},
        {"field keeps its result",
         QStringLiteral("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x.invalid/\"}{\\fldrslt click}}"
                        "{\\field{\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt here}}}"),
         QStringLiteral("clickhere"), nullptr},
        {"truncated", QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Ari"), QString(), nullptr},
        {"truncated inside text", QStringLiteral("{\\rtf1 {\\b bold"), QStringLiteral("bold"),
         [](const Document &d) { EXPECT_TRUE(d.paragraphs[0].runs[0].format.bold); }},
        {"truncated escapes", QStringLiteral("{\\rtf1 a\\'4"), QStringLiteral("a4"), nullptr},
        {"lone backslash at end", QStringLiteral("{\\rtf1 a\\"), QStringLiteral("a"), nullptr},
        {"unicode out of range", QStringLiteral("{\\rtf1 \\u99999999999?\\u-65536?\\u0?}"),
         QStringLiteral("\uFFFD\uFFFD\uFFFD"), nullptr},
        {"unpaired surrogates", QStringLiteral("{\\rtf1 \\u-10240?x\\u-9216?}"), QStringLiteral("\uFFFDx\uFFFD"), nullptr},
        {"paired surrogates", QStringLiteral("{\\rtf1 \\u-10179?\\u-8704?}"), QStringLiteral("\U0001F600"), nullptr},
        {"binary data", QStringLiteral("{\\rtf1 a\\bin5 }}}{{ b}"), QStringLiteral("a b"), nullptr},
        {"binary beyond the end", QStringLiteral("{\\rtf1 a\\bin999999999999 }}}"), QStringLiteral("a"), nullptr},
        {"control bytes dropped", QStringLiteral("{\\rtf1 a\\'00\\'07\\'1b[31mb}"), QStringLiteral("a[31mb"), nullptr},
        {"bad hex", QStringLiteral("{\\rtf1 a\\'zzb}"), QStringLiteral("azzb"), nullptr},
        {"many fonts", manyFonts, QStringLiteral("z"),
         [](const Document &d) { EXPECT_EQ(d.paragraphs[0].runs[0].format.fontName, "Font0"); }}, // the default
        {"long control word", QStringLiteral("{\\rtf1 \\") + QString(10000, u'a') + QStringLiteral(" ok}"),
         QStringLiteral("ok"), nullptr},
        {"text after the document", QStringLiteral("{\\rtf1 in}out{\\b more}"), QStringLiteral("in"), nullptr},
        {"many format toggles", toggles, QString(),
         [](const Document &d) {
             EXPECT_EQ(d.paragraphs[0].text().size(), 40000);
             // Neighbouring letters differ in bold, so none of them may be joined.
             EXPECT_EQ(totalRuns(d), 40000);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Document d = read(c.rtf);
        const QString text = d.plainText();
        // The output may not outgrow the input, whatever the row contains; this keeps the memory
        // used for a bad document in proportion to its size.
        EXPECT_LE(text.size(), c.rtf.size());
        EXPECT_LE(totalRuns(d), c.rtf.size());
        // A paragraph mark needs at least the four characters of \par, and one more paragraph can
        // come from trailing text without a mark.
        EXPECT_LE(d.paragraphs.size(), c.rtf.size() / 4 + 1);
        // isNull and not isEmpty: a row that expects an empty string would still be compared, and
        // only a default-made QString() skips the comparison.
        if (!c.text.isNull()) {
            EXPECT_EQ(text, c.text);
        }
        for (const Paragraph &p : d.paragraphs)
            for (const rtf::Run &r : p.runs) {
                // The size and name limits must hold for each run, not only in the rows that aim
                // at them, so code that uses a Document can rely on them.
                EXPECT_GE(r.format.pointSize, MinHalfPoints / 2.0);
                EXPECT_LE(r.format.pointSize, MaxHalfPoints / 2.0);
                EXPECT_LE(r.format.fontName.size(), MaxFontNameLength);
            }
        if (c.check)
            c.check(d);
    }
}

TEST(RtfReader, TakesTextThatIsNotRtfAsPlainLines)
{
    // Only white space may stand before the opening {\rtf, as the next line shows; a marker later
    // in the text does not make it RTF.
    EXPECT_FALSE(looksLikeRtf("hello {\\rtf1}"));
    EXPECT_TRUE(looksLikeRtf(" \r\n{\\rtf1 x}"));
    const Document d = read(QStringLiteral("one\r\ntwo\nthree"));
    // Both CR LF and a bare LF end a line on the way in, while plainText joins paragraphs with CR
    // LF only.
    EXPECT_EQ(d.paragraphs.size(), 3);
    EXPECT_EQ(d.plainText(), "one\r\ntwo\r\nthree");
}

namespace {
// Builds a document with the cases that are easy to lose in writing: a size of 13.5 points, which
// is 27 half points, a missing colour, a paragraph without runs, and text full of characters that
// mean something in RTF.
Document sampleDocument()
{
    CharFormat arial{QStringLiteral("Arial"), 10, false, false, false, false, std::nullopt};
    CharFormat times{QStringLiteral("Times New Roman"), 13.5, true, true, true, true, 0x00FFFFu};
    CharFormat courier{QStringLiteral("Courier New"), 72, false, true, false, false, 0xFF0000u};
    Document d;
    Paragraph p1;
    p1.alignment = Alignment::Center;
    p1.leftIndent = 100;
    p1.rightIndent = 30;
    p1.firstIndent = -15;
    p1.runs = {rtf::Run{QStringLiteral("Plain | pipe ~ tilde \\ { } "), arial},
               rtf::Run{QStringLiteral("caf\u00E9 \u20AC \u4E2D\U0001F600\ttab\u2028line"), times},
               rtf::Run{QStringLiteral("?;end"), courier}};
    p1.endFormat = courier;
    Paragraph p2; // an empty line keeps its size
    p2.endFormat = times;
    Paragraph p3;
    p3.alignment = Alignment::Right;
    p3.runs = {rtf::Run{QStringLiteral("~@~@ NOXPHONE1.1:NOX_TEXT~!"), arial}};
    p3.endFormat = arial;
    d.paragraphs = {p1, p2, p3};
    return d;
}
} // namespace

TEST(RtfWriter, RoundTripsThroughTheReader)
{
    const Document d = sampleDocument();
    const QString rtf = write(d);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.contains("{\\fonttbl"));
    EXPECT_TRUE(rtf.contains("{\\colortbl"));
    // The last paragraph ends with \par too, and the reader must take it as the end of that
    // paragraph, not as the start of an empty fourth one.
    EXPECT_TRUE(rtf.endsWith("\\par\r\n}"));
    const Document back = read(rtf);
    // Compares whole Documents, so alignment, indents and end formats count as well as the text.
    EXPECT_EQ(back, d);
    // Writing the document that was read back must give the same string, so repeated loading and
    // saving does not change the markup.
    EXPECT_EQ(write(back), rtf);
}

TEST(RtfWriter, KeepsSeparatorsAndNonAsciiOutOfTheMarkup)
{
    Document d = sampleDocument();
    // The name comes back without its ";" because that character ends an entry in the font table;
    // the bar, tilde and braces survive.
    d.paragraphs[0].runs[0].format.fontName = QStringLiteral("Odd|Font~Name;{x}");
    const QString rtf = write(d);
    EXPECT_FALSE(rtf.contains(u'|'));
    EXPECT_FALSE(rtf.contains(u'~'));
    for (QChar c : rtf)
        ASSERT_LT(c.unicode(), 0x80) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\'7c"));
    EXPECT_TRUE(rtf.contains("\\'7e"));
    EXPECT_TRUE(rtf.contains("\\'e9"));    // é has a Windows-1252 byte
    EXPECT_TRUE(rtf.contains("\\'80"));    // so has €
    EXPECT_TRUE(rtf.contains("\\u20013?")); // 中 has none
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")); // nor the emoji (a surrogate pair)
    EXPECT_EQ(read(rtf).paragraphs[0].runs[0].format.fontName, "Odd|Font~Name{x}");
}

TEST(RtfWriter, IsReadByAnIndependentReader)
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    Document d;
    CharFormat f{QStringLiteral("Arial"), 12, true, false, false, false, 0x0000FFu};
    Paragraph p1;
    p1.runs = {rtf::Run{QStringLiteral("First line | with ~ marks"), f}};
    Paragraph p2;
    p2.runs = {rtf::Run{QStringLiteral("Braces {} and \\ backslash, caf\u00E9"), CharFormat{QStringLiteral("Arial"), 10, false, false, false, false, std::nullopt}}};
    d.paragraphs = {p1, p2};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // toLatin1 loses nothing here, because the writer puts out only characters below 0x80.
    file.write(write(d).toLatin1());
    // Closing flushes the buffered bytes; the other process could otherwise find a short or empty
    // file.
    file.close();

    QProcess p;
    p.start(unrtf, {QStringLiteral("--text"), path});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("First line | with ~ marks")) << out.toStdString();
    // The compared text stops before the accented letter, so the way unrtf prints that letter does
    // not matter.
    EXPECT_TRUE(out.contains("Braces {} and \\ backslash, caf")) << out.toStdString();
    EXPECT_LT(out.indexOf("First line"), out.indexOf("Braces"));
}
