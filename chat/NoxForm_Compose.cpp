// Composing and sending chat lines: the Send and Action buttons, Enter, Ctrl+Enter and F5, the
// shorthand dictionary and the abbreviations, plain and NoxText (rich-text) lines.
#include "chat/NoxForm.h"

#include <QApplication>
#include <QPushButton>

#include "chat/core/ChatCompose.h"
#include "chat/core/ChatSender.h"
#include "platform/core/basic.h"
#include "platform/twips.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

// Turns the text of the composing pane into one chat frame and sends it on IPPort1. The Send and
// Action handlers both pass composeReady() first, which refuses when there is no connection, no
// text or a send in progress, then build a ChatLine for sendComposedLine(). That method checks the
// length, sends, clears the pane if the frame was accepted and restores the composing font. Enter
// and F5 join the Send path; Ctrl+Enter only adds a line break.
QString crlf()
{
    return QString::fromLatin1(CrLf);
}

// The lowest byte is red, then green, then blue: 0x0000FF gives QColor(255, 0, 0) and 0xFF0000
// gives pure blue.
QColor colourOf(long c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Hands one frame to the chat socket with the chat client's rule (ComSend disabled meanwhile).
SendOutcome sendOnChatSocket(NoxForm *form, const QString &frame)
{
    IPPort *socket = form->IPPort1;
    if (!socket->isEstablished()) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Send, Not Connected.") + crlf());
        return SendOutcome::NotConnected;
    }
    // The button can be destroyed during the send, so a QPointer holds it and it is tested again
    // afterwards.
    QPointer<QPushButton> send(form->ComSend);
    if (send)
        send->setEnabled(false);
    const SendOutcome r = SendOnClientSocket(socket, frame);
    // A queued frame is still going out, so the button stays disabled; after any other outcome it
    // comes back at once.
    if (send && r != SendOutcome::Queued)
        send->setEnabled(true);
    return r;
}

} // namespace

void NoxForm::ResetComposeFont(bool withIndent)
{
    const FontStyle &f = NoxTextOn ? NoxTextFont : PlainTextFont;
    // The earlier value is put back at the end, not false, so a caller that already suppresses
    // events keeps doing so.
    const bool was = SuppressEvents;
    SuppressEvents = true;
    if (!f.FontName.isEmpty())
        TextToSend->setSelFontName(f.FontName);
    if (f.FontSize > 0)
        TextToSend->setSelFontSize(f.FontSize);
    TextToSend->setSelBold(f.Bold != 0);
    TextToSend->setSelItalic(f.Italic != 0);
    TextToSend->setSelUnderline(f.Underline != 0);
    TextToSend->setSelStrikeThru(f.Strikethru != 0);
    TextToSend->setSelColor(colourOf(f.Color));
    // Keeps 300 twips of the pane's width free without going negative: 1500 twips give 1200, 200
    // give 0.
    TextToSend->setRightMargin(std::max(0, PixelsToTwipsX(TextToSend->width()) - 300));
    if (withIndent)
        TextToSend->setSelIndent(100);
    SuppressEvents = was;
}

bool NoxForm::composeReady(bool withIndent, bool clearWhenEmpty, QString &paneText)
{
    if (!IPPort1->isEstablished()) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Send, Not Connected.") + crlf());
        ResetComposeFont(withIndent);
        FocusChatInput();
        return false;
    }
    paneText = TextToSend->Text();
    if (Trim(paneText).isEmpty()) {
        ShowStatus(QStringLiteral("NoxTalk: Nothing To Send!") + crlf());
        if (clearWhenEmpty)
            TextToSend->setText(QString());
        ResetComposeFont(withIndent);
        FocusChatInput();
        return false;
    }
    // This test comes last and leaves the pane alone, so text typed during a send keeps its
    // content and font.
    if (IsSending(SendTarget::client(IPPort1))) {
        QApplication::beep(); // the line before this one is still going out
        return false;
    }
    return true;
}

void NoxForm::sendComposedLine(const ChatLine &line, bool withIndent)
{
    QPointer<NoxForm> self(this);
    // A frame longer than every receiver's buffer would be thrown away on arrival: it stays here.
    if (!FitsReceivers(line, Trim(OwnProfile.UserName))) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Send, The Message Is Too Long.") + crlf());
        ResetComposeFont(withIndent);
        FocusChatInput();
        return;
    }
    const SendOutcome r = sendOnChatSocket(this, line.frame());
    // The form can be gone after the send: self is tested before chatGone() or any member is used.
    if (!self || self->chatGone())
        return;
    // A failed send keeps the text, so the user can send it again.
    if (r == SendOutcome::Sent || r == SendOutcome::Queued)
        TextToSend->setText(QString());
    ResetComposeFont(withIndent);
    FocusChatInput();
}

void NoxForm::ComSend_Click()
{
    QString paneText;
    if (chatGone() || !composeReady(true, false, paneText))
        return;
    // The rich text is read through a callback, so the selection moves only if ComposeSendLine()
    // calls it. SelRTF() covers just the selection, hence the whole text is selected first and the
    // caret then sent to the end.
    const ChatLine line = ComposeSendLine(paneText, NoxTextOn != 0, [this] {
        TextToSend->setSelStart(0);
        TextToSend->setSelLength(int(TextToSend->Text().size()));
        const QString rtf = TextToSend->SelRTF();
        TextToSend->setSelStart(int(TextToSend->Text().size()));
        return rtf;
    });
    sendComposedLine(line, true);
}

void NoxForm::ComAction_Click()
{
    QString paneText;
    if (chatGone() || !composeReady(false, true, paneText))
        return;
    sendComposedLine(ComposeActionLine(paneText), false);
}

void NoxForm::insertComposeLineBreak()
{
    TextToSend->setSelText(crlf());
}

void NoxForm::TextToSend_KeyPress(int &keyAscii)
{
    // Enter arrives as 13, Ctrl+Enter as 10. The code is zeroed through the reference before
    // acting, so the caller has no character left to insert.
    if (keyAscii == 13) {
        keyAscii = 0;
        ComSend_Click();
    } else if (keyAscii == 10) {
        keyAscii = 0;
        insertComposeLineBreak();
    }
}

void NoxForm::Form_KeyDown(int keyCode, int shift)
{
    if (keyCode == 116)
        ComSend_Click();
}

void NoxForm::Form_KeyPress(int &keyAscii)
{
    if (NoxTextOn && keyAscii == 10) {
        keyAscii = 0;
        insertComposeLineBreak();
    }
}

} // namespace nox
