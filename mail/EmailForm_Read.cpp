// Reading a message, decoding an attachment, the header view, copying, and the hand-over to the
// composer for a reply, a forward or a new message.
#include "mail/EmailForm.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include "mail/MailWindows.h"
#include "mail/core/MailRetrieval.h"
#include "mail/core/MailTexts.h"
#include "platform/core/basic.h"
#include "platform/core/charset.h"
#include "platform/core/launch.h"
#include "platform/core/textfiles.h"
#include "platform/core/uucode.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"
#include "shared/core/ViewerTable.h"

namespace nox {

namespace {
// Largest body file, in bytes, shown in the message box: 30000 is still shown, 30001 brings the
// offer of an outside program.
constexpr qint64 ViewLimit = 30000;

void showText(QTextEdit *box, const QString &crlfText)
{
    box->setPlainText(textfiles::ToLf(crlfText));
}
} // namespace

void EmailForm::ComCheck_Click()
{
    readMessage();
}

// Local messages are shown at once through continueRead. In the New view the message has to be
// fetched first, so this only starts the transfer and returns; retrievalFinished later goes on to
// continueRead or failRead.
void EmailForm::readMessage()
{
    if (beepWhenBusy())
        return;
    if (!ListMessages->currentItem()) {
        MsgBox(QStringLiteral("No Message Selected For Reading."));
        TextHostName->setFocus();
        return;
    }
    SetBusy(true);
    TextMessage->clear();
    // The position is fixed here, and the later steps use it rather than the selection, which may
    // be another by the time a fetch ends.
    CurrentMessage = ListMessages->currentRow() + 1;
    TextMessage->setEnabled(true);
    ComCopy->show();
    m_fetchedForRead = false;
    if (m_view == View::New) {
        LockWindow(false);
        for (QPushButton *b : {ComCheck, ComCode, ComHeaders, ComReply, ComForward, ComDeleteMessage, ComFile})
            b->setEnabled(false);
        ComCancel->setEnabled(true);
        TransferActive = true;
        ReadingMessage = true;
        ComCopy->hide();
        // The job is recorded before readOne starts, because retrievalFinished chooses its path by
        // it.
        m_job = Job::Read;
        m_fetchedForRead = true;
        m_retrieval->readOne(TextUserName->text(), TextPassword->text(), TextServerName->text(), CurrentMessage,
                             MessageHeaders.value(CurrentMessage));
        return;
    }
    continueRead();
}

// Ends a read that could not be completed, whether fetched or local. DecodeRequested is dropped
// too, otherwise the next ordinary read would decode instead of showing its text.
void EmailForm::failRead(const QString &error)
{
    QPointer<EmailForm> self(this);
    MsgBox(error);
    if (!self)
        return;
    ComCopy->hide();
    TextMessage->clear();
    TransferActive = false;
    ReadingMessage = false;
    DecodeRequested = false;
    LockWindow(true);
    ComCancel->setEnabled(false);
    UpdateButtons();
    SetBusy(false);
}

void EmailForm::continueRead()
{
    if (CurrentMessage < 1 || CurrentMessage >= MessageHeaders.size()) {
        failRead(QStringLiteral("The message is no longer in the list."));
        return;
    }
    if (m_fetchedForRead) {
        m_fetchedForRead = false;
        LabelStatus->setText(QStringLiteral("Message Retrieved"));
        TransferActive = false;
        ReadingMessage = false;
        LockWindow(true);
        ComCheck->setText(QStringLiteral("Retrieve"));
        ComCancel->setEnabled(false);
        UpdateButtons();
    }
    QPointer<EmailForm> self(this);
    MessageHeader &entry = MessageHeaders[CurrentMessage];
    const QString header = HeaderBlock(entry.rec);
    const QString folder = viewFolderPath();
    const int n = entry.rec.FileNumber > 0 ? entry.rec.FileNumber : CurrentMessage;
    entry.RawHeader = textfiles::readAll(MessageFilePath(folder, 'h', n)).value_or(QString());
    const QString bodyPath = MessageFilePath(folder, 'e', n);

    if (DecodeRequested) {
        DecodeRequested = false;
        bool decode = true;
        if (!entry.RawHeader.toLower().contains(QLatin1String("uuencode"))) {
            decode = MsgBox(QStringLiteral("Cannot Confirm Format Of Message.  Attempt To Decode Anyway?"), MsgButtons::YesNo,
                            MsgIcon::Question) == MsgResult::Yes;
            if (!self)
                return;
        }
        if (decode)
            decodeMessage(bodyPath);
        if (!self)
            return;
    } else {
        const qint64 length = QFileInfo(bodyPath).size();
        if (length > ViewLimit) {
            showText(TextMessage, header + QLatin1String(CrLf));
            const MsgResult r = MsgBox(QStringLiteral("This message is too large to be viewed in NoxEmail (") + QString::number(length) +
                                           QStringLiteral(" Bytes).  Would you like to view it in the desktop's text program?"),
                                       MsgButtons::YesNo, MsgIcon::Question);
            if (!self)
                return;
            if (r == MsgResult::Yes) {
                SetBusy(true);
                // The desktop's opener picks the program for text files.
                const LaunchResult lr = Launch(QStringLiteral("xdg-open"), {bodyPath});
                if (!lr.ok)
                    MsgBox(QStringLiteral("The message could not be opened: the desktop's file opener (xdg-open) did not start (") +
                           lr.error + QStringLiteral(").  The message is saved as ") + bodyPath + QStringLiteral("."));
                if (!self)
                    return;
            }
        } else {
            QFile bodyFile(bodyPath);
            const QString body = bodyFile.open(QIODevice::ReadOnly) ? MessageBodyText(bodyFile.readAll(), entry.RawHeader) : QString();
            showText(TextMessage, header + body + QLatin1String(CrLf));
            MessageHeaders[CurrentMessage].Body = body + QLatin1String(CrLf);
            ComCopy->show();
        }
    }
    TextMessage->moveCursor(QTextCursor::Start);
    markRead(CurrentMessage);
    UpdateButtons();
    ComReply->setEnabled(true);
    ComForward->setEnabled(true);
    SetBusy(false);
}

void EmailForm::decodeMessage(const QString &bodyPath)
{
    QPointer<EmailForm> self(this);
    LabelStatus->setText(QStringLiteral("Decoding File..."));
    QString saved;
    try {
        saved = uucode::DecodeFile(bodyPath, BaseFolder + QStringLiteral("download/"), true);
    } catch (const ControlError &e) {
        LabelStatus->setText(QStringLiteral("The File Could Not Be Decoded."));
        SetBusy(false);
        MsgBox(e.text);
        return;
    }
    const QString name = QFileInfo(saved).fileName();
    LabelStatus->setText(QStringLiteral("File '") + name + QStringLiteral("' was saved."));
    // The viewer gets the saved path as one argument; a name without an extension starts none.
    const ViewerStart v = StartViewer(name, saved);
    if (!self)
        return;
    if (v.matched) {
        if (!v.started)
            MsgBox(v.error);
    } else if (name.toLower().endsWith(QLatin1String(".bmp"))) {
        ShowPicture(saved);
    } else {
        MsgBox(QStringLiteral("File Was Decoded.  However, No Viewer Is Configured For That File Type.  Configure A Viewer Under The "
                              "ADVANCED/NOXTALK VIEWERS Menu If You Want To View Unencoded Files Immediately."));
    }
    if (self)
        SetBusy(false);
}

void EmailForm::ComCode_Click()
{
    if (beepWhenBusy())
        return;
    QPointer<EmailForm> self(this);
    // The folder as it is: on Linux another case is another folder.
    const MsgResult r = MsgBox(QStringLiteral("Decode This Message And Save The File In The '") + BaseFolder +
                                   QStringLiteral("download/' Directory?"),
                               MsgButtons::YesNo, MsgIcon::Question);
    if (!self || r != MsgResult::Yes)
        return;
    DecodeRequested = true;
    readMessage();
}

// Shows the raw header held in memory, which continueRead loads from the header file; nothing is
// read from disk here.
void EmailForm::ComHeaders_Click()
{
    const int row = ListMessages->currentRow() + 1;
    if (row < 1 || row >= MessageHeaders.size())
        return;
    CurrentMessage = row;
    showText(TextMessage, MessageHeaders[row].RawHeader);
}

void EmailForm::ComCopy_Click()
{
    QTextCursor c = TextMessage->textCursor();
    // Qt separates the lines of selectedText() with U+2029 instead of a newline, so they are
    // turned back for the clipboard. With nothing selected the whole text is copied.
    const QString text = c.hasSelection() ? c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                                          : TextMessage->toPlainText();
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
    c.clearSelection();
    // textCursor() returns a copy, so the cleared selection shows only once the cursor is set
    // back.
    TextMessage->setTextCursor(c);
}

void EmailForm::ComReply_Click()
{
    const int row = rowForNewComposer();
    if (row == 0)
        return;
    const MessageHeader &h = MessageHeaders[row];
    MailSubjectHandOff = ReplySubject(charset::DecodeEncodedWords(h.rec.Subject));
    MailToAddress = charset::DecodeEncodedWords(ReplyAddress(h.rec));
    MailServerHandOff = Trim(TextServerName->text());
    OriginalMessageText = Trim(h.Body);
    openComposer();
}

void EmailForm::ComForward_Click()
{
    const int row = rowForNewComposer();
    if (row == 0)
        return;
    MailSubjectHandOff = charset::DecodeEncodedWords(MessageHeaders[row].rec.Subject);
    MailToAddress.clear();
    MailServerHandOff = Trim(TextServerName->text());
    MailBodyHandOff = ForwardBody(textfiles::ToCrLf(TextMessage->toPlainText()));
    openComposer();
}

void EmailForm::ComNew_Click()
{
    MailToAddress.clear();
    MailServerHandOff = Trim(TextServerName->text());
    SetBusy(true);
    openComposer();
}

// Positions start at 1, which leaves 0 free to mean that no composer may open. On success the busy
// state stays on for openComposer to end.
int EmailForm::rowForNewComposer()
{
    const int row = ListMessages->currentRow() + 1;
    if (row < 1 || row >= MessageHeaders.size())
        return 0;
    SetBusy(true);
    CurrentMessage = row;
    // The composer being replaced empties the quoted message as it unloads, so it goes before
    // the hand-over is set; one that is sending stays, and nothing is handed over.
    QPointer<EmailForm> self(this);
    if (UnloadMessageForm())
        return self ? row : 0;
    if (self) {
        UpdateButtons();
        SetBusy(false);
    }
    return 0;
}

// Last step of reply, forward and new message. The hand-over globals must be set before it, and it
// ends the busy state its callers began.
void EmailForm::openComposer()
{
    QPointer<EmailForm> self(this);
    OpenMessageForm();
    if (!self)
        return;
    UpdateButtons();
    SetBusy(false);
}

} // namespace nox
