#pragma once
// What the text prompt reaches outside itself. The windows named here are built later and install
// their hooks when they exist; while a hook is empty, the prompt's button for it is disabled.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace nox {

// The window a waiting prompt (connect to a user, send a user surfing) leaves disabled while it
// waits; the prompt enables it again whenever it closes. The main window sets itself here.
inline QPointer<QWidget> PromptMainWindow;

// Opens the address book without waiting (the connect prompt then waits until AddressFormDone
// is 1, which the address book sets when it closes).
inline std::function<void()> OpenAddressBookHook;

// Opens the program's web browser without waiting, with LinksActive already set; the browser
// keeps SurferFormOpen set while it is open and leaves a followed chat address in AddressToAdd.
inline std::function<void()> OpenBrowserHook;

// Shows the notes window modally for NoteRecipient and NoteMode.
inline std::function<void()> ShowNotesWindowHook;

// Whether a text prompt is open. A prompt asked for while one is open is refused with a beep,
// since the prompt's hand-over variables belong to the open one.
bool InputPromptOpen();

} // namespace nox
