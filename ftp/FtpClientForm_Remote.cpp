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
#include "ftp/core/FtpSettings.h"
#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"

namespace nox {

QString FtpClientForm::ask(int mode)
{
    if (askText)
        return askText(mode);
    InputMode = int16_t(mode);
    InputResult.clear();
    ShowInputPrompt();
    return InputResult;
}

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

void FtpClientForm::FTP1_Trace(int direction, const QString &text)
{
    const QString prefix = direction == FtpControl::Sent       ? QStringLiteral("NoxFTP: ")
                           : direction == FtpControl::Received ? QStringLiteral("Server: ")
                                                               : QString();
    if (!text.contains(QStringLiteral("PASS")))
        LabelStatus->setText(prefix + text);
    if (direction == FtpControl::Received)
        ExpectedSizeText = ExpectedSizeFromReply(text, ExpectedSizeText);
}

void FtpClientForm::SetRemoteDir(const QString &path)
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    try {
        changeRemotePath(path);
    } catch (const ControlError &) {
        if (!self)
            return;
        if (!path.isEmpty())
            QApplication::beep();
    }
    if (!self)
        return;
    YieldOnce();
    if (!self)
        return;
    ShowPath(LabelRemoteDir, FTP1->remotePath(), 1);
    ListRemote();
    if (self)
        SetBusy(false);
}

void FtpClientForm::ListRemote()
{
    QPointer<FtpClientForm> self(this);
    ListRemoteDirs->clear();
    ListRemoteFiles->clear();
    ListRemoteDirs->addItem(QStringLiteral(".."));
    if (Trim(FtpRemoteMask).isEmpty())
        TextRemoteMask->setText(QStringLiteral("*.*"));
    RawListing.clear();
    m_listingCut = false;
    const QString mask = Trim(FtpRemoteMask) == QLatin1String("*.*") ? QString() : FtpRemoteMask;
    FTP1->setRemoteFile(mask);
    FTP1->setTransferMode(1);
    try {
        runAction(FtpControl::ActList);
        if (!self)
            return;
        // A server that names a size for its listing takes the sized branch of the end event,
        // which gives the commands no way back: the listing's own end does it then.
        ExpectedSizeText.clear();
        if (ListingPending) {
            ListingPending = false;
            UpdateButtons();
        }
    } catch (const ControlError &e) {
        if (!self)
            return;
        if (m_listingCut) {
            // The listing was broken off on purpose; the trail of the break ends with the
            // server's answer to it, and then the status row tells why the list stops.
            ListingPending = false;
            WaitUntil([&] { return !self || !FTP1->isBusy(); }, 30);
            if (!self)
                return;
            LabelStatus->setText(QStringLiteral("NoxFTP: Listing Too Long - Only The First ") + QString::number(RawListing.size())
                                 + QStringLiteral(" Entries Are Shown."));
            SetBusy(false);
            UpdateButtons();
            return;
        }
        // A refused listing (a server that takes no masks answers 550) is shown; the pane stays
        // usable with what it has.
        ListingPending = false;
        SetBusy(false);
        MsgBox(e.text);
        if (!self)
            return;
        UpdateButtons();
    }
}

void FtpClientForm::ParseDirEntry(const QString &line)
{
    if (m_listingCut)
        return;
    if (RawListing.size() >= qMax(1, FtpListingLimit)) {
        // A listing past the limit (an endless one above all) is broken off: what came so far is
        // kept and listed, the rest is never read.
        m_listingCut = true;
        FTP1->setAction(FtpControl::ActInterrupt);
        return;
    }
    RawListing.append(line);
    const ListingEntry e = ParseListingLine(line);
    if (e.kind == ListingEntry::Folder)
        ListRemoteDirs->addItem(e.name);
    else if (e.kind == ListingEntry::File)
        ListRemoteFiles->addItem(e.name);
}

void FtpClientForm::ListRemoteDirs_DblClick()
{
    QListWidgetItem *item = ListRemoteDirs->currentItem();
    if (!item)
        return;
    QPointer<FtpClientForm> self(this);
    DisableAll();
    ListingPending = true;
    if (ListRemoteDirs->row(item) == 0) {
        SetBusy(true);
        bool ok = true;
        try {
            changeRemotePath(QStringLiteral(".."));
        } catch (const ControlError &) {
            ok = false;
        }
        if (!self)
            return;
        ShowPath(LabelRemoteDir, FTP1->remotePath(), 1);
        if (ok) {
            ListRemote();
        } else {
            ListingPending = false;
            UpdateButtons();
        }
        if (self)
            SetBusy(false);
        return;
    }
    SetRemoteDir(item->text());
}

void FtpClientForm::ComRemoteChange_Click()
{
    QPointer<FtpClientForm> self(this);
    const std::optional<QString> asked = askOutsideBusy(6);
    if (!asked)
        return;
    QString answer = *asked;
    if (!answer.isEmpty()) {
        answer.replace(u'\\', u'/');
        lockForServerWork();
        ListingPending = true;
        SetRemoteDir(answer);
        if (!self)
            return;
    }
    setConnectAndClose(true);
}

void FtpClientForm::ComRemoteNew_Click()
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    const QString answer = ask(7);
    if (!self)
        return;
    if (!answer.isEmpty()) {
        lockForServerWork();
        FTP1->setRemoteFile(answer);
        if (!runShown(FtpControl::ActMakeDir))
            return;
        UpdateButtons();
        setConnectAndClose(true);
    }
    SetBusy(false);
}

void FtpClientForm::ComRemoteRem_Click()
{
    const int row = ListRemoteDirs->currentRow();
    if (row <= 0)
        return;
    QPointer<FtpClientForm> self(this);
    lockForServerWork();
    SetBusy(true);
    FTP1->setRemoteFile(ListRemoteDirs->item(row)->text());
    if (!runShown(FtpControl::ActRemoveDir))
        return;
    UpdateButtons();
    setConnectAndClose(true);
    SetBusy(false);
}

void FtpClientForm::ComRemoteRename_Click()
{
    QPointer<FtpClientForm> self(this);
    const std::optional<QString> asked = askOutsideBusy(8);
    if (!asked)
        return;
    const QString answer = *asked;
    if (answer.isEmpty())
        return;
    lockForServerWork();
    if (QListWidgetItem *item = ListRemoteFiles->currentItem(); item && !ListRemoteFiles->selectedItems().isEmpty()) {
        FTP1->setNewName(answer);
        FTP1->setRemoteFile(item->text());
        if (!runShown(FtpControl::ActRename))
            return;
    }
    UpdateButtons();
    setConnectAndClose(true);
}

void FtpClientForm::ComRemoteDelete_Click()
{
    if (ListRemoteFiles->selectedItems().isEmpty())
        return;
    QPointer<FtpClientForm> self(this);
    lockForServerWork();
    for (const QString &name : SelectedNames(ListRemoteFiles)) {
        const bool yes = ConfirmDelete(name);
        if (!self)
            return;
        if (!yes)
            continue;
        SetBusy(true);
        FTP1->setRemoteFile(name);
        if (!runShown(FtpControl::ActDelete))
            return;
        SetBusy(false);
    }
    UpdateButtons();
    setConnectAndClose(true);
}

void FtpClientForm::ComRemoteRefresh_Click()
{
    QPointer<FtpClientForm> self(this);
    lockForServerWork();
    ListingPending = true;
    SetBusy(true);
    SetRemoteDir(FTP1->remotePath());
    if (!self)
        return;
    YieldOnce();
    if (!self)
        return;
    setConnectAndClose(true);
    SetBusy(false);
}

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
