#pragma once
// The FTP control: one FTP session over a control connection, driven by properties and numbered
// actions, reporting through signals. Passive mode only; every transfer's data connection goes to
// the control connection's own peer, whatever address the server names in its passive reply.
//
// An action is started by setAction(code) and runs on the event loop; setAction returns at once
// (it throws ControlError only for what is wrong before anything is sent: a bad argument, no
// session, another action running, a local file that cannot be opened). The end of every action is
// reported once by ActionDone(code, ok, errorText); isBusy() is true until then (and while the
// replies of an interrupted action are still being read). The control never nests event loops:
// a caller that must wait does so at its own edge, on isBusy() or ActionDone.
//
// Transfers: Download writes into localFile() + ".part" and moves it over localFile() only when
// the server's final reply says the transfer is complete; a failed or interrupted download removes
// the part file and leaves an existing localFile() untouched. Every transfer (list, download,
// upload) succeeds only when its data connection ended cleanly and the final reply is positive.
//
// Names travel as the server's bytes: text is mapped one byte to one character (ansi.h) both ways.
// CR, LF and NUL are refused in every argument. The trail (Trace) never carries the password.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "platform/core/controlerror.h"

class QTcpSocket;

namespace nox {

namespace FtpError {
inline constexpr int Busy = 20001;          // another action runs
inline constexpr int NotConnected = 20002;  // no session
inline constexpr int BadArgument = 20003;   // CR, LF or NUL, or an empty name where one is needed
inline constexpr int ServerRefused = 20004; // a negative reply
inline constexpr int Connection = 20005;    // the connection failed or was lost
inline constexpr int TimedOut = 20006;
inline constexpr int LocalFile = 20007;     // the local file could not be opened, written or moved
inline constexpr int Interrupted = 20008;
inline constexpr int DataConnection = 20009;
} // namespace FtpError

class FtpControl : public QObject {
    Q_OBJECT
public:
    enum Action {
        ActReset = 0,
        ActInterrupt = 1,
        ActLogon = 2,
        ActLogoff = 3,
        ActDownload = 4,
        ActUpload = 5,
        ActDelete = 6,
        ActRename = 7,
        ActList = 9,
        ActMakeDir = 10,
        ActRemoveDir = 11,
        ActChangeDir = 100, // started by setRemotePath
    };
    enum Direction { Sent = 0, Received = 1, Other = 2 };

    struct Timings {
        double connectSeconds = 30;     // the control connection and its greeting
        double replySeconds = 60;       // each reply
        double dataConnectSeconds = 30; // the data connection
        double stallSeconds = 60;       // a data connection with nothing moving
        double quitSeconds = 5;         // the reply to QUIT before the connection is dropped
    };

    explicit FtpControl(QObject *parent = nullptr);
    ~FtpControl() override;

    void setTimings(const Timings &t) { timings_ = t; }
    Timings timings() const { return timings_; }

    // Socket-layer switch: always usable here; kept because the windows read and set it.
    bool isSocketLayerOn() const { return socketLayerOn_; }
    void setSocketLayerOn(bool on) { socketLayerOn_ = on; }

    // "name" or "name:port" (port 21 when none is given).
    void setHost(const QString &host) { host_ = host; }
    QString host() const { return host_; }
    void setUser(const QString &user) { user_ = user; }
    QString user() const { return user_; }
    void setPassword(const QString &password) { password_ = password; }
    void setLocalFile(const QString &path) { localFile_ = path; }
    QString localFile() const { return localFile_; }
    // The remote file of download, upload, delete and rename; the folder of make and remove
    // folder; the mask of a listing ("" lists everything).
    void setRemoteFile(const QString &name) { remoteFile_ = name; }
    QString remoteFile() const { return remoteFile_; }
    void setNewName(const QString &name) { newName_ = name; }
    // 1 before a listing, 2 before a download or upload; kept, the control always moves bytes
    // unchanged.
    void setTransferMode(int mode) { transferMode_ = mode; }
    int transferMode() const { return transferMode_; }

    // Starts a change of the server's current folder (ActChangeDir).
    void setRemotePath(const QString &path);
    // The current folder as the server last reported it.
    QString remotePath() const { return remotePath_; }

    // Text of the server's last complete reply (all its lines, CR LF between them).
    QString lastReply() const { return lastReply_; }
    // The text of the last failed action's error ("" after a success).
    QString lastError() const { return lastError_; }
    bool lastActionOk() const { return lastOk_; }

    // Starts an action; see the header comment. Interrupt and reset never throw and may be used
    // at any time, also while another action waits for the server.
    void setAction(int code);
    bool isBusy() const { return current_ != -1 || draining_; }
    int currentAction() const { return current_; }
    // A control connection is open (from the start of a logon to its end).
    bool isConnected() const;
    bool isLoggedOn() const { return loggedOn_; }
    // Drops the connection at once; a running action ends as interrupted.
    void close();

    // Parts of a host text: "name:port" gives name and port; otherwise the whole text and 21.
    static bool SplitHost(const QString &text, QString &name, quint16 &port);
    // Whether a text may go into a command (no CR, LF or NUL).
    static bool IsSafeArgument(const QString &text);
    // The path of a "257" reply (quoted, with doubled quotes inside); "" when none.
    static QString ParseQuotedPath(const QString &reply);
    // The port of a "227" reply; 0 when the reply holds no valid address.
    static quint16 ParsePassivePort(const QString &reply);

signals:
    void Error(int number, const QString &text);
    void Trace(int direction, const QString &text);
    void StartTransfer();
    void Transfer(qint64 bytes);
    void EndTransfer();
    void DirEntry(const QString &line);
    void ActionDone(int action, bool ok, const QString &errorText);

private:
    using ReplyHandler = std::function<void(int code, const QString &text)>;
    void begin(int code);
    void finish(bool ok, int number = 0, const QString &text = QString());
    void fail(int number, const QString &text) { finish(false, number, text); }
    void send(const QByteArray &line, ReplyHandler onReply, bool masked = false);
    void armTimer(double seconds, const char *what);
    void onControlReadable();
    void onControlClosed();
    void onControlError();
    void handleReply(int code, const QString &text);
    void dropConnection();
    void interruptRunning(bool quiet);
    // Transfers.
    void startTransfer(const QByteArray &command);
    void onDataConnected();
    void onDataReadable();
    void onDataClosed();
    void onDataError();
    void onDataWritten();
    void pumpUpload();
    void dataFinished(bool clean, const QString &error);
    void tryCompleteTransfer();
    void endTransferEvent();
    void closeData(bool abort);
    void cleanupPartFile();
    bool isTransfer(int code) const { return code == ActList || code == ActDownload || code == ActUpload; }

    Timings timings_;
    bool socketLayerOn_ = true;
    QString host_, user_, password_, localFile_, remoteFile_, newName_, remotePath_, pendingPath_;
    int transferMode_ = 2;
    QString lastReply_, lastError_;
    bool lastOk_ = true;

    QTcpSocket *control_ = nullptr;
    QByteArray replyBuffer_;
    QStringList replyLines_;
    int replyCode_ = 0; // the code of a multi-line reply being read; 0 between replies
    ReplyHandler onReply_;
    bool loggedOn_ = false;
    bool serverClosing_ = false; // a 421 was read
    int current_ = -1;
    bool draining_ = false; // reading the replies of an interrupted action until NOOP's 200
    QTimer timer_;
    QString timerWhat_;
    const char *timerWhatText_ = nullptr;
    QByteArray readBuffer_;

    // The running transfer.
    QPointer<QTcpSocket> data_;
    QByteArray command_;
    bool dataEnded_ = false, dataClean_ = false;
    QString dataError_;
    bool finalReplied_ = false, finalOk_ = false;
    QString finalText_;
    bool preliminary_ = false, endEmitted_ = false, startEmitted_ = false;
    qint64 moved_ = 0;
    QByteArray listBuffer_;
    QFile file_;
    QString partPath_;
    bool uploadEof_ = false;
};

} // namespace nox
