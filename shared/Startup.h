#pragma once
class QApplication;
namespace nox {
// Opens the splash window (which settles the data folder) and runs the program's event loop.
int RunProgram(QApplication &app);
// Called by the splash once BaseFolder is settled: creates the data folders, reads the settings
// files and opens the next window.
void ContinueStartup();
} // namespace nox
