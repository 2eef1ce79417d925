#pragma once
// The sketch pad's canvas (`Picture1`): a picture box whose drawing the tools paint through
// SketchTarget. The rubber band of the tool in use and the text caret are shown inverted over the
// drawing and never become part of it.
#include <functional>

#include "sketch/PictureBox.h"
#include "sketch/SketchTools.h"

namespace nox {

class SketchCanvas : public PictureBox, public SketchTarget {
    Q_OBJECT
public:
    explicit SketchCanvas(QWidget *parent = nullptr);

    QImage &drawing() override { return m_picture; }
    void drawingChanged() override { update(); }

    // What to show over the drawing: the band of this tool, drawn with this style, and the caret
    // of this text entry (either may be nullptr).
    void setOverlays(const SketchTool *band, const ToolStyle *style, const TextEntry *text);
    // The drawing with the band and the caret inverted over it, as the canvas shows it.
    QImage shownImage() const override;

signals:
    void pressed(QPoint at, Qt::MouseButton button);
    void moved(QPoint at, Qt::MouseButtons buttons);
    void released(QPoint at, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const SketchTool *m_band = nullptr;
    const ToolStyle *m_style = nullptr;
    const TextEntry *m_text = nullptr;
};

} // namespace nox
