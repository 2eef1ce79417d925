/*
 * Turns mouse events into signals and composes what the canvas displays. The drawing stays in
 * m_picture; shownImage() inverts first the tool's band and then the text caret on a copy, which
 * the inherited paintEvent shows. The overlay objects are borrowed and read at each repaint, so
 * they must stay alive until setOverlays() replaces them.
 */
#include "sketch/SketchCanvas.h"

#include <QMouseEvent>

namespace nox {

SketchCanvas::SketchCanvas(QWidget *parent) : PictureBox(parent)
{
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Sketch canvas"));
}

void SketchCanvas::setOverlays(const SketchTool *band, const ToolStyle *style, const TextEntry *text)
{
    m_band = band;
    m_style = style;
    m_text = text;
    update();
}

QImage SketchCanvas::shownImage() const
{
    if (m_picture.isNull())
        return m_picture;
    QImage shown = m_picture;
    if (m_band && m_style) {
        QImage mask(m_picture.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        if (m_band->paintBand(mask, *m_style))
            InvertWhere(shown, mask);
    }
    if (m_text && m_text->caretShown()) {
        QImage mask(m_picture.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        // Clipping keeps setPixel inside the mask; a caret wholly outside leaves the loops empty.
        const QRect caret = m_text->caretRect().intersected(mask.rect());
        for (int y = caret.top(); y <= caret.bottom(); ++y)
            for (int x = caret.left(); x <= caret.right(); ++x)
                mask.setPixel(x, y, qRgb(255, 255, 255));
        InvertWhere(shown, mask);
    }
    return shown;
}

void SketchCanvas::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->position().toPoint(), event->button());
}

void SketchCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // A move has no single changed button, so the held ones are sent.
    emit moved(event->position().toPoint(), event->buttons());
}

void SketchCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(event->position().toPoint(), event->button());
}

} // namespace nox
