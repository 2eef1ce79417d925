/*
 * Keeps at most one notes window and opens, raises or closes it for the menus and hooks. The
 * guarded pointer turns null once the closed window has deleted itself, and ShowNotesWindow() then
 * builds a new one.
 */
#include "chat/Notes.h"

#include <QPointer>

#include "chat/MsgForm.h"
#include "chat/core/NameServerClient.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/Dialogs.h"
#include "shared/PromptHooks.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
QPointer<MsgForm> g_msgForm;
} // namespace

MsgForm *TheMsgForm()
{
    return g_msgForm;
}

void InstallNotesHooks(NameServerClient *client)
{
    ShowNotesWindowHook = [] { ShowNotesWindow(); };
    if (client)
        client->setShowNotesHook([] { ShowNotesWindow(); });
}

void ShowNotesWindow()
{
    if (g_msgForm) {
        // Loaded already: brought forward, not reloaded. A new note waits until this one is done.
        if (NoteMode != 2)
            Beep();
        g_msgForm->show();
        g_msgForm->raise();
        g_msgForm->activateWindow();
        SetBusy(false);
        return;
    }
    auto *form = new MsgForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    g_msgForm = form;
    if (form->mode() == 2) {
        form->show();
        form->raise();
        form->activateWindow();
        return;
    }
    // exec() deletes a delete-on-close dialog before it returns, so form must not be touched after
    // this line.
    form->exec();
}

void MenuWWWNoteSend_Click()
{
    if (!ShowNotesWindowHook)
        InstallNotesHooks();
    SetBusy(true);
    InputMode = 5;
    ShowInputPrompt();
    SetBusy(false);
}

void MenuWWWNotes_Click()
{
    CheckNotes([](const QString &text) { MsgBox(text); });
    SetBusy(false);
}

bool CloseNotesWindow()
{
    if (!g_msgForm)
        return true;
    // A second guard for the time of the close: a window that is gone afterwards counts as closed,
    // even if close() returned false.
    QPointer<MsgForm> form = g_msgForm;
    const bool closed = form->close();
    return closed || !form;
}

} // namespace nox
