#pragma once
// Context help: the help window for a topic (1..72), and the help file in the help viewer.
#include <functional>

namespace nox {

class LittleForm;

// Shows the help window for the topic: modal for 60, 61 and 70, modeless otherwise. A drop that
// ended a splitter drag shows nothing. The same topic while its window is open only raises it; a
// different topic replaces the window.
void ShowContextHelp(int topic);

// Opens the help file (BaseFolder + "noxtalk.hlp") in the help viewer at its contents.
void OpenHelpFile();

// The help window while it is open, else nullptr.
LittleForm *LittleFormWindow();
// Closes the help window when it is open (the main window does so for a drop on its background).
void CloseLittleForm();

// Whether the main window is enabled (not blocked by a modal dialog of its own); the main window
// installs the answer when it loads. Without one the answer is false.
void SetMainWindowEnabledHook(std::function<bool()> hook);
bool MainWindowEnabled();

} // namespace nox
