// Downloads and uploads of the selected files, the progress display fed by the control's
// events, "Cancel &Op", and viewing a remote or local file.
#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ftp/core/FtpListing.h"
#include "platform/core/basic.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "platform/progressbox.h"
#include "shared/Dialogs.h"
#include "shared/NoxFileForm.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
constexpr double EdgeWaitSeconds = 3600;

QString receivingText(int k, int n)
{
    return QStringLiteral("Receiving") + Str(k) + QStringLiteral(" of") + Str(n);
}

// A failure that ends a batch: any error but the user's own cancel.
bool IsBatchFailure(const QString &error)
{
    return !error.isEmpty() && !error.contains(QStringLiteral("Interrupted"));
}

// The local file a remote name goes to: only a bare name, and only inside the folder.
QString targetIn(const QString &folder, const QString &name)
{
    if (!IsBareFileName(name) || folder.isEmpty())
        return {};
    const QString path = WithSlash(folder) + name;
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return {};
    return path;
}
} // namespace

QString FtpClientForm::transferOne(int action, const QString &remoteName, const QString &localPath)
{
    QPointer<FtpClientForm> self(this);
    FtpControl *ftp = FTP1;
    WaitUntil([&] { return !self || !ftp->isBusy(); }, EdgeWaitSeconds);
    if (!self)
        return QStringLiteral("Interrupted.");
    ftp->setTransferMode(2);
    ftp->setRemoteFile(remoteName);
    ftp->setLocalFile(localPath);
    TransferBusy = true;
    m_transferRunning = true;
    const int before = m_actionEnds;
    try {
        ftp->setAction(action);
    } catch (const ControlError &e) {
        m_transferRunning = false;
        return e.text.isEmpty() ? QStringLiteral("Transfer Aborted.") : e.text;
    }
    // The end of the data, or a cancel; then the server's final word on the transfer, since only
    // that tells a complete file from one broken off.
    WaitUntil([&] { return !self || !TransferBusy || CancelRequested; }, EdgeWaitSeconds);
    if (self)
        WaitUntil([&] { return !self || m_actionEnds != before || CancelRequested; }, EdgeWaitSeconds);
    if (!self)
        return QStringLiteral("Interrupted.");
    m_transferRunning = false;
    if (CancelRequested)
        return QStringLiteral("Interrupted.");
    if (m_actionEnds == before)
        return QStringLiteral("Transfer Timed Out.");
    if (!ftp->lastActionOk())
        return ftp->lastError().isEmpty() ? QStringLiteral("Transfer Aborted.") : ftp->lastError();
    return {};
}

QString FtpClientForm::downloadOne(const QString &folder, const QString &name, QString *target)
{
    const QString path = targetIn(folder, name);
    if (target)
        *target = path;
    return path.isEmpty() ? QStringLiteral("Invalid File Name.") : transferOne(FtpControl::ActDownload, name, path);
}

bool FtpClientForm::endReceiving(const QString &name)
{
    if (CancelRequested) {
        CancelRequested = false;
        SetBusy(false);
        return false;
    }
    QPointer<FtpClientForm> self(this);
    Pause(1.0);
    if (!self)
        return false;
    LabelStatus->setText(QStringLiteral("NoxFTP: Transfer Complete - file ") + name + QStringLiteral(" received successfully."));
    return true;
}

void FtpClientForm::cancelBatchOnError(const QString &error)
{
    // The text is taken before the cancel, which clears the control's error.
    QPointer<FtpClientForm> self(this);
    Command3_Click();
    if (!self)
        return;
    SetBusy(false);
    const QString shown = error.isEmpty() ? QStringLiteral("Transfer Aborted.") : error;
    // The end of the data may have left "Transfer Complete. Waiting For Server Response....."
    // in the status row; the server's answer, or the loss of it, is what happened.
    LabelStatus->setText(QStringLiteral("NoxFTP: Transfer Failed - ") + shown);
    LabelStatus->show();
    MsgBox(shown);
    if (!self)
        return;
    CancelRequested = false;
    UpdateButtons();
    TransferBusy = false;
}

void FtpClientForm::ComDownload_Click()
{
    QPointer<FtpClientForm> self(this);
    CancelRequested = false;
    const QStringList names = SelectedNames(ListRemoteFiles);
    const int n = int(names.size());
    if (n == 0)
        return;
    lockForServerWork();
    TransferBusy = true;
    const QString folder = m_localDir;
    QString last;
    for (int k = 1; k <= n; ++k) {
        const QString &name = names.at(k - 1);
        LabelLocalDir->setText(receivingText(k, n));
        ExpectedSizeText.clear();
        SetBusy(true);
        const QString error = downloadOne(folder, name, nullptr);
        if (!self)
            return;
        if (IsBatchFailure(error)) {
            cancelBatchOnError(error);
            return;
        }
        if (CancelRequested)
            break; // "Cancel &Op" ends the whole batch
        last = name;
    }
    if (!endReceiving(last))
        return;
    TransferBusy = false;
    SetLocalDir(folder);
    PlaySoundEvent(2);
    YieldOnce();
    if (!self)
        return;
    UpdateButtons();
    setConnectAndClose(true);
    SetBusy(false);
}

void FtpClientForm::ComUpload_Click()
{
    QPointer<FtpClientForm> self(this);
    CancelRequested = false;
    const QStringList names = SelectedNames(ListLocalFiles);
    const int n = int(names.size());
    if (n == 0)
        return;
    lockForServerWork();
    const QString caption = LabelRemoteDir->text();
    const QString folder = WithSlash(m_localDir);
    for (int k = 1; k <= n; ++k) {
        const QString &name = names.at(k - 1);
        LabelRemoteDir->setText(receivingText(k, n));
        SetBusy(true);
        ExpectedSizeText = QString::number(QFileInfo(folder + name).size());
        const QString error = transferOne(FtpControl::ActUpload, name, folder + name);
        if (!self)
            return;
        if (IsBatchFailure(error)) {
            LabelRemoteDir->setText(caption);
            cancelBatchOnError(error);
            return;
        }
        if (CancelRequested)
            break;
    }
    CancelRequested = false;
    LabelRemoteDir->setText(caption);
    TransferBusy = false;
    UpdateButtons();
    setConnectAndClose(true);
    SetBusy(false);
    PlaySoundEvent(2);
}

// ---------------------------------------------------------------------------------------------
// The control's transfer events

void FtpClientForm::FTP1_StartTransfer()
{
    const qint64 size = ExpectedSizeText.toLongLong();
    if (size <= 0)
        return;
    SetBusy(false);
    LabelStatus->hide();
    LabelFileStatus->setText(QStringLiteral("0 Of ") + ExpectedSizeText + QStringLiteral(" Bytes."));
    LabelFileStatus->show();
    PicProgHolder->show();
    DrawProgress(0, size);
}

void FtpClientForm::FTP1_Transfer(qint64 bytes)
{
    const qint64 size = ExpectedSizeText.toLongLong();
    if (size <= 0)
        return;
    SetBusy(false);
    LabelStatus->hide();
    LabelFileStatus->show();
    PicProgHolder->show();
    LabelFileStatus->setText(QString::number(bytes) + QStringLiteral(" Of ") + ExpectedSizeText + QStringLiteral(" Bytes."));
    DrawProgress(bytes, size);
}

void FtpClientForm::FTP1_EndTransfer()
{
    if (ExpectedSizeText.toLongLong() > 0) {
        ExpectedSizeText.clear();
        LabelFileStatus->hide();
        PicProgHolder->setFraction(0, 1);
        PicProgress->clear();
        PicProgHolder->hide();
        LabelStatus->setText(QStringLiteral("Transfer Complete. Waiting For Server Response....."));
        LabelStatus->show();
        TransferBusy = false;
        return;
    }
    TransferBusy = false;
    if (ListingPending) {
        ListingPending = false;
        UpdateButtons();
    }
}

void FtpClientForm::DrawProgress(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    // The bar only grows.
    if (double(done) / double(total) > PicProgHolder->fraction())
        PicProgHolder->setFraction(done, total);
    const QString text = PercentText(done, total);
    if (PicProgress->text() != text) {
        PicProgress->setText(text);
        PicProgress->repaint();
    }
}

void FtpClientForm::Command3_Click()
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    Command3->setEnabled(false);
    FTP1->setAction(FtpControl::ActInterrupt);
    YieldOnce();
    if (!self)
        return;
    FTP1->setAction(FtpControl::ActReset);
    YieldOnce();
    if (!self)
        return;
    LabelFileStatus->hide();
    PicProgHolder->setFraction(0, 1);
    PicProgHolder->hide();
    LabelStatus->show();
    ExpectedSizeText.clear();
    CancelRequested = true;
    ListingPending = false;
    YieldOnce();
    if (!self)
        return;
    Command3->setEnabled(true);
    setConnectAndClose(true);
    UpdateButtons();
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Viewing

void FtpClientForm::ListRemoteFiles_DblClick()
{
    QPointer<FtpClientForm> self(this);
    CancelRequested = false;
    QListWidgetItem *item = ListRemoteFiles->currentItem();
    if (!item || SelectedNames(ListRemoteFiles).isEmpty())
        return;
    DisableAll();
    const QString name = item->text();
    ExpectedSizeText.clear();
    SetBusy(true);
    QString target;
    const QString error = downloadOne(BaseFolder + QStringLiteral("download"), name, &target);
    if (!self)
        return;
    if (IsBatchFailure(error)) {
        cancelBatchOnError(error);
        return;
    }
    if (!endReceiving(name))
        return;
    repaint();
    TransferBusy = false;
    OpenFile(target, name);
    if (!self)
        return;
    SetBusy(false);
    UpdateButtons();
}

void FtpClientForm::ListLocalFiles_DblClick()
{
    QListWidgetItem *item = ListLocalFiles->currentItem();
    if (!item || SelectedNames(ListLocalFiles).isEmpty())
        return;
    QPointer<FtpClientForm> self(this);
    DisableAll();
    SetBusy(true);
    OpenFile(WithSlash(m_localDir) + item->text(), item->text());
    if (!self)
        return;
    SetBusy(false);
    UpdateButtons();
}

void FtpClientForm::OpenFile(const QString &path, const QString &name)
{
    ViewerCommand.clear();
    const ViewerStart v = OpenWithViewer(name, path);
    if (v.matched) {
        if (!v.started)
            MsgBox(v.error);
        return;
    }
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        ShowPicture(path);
        return;
    }
    MsgBox(QStringLiteral("No Viewer Is Configured For That File Type.  Configure A Viewer Under The ADVANCED/NOXTALK VIEWERS Menu."));
}

} // namespace nox
