#pragma once
// The FTP client window `FtpClientForm` ("NoxFTP"): saved sessions at the top, the status row,
// and two panes, the local folder on the left and the server's folder on the right, with
// transfers between them. The server work is `FtpSession`'s (ftp/core/FtpSession.h, on the FTP
// control): a command locks the controls and starts an operation, the session's signals fill the
// panes and the status row, and its end releases the controls again. The only wait is at the
// window's edge, when it is closed while connected: the close must be answered at once, and the
// logoff belongs to it.
//
//   FtpClientForm.cpp           construction, load, activation, resize, unload, enabling, extended panel, help
//   FtpClientForm_Session.cpp   the saved sessions, connecting and disconnecting, the session's ends
//   FtpClientForm_Remote.cpp    the remote pane: trail, listing, folder and file commands
//   FtpClientForm_Local.cpp     the local pane
//   FtpClientForm_Transfer.cpp  downloads, uploads, progress, "Cancel &Op", viewing
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <functional>

#include "ftp/core/FtpSession.h"
#include "shared/core/ServerSessionRecord.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace nox {

class FtpControl;
class HelpDrag;
class ProgressBox;

class FtpClientForm : public QWidget {
    Q_OBJECT
public:
    explicit FtpClientForm(QWidget *parent = nullptr);
    ~FtpClientForm() override;

    // ---- Controls ----
    QLabel *LabelHostName = nullptr;
    QComboBox *TextHostName = nullptr;
    QPushButton *ComAdd = nullptr;
    QPushButton *ComDelete = nullptr;
    QLineEdit *TextServerName = nullptr;
    QLineEdit *TextUserName = nullptr;
    QLineEdit *TextPassword = nullptr;
    QLineEdit *TextLocalDir = nullptr;
    QLineEdit *TextRemoteDir = nullptr;
    QPushButton *Command1 = nullptr; // "C&onnect" / "Disconnect"
    QPushButton *Command2 = nullptr; // "&Close"
    QPushButton *Command3 = nullptr; // "Cancel &Op"
    QToolButton *Command4 = nullptr; // help (drag source)
    QLabel *LabelStatus = nullptr;
    QLabel *LabelFileStatus = nullptr;
    ProgressBox *PicProgHolder = nullptr;
    QLabel *PicProgress = nullptr;
    QLabel *LabelLocalDir = nullptr;
    QLabel *LabelRemoteDir = nullptr;
    QListWidget *ListLocalDirs = nullptr;
    QListWidget *ListRemoteDirs = nullptr;
    QListWidget *ListLocalFiles = nullptr;
    QListWidget *ListRemoteFiles = nullptr;
    QPushButton *ComLocalChange = nullptr, *ComLocalNew = nullptr, *ComLocalRem = nullptr;
    QPushButton *ComRemoteChange = nullptr, *ComRemoteNew = nullptr, *ComRemoteRem = nullptr;
    QLineEdit *TextLocalMask = nullptr;
    QLineEdit *TextRemoteMask = nullptr;
    QPushButton *ComLocalView = nullptr, *ComLocalRename = nullptr, *ComLocalDelete = nullptr,
                *ComLocalExt = nullptr, *ComLocalRefresh = nullptr;
    QPushButton *ComRemoteView = nullptr, *ComRemoteRename = nullptr, *ComRemoteDelete = nullptr,
                *ComRemoteExt = nullptr, *ComRemoteRefresh = nullptr;
    QToolButton *ComDownload = nullptr; // an arrow; accessible name "Download"
    QToolButton *ComUpload = nullptr;   // an arrow; accessible name "Upload"
    QPlainTextEdit *TextExtended = nullptr;
    QPushButton *ComCloseExtended = nullptr;
    QPushButton *Command5 = nullptr; // "Enlar&ge" / "&Reduce"
    FtpControl *FTP1 = nullptr;

    // ---- Window members ----
    QStringList RawListing;
    bool CancelRequested = false;
    QString ExpectedSizeText;
    bool TransferBusy = false;
    bool ListingPending = false;
    QList<ServerSessionRecord> FtpSessions; // entry k is box item k - 1
    int DesignWidth = 0, DesignHeight = 0;
    int EnlargeDelta = 0;

    // ---- Handlers (FtpClientForm.cpp) ----
    void Form_Load();
    void Form_Activate();
    void TextHostName_Click();
    void TextHostName_DblClick();
    void ComAdd_Click();
    void ComDelete_Click();
    void Command1_Click();
    void Command2_Click();
    void Command5_Click();
    void ComCloseExtended_Click();
    void SaveSessions();
    // "C&onnect" and "&Close" together; and both off with every other command while a server
    // operation runs.
    void setConnectAndClose(bool on);
    void lockForServerWork();
    void EnableSessionFields(bool on);
    void DisableAll();
    void UpdateButtons();
    // The busy test: true (after a beep) while a transfer runs.
    bool busyBeep();
    bool isBusy() const;
    // Context help: the topic a control has, 0 for none.
    int helpTopicOf(QWidget *w) const;

    // ---- Remote pane (FtpClientForm_Remote.cpp) ----
    // The window's jobs on the session: what is done when its operation ends.
    enum class Job {
        None, Connect, ConnectFailed, Disconnect, Close, FolderOpen, FolderUp, FolderChange, FolderRefresh,
        MakeFolder, RemoveFolder, Rename, Delete, Download, Upload, View,
    };
    // Changes to path and lists it (the session's operation); job says what follows.
    void SetRemoteDir(const QString &path, Job job);
    // A listing starts: both remote lists emptied, ".." first, the mask box never blank.
    void ListRemote();
    void ParseDirEntry(const QString &line, const ListingEntry &entry);
    void ListRemoteDirs_DblClick();
    void ComRemoteChange_Click();
    void ComRemoteNew_Click();
    void ComRemoteRem_Click();
    void ComRemoteRename_Click();
    void ComRemoteDelete_Click();
    void ComRemoteRefresh_Click();
    void ComRemoteExt_Click();

    // ---- Local pane (FtpClientForm_Local.cpp) ----
    void SetLocalDir(const QString &path);
    // Lists path and updates the buttons.
    void relistLocal(const QString &path);
    void FillLocalLists();
    void ShowPath(QLabel *label, const QString &path, int kind);
    QString localFolder() const { return m_localDir; }
    void ListLocalDirs_DblClick();
    void ComLocalChange_Click();
    void ComLocalNew_Click();
    void ComLocalRem_Click();
    void ComLocalRename_Click();
    void ComLocalDelete_Click();
    void ComLocalRefresh_Click();
    void ComLocalExt_Click();

    // ---- Transfers and viewing (FtpClientForm_Transfer.cpp) ----
    void ComDownload_Click();
    void ComUpload_Click();
    void Command3_Click();
    void ListRemoteFiles_DblClick();
    void ListLocalFiles_DblClick();
    // The transfer events (size 0 or less: the server named none).
    void FTP1_StartTransfer(qint64 size);
    void FTP1_Transfer(qint64 bytes, qint64 size);
    void FTP1_EndTransfer(qint64 size);
    void DrawProgress(qint64 done, qint64 total);
    // Opens a downloaded or local file: its viewer, the picture window, or the no-viewer message.
    void OpenFile(const QString &path, const QString &name);

    // The text prompt of the folder and rename commands (modes 6, 7, 8); tests replace it.
    std::function<QString(int mode)> askText;

    FtpSession *session() const { return m_session; }
    // A command's server work runs or its end is still to be shown.
    bool isWorking() const { return m_job != Job::None || m_session->isRunning(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildPane(bool remote);
    void connectHandlers();
    void fieldEdited(QLineEdit *box);
    void fieldKeyGuard(QLineEdit *box);
    void selectSession(int index);
    void listClicked(QListWidget *list);
    void setExtendedShown(bool on);
    void setCoveredShown(bool on);
    void clearPanes();
    void onHelpDrop(QWidget *hit);
    void connectSession();
    // The end of the session's operation, shown as the running job wants.
    void sessionFinished(const FtpSession::Result &r);
    void connectFinished(const FtpSession::Result &r);
    void folderFinished(Job job, const FtpSession::Result &r);
    void transferFinished(Job job, const FtpSession::Result &r);
    // After m_job was set and the session asked: false (after a beep, the controls released)
    // when the session refused because an operation runs.
    bool began(bool started);
    // A failure said in a message box, the pointer normal first; false when the window went.
    bool sayFailure(const QString &text);
    void deleteNext();
    void cancelBatchOnError(const QString &error);
    QString ask(int mode);
    // The prompt of mode under the hourglass, which goes when it answers; nullopt when the
    // window went meanwhile.
    std::optional<QString> askOutsideBusy(int mode);

    bool m_activated = false;
    bool m_loaded = false;
    bool m_closing = false;
    bool m_extendedShown = false;
    QString m_localDir;
    QStringList m_localDirs; // full paths of the sub-folders listed, in list order
    HelpDrag *m_helpDrag = nullptr;
    FtpSession *m_session = nullptr;
    Job m_job = Job::None;
    QString m_folderPath;       // the path a folder job changes to
    QString m_transferFolder;   // the local folder of a download batch
    QString m_remoteCaption;    // the remote folder label an upload batch puts back
    QString m_viewName, m_viewTarget;
    QStringList m_deleteQueue;  // remote files still to be asked about
};

// Pane helpers: the selected items' texts in list order, and the question before a file is
// deleted (true for OK). WithSlash (platform/folderbrowser.h) gives a folder its "/".
QStringList SelectedNames(QListWidget *list);
bool ConfirmDelete(const QString &name);

// The FTP window: created and shown on the first call, raised afterwards (one instance).
FtpClientForm *ShowFtpClientForm();
FtpClientForm *FtpClientWindow();

} // namespace nox
