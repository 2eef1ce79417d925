// The main window's side of the peer file transfer and of pictures: the NoxFile and NoxPic
// buttons (NoxPic draws the sketch in the sketch pad first), the transfer's effects on the user
// buttons, the picture words, the picture area and the File menu's picture commands (through the
// picture dialog).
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
#include "shared/core/Procedures.h"
#include "sketch/NoxPicForm.h"
#include "sketch/PicViewForm.h"

namespace nox {

namespace {

// The picture area for the sketch pad and the picture dialog.
class MainPictureArea : public PictureOwner {
public:
    explicit MainPictureArea(NoxForm *form) : m_form(form) {}
    QImage ownerPicture() override { return m_form ? m_form->picNoxImage() : QImage(); }
    void showOwnerPicture(const QImage &image) override
    {
        if (m_form && !m_form->isClosing())
            m_form->ShowInPicNox(image);
    }
    void setOwnerEnabled(bool on) override
    {
        if (m_form)
            m_form->setEnabled(on);
    }

private:
    QPointer<NoxForm> m_form;
};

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
    SetBusy(true);
    const QStringList names = selectedUserNames();
    QString recipients;
    for (const QString &name : names)
        recipients += name + FieldSeparator;
    PicRecipients = recipients;
    if (names.isEmpty()) {
        SetBusy(false);
        return;
    }
    QPointer<NoxForm> self(this);
    PictureReady = 0;
    PicSendMode = 1;
    ShowSketchPad(pictureOwner());
    PicSendMode = 0;
    if (!self || isClosing())
        return;
    update();
    if (!PictureReady) {
        SetBusy(false);
        return;
    }
    // The recipients one after the other all get the sketch as it was sent.
    SendingSnapshot snapshot;
    QString error;
    if (!snapshot.take(FileDialogPath, &error)) {
        PictureReady = 0;
        SetBusy(false);
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Prepared For Sending - ") + error);
        return;
    }
    FileDialogPath = snapshot.path();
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

PictureOwner *NoxForm::pictureOwner()
{
    if (!m_pictureOwner)
        m_pictureOwner = std::make_unique<MainPictureArea>(this);
    return m_pictureOwner.get();
}

void NoxForm::MenuFileSavePicture_Click()
{
    SetBusy(true);
    FileDialogExt = QStringLiteral(".bmp");
    FileDialogMode = 2;
    ShowPicViewForm(pictureOwner());
}

void NoxForm::MenuFileLoadPicture_Click()
{
    SetBusy(true);
    FileDialogExt = QStringLiteral(".bmp");
    FileDialogMode = 3;
    ShowPicViewForm(pictureOwner());
}

} // namespace nox
