// The page layout on fixed fake metrics: every character is 100 twips wide at the base size
// (wider in proportion at larger sizes), a line is 20 twips per point high.
#include <gtest/gtest.h>

#include "browser/core/HtmlLayout.h"

using namespace nox;

namespace {

// Widths that depend only on character count and font size let the tests work out positions by
// hand: 3 characters are 300 twips at 10 points and 600 at 20.
class FakeMetrics : public TextMetrics {
public:
    double width(const RunStyle &s, const QString &text) override { return text.size() * 100.0 * s.fontSize / 10.0; }
    double height(const RunStyle &s) override { return s.fontSize * 20.0; }
};

// A page whose text width is chars characters of the base size (10 points).
struct Page {
    explicit Page(const QString &html, int chars = 10)
    {
        // The margins are added on top, so exactly chars * 100 twips are left for text, 1000 by
        // default. The layout runs to its end here, and a test only reads results.
        layout.begin(html, chars * 100 + HtmlLayout::LeftMarginStart + HtmlLayout::RightMargin, "Fake", 10);
        layout.run();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const DrawOp &op : layout.page().ops)
            if (op.kind == DrawOp::Text && !op.text.isEmpty())
                out << op.text;
        return out;
    }
    // Finds the first run with exactly this text, or null when none was drawn. The pointer leads
    // into the layout's own list and is good only while the Page lives.
    const DrawOp *text(const QString &t) const
    {
        for (const DrawOp &op : layout.page().ops)
            if (op.kind == DrawOp::Text && op.text == t)
                return &op;
        return nullptr;
    }
    // Must stay above layout, which is built from it: members are constructed in declaration
    // order.
    FakeMetrics metrics;
    HtmlLayout layout{metrics};
};

} // namespace

TEST(HtmlLayout, WrapsAtTheLastBlankThatFits)
{
    // "aaaa bbbb " is ten characters, exactly the 1000 twips of a line, so cccc has to start the
    // next one.
    Page p("<p>aaaa bbbb cccc dddd<br>");
    EXPECT_EQ(p.texts(), (QStringList{"aaaa bbbb ", "cccc dddd"}));
    const DrawOp *first = p.text("aaaa bbbb ");
    const DrawOp *second = p.text("cccc dddd");
    ASSERT_TRUE(first && second);
    EXPECT_DOUBLE_EQ(first->x1, 300);
    EXPECT_DOUBLE_EQ(second->x1, 300);
    // Drawn a quarter line below the line top; the next line starts one line below that.
    EXPECT_DOUBLE_EQ(first->y1, 300 + 50);
    EXPECT_DOUBLE_EQ(second->y1, 350 + 200 + 50);
}

// Page runs the layout in its constructor, so a wrap that made no progress would hang here rather
// than fail.
TEST(HtmlLayout, WrapCasesAlwaysEnd)
{
    struct Case {
        const char *name;
        QString html;
        QStringList lines;
    } cases[] = {
        {"an over-wide word takes a line of its own", "<p>xxxxxxxxxxxxxxx yy<br>", {"xxxxxxxxxxxxxxx ", "yy"}},
        {"an over-wide word without any blank", "<p>aa <b>bbbbbbbbbbbbbbbbbbbb</b> c<br>", {"aa", "bbbbbbbbbbbbbbbbbbbb", "c"}},
        {"a run without blanks moves the earlier run's last word", "<p>aaa bbbb<b>ccccc</b><br>",
         {"aaa", "bbbb", "ccccc"}},
        {"text before the first tag is drawn, after the last is not", "first<br>last", {"first"}},
        {"a single giant word alone", "<p>" + QString(50, 'z') + "<br>", {QString(50, 'z')}},
        {"blanks at the start of a line are not drawn", "<br>    word<br>", {"word"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page p(c.html);
        // texts() lists drawn runs, not lines: bbbb and ccccc are 9 characters together and fit
        // one line, but differ in style and stay two entries.
        EXPECT_EQ(p.texts(), c.lines);
    }
}

TEST(HtmlLayout, LinkWrappingIntoTwoLinesGivesTwoHotSpots)
{
    // The link text has 13 characters and a line holds 10, so three moves down and the link needs
    // a click area on each line.
    Page p("<p><a href=\"next.html\">one two three</a> now<br>");
    const PageLayout &page = p.layout.page();
    ASSERT_EQ(page.anchors.size(), 1);
    EXPECT_EQ(page.anchors[0].text, "href=\"next.html\"");
    ASSERT_EQ(page.hotSpots.size(), 2);
    // Hot spots number anchors from 1, so 1 stands for anchors[0].
    EXPECT_EQ(page.hotSpots[0].anchor, 1);
    EXPECT_EQ(page.hotSpots[1].anchor, 1);
    EXPECT_LT(page.hotSpots[0].bottom, page.hotSpots[1].bottom);
    // Link text is blue and underlined; a click strictly inside a piece finds it.
    const DrawOp *piece = p.text("one two ");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->style.color, 9);
    EXPECT_TRUE(piece->style.underline);
    const HotSpot &second = page.hotSpots[1];
    EXPECT_EQ(HotSpotAt(page, (second.left + second.right) / 2, (second.top + second.bottom) / 2), 1);
    EXPECT_EQ(HotSpotAt(page, second.left, second.top), -1); // on the edge is not inside
}

TEST(HtmlLayout, NestedListsIndentAndTheLastCloseReturnsTo300)
{
    Page p("<ul><li>a<ul><li>b</ul></ul>c<br>", 40);
    ASSERT_TRUE(p.text("a") && p.text("b") && p.text("c"));
    // Each open list moves the text 500 twips in from 300, so a stands at 800 and b at 1300;
    // closing both lists brings c back to the margin.
    EXPECT_DOUBLE_EQ(p.text("a")->x1, 800);
    EXPECT_DOUBLE_EQ(p.text("b")->x1, 1300);
    EXPECT_DOUBLE_EQ(p.text("c")->x1, 300);
    QList<double> bullets;
    for (const DrawOp &op : p.layout.page().ops)
        if (op.kind == DrawOp::FilledBox) {
            EXPECT_EQ(op.color, 3);
            EXPECT_DOUBLE_EQ(op.x2 - op.x1, 80);
            EXPECT_DOUBLE_EQ(op.y2 - op.y1, 100);
            bullets << op.x1;
        }
    // A bullet's left edge is 180 twips before its item's text, so the two levels give 620 and
    // 1120.
    EXPECT_EQ(bullets, (QList<double>{800 - 180, 1300 - 180}));
}

TEST(HtmlLayout, HeadingAndFontSizes)
{
    struct Case {
        QString html;
        double size;
        bool bold;
    } cases[] = {
        {"<h1>t</h1>", 17, true},  {"<h2>t</h2>", 14, true}, {"<h3>t</h3>", 12, true},
        {"<h4>t</h4>", 10, true},  {"<h5>t</h5>", 9, true},  {"<h6>t</h6>", 8, true},
        {"<font color=red>t</font>", 16, false},      // no size: +6 points
        {"<font size=+1>t</font>", 13, false},        {"<font size=3>t</font>", 10, false},
        {"<font size=+3>t</font>", 22, false},        {"<font size=\"9\">t</font>", 36, false},
        {"<font size=-4>t</font>", 7, false},
    };
    // size=3 is the base size of 10 points and signed sizes count from it; 9 and -4 fall outside
    // HTML's range of 1 to 7 and still have to give a definite size.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        Page p(c.html + "<br>", 40);
        const DrawOp *t = p.text("t");
        ASSERT_TRUE(t);
        EXPECT_DOUBLE_EQ(t->style.fontSize, c.size);
        EXPECT_EQ(t->style.bold, c.bold);
    }
}

TEST(HtmlLayout, TruncatesAt30000Twips)
{
    QString html;
    // At 200 twips or more a line, 400 lines need at least 80000 twips, well past the limit, so
    // the link after them cannot be drawn.
    for (int i = 0; i < 400; ++i)
        html += QStringLiteral("line %1<br>").arg(i);
    html += "<a href=\"late.html\">late</a><br>";
    Page p(html, 40);
    const PageLayout &page = p.layout.page();
    EXPECT_TRUE(page.truncated());
    for (const DrawOp &op : page.ops)
        EXPECT_LT(op.y1, HtmlLayout::PageHeight + 200); // nothing starts below the limit
    EXPECT_FALSE(p.text("late"));
    EXPECT_EQ(page.anchors.size(), 1); // the anchor table is still complete
    EXPECT_TRUE(page.hotSpots.isEmpty());
    Page small("<p>short<br>");
    EXPECT_FALSE(small.layout.page().truncated());
}

TEST(HtmlLayout, RuleWidthAndHeight)
{
    struct Case {
        QString tag;
        double width, height;
    } cases[] = {
        {"<hr>", 1000, 30}, {"<hr width=50>", 500, 30}, {"<hr size=30>", 1000, 30},
        {"<hr size=10 width=\"200\">", 1000, 150}, {"<hr width=0 size=0>", 1000, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        Page p("x" + c.tag + "y<br>");
        const DrawOp *box = nullptr;
        for (const DrawOp &op : p.layout.page().ops)
            if (op.kind == DrawOp::Box)
                box = &op;
        ASSERT_TRUE(box);
        // width is a percentage of the 1000 twip line: 50 gives 500, while 0 and 200 give the full
        // line. size counts 15 twips a step, so 10 gives 150, while 0 and 30 fall back to 30.
        EXPECT_DOUBLE_EQ(box->x2 - box->x1, c.width);
        EXPECT_DOUBLE_EQ(box->x1, 300 + (1000 - c.width) / 2);
        EXPECT_DOUBLE_EQ(box->y2 - box->y1, c.height);
        EXPECT_EQ(box->color, 15);
    }
}

TEST(HtmlLayout, NormaliseAndEntities)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {"a\r\nb\tc\n\nd   e", "a b c d e"},
        {"&amp;lt;", "&lt;"},          // decoded once
        {"&nbsp;x", "nbspx"},          // unknown name: the bare name
        {"&#65;&copy;", QString("A") + QChar(169)},
        {"&#300;", "#300"},
        {"&LT;&Gt;&quot;", "<>\""},
        {"AT&T rocks", "AT&T rocks"},  // no ";" after the "&": left alone
        {"a & b; c", "a  b c"},        // "& b" is an unknown name
    };
    // In "a & b; c" everything between & and ; is taken as the name, so " b" replaces the whole
    // entity and leaves two blanks: runs of blanks are not joined again after decoding.
    for (const Case &c : cases)
        EXPECT_EQ(HtmlLayout::Normalise(c.in), c.out) << c.in.toStdString();
}

TEST(HtmlLayout, TitleCentreAndNamedAnchors)
{
    Page p("<title>My Page</title><center>mid<br></center><a name=\"top\">here</a><a href=\"#top\">up</a><br>", 20);
    const PageLayout &page = p.layout.page();
    EXPECT_TRUE(page.hasCaption);
    EXPECT_EQ(page.caption, "[My Page]");
    ASSERT_TRUE(p.text("mid"));
    // mid is 300 twips wide in a line of 2000, which leaves 850 on either side and puts it at
    // 1150.
    EXPECT_DOUBLE_EQ(p.text("mid")->x1, 300 + (2000 - 300) / 2.0);
    ASSERT_TRUE(p.text("here"));
    EXPECT_EQ(p.text("here")->style.color, 0); // a name anchor is not drawn as a link
    EXPECT_EQ(NamedAnchor(page, "TOP"), 1);
    EXPECT_EQ(NamedAnchor(page, "missing"), 0);
    // Anchors count from 1 in page order; the name anchor holds no "#", so the search finds the
    // link.
    EXPECT_EQ(AnchorContaining(page, "#top"), 2);
}

// Unlike text with no tag behind it, Hello is followed by a closing tag in each source, and that
// has to be enough to draw it.
TEST(HtmlLayout, TheLastLineIsDrawnWithoutABreakAfterIt)
{
    for (const QString &source : {QStringLiteral("<p>Hello</p></body>"), QStringLiteral("<b>Hello</b>"),
                                  QStringLiteral("<p>first<br>Hello</body></html>")}) {
        Page p(source);
        EXPECT_TRUE(p.text("Hello")) << source.toStdString() << ": " << p.texts().join('|').toStdString();
    }
}

TEST(HtmlLayout, UnclosedTagEndsTheScan)
{
    // The last tag has no ">", so hidden counts as text after the last complete tag and is not
    // drawn.
    Page p("<p>shown<br>hidden <b never closed");
    EXPECT_EQ(p.texts(), QStringList{"shown"});
}
