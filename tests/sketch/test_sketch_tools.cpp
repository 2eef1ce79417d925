// The drawing tools on bare images: the ellipse rule, strokes, outlined and filled shapes, the
// scanline fill, the rubber band kept out of the drawing, and text with Enter and Backspace.
#include "sketch_support.h"

#include <QFont>

#include "sketch/SketchTools.h"
#include "sketch/core/PictureRules.h"

using namespace nox;
using namespace nox::testing;

namespace {
const QColor kBlack = QBColor(0);
const QColor kWhite = QBColor(15);
const QColor kYellow = QBColor(14);
const QColor kRed = QBColor(12);

QRgb at(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }
QRgb val(const QColor &c) { return c.rgb() & 0xffffff; }
} // namespace

TEST(EllipseRule, RadiusFromTheDragAcrossAspectFromTheDragDownOverSixtyTwips)
{
    struct Case {
        int dx, dy;
        double rx, ry;
    } cases[] = {
        {40, 4, 40, 40},   // 600 twips across, 60 down: a circle of 600 twips
        {40, 0, 40, 0},    // nothing down: flat
        {40, 2, 40, 20},   // aspect 0.5
        {40, 8, 20, 40},   // aspect 2: the vertical radius is the radius
        {-40, -4, 40, 40}, // either direction
        {0, 12, 0, 0},     // no radius
    };
    for (const Case &c : cases) {
        const QSizeF r = EllipseRadii(c.dx, c.dy, 15, 15);
        EXPECT_DOUBLE_EQ(r.width(), c.rx) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(r.height(), c.ry) << c.dx << "," << c.dy;
    }
}

TEST(SketchShapes, CircleAndFlatEllipseFromTheEllipseTool)
{
    auto drag = [](QPoint to) {
        ImageTarget t(solid(120, 120, kWhite));
        auto tool = MakeTool(ToolKind::Elipse);
        ToolStyle s;
        tool->press(t, QPoint(60, 60), s);
        tool->drag(t, to, s);
        tool->release(t, to, s);
        return t.image();
    };
    const QImage circle = drag(QPoint(100, 64));
    for (QPoint p : {QPoint(100, 60), QPoint(20, 60), QPoint(60, 20), QPoint(60, 100)})
        EXPECT_EQ(at(circle, p.x(), p.y()), val(kBlack)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(60, 60), QPoint(103, 60), QPoint(60, 17), QPoint(60, 70)})
        EXPECT_EQ(at(circle, p.x(), p.y()), val(kWhite)) << p.x() << "," << p.y();

    const QImage flat = drag(QPoint(100, 60));
    EXPECT_EQ(at(flat, 20, 60), val(kBlack));
    EXPECT_EQ(at(flat, 100, 60), val(kBlack));
    EXPECT_EQ(at(flat, 60, 60), val(kBlack));
    EXPECT_EQ(countColour(flat.copy(0, 0, 120, 59), kBlack), 0);
    EXPECT_EQ(countColour(flat.copy(0, 62, 120, 58), kBlack), 0);
}

TEST(SketchShapes, FilledShapesHaveAnOutlineOfTheBrushWidthAndTheBackgroundInside)
{
    for (int width : {1, 3, 5, 8}) {
        ImageTarget t(solid(80, 60, kWhite));
        auto tool = MakeTool(ToolKind::FilledRect);
        ToolStyle s;
        s.fore = kBlack;
        s.back = kYellow;
        s.width = width;
        tool->press(t, QPoint(15, 12), s);
        tool->release(t, QPoint(60, 45), s);
        const QImage &img = t.image();
        // Along the middle row from the left: white, then the outline, then the inside.
        int x = 0;
        while (x < 80 && at(img, x, 30) == val(kWhite))
            ++x;
        int border = 0;
        while (x < 80 && at(img, x, 30) == val(kBlack)) {
            ++x;
            ++border;
        }
        EXPECT_EQ(border, width) << "width " << width;
        EXPECT_EQ(at(img, x, 30), val(kYellow)) << "width " << width;
        EXPECT_EQ(at(img, 37, 28), val(kYellow)) << "width " << width;
        // The outline sits on the corner points; nothing else than the three colours is drawn.
        EXPECT_EQ(at(img, 15, 12), val(kBlack));
        EXPECT_EQ(at(img, 60, 45), val(kBlack));
        EXPECT_EQ(countColour(img, kWhite) + countColour(img, kBlack) + countColour(img, kYellow), 80 * 60);
    }

    ImageTarget t(solid(120, 120, kWhite));
    auto oval = MakeTool(ToolKind::FilledElipse);
    ToolStyle s;
    s.back = kYellow;
    s.width = 3;
    oval->press(t, QPoint(60, 60), s);
    oval->release(t, QPoint(90, 64), s);
    EXPECT_EQ(at(t.image(), 60, 60), val(kYellow));
    EXPECT_EQ(at(t.image(), 90, 60), val(kBlack));
    EXPECT_EQ(at(t.image(), 60, 30), val(kBlack));
    EXPECT_EQ(at(t.image(), 95, 60), val(kWhite));
    // An unfilled one keeps what was inside.
    ImageTarget u(solid(120, 120, kWhite));
    auto open = MakeTool(ToolKind::Rect);
    open->press(u, QPoint(10, 10), s);
    open->release(u, QPoint(50, 50), s);
    EXPECT_EQ(at(u.image(), 30, 30), val(kWhite));
    EXPECT_EQ(at(u.image(), 10, 30), val(kBlack));
}

TEST(SketchShapes, BandShowsWhileDraggingAndOnlyTheFinalShapeIsDrawn)
{
    ImageTarget t(solid(50, 30, kWhite));
    auto line = MakeTool(ToolKind::Line);
    ToolStyle s;
    line->press(t, QPoint(5, 10), s);
    line->drag(t, QPoint(45, 10), s);
    line->drag(t, QPoint(45, 20), s); // the band moves; nothing stays behind
    QImage mask = solid(50, 30, kBlack);
    ASSERT_TRUE(line->paintBand(mask, s));
    EXPECT_EQ(at(mask, 45, 20), val(kWhite));
    EXPECT_EQ(at(mask, 45, 10), val(kBlack));
    EXPECT_EQ(countColour(t.image(), kBlack), 0) << "the band reached the drawing";
    line->release(t, QPoint(45, 20), s);
    EXPECT_EQ(at(t.image(), 5, 10), val(kBlack));
    EXPECT_EQ(at(t.image(), 45, 20), val(kBlack));
    QImage after = solid(50, 30, kBlack);
    EXPECT_FALSE(line->paintBand(after, s));

    // Free hand draws as it goes, from point to point.
    ImageTarget d(solid(50, 30, kWhite));
    auto draw = MakeTool(ToolKind::Draw);
    s.fore = kRed;
    draw->press(d, QPoint(2, 2), s);
    EXPECT_EQ(at(d.image(), 2, 2), val(kRed)); // a dot at the press
    draw->drag(d, QPoint(20, 2), s);
    draw->drag(d, QPoint(20, 25), s);
    EXPECT_EQ(at(d.image(), 11, 2), val(kRed));
    EXPECT_EQ(at(d.image(), 20, 14), val(kRed));
    EXPECT_EQ(at(d.image(), 11, 14), val(kWhite));
}

TEST(FloodFill, FillsInsideADiagonalBoundaryAndNothingOutside)
{
    // A diamond of one-pixel diagonal steps: only corner-to-corner between its pixels.
    QImage img = solid(21, 21, kWhite);
    for (int i = 0; i <= 8; ++i) {
        img.setPixel(10 + i, 2 + i, val(kBlack));
        img.setPixel(10 - i, 2 + i, val(kBlack));
        img.setPixel(10 + i, 18 - i, val(kBlack));
        img.setPixel(10 - i, 18 - i, val(kBlack));
    }
    const int inside = 2 * (1 + 3 + 5 + 7 + 9 + 11 + 13) + 15; // widths of the rows between the edges
    ImageTarget t(img);
    auto fill = MakeTool(ToolKind::Paint);
    ToolStyle s;
    s.fore = kRed;
    fill->press(t, QPoint(10, 10), s);
    EXPECT_EQ(countColour(t.image(), kRed), inside);
    for (QPoint p : {QPoint(0, 0), QPoint(20, 20), QPoint(10, 1), QPoint(3, 4), QPoint(17, 16)})
        EXPECT_EQ(at(t.image(), p.x(), p.y()), val(kWhite)) << p.x() << "," << p.y();

    // The same colour, or a point outside, changes nothing and ends at once.
    QImage same = t.image();
    EXPECT_FALSE(FloodFill(same, QPoint(10, 10), kRed));
    EXPECT_EQ(same, t.image());
    EXPECT_FALSE(FloodFill(same, QPoint(-1, 3), kYellow));
    EXPECT_FALSE(FloodFill(same, QPoint(21, 3), kYellow));
    EXPECT_EQ(same, t.image());

    // A large area fills without running out of stack, every pixel of it.
    QImage big = solid(1500, 1500, kWhite);
    for (int x = 0; x < 1500; x += 3)
        for (int y = x % 2; y < 1499; ++y)
            big.setPixel(x, y, val(kBlack)); // columns joined at alternating ends: a long snake
    const int whites = countColour(big, kWhite);
    ASSERT_TRUE(FloodFill(big, QPoint(1, 0), kRed));
    EXPECT_EQ(countColour(big, kRed), whites);
}

TEST(TextEntryTool, EnterAndBackspaceTakeTheEntriesBack)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    const QImage blank = solid(120, 80, kWhite);

    // Only "T" typed, for comparison.
    ImageTarget one(blank);
    TextEntry a(font);
    a.begin(QPoint(10, 20));
    ASSERT_TRUE(a.key(one, 'T', kBlack, blank));
    const QPoint afterFirst = a.caret();

    ImageTarget t(blank);
    TextEntry text(font);
    text.begin(QPoint(10, 20));
    EXPECT_EQ(text.caret(), QPoint(10, 20 - text.lineHeight() / 2));
    for (int code : {int('T'), int('h'), 13, int('y')})
        ASSERT_TRUE(text.key(t, code, kBlack, blank)) << code;
    EXPECT_EQ(text.entries().size(), 4);
    EXPECT_TRUE(text.entries()[2].startsWith(QChar(13)));
    EXPECT_EQ(text.caret().y(), afterFirst.y() + text.lineHeight());
    EXPECT_GT(countColour(t.image(), kBlack), countColour(one.image(), kBlack));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(text.key(t, 8, kBlack, blank));
    EXPECT_TRUE(samePixels(t.image(), one.image())) << "only the first letter stays";
    EXPECT_EQ(text.caret(), afterFirst);
    EXPECT_GT(countColour(t.image(), kBlack), 0);
    EXPECT_EQ(countColour(t.image(), kBlack) + countColour(t.image(), kWhite), 120 * 80) << "no antialiasing";

    // Keys the tool does not type are left alone and draw nothing.
    const QImage before = t.image();
    for (int code : {126, 9, 27, 1, 200})
        EXPECT_FALSE(text.key(t, code, kBlack, blank)) << code;
    EXPECT_EQ(t.image(), before);
    text.end();
    EXPECT_FALSE(text.key(t, 'x', kBlack, blank)) << "no entry after the end";
    EXPECT_TRUE(text.entries().isEmpty());
}
