/*
 * Drives RichTextBox through its selection properties, its RTF text and its clipboard entry
 * points, and reads the results back. Positions count a line end as two characters, and tests
 * place the selection before they get or set a format. A format getter returns an empty optional
 * when the selection is mixed. RTF written by one box is loaded into another or parsed with
 * rtf::read, so writing and reading check each other. The boxes are widgets, so a QApplication
 * must exist before these tests run.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>

#include "platform/core/rtf.h"
#include "platform/richtext.h"

using namespace nox;

namespace {

// Holds two formatted runs: "Hello!  " is bold italic in colour 2 (0, 255, 255), the rest is bold
// in colour 1 (255, 255, 0). Both use font 5, Times New Roman, and \fs24 counts half points, so 12
// points. The closing \par adds no line end to Text().
const QString GreetRtf = QStringLiteral(
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}"
    "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Arial;}{\\f4\\fnil\\fprq2 MS Sans Serif;}{\\f5\\fnil Times New Roman;}}"
    "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green255\\blue255;\\red255\\green255\\blue255;}"
    "\\deflang1033\\pard\\plain\\f5\\fs24\\cf2\\b\\i Hello!  \\plain\\f5\\fs24\\cf1\\b Welcome To My NoxTalk System!"
    "\\plain\\f0\\fs24\\cf3\\b\\par }");

// Opens the clipboard and drop entry points, which are protected.
class MimeBox : public RichTextBox {
public:
    using RichTextBox::canInsertFromMimeData;
    using RichTextBox::createMimeDataFromSelection;
    using RichTextBox::insertFromMimeData;
};

// The length counts from the start, so the start is set first.
void select(RichTextBox &box, int start, int length)
{
    box.setSelStart(start);
    box.setSelLength(length);
}

} // namespace

TEST(RichTextBox, CountsLineEndsAsTwoCharacters)
{
    RichTextBox box;
    // The offsets used below: "ab" at 0, "cd" at 4, line ends at 2, 6 and 8, "ef" at 10, 12
    // characters in all.
    box.setText("ab\r\ncd\r\n\r\nef");
    EXPECT_EQ(box.Text(), "ab\r\ncd\r\n\r\nef");
    EXPECT_EQ(box.document()->blockCount(), 4);

    struct Case {
        int start, length;
        const char *text;
        int gotStart, gotLength;
    };
    // Each row gives the requested selection, its text and the selection read back. Values past
    // the end are cut to 12, as in the last two rows.
    const Case cases[] = {
        {0, 2, "ab", 0, 2},
        {4, 2, "cd", 4, 2},
        {2, 2, "\r\n", 2, 2},
        {2, 4, "\r\ncd", 2, 4},
        {8, 4, "\r\nef", 8, 4},
        {3, 0, "", 2, 0},        // inside a pair: the position before it
        {0, 3, "ab", 0, 2},      // an end inside a pair likewise
        {0, 12, "ab\r\ncd\r\n\r\nef", 0, 12},
        {0, 999, "ab\r\ncd\r\n\r\nef", 0, 12},
        {50, 3, "", 12, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.length);
        select(box, c.start, c.length);
        EXPECT_EQ(box.SelStart(), c.gotStart);
        EXPECT_EQ(box.SelLength(), c.gotLength);
        if (*c.text) {
            EXPECT_EQ(box.SelText(), c.text);
        }
    }

    select(box, 4, 2);
    // The four inserted characters replace "cd" at 4, so the caret ends at 4 + 4 = 8 with nothing
    // selected.
    box.setSelText("X\r\nY");
    EXPECT_EQ(box.Text(), "ab\r\nX\r\nY\r\n\r\nef");
    EXPECT_EQ(box.SelStart(), 8);
    EXPECT_EQ(box.SelLength(), 0);

    // A lone CR or LF also ends a line and is read back as the pair.
    box.setText("one\rtwo\nthree");
    EXPECT_EQ(box.Text(), "one\r\ntwo\r\nthree");
}

TEST(RichTextBox, ReadsRichTextAndReportsMixedFormatting)
{
    RichTextBox box;
    box.setTextRTF(GreetRtf);
    EXPECT_EQ(box.Text(), "Hello!  Welcome To My NoxTalk System!");

    select(box, 0, 8);
    EXPECT_EQ(box.SelText(), "Hello!  ");
    EXPECT_EQ(box.SelFontName(), std::optional<QString>("Times New Roman"));
    EXPECT_EQ(box.SelFontSize(), std::optional<double>(12));
    EXPECT_EQ(box.SelBold(), std::optional<bool>(true));
    EXPECT_EQ(box.SelItalic(), std::optional<bool>(true));
    EXPECT_EQ(box.SelUnderline(), std::optional<bool>(false));
    EXPECT_EQ(box.SelColor(), std::optional<QColor>(QColor(0, 255, 255)));

    // Both runs are bold and share one font, so those getters still have a value; italic and
    // colour differ and come back empty.
    select(box, 0, box.Text().size());
    EXPECT_EQ(box.SelBold(), std::optional<bool>(true));
    EXPECT_EQ(box.SelItalic(), std::nullopt); // mixed
    EXPECT_EQ(box.SelColor(), std::nullopt);
    EXPECT_EQ(box.SelFontName(), std::optional<QString>("Times New Roman"));

    // Setting on a mixed selection makes it uniform.
    box.setSelItalic(true);
    EXPECT_EQ(box.SelItalic(), std::optional<bool>(true));
    box.setSelColor(QColor(255, 0, 0));
    EXPECT_EQ(box.SelColor(), std::optional<QColor>(QColor(255, 0, 0)));

    // Characters 8 to 14 are "Welcome".
    select(box, 8, 7);
    box.setSelUnderline(true);
    box.setSelStrikeThru(true);
    box.setSelFontSize(20);
    box.setSelFontName("Courier New");
    EXPECT_EQ(box.SelUnderline(), std::optional<bool>(true));
    EXPECT_EQ(box.SelStrikeThru(), std::optional<bool>(true));
    EXPECT_EQ(box.SelFontSize(), std::optional<double>(20));
    // Covers "!  " of the first run and "Wel" of the changed word, so the three properties are
    // mixed.
    select(box, 5, 6);
    EXPECT_EQ(box.SelUnderline(), std::nullopt);
    EXPECT_EQ(box.SelFontSize(), std::nullopt);
    EXPECT_EQ(box.SelFontName(), std::nullopt);
}

TEST(RichTextBox, SettersWithoutSelectionSetTheTypingFormat)
{
    RichTextBox box;
    box.show();
    // Nothing is selected, so the setters change the format of the next typed text, and the getter
    // reports that format.
    box.setSelBold(true);
    box.setSelColor(QColor(255, 255, 0));
    box.setSelFontSize(18);
    EXPECT_EQ(box.SelBold(), std::optional<bool>(true));
    QTest::keyClicks(&box, "typed");
    EXPECT_EQ(box.Text(), "typed");
    select(box, 0, 5);
    EXPECT_EQ(box.SelBold(), std::optional<bool>(true));
    EXPECT_EQ(box.SelFontSize(), std::optional<double>(18));
    EXPECT_EQ(box.SelColor(), std::optional<QColor>(QColor(255, 255, 0)));

    // Emptying the box keeps the typing format for what is typed next.
    box.setText(QString());
    QTest::keyClicks(&box, "again");
    select(box, 0, 5);
    EXPECT_EQ(box.SelColor(), std::optional<QColor>(QColor(255, 255, 0)));
}

TEST(RichTextBox, SelRtfGetsAndReplacesTheSelection)
{
    RichTextBox source;
    source.setTextRTF(GreetRtf);
    select(source, 8, 7); // "Welcome"
    const QString piece = source.SelRTF();
    EXPECT_TRUE(rtf::looksLikeRtf(piece));
    const rtf::Document d = rtf::read(piece);
    // The selection lies inside one line, so the fragment must not bring an extra paragraph with
    // it.
    ASSERT_EQ(d.paragraphs.size(), 1);
    EXPECT_EQ(d.plainText(), "Welcome");
    // The colour is packed as red, green, blue: 0xFFFF00 is entry 1 of the colour table, yellow.
    EXPECT_EQ(d.paragraphs[0].runs[0].format.color, std::optional<uint32_t>(0xFFFF00));

    RichTextBox target;
    target.setText("[ ]");
    // Selects the blank between the brackets, which the fragment replaces.
    select(target, 1, 1);
    target.setSelRTF(piece);
    EXPECT_EQ(target.Text(), "[Welcome]");
    select(target, 1, 7);
    EXPECT_EQ(target.SelBold(), std::optional<bool>(true));
    EXPECT_EQ(target.SelColor(), std::optional<QColor>(QColor(255, 255, 0)));
    // The bracket before the inserted text must not take on its bold.
    select(target, 0, 1);
    EXPECT_EQ(target.SelBold(), std::optional<bool>(false));

    // A selection that ends after a line end carries the line end.
    RichTextBox lines;
    lines.setText("a\r\nb");
    // Three characters are "a" and the whole CR LF pair.
    select(lines, 0, 3);
    const QString withBreak = lines.SelRTF();
    target.setText("xy");
    select(target, 1, 0);
    target.setSelRTF(withBreak);
    EXPECT_EQ(target.Text(), "xa\r\ny");

    // Text that is not RTF goes in as plain text, never as markup.
    select(target, 0, 0);
    // The text does not begin as RTF, so the braces and the \b inside it stay literal too.
    target.setSelRTF("<b>not html</b> {\\b not rtf}");
    EXPECT_TRUE(target.Text().startsWith("<b>not html</b> {\\b not rtf}"));
}

TEST(RichTextBox, TextRtfRoundTripsFormattingAndParagraphs)
{
    RichTextBox box;
    // "left" starts at 0, the centred line at 6, the empty line at 19 and "right" at 21.
    box.setText("left\r\ncentred | ~\r\n\r\nright");
    select(box, 0, 4);
    box.setSelIndent(100);
    // Only "cen" is selected: alignment applies to the whole paragraph, bold just to these three
    // characters.
    select(box, 6, 3);
    box.setSelAlignment(RichAlignment::Center);
    box.setSelBold(true);
    select(box, 21, 5);
    box.setSelAlignment(RichAlignment::Right);
    box.setSelColor(QColor(0, 0, 128));

    const QString rtfText = box.TextRTF();
    // Neither character may stand raw in the output, yet both must return as text in the copy, so
    // the writer has to encode them.
    EXPECT_FALSE(rtfText.contains(u'|'));
    EXPECT_FALSE(rtfText.contains(u'~'));

    RichTextBox copy;
    copy.setTextRTF(rtfText);
    EXPECT_EQ(copy.Text(), box.Text());
    // Writing the copy again gives identical RTF, so nothing is added or lost on the way round.
    EXPECT_EQ(copy.TextRTF(), rtfText);
    select(copy, 0, 1);
    EXPECT_EQ(copy.SelIndent(), std::optional<int>(100));
    EXPECT_EQ(copy.SelAlignment(), std::optional<RichAlignment>(RichAlignment::Left));
    select(copy, 6, 3);
    EXPECT_EQ(copy.SelAlignment(), std::optional<RichAlignment>(RichAlignment::Center));
    EXPECT_EQ(copy.SelBold(), std::optional<bool>(true));
    // The indent of the first paragraph must not carry over into the second.
    EXPECT_EQ(copy.SelIndent(), std::optional<int>(0));
    select(copy, 21, 5);
    EXPECT_EQ(copy.SelAlignment(), std::optional<RichAlignment>(RichAlignment::Right));
    EXPECT_EQ(copy.SelColor(), std::optional<QColor>(QColor(0, 0, 128)));
    select(copy, 0, copy.Text().size());
    EXPECT_EQ(copy.SelAlignment(), std::nullopt);
    EXPECT_EQ(copy.SelIndent(), std::nullopt);

    // An empty box written and read back stays empty.
    RichTextBox empty;
    RichTextBox other;
    // Existing text shows that loading replaces the content and that an empty document leaves no
    // stray line end.
    other.setText("something");
    other.setTextRTF(empty.TextRTF());
    EXPECT_EQ(other.Text(), "");
}

TEST(RichTextBox, HostileRichTextStaysBounded)
{
    RichTextBox box;
    // \fs99999 would be 49999.5 points. The object data and the picture bytes are dropped while
    // the object's result text "r" is kept, hence "huger".
    box.setTextRTF(QStringLiteral("{\\rtf1 \\fs99999 huge{\\object{\\*\\objdata 00}{\\result r}}{\\pict 0a}}"));
    EXPECT_EQ(box.Text(), "huger");
    select(box, 0, 4);
    ASSERT_TRUE(box.SelFontSize().has_value());
    // The limit is in half points, so it is halved to compare with a size in points.
    EXPECT_LE(*box.SelFontSize(), rtf::MaxHalfPoints / 2.0);
    // The setter has to apply the same limit as the reader.
    box.setSelFontSize(1e9);
    EXPECT_LE(*box.SelFontSize(), rtf::MaxHalfPoints / 2.0);
}

TEST(RichTextBox, ClipboardCarriesOurRtfOrPlainTextNeverHtml)
{
    MimeBox box;
    box.setTextRTF(GreetRtf);
    select(box, 0, 8);
    // The caller owns the returned data; the insert below only borrows it.
    std::unique_ptr<QMimeData> out(box.createMimeDataFromSelection());
    EXPECT_FALSE(out->hasHtml());
    EXPECT_EQ(out->text(), "Hello!  ");
    EXPECT_TRUE(rtf::looksLikeRtf(QString::fromLatin1(out->data("text/rtf"))));

    MimeBox target;
    target.insertFromMimeData(out.get());
    EXPECT_EQ(target.Text(), "Hello!  ");
    select(target, 0, 6);
    EXPECT_EQ(target.SelItalic(), std::optional<bool>(true));

    // HTML from another program is taken as its plain text only.
    QMimeData html;
    // The markup asks for bold, 200 points and an image from a local file; none of it may take
    // effect.
    html.setHtml("<b style='font-size:200pt'>big</b><img src='file:///etc/passwd'>");
    html.setText("big");
    MimeBox plain;
    plain.insertFromMimeData(&html);
    EXPECT_EQ(plain.Text(), "big");
    select(plain, 0, 3);
    EXPECT_EQ(plain.SelBold(), std::optional<bool>(false));
    EXPECT_NE(plain.SelFontSize(), std::optional<double>(200));
    QMimeData htmlOnly;
    htmlOnly.setHtml("<i>x</i>");
    // With no plain text offered, the data is refused, and inserting it anyway changes nothing.
    EXPECT_FALSE(plain.canInsertFromMimeData(&htmlOnly));
    plain.insertFromMimeData(&htmlOnly);
    EXPECT_EQ(plain.Text(), "big");
}

TEST(RichTextBox, RightMarginSetsTheWrapWidth)
{
    RichTextBox box;
    box.setRightMargin(3000);
    EXPECT_EQ(box.RightMargin(), 3000);
    EXPECT_EQ(box.lineWrapMode(), QTextEdit::FixedPixelWidth);
    // 3000 / 1440 is about 2.08 inches, or 200 pixels at 96 dpi. The tolerance of 100 covers
    // screens from 48 to 144 dpi.
    EXPECT_NEAR(box.lineWrapColumnOrWidth(), 200, 100); // 3000 twips at the screen's dpi
    // Zero means no fixed margin, so lines wrap at the width of the widget again.
    box.setRightMargin(0);
    EXPECT_EQ(box.lineWrapMode(), QTextEdit::WidgetWidth);
}
