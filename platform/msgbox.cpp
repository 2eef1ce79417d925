/*
 * Shows modal message and input boxes, or answers them from a script when one is installed. Both
 * functions work out the caption, then look at g_script: with a script they record the call, run
 * its callback and return a queued or default answer without showing a window. Otherwise they run
 * a Qt dialog and translate its outcome back into the program's own result type.
 */
#include "platform/msgbox.h"

#include "platform/cursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace nox {
namespace {
// Not owned: it points at the script constructed last, which must stay alive while it is
// installed.
MsgBoxScript *g_script = nullptr;

// The order matters: MsgDefault is an index into this list, and the last entry is the answer of a
// box closed without a choice when Cancel is not offered.
QList<MsgResult> buttonsOf(MsgButtons b)
{
    switch (b) {
    case MsgButtons::OK: return {MsgResult::OK};
    case MsgButtons::OKCancel: return {MsgResult::OK, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::OK};
}

QMessageBox::StandardButton standardOf(MsgResult r)
{
    switch (r) {
    case MsgResult::OK: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon i)
{
    switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}
} // namespace

MsgBoxScript::MsgBoxScript() { g_script = this; }
MsgBoxScript::~MsgBoxScript()
{
    // An older script that is destroyed late must not unhook a newer one.
    if (g_script == this)
        g_script = nullptr;
}

MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const std::optional<QString> &title,
                 MsgDefault def)
{
    const QString caption = title.value_or(AppTitle);
    const QList<MsgResult> choices = buttonsOf(buttons);
    // A default beyond the last button falls back to the last: Third with YesNo gives min(2, 1) =
    // 1, which is No.
    const int defIndex = qMin(int(def), int(choices.size()) - 1);
    if (g_script) {
        MsgBoxCall call{text, caption, buttons, icon, false};
        g_script->m_calls.append(call);
        if (g_script->onCall)
            g_script->onCall(call);
        // Looked at after onCall, so the callback can still queue the answer for this very box.
        if (!g_script->m_answers.isEmpty())
            return g_script->m_answers.takeFirst();
        return choices.at(defIndex);
    }
    QMessageBox box(iconOf(icon), caption, text);
    // Left to itself, Qt would guess the format and render text that looks like markup.
    box.setTextFormat(Qt::PlainText);
    for (MsgResult r : choices)
        box.addButton(standardOf(r));
    box.setDefaultButton(standardOf(choices.at(defIndex)));
    if (choices.contains(MsgResult::Cancel))
        box.setEscapeButton(standardOf(MsgResult::Cancel));
    // The busy pointer must not hide that the program waits for the user.
    const bool wasBusy = IsBusy();
    // Pushed on top of the busy cursor, so restoring it afterwards brings the busy cursor back.
    if (wasBusy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (wasBusy)
        QApplication::restoreOverrideCursor();
    QAbstractButton *clicked = box.clickedButton();
    for (MsgResult r : choices)
        if (clicked && box.button(standardOf(r)) == clicked)
            return r;
    // Reached when no button was clicked: Cancel if offered, else the last choice, such as No for
    // YesNo.
    return choices.contains(MsgResult::Cancel) ? MsgResult::Cancel : choices.last();
}

QString InputBox(const QString &prompt, const std::optional<QString> &title, const QString &defaultText)
{
    const QString caption = title.value_or(AppTitle);
    if (g_script) {
        MsgBoxCall call{prompt, caption, MsgButtons::OKCancel, MsgIcon::None, true};
        g_script->m_calls.append(call);
        if (g_script->onCall)
            g_script->onCall(call);
        return g_script->m_inputs.isEmpty() ? QString() : g_script->m_inputs.takeFirst();
    }
    bool ok = false;
    const QString s = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? s : QString();
}

} // namespace nox
