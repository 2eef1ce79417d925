#pragma once
// Pictures in the main window outside the window itself: decoding what other users send (Windows
// bitmaps only, bounded in size), the picture frames ("NOX_SPIC", "NOX_UPIC", "NOX_EPIC"),
// picsent.bmp, saving a picture, and handing the main window's picture to the file transfer.
//
// The main window owns the picture area (PicNox in PicHolder). It installs a sink that shows an
// image there, and optionally one that lights the room strip's main-discussion lights.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "shared/BitmapFile.h" // SavePicture

namespace nox {

// Decodes a picture from another user: a Windows bitmap within MaxPictureDimension in each
// direction; anything else gives a null image and the reason in *error.
QImage DecodeReceivedPicture(const QByteArray &data, QString *error = nullptr);
// The same for a file (a received sketch, picsent.bmp).
QImage LoadReceivedPicture(const QString &path, QString *error = nullptr);


// The sketch hand-off: writes the picture to BaseFolder + "noxpic.bmp", puts that path into
// FileDialogPath, the recipients (each + "~!") into PicRecipients and sets PictureReady. Works with
// any image placed in the main window's picture. False (and nothing set) when the file cannot be
// written or there is no recipient.
bool HandOffPictureForSending(const QImage &image, const QStringList &recipients, QString *error = nullptr);
// A picture being sent, copied aside for the whole transfer: what later recipients get cannot
// change when the file it came from is written again meanwhile (a picture loaded through the
// picture dialog rewrites noxpic.bmp). The copy keeps the file's name and goes with the object.
class SendingSnapshot {
public:
    SendingSnapshot();
    ~SendingSnapshot();
    // Copies the file; false (the reason in *error) when it cannot.
    bool take(const QString &path, QString *error = nullptr);
    // The copy's path ("" before take succeeded).
    const QString &path() const { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// The recipients held in PicRecipients, in order.
QStringList PicRecipientList();

// ---- The main window's picture area ----
void SetPictureAreaSink(std::function<void(const QImage &)> sink);
void SetRoomStripLightsSink(std::function<void()> sink); // MainShape1 light green, MainShape2 white
// Shows an image in the picture area (nothing when no sink is installed).
void ShowInPictureArea(const QImage &image);

// `ReceivePicture`(payload, word): the chat dispatch's handler for the three picture words.
// "NOX_UPIC" replaces picsent.bmp with the picture's bytes, shows it in the picture area, plays
// sound event 8 and lights the room strip. A payload that cannot be taken apart, or data that is
// not an acceptable bitmap, gives "NoxPic: Received Invalid Image Or Image Format Not Supported.".
void ReceivePicture(const QString &payload, const QString &word);

// A received sketch (download/noxpic.bmp): shown in the picture area with sound event 8; false
// (and the same message box) when it is not an acceptable bitmap.
bool ShowReceivedSketch(const QString &path);

} // namespace nox
