/*
 * Turns a left press on the source button into a drag that ends at the next left release on a
 * widget of the application. While idle, eventFilter reacts to the source alone; the press adds an
 * application-wide filter and an override cursor, and finish() takes both back before it reports
 * where the release fell.
 */
#include "platform/helpdrag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>

namespace nox {

HelpDrag::HelpDrag(QAbstractButton *source, QWidget *surface, QObject *parent)
    : QObject(parent), m_source(source), m_surface(surface)
{
    // Without tracking, moves arrive only while a button is held, and hovered() would never be
    // emitted.
    source->setMouseTracking(true);
    source->installEventFilter(this);
}

HelpDrag::~HelpDrag()
{
    // Override cursors are stacked for the whole application, so one left behind by a drag in
    // progress would outlive this object.
    if (m_appFilter)
        qApp->removeEventFilter(this);
    if (m_dragging)
        QGuiApplication::restoreOverrideCursor();
}

QWidget *HelpDrag::widgetAt(const QPoint &surfacePos) const
{
    if (!m_surface || !m_surface->rect().contains(surfacePos))
        return nullptr;
    QWidget *w = m_surface->childAt(surfacePos);
    return w ? w : m_surface.data();
}

bool HelpDrag::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (!m_dragging) {
        if (watched != m_source)
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && m_source->isEnabled()) {
            m_dragging = true;
            // Releases are caught wherever they are delivered (the pressed button normally grabs
            // the mouse, but a release may also go to the widget under the pointer).
            qApp->installEventFilter(this);
            m_appFilter = true;
            QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
            emit started();
            return false;
        }
        if (t == QEvent::MouseMove && me->buttons() == Qt::NoButton)
            emit hovered();
        return false;
    }
    // Only watched, never eaten: Qt's own bookkeeping of the pressed button must see the release.
    if (t == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            finish(me->globalPosition().toPoint());
    }
    return false;
}

void HelpDrag::finish(const QPoint &globalPos)
{
    // The drag state is cleared before the signals, so a slot that opens a dialog finds no drag
    // running.
    m_dragging = false;
    if (m_appFilter) {
        qApp->removeEventFilter(this);
        m_appFilter = false;
    }
    QGuiApplication::restoreOverrideCursor();
    // The source is tested first because it usually lies on the surface, where its release would
    // count as a drop.
    if (m_source && m_source->isVisible() && m_source->rect().contains(m_source->mapFromGlobal(globalPos))) {
        emit droppedOnSource();
        return;
    }
    if (!m_surface)
        return;
    const QPoint p = m_surface->mapFromGlobal(globalPos);
    if (QWidget *hit = widgetAt(p))
        emit dropped(hit, p);
}

} // namespace nox
