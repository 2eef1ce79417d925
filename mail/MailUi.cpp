/*
 * Links a press and a double click in the message text through the global PickedAddress, which
 * must be set before MessageTextDoubleClick reads it, and builds the named buttons of the mail
 * windows.
 */
#include "mail/MailUi.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include "mail/AddressForm.h"
#include "mail/core/AddressBook.h"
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
    // The caret counts a line end as one character, but the CR LF text holds two. Converting the
    // part before the caret gives the matching offset: caret 3 in "ab\ncd" becomes 4.
    const QString before = textfiles::ToCrLf(text.left(caret));
    return AddressWordAt(textfiles::ToCrLf(text), int(before.size()));
}

void MessageTextDoubleClick()
{
    if (PickedAddress.toLower().startsWith(QLatin1String("http://"))) {
        OpenUrlInExternalBrowser(PickedAddress);
        return;
    }
    int16_t known = 0;
    EnsureAddressKnown(known);
    if (known == 1)
        MsgBox(QStringLiteral("This Address Is Already In The Book.        "));
}

QPushButton *NamedButton(QWidget *parent, const char *name, const QString &caption, QBoxLayout *row)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (row)
        row->addWidget(b);
    return b;
}

} // namespace nox
