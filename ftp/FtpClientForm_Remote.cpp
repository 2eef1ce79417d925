// The remote pane: the control's trail in the status row, the listing and its reading, and the
// remote folder and file commands.
#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ftp/core/FtpListing.h"
#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "platform/core/ftpcontrol.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"

namespace nox {

// The prompt talks through two globals: the mode goes in by InputMode and the answer comes back in
// InputResult. That is cleared first, so an earlier answer cannot be taken for a new one. A set
// askText bypasses both.
QString FtpClientForm::ask(int mode)
{
    if (askText)
        return askText(mode);
    InputMode = int16_t(mode);
    InputResult.clear();
    ShowInputPrompt();
    return InputResult;
}

// The two empty results differ: nullopt says the window is gone and the caller must return at
// once, while an empty string is an answer without text from a window that still stands.
std::optional<QString> FtpClientForm::askOutsideBusy(int mode)
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    const QString answer = ask(mode);
    if (!self)
        return std::nullopt;
    SetBusy(false);
    return answer;
}

void FtpClientForm::SetRemoteDir(const QString &path, Job job)
{
    SetBusy(true);
    m_folderPath = path;
    m_job = job;
    began(m_session->openFolder(path, FtpRemoteMask, job != Job::FolderUp));
}

void FtpClientForm::ListRemote()
{
    ListRemoteDirs->clear();
    ListRemoteFiles->clear();
    ListRemoteDirs->addItem(QStringLiteral(".."));
    if (Trim(FtpRemoteMask).isEmpty())
        TextRemoteMask->setText(QStringLiteral("*.*"));
    RawListing.clear();
}

void FtpClientForm::ParseDirEntry(const QString &line, const ListingEntry &entry)
{
    RawListing.append(line);
    if (entry.kind == ListingEntry::Folder)
        ListRemoteDirs->addItem(entry.name);
    else if (entry.kind == ListingEntry::File)
        ListRemoteFiles->addItem(entry.name);
}

void FtpClientForm::folderFinished(Job job, const FtpSession::Result &r)
{
    switch (r.listing) {
    case FtpSession::Listing::Done:
        // A server that names a size for its listing takes the sized branch of the end event,
        // which gives the commands no way back: the listing's own end does it then.
        ExpectedSizeText.clear();
        if (ListingPending) {
            ListingPending = false;
            UpdateButtons();
        }
        break;
    case FtpSession::Listing::Cut:
        ListingPending = false;
        LabelStatus->setText(QStringLiteral("NoxFTP: Listing Too Long - Only The First ") + QString::number(r.listed)
                             + QStringLiteral(" Entries Are Shown."));
        SetBusy(false);
        UpdateButtons();
        break;
    case FtpSession::Listing::Failed:
        // A refused listing (a server that takes no masks answers 550) is shown; the pane stays
        // usable with what it has.
        ListingPending = false;
        if (!sayFailure(r.listingError))
            return;
        UpdateButtons();
        break;
    case FtpSession::Listing::None:
        // ".." refused: the lists stay as they are.
        ListingPending = false;
        UpdateButtons();
        break;
    }
    SetBusy(false);
    if (job == Job::FolderChange || job == Job::FolderRefresh)
        setConnectAndClose(true);
}

void FtpClientForm::ListRemoteDirs_DblClick()
{
    QListWidgetItem *item = ListRemoteDirs->currentItem();
    if (!item)
        return;
    DisableAll();
    ListingPending = true;
    if (ListRemoteDirs->row(item) == 0)
        SetRemoteDir(QStringLiteral(".."), Job::FolderUp);
    else
        SetRemoteDir(item->text(), Job::FolderOpen);
}

void FtpClientForm::ComRemoteChange_Click()
{
    const std::optional<QString> asked = askOutsideBusy(6);
    if (!asked)
        return;
    QString answer = *asked;
    if (answer.isEmpty()) {
        setConnectAndClose(true);
        return;
    }
    answer.replace(u'\\', u'/');
    lockForServerWork();
    ListingPending = true;
    SetRemoteDir(answer, Job::FolderChange);
}

void FtpClientForm::ComRemoteNew_Click()
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    const QString answer = ask(7);
    if (!self)
        return;
    if (answer.isEmpty()) {
        SetBusy(false);
        return;
    }
    lockForServerWork();
    m_job = Job::MakeFolder;
    began(m_session->makeFolder(answer));
}

void FtpClientForm::ComRemoteRem_Click()
{
    const int row = ListRemoteDirs->currentRow();
    if (row <= 0)
        return;
    lockForServerWork();
    SetBusy(true);
    m_job = Job::RemoveFolder;
    began(m_session->removeFolder(ListRemoteDirs->item(row)->text()));
}

void FtpClientForm::ComRemoteRename_Click()
{
    const std::optional<QString> asked = askOutsideBusy(8);
    if (!asked)
        return;
    const QString answer = *asked;
    if (answer.isEmpty())
        return;
    lockForServerWork();
    if (QListWidgetItem *item = ListRemoteFiles->currentItem(); item && !ListRemoteFiles->selectedItems().isEmpty()) {
        m_job = Job::Rename;
        began(m_session->rename(item->text(), answer));
        return;
    }
    UpdateButtons();
    setConnectAndClose(true);
}

void FtpClientForm::ComRemoteDelete_Click()
{
    if (ListRemoteFiles->selectedItems().isEmpty())
        return;
    lockForServerWork();
    m_deleteQueue = SelectedNames(ListRemoteFiles);
    deleteNext();
}

void FtpClientForm::deleteNext()
{
    QPointer<FtpClientForm> self(this);
    while (!m_deleteQueue.isEmpty()) {
        const QString name = m_deleteQueue.takeFirst();
        const bool yes = ConfirmDelete(name);
        if (!self)
            return;
        if (!yes)
            continue;
        SetBusy(true);
        m_job = Job::Delete;
        if (!began(m_session->removeFile(name)))
            m_deleteQueue.clear();
        return;
    }
    UpdateButtons();
    setConnectAndClose(true);
}

void FtpClientForm::ComRemoteRefresh_Click()
{
    lockForServerWork();
    ListingPending = true;
    SetBusy(true);
    SetRemoteDir(FTP1->remotePath(), Job::FolderRefresh);
}

// Asks nothing of the server: the text is RawListing as the last listing left it, including lines
// that gave no row in the panes.
void FtpClientForm::ComRemoteExt_Click()
{
    SetBusy(true);
    DisableAll();
    QString text = QStringLiteral("Directory Of: ") + LabelRemoteDir->text() + QLatin1String(CrLf) + QLatin1String(CrLf);
    for (const QString &line : RawListing)
        text += line + QLatin1String(CrLf);
    TextExtended->setPlainText(textfiles::ToLf(text));
    setExtendedShown(true);
    UpdateButtons();
    SetBusy(false);
}

} // namespace nox
