/*
 * Draws strokes, boxes, ovals and fills straight into 32-bit images, and turns mouse gestures and
 * typed keys into such drawing. A tool from MakeTool expects press, drag and release in that
 * order: the free-hand and fill tools paint at once, while the band tool only remembers two points
 * until the release, and paintBand() meanwhile draws the same shape into a mask. TextEntry stands
 * apart from the tools, with its own caret and a list of entries that lets backspace retrace the
 * typing.
 */
#include "sketch/SketchTools.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVector>

#include "platform/core/basic.h"
#include "sketch/core/PictureRules.h"

namespace nox {

namespace {

void plainPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Source mode stores the colour as given instead of blending it with the pixels already there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
}

// Converts the caller's own image in place, so code that casts scan lines to QRgb can rely on
// four-byte pixels.
QImage &asRgb32(QImage &image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

void DrawStroke(QImage &image, QPoint from, QPoint to, const QColor &colour, int width)
{
    QPainter p(&asRgb32(image));
    plainPainter(p);
    p.setPen(QPen(colour, qMax(1, width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A press without movement has no length to draw as a line, so it is drawn as a point, which
    // the round cap makes a dot.
    if (from == to)
        p.drawPoint(from);
    else
        p.drawLine(from, to);
}

void DrawBox(QImage &image, QPoint a, QPoint b, const QColor &pen, int width, const std::optional<QColor> &fill)
{
    const int w = qMax(1, width);
    const int x0 = qMin(a.x(), b.x()), x1 = qMax(a.x(), b.x());
    const int y0 = qMin(a.y(), b.y()), y1 = qMax(a.y(), b.y());
    // The brush is centred on each edge: (w - 1) / 2 pixels outside it, w / 2 inside.
    const int out = (w - 1) / 2, in = w / 2;
    // With w = 4, out is 1 and in is 2, so the left edge covers x0 - 1 to x0 + 2.
    const QRect outer(QPoint(x0 - out, y0 - out), QPoint(x1 + out, y1 + out));
    const QRect inner(QPoint(x0 + in + 1, y0 + in + 1), QPoint(x1 - in - 1, y1 - in - 1));
    QPainter p(&asRgb32(image));
    plainPainter(p);
    if (fill && inner.isValid())
        p.fillRect(inner, *fill);
    // The edges meet and leave no inside. Corners at x 10 and 13 with w = 4 give an inner
    // rectangle from 13 to 10, so all of 9 to 14 takes the pen colour.
    if (!inner.isValid()) {
        p.fillRect(outer, pen);
        return;
    }
    // The top and bottom strips run the full width and own the corners; the side strips cover only
    // the inner rows, so no pixel is painted twice.
    p.fillRect(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)), pen);
    p.fillRect(QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())), pen);
    p.fillRect(QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())), pen);
    p.fillRect(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())), pen);
}

void DrawOval(QImage &image, QPoint centre, QSizeF radii, const QColor &pen, int width, const std::optional<QColor> &fill)
{
    const int rx = qRound(radii.width());
    const int ry = qRound(radii.height());
    // The test uses the rounded radii, so 0.4 already counts as flat. With both at 0 the stroke is
    // a dot.
    if (rx == 0 || ry == 0) {
        // A flat ellipse is its long axis.
        DrawStroke(image, centre - QPoint(rx, ry), centre + QPoint(rx, ry), pen, width);
        return;
    }
    QPainter p(&asRgb32(image));
    plainPainter(p);
    p.setPen(QPen(pen, qMax(1, width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRect(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry));
}

bool FloodFill(QImage &image, QPoint seed, const QColor &fill)
{
    if (!image.rect().contains(seed))
        return false;
    asRgb32(image);
    // The top byte is forced to ff on both sides of each comparison, so only red, green and blue
    // decide a match.
    const QRgb target = image.pixel(seed) | 0xff000000u;
    const QRgb colour = fill.rgb() | 0xff000000u;
    // This also makes the loop below end: a painted pixel no longer matches the target, so it
    // cannot be filled again.
    if (target == colour)
        return false;
    const int w = image.width();
    const int h = image.height();
    auto row = [&image](int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)); };
    auto matches = [target](QRgb v) { return (v | 0xff000000u) == target; };

    QVector<QPoint> seeds{seed};
    while (!seeds.isEmpty()) {
        const QPoint s = seeds.takeLast();
        QRgb *line = row(s.y());
        // Another run may have painted this pixel since it was put on the stack.
        if (!matches(line[s.x()]))
            continue;
        int left = s.x();
        while (left > 0 && matches(line[left - 1]))
            --left;
        int right = s.x();
        while (right + 1 < w && matches(line[right + 1]))
            ++right;
        for (int x = left; x <= right; ++x)
            line[x] = colour;
        // Only the pixels straight above and below the run join it: a diagonal step does not.
        for (int ny : {s.y() - 1, s.y() + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            const QRgb *next = row(ny);
            bool inRun = false;
            // One seed per matching stretch is enough, because the run is widened both ways when
            // the seed is taken. If pixels 3 to 5 and 8 to 9 match, seeds go in at 3 and 8.
            for (int x = left; x <= right; ++x) {
                const bool m = matches(next[x]);
                if (m && !inRun)
                    seeds.append(QPoint(x, ny));
                inRun = m;
            }
        }
    }
    return true;
}

void InvertWhere(QImage &image, const QImage &mask)
{
    asRgb32(image);
    const int w = qMin(image.width(), mask.width());
    const int h = qMin(image.height(), mask.height());
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((mask.pixel(x, y) & 0x00ffffffu) != 0)
                line[x] = (~line[x] & 0x00ffffffu) | 0xff000000u;
        }
    }
}

QString ToolName(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Draw: return QStringLiteral("Draw");
    case ToolKind::Line: return QStringLiteral("Line");
    case ToolKind::Rect: return QStringLiteral("Rect");
    case ToolKind::FilledRect: return QStringLiteral("FilledRect");
    case ToolKind::Elipse: return QStringLiteral("Elipse");
    case ToolKind::FilledElipse: return QStringLiteral("FilledElipse");
    case ToolKind::Paint: return QStringLiteral("Paint");
    case ToolKind::Text: return QStringLiteral("Text");
    }
    return {};
}

namespace {

// Free hand: a stroke from the last point to the pointer at every move.
class DrawTool : public SketchTool {
public:
    void press(SketchTarget &t, QPoint at, const ToolStyle &s) override
    {
        m_last = at;
        DrawStroke(t.drawing(), at, at, s.fore, s.width);
        t.drawingChanged();
    }
    void drag(SketchTarget &t, QPoint at, const ToolStyle &s) override
    {
        // Starts where the last stroke ended, so m_last may move on only after the drawing.
        DrawStroke(t.drawing(), m_last, at, s.fore, s.width);
        m_last = at;
        t.drawingChanged();
    }
    void release(SketchTarget &, QPoint at, const ToolStyle &) override { m_last = at; }

private:
    QPoint m_last;
};

// Line, rectangle and ellipse: a band from the press to the pointer, the shape at the release.
class BandTool : public SketchTool {
public:
    explicit BandTool(ToolKind kind) : m_kind(kind) {}
    void press(SketchTarget &, QPoint at, const ToolStyle &) override
    {
        m_start = m_last = at;
        m_down = true;
    }
    // Only the end point moves. The drawing is unchanged, so nothing is reported here and the
    // caller has to repaint the canvas for the new band.
    void drag(SketchTarget &, QPoint at, const ToolStyle &) override { m_last = at; }
    void release(SketchTarget &t, QPoint at, const ToolStyle &s) override
    {
        // A release without a press would otherwise draw from a stale start point.
        if (!m_down)
            return;
        m_down = false;
        m_last = at;
        const bool filled = m_kind == ToolKind::FilledRect || m_kind == ToolKind::FilledElipse;
        shape(t.drawing(), s.fore, s, filled ? std::optional<QColor>(s.back) : std::nullopt);
        t.drawingChanged();
    }
    bool paintBand(QImage &mask, const ToolStyle &s) const override
    {
        if (!m_down)
            return false;
        // Filled kinds also show only their outline as a band, which leaves the drawing visible
        // inside it.
        shape(mask, Qt::white, s, std::nullopt);
        return true;
    }

private:
    void shape(QImage &image, const QColor &pen, const ToolStyle &s, const std::optional<QColor> &fill) const
    {
        switch (m_kind) {
        case ToolKind::Line: DrawStroke(image, m_start, m_last, pen, s.width); break;
        case ToolKind::Rect:
        case ToolKind::FilledRect: DrawBox(image, m_start, m_last, pen, s.width, fill); break;
        // Both ellipse kinds end up here. The press point is the centre, not a corner, and the
        // drag distance sets the radii.
        default: {
            const QPoint d = m_last - m_start;
            DrawOval(image, m_start, EllipseRadii(d.x(), d.y(), s.twipsPerPixelX, s.twipsPerPixelY), pen, s.width, fill);
            break;
        }
        }
    }
    ToolKind m_kind;
    QPoint m_start, m_last;
    bool m_down = false;
};

// The fill: the connected area of the pressed pixel's colour in the foreground colour.
class FillTool : public SketchTool {
public:
    void press(SketchTarget &t, QPoint at, const ToolStyle &s) override
    {
        if (FloodFill(t.drawing(), at, s.fore))
            t.drawingChanged();
    }
};

} // namespace

std::unique_ptr<SketchTool> MakeTool(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Draw: return std::make_unique<DrawTool>();
    case ToolKind::Paint: return std::make_unique<FillTool>();
    // Callers must check for this null pointer before sending mouse events to the tool.
    case ToolKind::Text: return nullptr;
    default: return std::make_unique<BandTool>(kind);
    }
}

// ---- Text ----

TextEntry::TextEntry(const QFont &font) : m_font(canvasFont(font))
{
    m_lineHeight = QFontMetrics(m_font).boundingRect(QStringLiteral("Thnygm")).height();
    // The larger of the two heights is used, since the caret and the area that backspace restores
    // are both this tall.
    m_lineHeight = qMax(m_lineHeight, QFontMetrics(m_font).height());
}

QFont TextEntry::canvasFont(const QFont &font)
{
    QFont f = font;
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    return f;
}

void TextEntry::begin(QPoint pressed)
{
    m_active = true;
    // With a line height of 16, a press at y = 100 puts the caret's top at 92.
    m_caret = QPoint(pressed.x(), pressed.y() - m_lineHeight / 2);
    m_start = m_caret;
    m_entries.clear();
    m_caretShown = true;
}

void TextEntry::end()
{
    m_active = false;
    m_caretShown = false;
    // The typed text stays in the drawing; only the means to take it back is dropped.
    m_entries.clear();
}

QRect TextEntry::caretRect() const
{
    return QRect(m_caret.x(), m_caret.y(), 1, m_lineHeight);
}

bool TextEntry::key(SketchTarget &target, int code, const QColor &colour, const QImage &undo)
{
    if (!m_active)
        return false;
    const QFontMetrics fm(m_font);
    if (code >= 32 && code <= 125) {
        const QString ch = QString(QChar(char16_t(code)));
        {
            QPainter p(&asRgb32(target.drawing()));
            plainPainter(p);
            // Replaces the mode set by plainPainter, so that the glyph is laid over the drawing.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setFont(m_font);
            p.setPen(colour);
            // drawText expects the baseline, while the caret holds the top of the line.
            p.drawText(QPoint(m_caret.x(), m_caret.y() + fm.ascent()), ch);
        }
        m_entries.append(ch);
        m_caret.rx() += fm.horizontalAdvance(ch);
        m_caretShown = true;
        target.drawingChanged();
        return true;
    }
    if (code == 13) {
        // The x where the line ended is stored so that backspace can return to it.
        m_entries.append(QString(QChar(13)) + Str(m_caret.x()));
        // The new line begins at the x of the press. From a start of (40, 92) and line height 16,
        // the caret goes to (40, 108).
        m_caret = QPoint(m_start.x(), m_start.y() + m_lineHeight);
        m_start.setY(m_caret.y());
        m_caretShown = true;
        return true;
    }
    if (code == 8) {
        // The key still counts as taken, though there is nothing to remove.
        if (m_entries.isEmpty())
            return true;
        const QString last = m_entries.takeLast();
        // Printable entries begin at code 32, so a leading 13 marks only line breaks. If the line
        // had ended at x = 120, the caret goes from (40, 108) back to (120, 92).
        if (last.startsWith(QChar(13))) {
            m_caret = QPoint(int(Val(last.mid(1))), m_caret.y() - m_lineHeight);
            m_start.setY(m_caret.y());
        } else {
            // Measured with the same font as when it was typed, so the caret steps back by exactly
            // the advance it made.
            const int w = fm.horizontalAdvance(last);
            m_caret.rx() -= w;
            // The character's area as it was before the text began.
            const QRect area(m_caret.x(), m_caret.y(), w, m_lineHeight);
            QPainter p(&asRgb32(target.drawing()));
            plainPainter(p);
            // The same rectangle is read from undo and written to the drawing, so both images must
            // share one coordinate system.
            p.drawImage(area.topLeft(), undo, area);
            target.drawingChanged();
        }
        m_caretShown = true;
        return true;
    }
    return false;
}

} // namespace nox
