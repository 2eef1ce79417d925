/*
 * Keeps at most one mail window and one composer, each created on demand, announced to the hook
 * before it is shown, and raised again by later calls.
 */
#include "mail/MailWindows.h"

#include <QPointer>

#include "mail/EmailForm.h"
#include "mail/MessageForm.h"

namespace nox {

namespace {
QPointer<EmailForm> g_mail;
QPointer<MessageForm> g_composer;
std::function<void(QWidget *, bool)> &openedHook()
{
    static std::function<void(QWidget *, bool)> hook;
    return hook;
}
template <typename W>
void bringUp(W *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

void SetMailWindowOpenedHook(std::function<void(QWidget *, bool)> hook)
{
    openedHook() = std::move(hook);
}

EmailForm *OpenEmailForm()
{
    if (!g_mail) {
        g_mail = new EmailForm;
        // Closing deletes the window and the QPointer then turns null, so the next call builds a
        // new one.
        g_mail->setAttribute(Qt::WA_DeleteOnClose);
        if (openedHook())
            openedHook()(g_mail, false);
    }
    bringUp(g_mail.data());
    return g_mail;
}

EmailForm *EmailFormWindow()
{
    return g_mail;
}

MessageForm *OpenMessageForm()
{
    if (!g_composer) {
        g_composer = new MessageForm;
        g_composer->setAttribute(Qt::WA_DeleteOnClose);
        if (openedHook())
            openedHook()(g_composer, true);
    }
    bringUp(g_composer.data());
    return g_composer;
}

bool UnloadMessageForm()
{
    if (g_composer) {
        QPointer<MessageForm> old = g_composer;
        if (!old->close() && old)
            return false; // it is sending
        // The deletion after close() is deferred, so the pointer is emptied by hand; otherwise
        // OpenMessageForm called right after would raise the closed composer.
        g_composer = nullptr;
    }
    return true;
}

MessageForm *MessageFormWindow()
{
    return g_composer;
}

} // namespace nox
