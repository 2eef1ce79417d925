#include "chat/PictureFiles.h"

#include <QFile>

#include "wire/core/ChatFrame.h"
#include "chat/core/Pictures.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/BitmapFile.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
std::function<void(const QImage &)> g_pictureSink;
std::function<void()> g_lightsSink;

const QString kInvalidImage = QStringLiteral("NoxPic: Received Invalid Image Or Image Format Not Supported.");

bool g_invalidBoxOpen = false;

// One box at a time: a bad picture that arrives while the box is up (its own event loop runs
// the socket) goes to the status pane instead of opening a box inside the box.
void invalidImage()
{
    if (g_invalidBoxOpen) {
        ShowStatus(kInvalidImage + QLatin1String(CrLf));
        SetBusy(false);
        return;
    }
    g_invalidBoxOpen = true;
    MsgBox(kInvalidImage);
    g_invalidBoxOpen = false;
    SetBusy(false);
}
} // namespace

QImage DecodeReceivedPicture(const QByteArray &data, QString *error)
{
    BmpInfo info;
    if (!CheckBmpHeader(data, &info, error))
        return {};
    return DecodeBitmap(data, error);
}

QImage LoadReceivedPicture(const QString &path, QString *error)
{
    QByteArray data;
    return ReadBitmapFile(path, &data, error) ? DecodeReceivedPicture(data, error) : QImage();
}

bool HandOffPictureForSending(const QImage &image, const QStringList &recipients, QString *error)
{
    if (recipients.isEmpty()) {
        if (error)
            *error = QStringLiteral("no recipient");
        return false;
    }
    const QString path = BaseFolder + QStringLiteral("noxpic.bmp");
    // Saved before any global is set, so a failed write leaves an earlier hand-off as it was.
    if (!SavePicture(image, path, error))
        return false;
    QString list;
    for (const QString &r : recipients)
        list += r + FieldSeparator;
    PicRecipients = list;
    FileDialogPath = path;
    PictureReady = 1;
    return true;
}

SendingSnapshot::SendingSnapshot() = default;
SendingSnapshot::~SendingSnapshot() = default;

bool SendingSnapshot::take(const QString &path, QString *error)
{
    // Emptied first, so after a failure path() does not return the copy of an earlier call.
    m_path.clear();
    // Replacing the directory object deletes the former directory with its copy, so a path from an
    // earlier take is no longer valid.
    m_dir = std::make_unique<QTemporaryDir>(BaseFolder + QStringLiteral("sending-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error)
            *error = m_dir->errorString();
        return false;
    }
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is kept.
    const QString copy = m_dir->filePath(path.mid(path.lastIndexOf(u'/') + 1));
    QFile source(path);
    if (!source.copy(copy)) {
        if (error)
            *error = source.errorString();
        return false;
    }
    m_path = copy;
    return true;
}

QStringList PicRecipientList()
{
    return SplitFields(PicRecipients);
}

void SetPictureAreaSink(std::function<void(const QImage &)> sink)
{
    g_pictureSink = std::move(sink);
}

void SetRoomStripLightsSink(std::function<void()> sink)
{
    g_lightsSink = std::move(sink);
}

void ShowInPictureArea(const QImage &image)
{
    if (g_pictureSink)
        g_pictureSink(image);
}

void ReceivePicture(const QString &payload, const QString &word)
{
    // Parsed before the word is looked at, so a malformed payload gives the message for all three
    // words.
    const PicturePayload parts = ParsePicturePayload(payload);
    if (!parts.ok) {
        invalidImage();
        return;
    }
    if (word != QLatin1String("NOX_UPIC"))
        return; // "NOX_SPIC" and "NOX_EPIC" carry nothing the client uses
    const QString path = BaseFolder + QStringLiteral("picsent.bmp");
    {
        // The bytes are stored before they are decoded, so a bad picture replaces the file as
        // well. The display uses the bytes in memory and does not depend on the write.
        QFile file(path);
        if (file.exists() && file.size() > 0)
            file.remove();
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(parts.data);
            file.close();
        }
    }
    const QImage image = DecodeReceivedPicture(parts.data);
    if (image.isNull()) {
        invalidImage();
        return;
    }
    ShowInPictureArea(image);
    PlaySoundEvent(SoundPicReceived);
    if (g_lightsSink)
        g_lightsSink();
}

bool ShowReceivedSketch(const QString &path)
{
    const QImage image = LoadReceivedPicture(path);
    if (image.isNull()) {
        invalidImage();
        return false;
    }
    // Unlike ReceivePicture, this does not light the room strip.
    ShowInPictureArea(image);
    PlaySoundEvent(SoundPicReceived);
    return true;
}

} // namespace nox
