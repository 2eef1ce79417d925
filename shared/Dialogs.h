#pragma once
// Entry points of the shared dialogs. Each follows the hand-over convention: the caller sets the
// dialog's mode and input variables (Globals.h), calls the entry point, and reads the result
// variables when it returns (modal dialogs) or waits on them (modeless ones).
#include <QString>

namespace nox {

// The file open/save dialog, modal: FileDialogMode, FileDialogExt, FileDialogFolder in;
// FileDialogPath ("" = cancelled), FileDialogName, FileDialogSelOnly out.
void ShowFileDialog();

// The folder chooser, modal, in PathFormMode 0 (data folder; result in InputResult, Cancel ends
// the program) or 1 (locate the web browser).
void ShowPathForm();

// Shows a bitmap file in the picture window (modeless); files not ending in ".bmp" are ignored.
void ShowPicture(const QString &path);

// The session-profile dialog, modal.
void ShowProfileDialog();

// The text prompt in InputMode; modal for modes 1, 5, 6, 7, 8, modeless for 3 and 9 (the caller
// waits on DialogResult).
void ShowInputPrompt();

// The viewer-table (NoxFileFormMode 0) and shorthand-dictionary (1) editor, modal.
void ShowNoxFileForm();

// The sound settings dialog, modal.
void ShowSoundForm();

// The About box (the splash window with its button).
void ShowAboutBox();

} // namespace nox
