#pragma once
// Context help by drag and drop: the user presses a Help button, drags it over a window and
// releases it over a control; the window then shows that control's help. This helper tracks the
// drag of one source button over one surface widget and reports where it ended; which control
// gives which topic is the window's business.
//
// The drag starts at the press (no movement threshold) and shows the pointing-hand pointer until
// the release. A release over the source itself counts as a click on the Help button; a release
// outside the surface ends the drag without a drop.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace nox {

class HelpDrag : public QObject {
    Q_OBJECT
public:
    // Tracks drags of source over surface (usually the window that holds source).
    HelpDrag(QAbstractButton *source, QWidget *surface, QObject *parent = nullptr);
    ~HelpDrag() override;

    bool isDragging() const { return m_dragging; }

    // The deepest visible child of the surface at surfacePos (the surface itself when no child is
    // there), disabled controls included; nullptr outside the surface.
    QWidget *widgetAt(const QPoint &surfacePos) const;

signals:
    void started();                 // the source was pressed
    void hovered();                 // the mouse moved over the source without a drag
    void droppedOnSource();         // released over the source itself
    void dropped(QWidget *hit, const QPoint &surfacePos); // released over the surface

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(const QPoint &globalPos);
    QPointer<QAbstractButton> m_source;
    QPointer<QWidget> m_surface;
    bool m_dragging = false;
    bool m_appFilter = false;
};

} // namespace nox
