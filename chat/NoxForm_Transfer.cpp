// The main window's side of the peer file transfer and of pictures: the NoxFile and NoxPic
// buttons, the transfer's effects on the user buttons, the picture words, the picture area and
// the File menu's picture commands.
#include "chat/NoxForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "chat/PictureFiles.h"
#include "chat/TransferForm.h"
#include "chat/core/ChatClient.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/PeerTransfer.h"
#include "chat/core/Pictures.h"
#include "chat/core/UserRooms.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/FileDialog.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

// The program's file dialog for a bitmap. Its own modes are those of files in general, so the
// picture commands use its plain mode and give it their own caption once it is up.
QString askPictureFile(const QString &caption)
{
    FileDialogExt = QStringLiteral(".bmp");
    FileDialogMode = 0;
    FileDialogPath.clear();
    QTimer::singleShot(0, qApp, [caption] {
        if (auto *dialog = qobject_cast<frmform *>(QApplication::activeModalWidget()))
            dialog->setWindowTitle(caption);
    });
    ShowFileDialog();
    return FileDialogPath.trimmed().isEmpty() ? QString() : FileDialogPath;
}

} // namespace

void NoxForm::Transfer_Setup()
{
    if (m_transferSetup)
        return;
    m_transferSetup = true;
    QPointer<NoxForm> self(this);

    PeerTransfer *transfer = TheTransfer();
    InstallTransferWindow(transfer);
    transfer->hooks().setNoxFileEnabled = [self](bool on) {
        if (self && !self->isClosing())
            self->ComWhois->setEnabled(on);
    };
    transfer->hooks().restoreButtons = [self] {
        if (self && !self->isClosing())
            self->RestoreTransferButtons();
    };

    // After the users code: the transfer's words are the transfer's.
    ChatClient &client = chatClient();
    PlugTransferWords(client, transfer);
    for (const char *word : {"NOX_SPIC", "NOX_UPIC", "NOX_EPIC"}) {
        client.setHandler(QLatin1String(word), [self](const Frame &f) {
            if (self && !self->isClosing())
                ReceivePicture(f.payload, f.word);
        });
    }

    SetPictureAreaSink([self](const QImage &image) {
        if (self)
            self->ShowInPicNox(image);
    });
    // A picture lights the room strip's main discussion as new text does.
    SetRoomStripLightsSink([self] {
        if (self && self->RoomStripLightsHook)
            self->RoomStripLightsHook(true);
    });

    connect(ComWhois, &QPushButton::clicked, this, [this] {
        if (!isClosing())
            ComWhois_Click();
    });
    connect(ComUpload, &QPushButton::clicked, this, [this] {
        if (!isClosing())
            ComUpload_Click();
    });
}

void NoxForm::RestoreTransferButtons()
{
    const UserSelection s = userSelection();
    const auto rule = UserButtonRule(s, false);
    const bool on = s.count == 1 && rule && rule->noxPic && rule->noxFile.value_or(false);
    ComWhois->setEnabled(on);
    ComUpload->setEnabled(on);
}

// ---------------------------------------------------------------------------------------------
// NoxFile and NoxPic

void NoxForm::ComWhois_Click()
{
    StartFileSending(selectedUserNames());
}

void NoxForm::ComUpload_Click()
{
    if (!IPPort1->isEstablished())
        return;
    const QStringList names = selectedUserNames();
    if (names.isEmpty())
        return;
    SetBusy(true);
    // The picture the area shows goes out as the sketch would.
    QString error;
    if (!HandOffPictureForSending(picNoxImage(), names, &error)) {
        SetBusy(false);
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Prepared For Sending - ") + error);
        return;
    }
    QPointer<NoxForm> self(this);
    ComUpload->setEnabled(false);
    StartFileSending({});
    if (!self || isClosing())
        return;
    PictureReady = 0; // never left for a later NoxFile
    const auto rule = UserButtonRule(userSelection(), TransferActive != 0);
    ComUpload->setEnabled(rule && rule->noxPic);
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// The picture area

void NoxForm::ShowInPicNox(const QImage &image)
{
    if (image.isNull())
        return;
    PicNox->setPixmap(QPixmap::fromImage(image));
    PicNox->resize(image.size());
    // A picture larger than its frame is centred with negative offsets: its middle shows.
    PicNox->move(CentredPicturePosition(PicHolder->size(), image.size()));
}

QImage NoxForm::picNoxImage() const
{
    return PicNox->pixmap().toImage();
}

void NoxForm::MenuFileSavePicture_Click()
{
    QPointer<NoxForm> self(this);
    SetBusy(true);
    const QString path = askPictureFile(QStringLiteral("Save Current Picture As..."));
    SetBusy(false);
    if (!self || isClosing() || path.isEmpty())
        return;
    if (QFileInfo::exists(path)) {
        const MsgResult r = MsgBox(path + QStringLiteral(" already exists.  Overwrite it?"), MsgButtons::YesNo,
                                   MsgIcon::Question, QStringLiteral("File Exists"), MsgDefault::Second);
        if (r != MsgResult::Yes || !self)
            return;
    }
    QString error;
    if (!SavePicture(picNoxImage(), path, &error))
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Saved - ") + error);
}

void NoxForm::MenuFileLoadPicture_Click()
{
    QPointer<NoxForm> self(this);
    SetBusy(true);
    const QString path = askPictureFile(QStringLiteral("Load A Picture"));
    SetBusy(false);
    if (!self || isClosing() || path.isEmpty())
        return;
    QString error;
    const QImage image = LoadReceivedPicture(path, &error);
    if (image.isNull()) {
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Loaded - ") + error);
        return;
    }
    ShowInPicNox(image);
}

} // namespace nox
