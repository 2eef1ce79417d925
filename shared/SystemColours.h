#pragma once
// The main window's colour settings, SystemBackColor and SystemForeColor, that every window gives
// to its text boxes and lists. Colours are stored as red + 256 * (green + 256 * blue); -1 leaves
// the platform's colour.
#include <QColor>

class QWidget;

namespace nox {
QColor ColorFromNumber(long value);
long NumberFromColor(const QColor &c);
// Gives the widget the background colour and, when withText, the text colour that are set.
void ApplySystemColours(QWidget *w, bool withText = true);
} // namespace nox
