#pragma once
// The transfer window `FtpForm` ("NoxFile Transfer") of the peer file transfer, for both sides:
// what is happening (Label1), the byte counts (Label2), the progress box PicProgHolder with its
// percentage label PicProgress, and Cancel. The transfer itself runs in the widget-free endpoint
// (chat/core/PeerTransfer.h); InstallTransferWindow gives an endpoint this window, message boxes,
// the pointer and what is done with a received file.
//
// Entry points for the main window:
//   - `StartFileSending` is the body of the NoxFile button (`ComWhois_Click`), also run after the
//     sketch hand-off (PictureReady);
//   - `AnswerFileOffer` is the Accept / Decline of the file-offer prompt;
//   - the chat words "NOX_OFIL", "NOX_SFIL", "NOX_EFIL", "NOX_AFIL" go to the endpoint's
//     Handle* functions (PlugTransferWords does it on a ChatClient), and the main window's
//     "NOX_PROF" handler hands each profile reply to HandleProfileReply first.
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "chat/core/PeerTransfer.h"
#include "platform/progressbox.h"

class QPushButton;

namespace nox {

class ChatClient;
class FtpLinkDownload;

class FtpForm : public QWidget {
    Q_OBJECT
public:
    explicit FtpForm(PeerTransfer *transfer, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    ProgressBox *PicProgHolder = nullptr;
    QLabel *PicProgress = nullptr;
    QPushButton *ComCancel = nullptr;

    void Form_Load();
    void ComCancel_Click();
    // `DrawTransferProgress`: the fill and the percentage (rewritten only when it changes).
    void DrawTransferProgress(qint64 done, qint64 total);
    // Closes the window for the transfer (its end); the user's close box is refused while data flows.
    void unloadForTransfer();

    PeerTransfer *transfer() const { return m_transfer; }

    // The window of a web page's "ftp:" link runs that fetch instead of a peer transfer; it may
    // not be closed while the fetch runs.
    void setLinkDownload(FtpLinkDownload *link);
    FtpLinkDownload *linkDownload() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<PeerTransfer> m_transfer;
    QPointer<QObject> m_link;
    bool m_unloading = false;
};

// The transfer window while it exists, else nullptr.
FtpForm *TransferWindow();

// Installs the window and the desktop effects on an endpoint (the program's: TheTransfer()).
// Main-window effects (NoxFile / NoxPic buttons) stay with the main window: it sets
// hooks().setNoxFileEnabled and hooks().restoreButtons itself.
void InstallTransferWindow(PeerTransfer *transfer);

// The fetch of a web page's "ftp:" link (StartFtpLinkDownloadHook): an anonymous logon to
// FtpLinkHost with the own e-mail address as password, FtpLinkRemotePath into FtpLinkTarget, shown
// in a transfer window of its own with its progress; FtpDownloadRunning is cleared when that
// window closes. Returns the window, which shows at once.
FtpForm *StartFtpLinkDownload();

// Plugs the transfer words into the chat socket's receiver.
void PlugTransferWords(ChatClient &client, PeerTransfer *transfer);

// What the receiving side does with a saved file that is not the sketch: its viewer, or, for a
// ".bmp" name with no viewer, the picture window (only for an acceptable bitmap).
void OpenReceivedFile(const QString &offeredName, const QString &target);

// Where an accepted offer will be saved: download/noxpic.bmp for the sketch (no dialog), else the
// save dialog (mode 16, proposing the bare offered name); an existing file is replaced only after
// a Yes to "... already exists.  Overwrite it?". "" = refused. `askPath` replaces the dialog
// (tests); it returns the chosen path or "".
QString ChooseOfferTarget(const FileOffer &offer, const std::function<QString()> &askPath = {});

// The prompt's answer to a file offer (the "NOX_QFIL" payload): Accept picks the target and
// answers "OK" (or "NO" when none was chosen), Decline answers "NO". True when accepted.
bool AnswerFileOffer(PeerTransfer *transfer, const QString &payload, bool accept,
                     const std::function<QString()> &askPath = {});

// The NoxFile button: needs the chat socket connected; with PictureReady the recipients come
// from PicRecipients and the file from FileDialogPath, otherwise from `selectedUsers` (user-list
// entries without their prefix, in list order) and the file dialog (mode 10). `pickFile` replaces
// the file dialog (tests).
void StartFileSending(const QStringList &selectedUsers, const std::function<QString()> &pickFile = {});

} // namespace nox
