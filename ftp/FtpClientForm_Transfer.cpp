// Downloads and uploads of the selected files, the progress display fed by the control's
// events, "Cancel &Op", and viewing a remote or local file.
#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ftp/core/FtpListing.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "platform/progressbox.h"
#include "shared/Dialogs.h"
#include "shared/NoxFileForm.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"

namespace nox {

void FtpClientForm::cancelBatchOnError(const QString &error)
{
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
    CancelRequested = false;
    const QStringList names = SelectedNames(ListRemoteFiles);
    if (names.isEmpty())
        return;
    if (m_session->isRunning()) {
        QApplication::beep();
        return;
    }
    lockForServerWork();
    TransferBusy = true;
    m_transferFolder = m_localDir;
    m_job = Job::Download;
    began(m_session->download(names, m_transferFolder));
}

void FtpClientForm::ComUpload_Click()
{
    CancelRequested = false;
    const QStringList names = SelectedNames(ListLocalFiles);
    if (names.isEmpty())
        return;
    if (m_session->isRunning()) {
        QApplication::beep();
        return;
    }
    lockForServerWork();
    m_remoteCaption = LabelRemoteDir->text();
    m_job = Job::Upload;
    began(m_session->upload(names, WithSlash(m_localDir)));
}

void FtpClientForm::transferFinished(Job job, const FtpSession::Result &r)
{
    QPointer<FtpClientForm> self(this);
    if (job == Job::Upload) {
        LabelRemoteDir->setText(m_remoteCaption);
        if (!r.ok)
            return cancelBatchOnError(r.error);
        // Cancelled or not, the batch is over.
        CancelRequested = false;
        TransferBusy = false;
        UpdateButtons();
        setConnectAndClose(true);
        SetBusy(false);
        PlaySoundEvent(2);
        return;
    }
    if (!r.ok)
        return cancelBatchOnError(r.error);
    if (r.cancelled) {
        // No completion line and no sound; the receiving text stays until the pane is filled.
        CancelRequested = false;
        SetBusy(false);
        return;
    }
    const QString name = job == Job::View ? m_viewName : r.lastName;
    LabelStatus->setText(QStringLiteral("NoxFTP: Transfer Complete - file ") + name + QStringLiteral(" received successfully."));
    if (job == Job::View) {
        repaint();
        TransferBusy = false;
        OpenFile(m_viewTarget, m_viewName);
        if (!self)
            return;
        SetBusy(false);
        UpdateButtons();
        return;
    }
    TransferBusy = false;
    SetLocalDir(m_transferFolder);
    PlaySoundEvent(2);
    UpdateButtons();
    setConnectAndClose(true);
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// The transfer events

void FtpClientForm::FTP1_StartTransfer(qint64 size)
{
    ExpectedSizeText = m_session->expectedSizeText();
    if (size <= 0)
        return;
    SetBusy(false);
    LabelStatus->hide();
    LabelFileStatus->setText(QStringLiteral("0 Of ") + ExpectedSizeText + QStringLiteral(" Bytes."));
    LabelFileStatus->show();
    PicProgHolder->show();
    DrawProgress(0, size);
}

void FtpClientForm::FTP1_Transfer(qint64 bytes, qint64 size)
{
    ExpectedSizeText = m_session->expectedSizeText();
    if (size <= 0)
        return;
    SetBusy(false);
    LabelStatus->hide();
    LabelFileStatus->show();
    PicProgHolder->show();
    LabelFileStatus->setText(QString::number(bytes) + QStringLiteral(" Of ") + ExpectedSizeText + QStringLiteral(" Bytes."));
    DrawProgress(bytes, size);
}

void FtpClientForm::FTP1_EndTransfer(qint64 size)
{
    if (size > 0) {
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
    // The label follows done even where the bar does not: after 50 of 200 (bar at 0.25), a report
    // of 40 leaves the bar but shows "20%".
    if (PicProgress->text() != text) {
        PicProgress->setText(text);
        PicProgress->repaint();
    }
}

void FtpClientForm::Command3_Click()
{
    SetBusy(true);
    Command3->setEnabled(false);
    // A running batch ends as cancelled; its end comes after this handler.
    m_session->cancel();
    LabelFileStatus->hide();
    PicProgHolder->setFraction(0, 1);
    PicProgHolder->hide();
    LabelStatus->show();
    ExpectedSizeText.clear();
    CancelRequested = true;
    ListingPending = false;
    Command3->setEnabled(true);
    setConnectAndClose(true);
    UpdateButtons();
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Viewing

void FtpClientForm::ListRemoteFiles_DblClick()
{
    CancelRequested = false;
    QListWidgetItem *item = ListRemoteFiles->currentItem();
    if (!item || SelectedNames(ListRemoteFiles).isEmpty())
        return;
    if (m_session->isRunning()) {
        QApplication::beep();
        return;
    }
    DisableAll();
    m_viewName = item->text();
    const QString folder = BaseFolder + QStringLiteral("download");
    m_viewTarget = FtpSession::DownloadTarget(folder, m_viewName);
    ExpectedSizeText.clear();
    SetBusy(true);
    m_job = Job::View;
    began(m_session->download({m_viewName}, folder));
}

void FtpClientForm::ListLocalFiles_DblClick()
{
    QListWidgetItem *item = ListLocalFiles->currentItem();
    if (!item || SelectedNames(ListLocalFiles).isEmpty())
        return;
    // OpenFile can show a message box, and the form can be closed meanwhile.
    QPointer<FtpClientForm> self(this);
    DisableAll();
    SetBusy(true);
    OpenFile(WithSlash(m_localDir) + item->text(), item->text());
    if (!self)
        return;
    SetBusy(false);
    UpdateButtons();
}

// A configured viewer comes first, then ShowPicture for ".bmp" in any case, else a message. A
// viewer that matches but fails to start ends the search with its own error, even for a bitmap.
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
