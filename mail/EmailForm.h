#pragma once
// The mail window: the session area (named POP sessions) above the reader (the view caption, the
// message list and the message box). Its areas live in split files: EmailForm.cpp (building,
// load and unload, sessions, the button rules), EmailForm_List.cpp (folder and sent views,
// sorting, deleting, filing), EmailForm_Retrieve.cpp (Get Mail and the New view) and
// EmailForm_Read.cpp (reading, decoding, reply and forward).
//
// Transfers are event-driven: a command starts the retrieval job and the job's finished signal
// ends it. While one runs the window refuses to close and its commands only beep.
#include <QDialog>
#include <QList>
#include <QPointer>

#include "mail/core/MailStore.h"
#include "shared/core/ServerSessionRecord.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace nox {

class HelpDrag;
class MailRetrieval;
class PopControl;

class EmailForm : public QDialog {
    Q_OBJECT
public:
    explicit EmailForm(QWidget *parent = nullptr);
    ~EmailForm() override;

    enum class View { New, Folder, Sent };

    // ---- Controls ----
    QLabel *Label6 = nullptr;
    QComboBox *TextHostName = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *TextServerName = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *TextUserName = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *TextPassword = nullptr;
    QPushButton *ComAdd = nullptr;
    QPushButton *ComDelete = nullptr;
    QPushButton *ComConnect = nullptr;
    QPushButton *ComCancel = nullptr;
    QPushButton *ComClose = nullptr;
    QPushButton *ComNew = nullptr;
    QPushButton *ComFolder = nullptr;
    QPushButton *ComFolder2 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *ComCheck2 = nullptr;
    QCheckBox *CheckDelete = nullptr;
    QLabel *LabelStatus = nullptr;
    QLabel *LabelLocalDir = nullptr;
    QListWidget *ListMessages = nullptr;
    QPushButton *ComCheck = nullptr;
    QPushButton *ComFile = nullptr;
    QPushButton *ComDeleteMessage = nullptr;
    QPushButton *ComReply = nullptr;
    QPushButton *ComForward = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *ComSortDate = nullptr;
    QPushButton *ComSortSubject = nullptr;
    QPushButton *ComSortFrom = nullptr;
    QPushButton *ComCode = nullptr;
    QPushButton *ComHeaders = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *ComCopy = nullptr;
    QTextEdit *TextMessage = nullptr;
    QProgressBar *PicProgHolder = nullptr;
    QLabel *PicProgress = nullptr;
    QLabel *LabelFileStatus = nullptr;
    QPushButton *Command3 = nullptr;
    QFrame *Shape1 = nullptr;
    QFrame *Shape2 = nullptr;

    // ---- State the areas share ----
    QList<ServerSessionRecord> MailSessions; // entry k is the name at position k of the box
    QList<MessageHeader> MessageHeaders;     // entries 1..n in list order; entry 0 unused
    int MailSortKey = 0;
    int CurrentMessage = 0;
    bool TransferActive = false;
    bool ReadingMessage = false;
    bool DecodeRequested = false;
    View view() const { return m_view; }
    bool isTransferRunning() const;
    PopControl *pop() const { return m_pop; }
    MailRetrieval *retrieval() const { return m_retrieval; }

    // ---- Handlers ----
    void ComAdd_Click();
    void ComDelete_Click();
    void ComConnect_Click();
    void ComCancel_Click();
    void ComClose_Click();
    void ComNew_Click();
    void ComFolder_Click();
    void ComFile_Click();
    void Command2_Click();
    void ComCheck_Click();
    void ComDeleteMessage_Click();
    void ComReply_Click();
    void ComForward_Click();
    void ComSortDate_Click();
    void ComSortSubject_Click();
    void ComSortFrom_Click();
    void ComCode_Click();
    void ComHeaders_Click();
    void ComCopy_Click();
    void Command1_Click();
    void TextHostName_Click();
    void ListMessages_Click();

    // The folder store's views.
    void DisplayFolder(const QString &name);
    void BuildMessageList(bool showTo);
    void UpdateButtons();
    void LockWindow(bool enable);
    void DrawMailProgress(qint64 done, qint64 total);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectRetrieval();
    void Form_Load();
    void saveSessions();
    void sessionBoxChanged(QLineEdit *box);
    void sortBy(int key);
    bool beepWhenBusy() const;
    void loadView(View v, const QString &folderPath);
    void showList(bool showTo);
    // The selected message's row (1-based) for a reply or forward, which replaces a loaded
    // composer; 0 when no message is selected or that composer refused to go.
    int rowForNewComposer();
    void openComposer();
    // The folder dialog in mode (0 file the marked messages, 1 open a folder), then the folder
    // it leaves current is shown; false when this window went meanwhile.
    bool showFolderForm(int mode);
    void showSentView();
    void deleteInFolder();
    void deleteInNewView();
    void markRead(int position);
    void readMessage();
    void continueRead();
    void finishRead();
    void failRead(const QString &error);
    void decodeMessage(const QString &bodyPath);
    void retrievalFinished(int outcome, const QString &error);
    void getMailFailed(const QString &error);
    void setView(View v) { m_view = v; }
    QString viewFolderPath() const;
    QList<int> markedPositions() const;
    void selectLast();
    void enlarge(bool on);
    int helpTopicFor(QWidget *w) const;

    enum class Job { None, GetMail, Read, DeleteNew };
    Job m_job = Job::None;
    View m_view = View::Folder;
    PopControl *m_pop = nullptr;
    MailRetrieval *m_retrieval = nullptr;
    HelpDrag *m_helpDrag = nullptr;
    QSize m_designSize;
    bool m_enlarged = false;
    bool m_suppressSelect = false;
    QLineEdit *m_focusClick = nullptr; // a session box given the focus by a mouse press, until its release
    bool m_fetchedForRead = false;
    QString m_statusText; // the waiting-messages line of the last Get Mail
};

} // namespace nox
