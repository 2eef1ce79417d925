/*
 * Draws a bar from a stored fraction between 0 and 1, which setFraction updates, asking for a
 * repaint only when the value changed.
 */
#include "platform/progressbox.h"

#include <QPainter>
#include <QPalette>

#include "platform/palette.h"

namespace nox {

ProgressBox::ProgressBox(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Transfer Progress"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ProgressBox::setFraction(qint64 done, qint64 total)
{
    // A total of zero or less gives 0 without dividing; 150 of 100 is bounded to 1.0.
    const double f = total > 0 ? double(qBound<qint64>(0, done, total)) / double(total) : 0.0;
    if (f == m_fraction)
        return;
    m_fraction = f;
    update();
}

void ProgressBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, int(width() * m_fraction), height()), QBColor(12));
    painter.setPen(palette().color(QPalette::Dark));
    // The outline is drawn one pixel beyond the rectangle's size, so it is shrunk to stay inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace nox
