#pragma once
class QWidget;
namespace nox {
// Centres a window on the available area of its screen (the primary screen when it has none yet).
void CentreOnScreen(QWidget *w);
} // namespace nox
