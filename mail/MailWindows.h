#pragma once
// Opening and closing the mail windows. The main window's launchers and the tool hooks call
// these; each window registers itself nowhere else.
#include <functional>

class QWidget;

namespace nox {

class EmailForm;
class MessageForm;

// The mail window: shown (created when not loaded) and brought to the front.
EmailForm *OpenEmailForm();
EmailForm *EmailFormWindow();
// The composer for the hand-over variables: shown without waiting; a loaded composer is brought
// to the front unchanged.
MessageForm *OpenMessageForm();
// Unloads a loaded composer (a reply or forward replaces it); false when it refused (it is
// sending). Its unload empties OriginalMessageText, so a replacing opener calls this before it
// sets the hand-over.
bool UnloadMessageForm();
MessageForm *MessageFormWindow();

// Told of every mail window that opens, so the main window can close it at shut-down.
void SetMailWindowOpenedHook(std::function<void(QWidget *window, bool composer)> hook);

} // namespace nox
