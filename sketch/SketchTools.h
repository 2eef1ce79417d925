#pragma once
// The sketch pad's drawing tools. A tool never sees the window: it paints through SketchTarget,
// the narrow interface of a canvas (its drawing and a note that it changed), so every tool works
// on a bare image as well as on the pad's canvas.
//
// The drawing is kept without antialiasing: every pixel is one of the colours drawn. Rubber bands
// and the text caret are never part of the drawing; a canvas shows them inverted over it
// (PaintBand, TextEntry::caretRect), so nothing of them can reach a copy, a file or a peer.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace nox {

// What a tool paints on.
class SketchTarget {
public:
    virtual ~SketchTarget() = default;
    // The persistent drawing (32-bit RGB).
    virtual QImage &drawing() = 0;
    // The drawing was changed (a canvas repaints).
    virtual void drawingChanged() {}
};

// A bare image as a target (tests, and drawing into any image).
class ImageTarget : public SketchTarget {
public:
    explicit ImageTarget(QImage image) : m_image(std::move(image)) {}
    QImage &drawing() override { return m_image; }
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
};

// The colours and brush a tool draws with.
struct ToolStyle {
    QColor fore = Qt::black;   // outlines, strokes, text, the fill tool's colour
    QColor back = Qt::white;   // the inside of filled shapes
    int width = 1;             // brush width in pixels
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
};

// ---- Shapes on an image (no antialiasing) ----
// A stroke from one point to another with round ends; a stroke to the same point is a dot of
// the brush width.
void DrawStroke(QImage &image, QPoint from, QPoint to, const QColor &colour, int width);
// The rectangle with corners a and b: an outline of the brush width centred on its edges and,
// when fill is given, the inside in that colour.
void DrawBox(QImage &image, QPoint a, QPoint b, const QColor &pen, int width, const std::optional<QColor> &fill);
// The ellipse around centre with the radii (a radius of 0 gives a flat line), outline of the brush
// width, inside in fill when given.
void DrawOval(QImage &image, QPoint centre, QSizeF radii, const QColor &pen, int width,
              const std::optional<QColor> &fill);
// Paints every pixel connected to the seed (up, down, left, right: never through a diagonal) that
// has the seed's colour with the fill colour, scanline by scanline. Returns false and paints
// nothing when the seed lies outside the image or already has the fill colour.
bool FloodFill(QImage &image, QPoint seed, const QColor &fill);
// Inverts the pixels of image where mask is not black (mask has the image's size).
void InvertWhere(QImage &image, const QImage &mask);

// ---- The tools ----
enum class ToolKind { Draw, Line, Rect, FilledRect, Elipse, FilledElipse, Paint, Text };
// "Draw", "Line", "Rect", "FilledRect", "Elipse", "FilledElipse", "Paint", "Text".
QString ToolName(ToolKind kind);

// One press, drag and release of the mouse on a canvas.
class SketchTool {
public:
    virtual ~SketchTool() = default;
    virtual void press(SketchTarget &target, QPoint at, const ToolStyle &style) = 0;
    virtual void drag(SketchTarget &target, QPoint at, const ToolStyle &style) {}
    virtual void release(SketchTarget &target, QPoint at, const ToolStyle &style) {}
    // The rubber band to show over the drawing while the button is down (white on a black mask
    // of the drawing's size); false when the tool has none now.
    virtual bool paintBand(QImage &mask, const ToolStyle &style) const { return false; }
};
// The tool for a kind; nullptr for Text (text entry is TextEntry).
std::unique_ptr<SketchTool> MakeTool(ToolKind kind);

// Text typed onto the canvas at a caret. Begins at a press, takes keys, ends with end().
class TextEntry {
public:
    explicit TextEntry(const QFont &font);
    // The font with antialiasing off (the canvas font).
    static QFont canvasFont(const QFont &font);
    int lineHeight() const { return m_lineHeight; }

    // Starts at a press: the caret's top is half a line above the point.
    void begin(QPoint pressed);
    bool active() const { return m_active; }
    // A typed character code: 32 to 125 print, 13 starts a new line, 8 takes the last entry back
    // (restoring its area from undo, the drawing as it was before the press). True when the key
    // was taken (the caller consumes it); other keys are left alone.
    bool key(SketchTarget &target, int code, const QColor &colour, const QImage &undo);
    // Ends text entry: the caret goes, the entries are forgotten.
    void end();

    // The caret: a line of the line height at the caret position, shown inverted over the drawing.
    QPoint caret() const { return m_caret; }
    QRect caretRect() const;
    bool caretShown() const { return m_active && m_caretShown; }
    void setCaretShown(bool shown) { m_caretShown = shown; }
    // One entry per character, or a line break: the character 13 and the line's end x in decimal
    // after a blank.
    const QStringList &entries() const { return m_entries; }

private:
    QFont m_font;
    int m_lineHeight = 0;
    bool m_active = false;
    bool m_caretShown = false;
    QPoint m_start;  // left edge and top of the current line
    QPoint m_caret;
    QStringList m_entries;
};

} // namespace nox
