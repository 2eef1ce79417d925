#include "mail/MailUi.h"

#include <QTextCursor>
#include <QTextEdit>

#include "mail/core/MailTexts.h"
#include "platform/core/textfiles.h"
#include "platform/msgbox.h"
#include "shared/BrowserBridge.h"
#include "shared/ToolHooks.h"
#include "shared/core/Globals.h"

namespace nox {

std::optional<QString> PickWordAtCaret(const QTextEdit *box)
{
    const QString text = box->toPlainText();
    const int caret = box->textCursor().position();
    const QString before = textfiles::ToCrLf(text.left(caret));
    return PickWordAt(textfiles::ToCrLf(text), int(before.size()));
}

void MessageTextDoubleClick()
{
    if (PickedAddress.toLower().startsWith(QLatin1String("http://"))) {
        OpenUrlInExternalBrowser(PickedAddress);
        return;
    }
    if (!EnsureAddressKnownHook)
        return;
    if (EnsureAddressKnownHook())
        MsgBox(QStringLiteral("This Address Is Already In The Book.        "));
}

} // namespace nox
