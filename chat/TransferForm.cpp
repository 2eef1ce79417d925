#include "chat/TransferForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>

#include "chat/PictureFiles.h"
#include "chat/core/ChatClient.h"
#include "wire/core/SocketSender.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/windowutil.h"
#include "shared/BmpForm.h"
#include "shared/Dialogs.h"
#include "shared/NoxFileForm.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
QPointer<FtpForm> g_window;
} // namespace

// ---------------------------------------------------------------------------------------------

ProgressBox::ProgressBox(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Transfer Progress"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ProgressBox::setFraction(qint64 done, qint64 total)
{
    const double f = total > 0 ? double(qBound<qint64>(0, done, total)) / double(total) : 0.0;
    if (f == m_fraction)
        return;
    m_fraction = f;
    update();
}

void ProgressBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, int(width() * m_fraction), height()), QBColor(12));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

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
    PicProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    ComCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ComCancel->setGeometry(144, 120, 92, 30);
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

void FtpForm::ComCancel_Click()
{
    if (m_transfer)
        m_transfer->Cancel();
    else
        ComCancel->hide();
}

void FtpForm::DrawTransferProgress(qint64 done, qint64 total)
{
    PicProgHolder->setFraction(done, total);
    const QString text = TransferPercentText(done, total);
    if (PicProgress->text() != text)
        PicProgress->setText(text);
}

void FtpForm::unloadForTransfer()
{
    m_unloading = true;
    close();
}

void FtpForm::closeEvent(QCloseEvent *event)
{
    if (!m_unloading && m_transfer && !m_transfer->mayClose()) {
        event->ignore(); // not while data flows
        QApplication::beep();
        return;
    }
    event->accept();
}

FtpForm *TransferWindow()
{
    return g_window.data();
}

// ---------------------------------------------------------------------------------------------

void OpenReceivedFile(const QString &offeredName, const QString &target)
{
    const ViewerStart v = OpenWithViewer(offeredName, target);
    if (v.matched || !offeredName.toLower().endsWith(QLatin1String(".bmp")))
        return;
    // Only a bitmap we accept from others goes to the picture window.
    QString error;
    if (LoadReceivedPicture(target, &error).isNull()) {
        ShowStatus(QStringLiteral("NoxFile: The Received Picture Cannot Be Shown - ") + error + CrLf);
        return;
    }
    ShowPicture(target);
    if (BmpForm *w = PictureWindow())
        w->setWindowTitle(offeredName);
}

void InstallTransferWindow(PeerTransfer *transfer)
{
    QPointer<PeerTransfer> t(transfer);
    TransferHooks &h = transfer->hooks();
    h.messageBox = [](const QString &text) { MsgBox(text); };
    h.pointer = [](bool busy) { SetBusy(busy); };
    h.showWindow = [t](bool) {
        if (!t)
            return;
        if (!g_window || g_window->transfer() != t)
            g_window = new FtpForm(t);
        g_window->Form_Load();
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

void PlugTransferWords(ChatClient &client, PeerTransfer *transfer)
{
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
    if (IsSketchName(offer.fileName))
        return BaseFolder + QStringLiteral("download/noxpic.bmp");
    QString path;
    if (askPath) {
        path = askPath();
    } else {
        OfferedFileName = offer.bareName;
        FileDialogExt = QStringLiteral(".*");
        FileDialogMode = 16;
        SetBusy(true);
        ShowFileDialog();
        path = FileDialogPath;
    }
    if (path.trimmed().isEmpty())
        return {};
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
