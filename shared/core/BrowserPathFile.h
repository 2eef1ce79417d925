#pragma once
// nxefiles/browpath.nxl: one line, BrowserKind as two digits followed by BrowserPath.
namespace nox {
// Reads the file into BrowserKind and BrowserPath, creating it empty when missing.
void ReadBrowserPathFile();
// Replaces the file with the current BrowserKind and BrowserPath; false when it cannot be written.
bool WriteBrowserPathFile();
} // namespace nox
