#pragma once
// The 16-colour palette used for coloured texts, the sketch pad and progress bars.
#include <QColor>

namespace nox {
// Colour i (0..15); an index outside the range gives black.
QColor QBColor(int index);
} // namespace nox
