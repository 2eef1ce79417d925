// The mail window's views of the folder store: a folder, the sent copies; sorting, deleting,
// filing and the read mark.
#include "mail/EmailForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "mail/FolderForm.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"

namespace nox {

// For the Folder view the path follows the global CurrentMailFolder, not the name last given to
// DisplayFolder. The two must agree, or deleting, reading and the read mark would work on another
// folder than the one listed.
QString EmailForm::viewFolderPath() const
{
    switch (m_view) {
    case View::New: return FolderPath(QStringLiteral("new"));
    case View::Sent: return FolderPath(QStringLiteral("self"));
    case View::Folder: break;
    }
    return FolderPath(FolderDirectory(CurrentMailFolder));
}

// True tells the caller to give up: the beep has then been given and nothing else needs doing.
bool EmailForm::beepWhenBusy() const
{
    if (!isTransferRunning())
        return false;
    QApplication::beep();
    return true;
}

// Begins a reload and leaves the busy state on; showList ends it, so each caller has to finish
// with showList.
void EmailForm::loadView(View v, const QString &folderPath)
{
    SetBusy(true);
    ComCheck->setText(QStringLiteral("Read"));
    ListMessages->clear();
    LabelStatus->clear();
    TextMessage->clear();
    CheckDelete->hide();
    setView(v);
    const QList<MailHeaderRecord> records = ReadIndex(folderPath);
    if (records.isEmpty())
        RewriteIndex(folderPath, {}); // an empty index is made when missing
    // One blank entry goes in first, so that header k belongs to list row k - 1. The first record,
    // records[0], becomes MessageHeaders[1] with OriginalPosition 1.
    MessageHeaders = QList<MessageHeader>(1);
    for (int k = 0; k < records.size(); ++k) {
        MessageHeader h;
        h.rec = records[k];
        h.OriginalPosition = k + 1;
        MessageHeaders << h;
    }
}

// Fills the list from MessageHeaders, then opens its last message at once. Headers must be in
// their final order by now, since rows and headers are matched by position alone.
void EmailForm::showList(bool showTo)
{
    BuildMessageList(showTo);
    if (ListMessages->count() > 0) {
        selectLast();
        readMessage();
    }
    UpdateButtons();
    SetBusy(false);
}

void EmailForm::BuildMessageList(bool showTo)
{
    for (int i = 1; i < MessageHeaders.size(); ++i)
        ListMessages->addItem(ListLine(i, MessageHeaders[i].rec, showTo));
}

// The old marks are dropped first, so that a later delete or filing does not take in rows left
// over from before.
void EmailForm::selectLast()
{
    if (ListMessages->count() == 0)
        return;
    ListMessages->clearSelection();
    ListMessages->setCurrentRow(ListMessages->count() - 1);
}

void EmailForm::DisplayFolder(const QString &name)
{
    loadView(View::Folder, FolderPath(FolderDirectory(name)));
    // The blank entry 0 is not a message, hence the - 1: a size of 6 means 5 messages.
    LabelLocalDir->setText(Trim(name).toUpper() + QStringLiteral(" Folder: ") + QString::number(MessageHeaders.size() - 1) +
                           QStringLiteral(" Messages."));
    MailSortKey = 0;
    SortHeaders(MessageHeaders, 0);
    showList(false);
}

// Unlike DisplayFolder this does no sorting, so the copies appear in the order of their index.
void EmailForm::showSentView()
{
    loadView(View::Sent, FolderPath(QStringLiteral("self")));
    LabelLocalDir->setText(QStringLiteral("Copies Of Mail You've Sent: ") + QString::number(MessageHeaders.size() - 1) +
                           QStringLiteral(" Messages."));
    showList(true);
}

void EmailForm::Command2_Click()
{
    if (beepWhenBusy())
        return;
    showSentView();
}

void EmailForm::sortBy(int key)
{
    if (beepWhenBusy())
        return;
    // In the New view row positions are what readOne and deleteOnServer are given, so reordering
    // the rows would make them point at other messages.
    if (m_view == View::New) {
        QApplication::beep();
        return;
    }
    MailSortKey = key;
    SetBusy(true);
    ListMessages->clear();
    LabelStatus->clear();
    TextMessage->clear();
    const bool sent = m_view == View::Sent;
    // The sent view lists with showTo set, and its key 2 is passed to SortHeaders as 3.
    // MailSortKey still holds 2, so sorting again after a delete makes the same choice.
    SortHeaders(MessageHeaders, key == 2 && sent ? 3 : key);
    showList(sent);
}

void EmailForm::ComSortDate_Click() { sortBy(0); }
void EmailForm::ComSortSubject_Click() { sortBy(1); }
void EmailForm::ComSortFrom_Click() { sortBy(2); }

// Marks the entry in memory and in the list line; only the Folder view also writes the mark to its
// index, found by file number. A position outside 1..n is ignored.
void EmailForm::markRead(int position)
{
    if (position < 1 || position >= MessageHeaders.size())
        return;
    MessageHeader &h = MessageHeaders[position];
    h.rec.ReadFlag = 1;
    if (QListWidgetItem *item = ListMessages->item(position - 1)) {
        // The mark stands right after the number, whatever the number's width.
        QString line = item->text();
        // The mark's index is 3 for numbers of up to three digits and grows with longer ones: 12
        // gives 3, 1234 gives 4. A line too short to have that character is left as it is.
        const int at = qMax(3, int(QString::number(position).size()));
        if (line.size() > at)
            line[at] = QLatin1Char('*');
        item->setText(line);
    }
    if (m_view == View::Folder)
        MarkReadInIndex(viewFolderPath(), h.rec.FileNumber);
}

void EmailForm::ComDeleteMessage_Click()
{
    if (beepWhenBusy())
        return;
    if (markedPositions().isEmpty()) {
        MsgBox(QStringLiteral("You Must First Select A Message To Delete."));
        TextHostName->setFocus();
        return;
    }
    // The window can be destroyed while the question is open, so self is tested before any member
    // is touched.
    QPointer<EmailForm> self(this);
    const MsgResult r = MsgBox(QStringLiteral("Delete Marked Messages?"), MsgButtons::OKCancel, MsgIcon::Question,
                               QStringLiteral("Delete Message"), MsgDefault::Second);
    if (!self || r != MsgResult::OK)
        return;
    if (m_view == View::New)
        deleteInNewView();
    else
        deleteInFolder();
}

// Removes the marked messages' files, then their entries and rows, writes the index anew from what
// remains and shows the list again.
void EmailForm::deleteInFolder()
{
    SetBusy(true);
    const QString path = viewFolderPath();
    // Working from the bottom up keeps the rows still to be visited in place. With rows 2 and 4
    // marked, 4 goes first and 2 is still row 2. Header and row are removed together to keep them
    // matched.
    for (int i = int(ListMessages->count()); i >= 1; --i) {
        if (!ListMessages->item(i - 1)->isSelected())
            continue;
        const int n = MessageHeaders[i].rec.FileNumber;
        QFile::remove(MessageFilePath(path, 'e', n));
        QFile::remove(MessageFilePath(path, 'h', n));
        MessageHeaders.removeAt(i);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete ListMessages->takeItem(i - 1);
    }
    QList<MailHeaderRecord> rest;
    for (int i = 1; i < MessageHeaders.size(); ++i) {
        MessageHeaders[i].OriginalPosition = i; // the records stand in list order now
        rest << MessageHeaders[i].rec;
    }
    // The index is written before sortBy, because sortBy opens the last message, and in a folder
    // that sets the read mark in this same index.
    RewriteIndex(path, rest);
    sortBy(MailSortKey == 0 ? 0 : MailSortKey == 1 ? 1 : 2);
    const int count = int(MessageHeaders.size()) - 1;
    if (m_view == View::Sent)
        LabelLocalDir->setText(QStringLiteral("Copies Of Mail You've Sent: ") + QString::number(count) + QStringLiteral(" Messages."));
    else
        LabelLocalDir->setText(Trim(CurrentMailFolder).toUpper() + QStringLiteral(" Folder: ") + QString::number(count) +
                               QStringLiteral(" Messages."));
    selectLast();
    UpdateButtons();
    SetBusy(false);
}

// The dialog reads FolderFormMode while it is being built, so the mode is set first. The reload
// afterwards is needed even when the folder is unchanged: storing messages leaves this window's
// list empty.
bool EmailForm::showFolderForm(int mode)
{
    FolderFormMode = int16_t(mode);
    QPointer<EmailForm> self(this);
    ShowFolderForm(this);
    if (!self)
        return false;
    DisplayFolder(CurrentMailFolder);
    return true;
}

void EmailForm::ComFolder_Click()
{
    if (beepWhenBusy())
        return;
    showFolderForm(1);
}

void EmailForm::ComFile_Click()
{
    // Filing takes CurrentMailFolder as the source. In the New and Sent views the marked rows do
    // not come from that folder, so the command is refused.
    if (isTransferRunning() || m_view != View::Folder) {
        QApplication::beep();
        return;
    }
    if (showFolderForm(0))
        UpdateButtons();
}

// Selecting another row than the one last read clears the text and turns off Reply and Forward
// until that row is read, so neither can pair one message's text with another's header. Selecting
// the same row again leaves the text standing.
void EmailForm::ListMessages_Click()
{
    // Set while retrievalFinished selects a row itself, which is not to count as the user's
    // choice.
    if (m_suppressSelect)
        return;
    const int row = ListMessages->currentRow() + 1;
    if (row != CurrentMessage) {
        ComReply->setEnabled(false);
        ComForward->setEnabled(false);
        ComCopy->hide();
        TextMessage->clear();
    }
    UpdateButtons();
}

} // namespace nox
