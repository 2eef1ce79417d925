#pragma once
// One copy's end of the peer file transfer: the offer and its answer over the chat, the raw data
// from the sender to the receiver's data port, progress, the end and abort words, the temporary
// file download/downfile.nxl and the copy to the chosen target.
//
// Control words travel through the chat host ("NOX_QFIL", "NOX_OFIL", "NOX_SFIL", "NOX_EFIL",
// "NOX_AFIL"); the file's bytes travel over a TCP connection of their own, from the sender to the
// receiver, with no header: the receiver knows the length from the start word.
//
// The receiver trusts a start word only when it matches the offer this copy accepted (the same
// user, file name and size), once. It listens on its data port only from that start to the end,
// takes the first connection from the offerer's address only (found when the offer is accepted,
// the way the sender finds the receiver's: the offerer's profile, then the name server), closes
// any other one and keeps waiting, writes at most the announced size and gives up after
// TransferIdleSeconds without data.
//
// The endpoint is widget-free. Message boxes, the transfer window, the main window's buttons and
// what is done with a received file are reached through hooks (TransferHooks) that the windows
// install (chat/TransferForm.h installs the transfer window's). Several endpoints can live in one
// process (tests run a sender and a receiver side by side); the program's own is TheTransfer().
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"

namespace nox {

// A file offer as it arrives ("NOX_QFIL" payload: recipient, offering user, file name, size).
struct FileOffer {
    QString recipient;
    QString offerer;
    QString fileName;  // as offered (answers and the start word compare this text)
    QString bareName;  // cut to a bare file name; "" when the name is unusable
    qint64 size = 0;
    bool valid = false; // four fields, a usable name and a size of at least 1 byte
};
FileOffer ParseFileOffer(const QString &payload);

// A name from outside as a bare file name: the text after the last "/" or "\"; "", "." and ".."
// (and names with control characters) give "".
QString BareTransferName(const QString &name);
// Whether two addresses are the same host's (dotted IPv4, IPv6 and IPv4-mapped forms agree).
bool SameAddress(const QString &a, const QString &b);
// Whether an offered name is the sketch pad's picture (compared exactly).
bool IsSketchName(const QString &name);

// "#,###,###": thousands grouped with ","; 0 gives "".
QString GroupThousands(qint64 n);
// The whole part of 100 x done / total followed by "%" (64-bit throughout; total <= 0 gives "0%").
QString TransferPercentText(qint64 done, qint64 total);
// The banner of both sides: CrLf, 20 "*", CrLf, "NOXFILE: ", CrLf, text, CrLf, 20 "*", CrLf.
QString TransferBanner(const QString &text);

struct TransferHooks {
    // Chat frames (default: SendChatMessage on the chat socket).
    std::function<void(const QString &frame)> sendFrame;
    // The recipient's data address from his e-mail address: "" and the address, or the failure
    // text (default: the name server's look-up, DirectoryRequest mode 0).
    std::function<QString(const QString &email, QString *address)> lookUpAddress;
    // The name-server socket is in use (the sender lets it finish before its own look-up).
    std::function<bool()> nameServerBusy;
    // OK-only message box (default: a status line).
    std::function<void(const QString &text)> messageBox;
    // The screen pointer: hourglass (true) or normal.
    std::function<void(bool busy)> pointer;

    // The transfer window.
    std::function<void(bool receiving)> showWindow;
    std::function<void()> closeWindow;
    std::function<void(const QString &)> setLabel1;
    std::function<void(const QString &)> setLabel2;
    std::function<void(qint64 done, qint64 total)> drawProgress;
    std::function<void(bool visible)> showCancel;

    // The main window: the NoxFile button while a transfer runs (false) and the clean-up that
    // enables NoxFile and NoxPic again when exactly one user is selected.
    std::function<void(bool enabled)> setNoxFileEnabled;
    std::function<void()> restoreButtons;

    // After a confirmed and saved receive: the sketch ("noxpic.bmp") for the main window's picture
    // area, or any other file (viewer, picture window).
    std::function<void(const QString &target)> showReceivedSketch;
    std::function<void(const QString &offeredName, const QString &target)> openReceivedFile;
};

class PeerTransfer : public QObject {
    Q_OBJECT
public:
    explicit PeerTransfer(QObject *parent = nullptr);
    ~PeerTransfer() override;

    TransferHooks &hooks() { return hooks_; }
    void setHooks(TransferHooks hooks) { hooks_ = std::move(hooks); }

    // Per-endpoint settings; negative values mean the program's settings (Globals.h).
    struct Settings {
        int listenPort = -1;          // TransferPort
        QString listenAddress;        // "" = TransferListenAddress
        int remotePort = -1;          // TransferPort
        double idleSeconds = -1;      // TransferIdleSeconds
        double answerSeconds = 120;   // the sender's wait for the answer to its offer
        double nameServerSeconds = 60;// the sender's wait for the name-server socket
        double startPauseSeconds = 2; // after the start word, before the look-up
        double acceptedSeconds = 300; // an accepted offer waits this long for its start word
        QString ownUserName;          // "" = OwnProfile.UserName
    };
    Settings &settings() { return settings_; }

    // ---- State (the names of the transfer's shared flags) ----
    bool TransferActive() const { return active_; }
    bool TransferReceiving() const { return receiving_; }
    int TransferAbort() const { return abort_; }
    int TransferConfirmed() const { return confirmed_; }
    const QString &IncomingFileSender() const { return fileSender_; }
    const QString &IncomingFilePath() const { return filePath_; }
    qint64 IncomingFileSize() const { return fileSize_; }
    const QString &IncomingFileTarget() const { return fileTarget_; }
    qint64 bytesWritten() const { return written_; }
    // The offer this copy accepted and whose start word it waits for (valid = false: none).
    const FileOffer &acceptedOffer() const { return accepted_; }
    // Where the accepted offer will be saved ("" when none is accepted).
    const QString &acceptedTarget() const { return acceptedTarget_; }
    // The data port while receiving (0 when not listening).
    int listeningPort() const;

    // ---- The offer prompt (receiving side) ----
    // A file offer while a transfer runs is refused at once ("NO"); true when it was refused.
    bool RefuseOfferWhileBusy(const QString &payload);
    // Looks the offerer's address up, then answers "OK" and remembers the offer, the target it
    // will be saved to and the address its data must come from; false (and "NO" sent) when the
    // offer is not usable, the target is empty or the offerer's address cannot be found.
    bool AcceptOffer(const FileOffer &offer, const QString &target);
    void DeclineOffer(const FileOffer &offer);

    // ---- Chat words (the main window plugs these into its ChatClient) ----
    // "NOX_OFIL": the answer to our offer. Throws (the receive error) when the payload has no "~!".
    void HandleFileAnswer(const QString &payload);
    // "NOX_SFIL": starts receiving when it matches the accepted offer; true when it started.
    bool HandleStartFile(const QString &payload);
    // "NOX_EFIL" (the receiver has everything) and "NOX_AFIL" (the peer gave up).
    void HandleEndFile(const QString &payload);
    void HandleAbortFile(const QString &payload);
    // "NOX_PROF" replies: true when the reply is the one the sender waits for (then consumed).
    bool HandleProfileReply(const QString &payload);

    // ---- Sending (the NoxFile button, also the sketch hand-off) ----
    // Sends the file to each recipient in turn; returns when every run has ended.
    void SendFile(const QStringList &recipients, const QString &path);

    // ---- The transfer window ----
    // Cancel (either side): "NOX_AFIL" to the peer, the transfer is over.
    void Cancel();
    // Whether the window may close now (not while data flows).
    bool mayClose() const { return !active_ || abort_ != 0 || confirmed_ != 0; }

    // The program is ending (File > Exit): nothing may hold it up. An outgoing transfer is
    // aborted ("NOX_AFIL" to the peer, the data connection closed; the send loop further down the
    // stack ends at once), an incoming one is abandoned the same way with its temporary file
    // removed, and an accepted offer is forgotten. Returns at once; no message box is shown.
    void AbandonForExit();

    // The data sockets (tests lower the send cap to force would-block).
    IPPort &dataSocket() { return IPPort1; }
    IPDaemon &dataListener() { return IPDaemon1; }

signals:
    void receiveFinished(bool saved);
    void sendFinished(const QString &recipient, bool confirmed);

private:
    enum class SendResult { Done, Failed };
    SendResult sendTo(const QString &recipient, const QString &path);
    void cleanUp();
    bool writeData(const QString &recipient, QFile &file, qint64 size);
    void sendFrame(const QString &frame);
    void messageBox(const QString &text);
    void pointer(bool busy);
    void label1(const QString &t);
    void label2(const QString &t);
    void progress(qint64 done, qint64 total, bool force);
    void setActive(bool on);
    // The sender's wait for the recipient's profile (0 none, 1 waiting, 2 got it); the program's
    // endpoint shows it in ProfileForTransfer and ProfileTransferUser.
    void setProfileWait(int state, const QString &user);
    bool isProgramEndpoint() const;
    QString ownName() const;
    int listenPort() const;
    int remotePort() const;
    double idleSeconds() const;

    // Receiving.
    QString startReceiving();
    // The offerer's data address: "" and the address, or the failure text.
    QString lookUpOfferer(const QString &offerer, QString *address);
    void failStart(const QString &text);
    void IPDaemon1_Connected(int n, int code, const QString &description);
    void IPDaemon1_DataIn(int n, const QByteArray &bytes);
    void IPDaemon1_Disconnected(int n, int code, const QString &description);
    void idleTimedOut();
    void stopListener();
    void finishReceive();
    QString copyToTarget();

    IPPort IPPort1;     // sending side: the data connection to the receiver
    IPDaemon IPDaemon1; // receiving side: the data port
    TransferHooks hooks_;
    Settings settings_;

    bool active_ = false;
    bool receiving_ = false;
    int abort_ = 0;
    int confirmed_ = 0;
    bool peerListening_ = false;
    bool peerConnectFailed_ = false;
    int profileForTransfer_ = 0;
    QString profileRequested_;
    QString recipientEmail_;
    bool awaitingAnswer_ = false;
    int offerAnswer_ = 0;
    bool startSent_ = false;
    bool sendingRun_ = false; // SendFile is running (across its recipients)
    bool dataDone_ = false;
    bool abandoned_ = false; // AbandonForExit ran: the sender serves no further recipient

    QString fileSender_;
    QString filePath_;
    qint64 fileSize_ = 0;
    QString fileTarget_;

    FileOffer accepted_;
    QString acceptedTarget_;
    QString acceptedAddress_; // where the accepted offer's data must come from
    QString dataAddress_;     // the same, for the transfer being received
    QTimer acceptedExpiry_;

    QFile tempFile_;
    QByteArray pendingWrite_; // arrived bytes not yet written to tempFile_
    bool writePending();      // false (and the transfer aborted) when the write failed
    qint64 written_ = 0;
    int dataConnection_ = 0;
    bool finishing_ = false;
    QTimer idle_;
    QElapsedTimer progressClock_;
    qint64 lastPercent_ = -1;
};

// The program's endpoint (created on first use); the main window plugs its words.
PeerTransfer *TheTransfer();
// Replaces the program's endpoint (the main window may own one; nullptr restores the default).
void SetTheTransfer(PeerTransfer *transfer);

} // namespace nox
