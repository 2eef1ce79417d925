#include "chat/TransferForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>

#include "chat/PictureFiles.h"
#include "chat/core/ChatClient.h"
#include "ftp/core/FtpLinkDownload.h"
#include "chat/core/ChatSender.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/windowutil.h"
#include "shared/BmpForm.h"
#include "shared/Dialogs.h"
#include "shared/NoxFileForm.h"
#include "shared/core/ViewerTable.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// Holds the peer transfer's window only. It empties itself when the window is deleted, which the
// hooks test before each use.
QPointer<FtpForm> g_window;
} // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

FtpForm::FtpForm(PeerTransfer *transfer, QWidget *parent) : QWidget(parent, Qt::Window), m_transfer(transfer)
{
    setWindowTitle(QStringLiteral("NoxFile Transfer"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(380, 170);
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText); // names come from other users
    Label1->setGeometry(12, 8, 356, 44);
    Label1->setWordWrap(true);
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(12, 56, 356, 20);
    PicProgHolder = new ProgressBox(this);
    PicProgHolder->setGeometry(12, 82, 356, 24);
    PicProgress = new QLabel(PicProgHolder);
    PicProgress->setTextFormat(Qt::PlainText);
    PicProgress->setAlignment(Qt::AlignCenter);
    PicProgress->setGeometry(0, 0, 356, 24);
    // The label covers the whole progress box, so mouse events are let through to the box beneath.
    PicProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    ComCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ComCancel->setGeometry(144, 120, 92, 30);
    // Hidden until the showCancel hook or StartFtpLinkDownload shows it.
    ComCancel->hide();
    connect(ComCancel, &QPushButton::clicked, this, &FtpForm::ComCancel_Click);
    Form_Load();
}

void FtpForm::Form_Load()
{
    CentreOnScreen(this);
    Label1->clear();
    Label2->clear();
}

void FtpForm::setLinkDownload(FtpLinkDownload *link)
{
    m_link = link;
}

FtpLinkDownload *FtpForm::linkDownload() const
{
    // Null for a peer transfer's window and also once the download object is gone; callers take
    // null as "not a link window".
    return qobject_cast<FtpLinkDownload *>(m_link.data());
}

void FtpForm::ComCancel_Click()
{
    // A link window's button has two roles: it cancels a running fetch and closes the window after
    // it ends, when the finished handler has renamed it "Close". The peer transfer is reached only
    // without a link.
    if (FtpLinkDownload *link = linkDownload()) {
        if (link->isRunning())
            link->cancel();
        else
            close();
        return;
    }
    if (m_transfer)
        m_transfer->Cancel();
    else
        ComCancel->hide();
}

void FtpForm::DrawTransferProgress(qint64 done, qint64 total)
{
    PicProgHolder->setFraction(done, total);
    const QString text = TransferPercentText(done, total);
    // Progress can arrive far more often than the percentage changes, so an equal text is not set
    // again.
    if (PicProgress->text() != text)
        PicProgress->setText(text);
}

void FtpForm::unloadForTransfer()
{
    // Must be set before close(), because closeEvent reads it to skip the mayClose() test.
    m_unloading = true;
    close();
}

void FtpForm::closeEvent(QCloseEvent *event)
{
    // A running fetch blocks closing even after unloadForTransfer; m_unloading lifts only the peer
    // transfer's test below.
    if (FtpLinkDownload *link = linkDownload(); link && link->isRunning()) {
        event->ignore(); // not while the file comes in
        QApplication::beep();
        return;
    }
    if (!m_unloading && m_transfer && !m_transfer->mayClose()) {
        event->ignore(); // not while data flows
        QApplication::beep();
        return;
    }
    // Accepting also deletes the window, through WA_DeleteOnClose.
    event->accept();
}

FtpForm *TransferWindow()
{
    return g_window.data();
}

// ---------------------------------------------------------------------------------------------

void OpenReceivedFile(const QString &offeredName, const QString &target)
{
    // A file from another user is opened in a program only when the user says so.
    if (const std::optional<int> viewer = FindViewer(offeredName)) {
        const QString program = ViewerProgram(ViewerTable[*viewer].Entry);
        const MsgResult r = MsgBox(QStringLiteral("Open the received file '") + target + QStringLiteral("' with ")
                                       + program + QStringLiteral("?"),
                                   MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("NoxFile"), MsgDefault::Second);
        if (r != MsgResult::Yes) {
            // Drops the viewer command on refusal, so none stays behind in the shared variable.
            ViewerCommand.clear();
            ShowStatus(QStringLiteral("NoxFile: The Received File Was Not Opened.") + CrLf);
            return;
        }
    }
    const ViewerStart v = OpenWithViewer(offeredName, target);
    // The picture window is the fallback for names ending in ".bmp", in any letter case, when no
    // viewer matched. Other unmatched files stay saved and unopened.
    if (v.matched || !offeredName.toLower().endsWith(QLatin1String(".bmp")))
        return;
    // Only a bitmap we accept from others goes to the picture window.
    QString error;
    // The loaded image serves only as a test here; ShowPicture is then given the path.
    if (LoadReceivedPicture(target, &error).isNull()) {
        ShowStatus(QStringLiteral("NoxFile: The Received Picture Cannot Be Shown - ") + error + CrLf);
        return;
    }
    ShowPicture(target);
    if (BmpForm *w = PictureWindow())
        w->setWindowTitle(offeredName);
}

// Call with a live endpoint, before it starts work that needs its window. The hooks look up
// g_window at call time instead of capturing a window, so updates are dropped quietly while none
// exists and reach a new one as soon as it is made.
void InstallTransferWindow(PeerTransfer *transfer)
{
    QPointer<PeerTransfer> t(transfer);
    TransferHooks &h = transfer->hooks();
    h.messageBox = [](const QString &text) { MsgBox(text); };
    h.pointer = [](bool busy) { SetBusy(busy); };
    h.showWindow = [t](bool) {
        if (!t)
            return;
        // A window belonging to another endpoint is not reused, since its Cancel button and close
        // test would act on that one.
        if (!g_window || g_window->transfer() != t)
            g_window = new FtpForm(t);
        g_window->Form_Load();
        // 0 of 1 empties the box without passing a zero total.
        g_window->PicProgHolder->setFraction(0, 1);
        g_window->PicProgress->clear();
        g_window->show();
        g_window->raise();
    };
    h.closeWindow = [] {
        if (g_window)
            g_window->unloadForTransfer();
    };
    h.setLabel1 = [](const QString &s) {
        if (g_window)
            g_window->Label1->setText(s);
    };
    h.setLabel2 = [](const QString &s) {
        if (g_window)
            g_window->Label2->setText(s);
    };
    h.drawProgress = [](qint64 done, qint64 total) {
        if (g_window)
            g_window->DrawTransferProgress(done, total);
    };
    h.showCancel = [](bool visible) {
        if (g_window)
            g_window->ComCancel->setVisible(visible);
    };
    h.showReceivedSketch = [](const QString &target) { ShowReceivedSketch(target); };
    h.openReceivedFile = OpenReceivedFile;
}

FtpForm *StartFtpLinkDownload()
{
    // With no PeerTransfer, closing depends on the fetch alone.
    auto *w = new FtpForm(nullptr);
    auto *link = new FtpLinkDownload(w);
    w->setLinkDownload(link);
    // Tied to destruction, not to the end of the fetch: the flag stays as it is while a finished
    // window is still open.
    QObject::connect(w, &QObject::destroyed, [] { FtpDownloadRunning = 0; });
    QString folder, name;
    FtpLinkDownload::SplitRemotePath(FtpLinkRemotePath, folder, name);
    w->Label1->setText(QStringLiteral("Receiving ") + name + CrLf + QStringLiteral(" From ") + FtpLinkHost);
    w->PicProgHolder->setFraction(0, 1);
    QPointer<FtpForm> window(w);
    QObject::connect(link, &FtpLinkDownload::status, w, [window](const QString &text) { window->Label2->setText(text); });
    QObject::connect(link, &FtpLinkDownload::progress, w, [window](qint64 done, qint64 total) {
        // The total may be unknown. Then only the byte count is shown and the box stays as it was,
        // as there is nothing to take a percentage of.
        if (total > 0) {
            window->Label2->setText(QStringLiteral("Transferred") + Str(done) + QStringLiteral(" bytes of") + Str(total));
            window->DrawTransferProgress(done, total);
        } else {
            window->Label2->setText(QStringLiteral("Transferred") + Str(done) + QStringLiteral(" bytes"));
        }
    });
    QObject::connect(link, &FtpLinkDownload::finished, w, [window](bool ok, const QString &text) {
        SetBusy(false);
        window->Label1->setText(ok ? QStringLiteral("NoxFTP: ") + text : QStringLiteral("NoxFTP: Transfer Failed - ") + text);
        // Fills the box to the end on success, which matters most when no total was known. After a
        // failure it keeps the last progress.
        if (ok)
            window->DrawTransferProgress(1, 1);
        window->ComCancel->setText(QStringLiteral("Close"));
    });
    w->ComCancel->show();
    w->show();
    w->raise();
    // Started last, so that signals sent during start() already find their handlers and a visible
    // window.
    link->start(FtpLinkHost, FtpLinkRemotePath, FtpLinkTarget, Trim(OwnProfile.Email));
    return w;
}

void PlugTransferWords(ChatClient &client, PeerTransfer *transfer)
{
    // The handlers stay in the client, possibly longer than the endpoint lives; the guarded
    // pointer turns late frames into no-ops.
    QPointer<PeerTransfer> t(transfer);
    client.setHandler(QStringLiteral("NOX_OFIL"), [t](const Frame &f) {
        if (t)
            t->HandleFileAnswer(f.payload);
    });
    client.setHandler(QStringLiteral("NOX_SFIL"), [t](const Frame &f) {
        if (t)
            t->HandleStartFile(f.payload);
    });
    client.setHandler(QStringLiteral("NOX_EFIL"), [t](const Frame &f) {
        if (t)
            t->HandleEndFile(f.payload);
    });
    client.setHandler(QStringLiteral("NOX_AFIL"), [t](const Frame &f) {
        if (t)
            t->HandleAbortFile(f.payload);
    });
}

QString ChooseOfferTarget(const FileOffer &offer, const std::function<QString()> &askPath)
{
    if (!offer.valid)
        return {};
    // The sketch has a fixed path and returns before the overwrite question, so each new sketch
    // goes to the same file without asking.
    if (IsSketchName(offer.fileName))
        return BaseFolder + QStringLiteral("download/noxpic.bmp");
    QString path;
    if (askPath) {
        path = askPath();
    } else {
        // These globals are the dialog's input and must be set before it opens; its answer is read
        // from FileDialogPath right after it returns.
        OfferedFileName = offer.bareName;
        FileDialogExt = QStringLiteral(".*");
        FileDialogMode = 16;
        SetBusy(true);
        ShowFileDialog();
        path = FileDialogPath;
    }
    if (path.trimmed().isEmpty())
        return {};
    // Applies to a path from askPath as well as one from the dialog. Any answer but Yes gives "",
    // which AnswerFileOffer turns into a decline.
    if (QFileInfo::exists(path)) {
        const MsgResult r = MsgBox(path + QStringLiteral(" already exists.  Overwrite it?"), MsgButtons::YesNo,
                                   MsgIcon::Question, QStringLiteral("File Exists"), MsgDefault::Second);
        if (r != MsgResult::Yes)
            return {};
    }
    return path;
}

bool AnswerFileOffer(PeerTransfer *transfer, const QString &payload, bool accept, const std::function<QString()> &askPath)
{
    // Parsed before looking at accept, because declining needs the offer too. Every path below
    // answers through either DeclineOffer or AcceptOffer, so the sender is not left without a
    // reply.
    const FileOffer offer = ParseFileOffer(payload);
    if (!accept) {
        transfer->DeclineOffer(offer);
        return false;
    }
    const QString target = ChooseOfferTarget(offer, askPath);
    if (target.isEmpty()) {
        transfer->DeclineOffer(offer);
        return false;
    }
    // The result is AcceptOffer's own, so a chosen target alone does not mean true.
    return transfer->AcceptOffer(offer, target);
}

void StartFileSending(const QStringList &selectedUsers, const std::function<QString()> &pickFile)
{
    IPPort *chat = ChatSocket();
    if (!chat || !chat->isEstablished())
        return;
    PromptBusy = 0;
    PeerTransfer *t = TheTransfer();
    QStringList recipients;
    QString path;
    // With a sketch ready, FileDialogPath already names the file, so no dialog opens, and both
    // selectedUsers and pickFile are ignored.
    if (PictureReady) {
        recipients = PicRecipientList();
        path = FileDialogPath;
    } else {
        recipients = selectedUsers;
        if (pickFile) {
            path = pickFile();
        } else {
            FileDialogMode = 10;
            FileDialogExt = QStringLiteral(".*");
            ShowFileDialog();
            path = FileDialogPath;
        }
    }
    t->SendFile(recipients, path);
}

} // namespace nox
