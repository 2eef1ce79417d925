/*
 * Converts between packed colour numbers and QColor, and applies the two configured colours to a
 * widget's palette while leaving the roles of an unset colour alone.
 */
#include "shared/SystemColours.h"

#include <QWidget>

#include "shared/core/Globals.h"

namespace nox {

QColor ColorFromNumber(long value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Red 1, green 2, blue 3 gives 1 + 256 * (2 + 256 * 3) = 197121.
long NumberFromColor(const QColor &c)
{
    return long(c.red()) + 256L * (long(c.green()) + 256L * long(c.blue()));
}

void ApplySystemColours(QWidget *w, bool withText)
{
    if (!w || (SystemBackColor == -1 && (SystemForeColor == -1 || !withText)))
        return;
    QPalette p = w->palette();
    // Without this test -1 would convert to white, as its low 24 bits are all ones.
    if (SystemBackColor != -1) {
        p.setColor(QPalette::Base, ColorFromNumber(SystemBackColor));
        p.setColor(QPalette::Button, ColorFromNumber(SystemBackColor));
    }
    if (withText && SystemForeColor != -1) {
        p.setColor(QPalette::Text, ColorFromNumber(SystemForeColor));
        p.setColor(QPalette::ButtonText, ColorFromNumber(SystemForeColor));
    }
    w->setPalette(p);
}

} // namespace nox
