#pragma once
// Entry points of the notes feature for the main window's menus, its launcher button and the
// address book. The windows hand over through NoteRecipient and NoteMode (Globals.h).
namespace nox {

class MsgForm;
class NameServerClient;

// Installs the hooks through which others open the notes window: the text prompt's "Send A Note
// To User:" (ShowNotesWindowHook) and, when a client is given, the name server's note count.
// The main window calls it once it has created its name-server client.
void InstallNotesHooks(NameServerClient *client = nullptr);

// Shows the notes window for NoteMode and NoteRecipient: mode 2 (read) without waiting, any other
// mode as a modal compose face. An open notes window is only brought forward (a read face then
// keeps what it shows; newly fetched notes wait in NotesList for the next one).
void ShowNotesWindow();

// "Send &A NoxNote...": the hourglass, then the text prompt in mode 5, which opens the compose
// face for the address picked.
void MenuWWWNoteSend_Click();

// "&Check Notes" and the launcher button "Nox&Notes": fetches the own notes (the read face opens
// when the name server reports some), then the normal pointer.
void MenuWWWNotes_Click();

// Closes an open notes window (the main window's shut-down); false when it refuses because a
// note is being sent.
bool CloseNotesWindow();
MsgForm *TheMsgForm();

} // namespace nox
