#pragma once
// The FTP window's work on one server, as an event-driven object on the FTP control: connecting
// (logon, the start folder and its listing), changing folder and listing it, making and removing
// folders, renaming and deleting files, batches of downloads and uploads with their progress,
// cancel, and disconnecting. Widget-free: the window shows what the signals say.
//
// Every call returns at once. One operation runs at a time (a call while one runs is refused
// and returns false); its end comes as finished(), always after the call that started it has
// returned, and isRunning() stays true until then. The control's own time-outs bound every step;
// between steps the session waits, on a timer of its own, for the control to be idle (the replies
// of an interrupted command are still read then).
//
// Trust: a listing is the server's text. At most FtpListingLimit lines are kept; a longer (or
// endless) listing is broken off there and reported as cut. Names read from it are bare file
// names only (ParseListingLine); a download goes only to a bare name inside the chosen folder,
// through the control's part file, so an existing file survives a failed or cancelled transfer.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "ftp/core/FtpListing.h"
#include "platform/core/ftpcontrol.h"

namespace nox {

class FtpSession : public QObject {
    Q_OBJECT
public:
    enum class Op { None, Connect, Disconnect, OpenFolder, MakeFolder, RemoveFolder, Rename, Delete, Download, Upload };
    enum class Listing {
        None,   // no listing ran
        Done,   // the whole listing was read
        Cut,    // broken off at FtpListingLimit lines; the session is in step again
        Failed, // refused or broken (listingError)
    };
    struct Result {
        Op op = Op::None;
        // The logon, the folder command, or every file of a batch succeeded.
        bool ok = true;
        // A batch broken off by cancel(): not a failure, and no completion.
        bool cancelled = false;
        // Why not ok; never empty for a failed transfer ("Transfer Aborted." when the control
        // had no text).
        QString error;
        // Connect and OpenFolder: the server took the folder change.
        bool folderChanged = true;
        Listing listing = Listing::None;
        QString listingError;
        int listed = 0; // lines kept of the listing
        // Download and Upload: the last file moved.
        QString lastName;
        // Disconnect: the server's "421" reply, trimmed, when it had already closed the session.
        QString serverClosed;
    };

    explicit FtpSession(QObject *parent = nullptr);
    ~FtpSession() override;

    // The pause after a download batch before it counts as complete (one second; tests shorten
    // it).
    static void SetSettleSeconds(double seconds);

    FtpControl &control() { return ftp_; }
    bool isRunning() const { return running_; }
    Op operation() const { return op_; }
    // A download or upload is moving data (from its start to the control's end of the action).
    bool isTransferring() const { return transferring_; }
    // The byte count of the running transfer as decimal text; "" when unknown.
    QString expectedSizeText() const { return sizeText_; }
    // The lines of the last listing as received (at most FtpListingLimit).
    const QStringList &listing() const { return listing_; }
    // The folders and files named by the last listing, in the server's order.
    const QStringList &folders() const { return folders_; }
    const QStringList &files() const { return files_; }

    // The listing mask for the control: "" (everything) for a blank mask or "*.*".
    static QString ListingMask(const QString &mask);
    // The local path a download of name goes to: folder + "/" + name, only for a bare name that
    // stays inside the folder; "" otherwise.
    static QString DownloadTarget(const QString &folder, const QString &name);

    // Logon with host ("name" or "name:port"), user and password, then openFolder(folder, mask).
    bool connectTo(const QString &host, const QString &user, const QString &password, const QString &folder,
                   const QString &mask);
    // Changes to path (relative, absolute or "..") and lists the folder then current through
    // mask. A refused change lists the old folder again, unless listWhenRefused is false.
    bool openFolder(const QString &path, const QString &mask, bool listWhenRefused = true);
    bool makeFolder(const QString &name);
    bool removeFolder(const QString &name);
    bool rename(const QString &from, const QString &to);
    bool removeFile(const QString &name);
    // Each name from the server into folder, in order; the batch ends at the first failure.
    // Complete once the settle pause after the last file has passed.
    bool download(const QStringList &names, const QString &folder);
    // Each local file folder + name to the server under its name, in order.
    bool upload(const QStringList &names, const QString &folder);
    // Interrupts and resets the control. A running batch ends as cancelled; a listing or folder
    // command that is interrupted fails with the control's text. The settle pause after a
    // download batch is not cancelled: its files are complete.
    void cancel();
    // Drops whatever runs (it gets no finished()), resets the control and logs off. When
    // skipWhenServerClosed is set and the server's last reply is its "421" farewell, the
    // connection is just closed.
    void disconnectFrom(bool skipWhenServerClosed);

signals:
    // A line of the control's trail for the status row; the password command never comes here.
    void trailShown(const QString &text);
    // Connect and OpenFolder: the change was answered; remotePath of the control is current.
    void folderChanged(bool ok);
    // A listing starts: what the last one named is gone.
    void listingStarted();
    // One kept line of the listing and what it names.
    void entryListed(const QString &line, const nox::ListingEntry &entry);
    // File k of n of a batch is about to go.
    void fileStarted(int k, int n, const QString &name);
    // The control's transfer events, with the expected size (0 or less: unknown).
    void transferStarted(qint64 size);
    void transferProgress(qint64 done, qint64 size);
    void transferEnded(qint64 size);
    void finished(const nox::FtpSession::Result &result);

private:
    enum class Step { Idle, WaitIdle, Logon, ChangeDir, List, Command, Transfer, Settle, Logoff };
    bool begin(Op op);
    void end();
    void whenIdle(std::function<void()> next);
    void onActionDone(int action, bool ok, const QString &error);
    void onDirEntry(const QString &line);
    void startAction(Step step, int action);
    void startChange(const QString &path);
    void startList();
    // A folder or file command: remoteFile is the folder or the file (the old name of a rename).
    bool command(Op op, int action, const QString &remoteFile, const QString &newName = QString());
    void nextFile();
    void startFile(const QString &name, const QString &local);
    void failBatch(const QString &error);

    FtpControl ftp_;
    bool running_ = false;
    bool transferring_ = false;
    bool cancelled_ = false;
    bool cut_ = false;
    bool listWhenRefused_ = true;
    bool skipWhenServerClosed_ = false;
    quint64 gen_ = 0; // a dropped operation's late steps and finish are ignored
    Op op_ = Op::None;
    Step step_ = Step::Idle;
    Result result_;
    QString folder_, mask_, localFolder_, sizeText_;
    QStringList names_;
    int index_ = 0;
    QStringList listing_, folders_, files_;
    QTimer settle_;
    QTimer idlePoll_;
    qint64 idleDeadline_ = 0;
    std::function<void()> onIdle_;
};

} // namespace nox
