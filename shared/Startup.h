#pragma once
class QApplication;
namespace nox {
// Opens the splash window (which settles the data folder) and runs the program's event loop.
int RunProgram(QApplication &app);
} // namespace nox
