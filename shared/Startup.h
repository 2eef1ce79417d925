#pragma once
#include <functional>
class QApplication;
namespace nox {
// Opens the splash window (which settles the data folder) and runs the program's event loop.
int RunProgram(QApplication &app);
// Called by the splash once BaseFolder is settled: opens the main window, whose start-up creates
// the data folders and reads the settings files.
void ContinueStartup();
// The main window lives in a library that builds on this one, so the program installs how it is
// opened (app/main.cpp). Returns the previous launcher.
std::function<void()> SetMainWindowLauncher(std::function<void()> launcher);
} // namespace nox
