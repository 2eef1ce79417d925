#pragma once
// The composer "Compose NoxEmail": writes one message and sends it through the SMTP control; a
// sent message leaves a copy in the self folder. MessageForm.cpp holds the window, its load and
// unload, the menus, signature and prepared texts; MessageForm_Send.cpp the send and the copy.
#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTextEdit;

namespace nox {

class SmtpControl;

class MessageForm : public QDialog {
    Q_OBJECT
public:
    explicit MessageForm(QWidget *parent = nullptr);
    ~MessageForm() override;

    QLabel *LabelTo = nullptr;
    QLineEdit *TextTo = nullptr;
    QComboBox *TextHostName = nullptr;
    QLabel *Label8 = nullptr;
    QListWidget *ListCC = nullptr;
    QLabel *LabelFrom = nullptr;
    QLineEdit *TextFrom = nullptr;
    QLineEdit *TextSubject = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *TextName = nullptr;
    QLineEdit *TextOrganization = nullptr;
    QLineEdit *TextReplyTo = nullptr;
    QCheckBox *CheckReceipt = nullptr;
    QCheckBox *CheckAttach = nullptr;
    QPushButton *Command2 = nullptr;
    QTextEdit *TextNote = nullptr;
    QLabel *Status = nullptr;
    QPushButton *ComOkay = nullptr;
    QPushButton *ComCancel = nullptr;
    QPushButton *Command1 = nullptr;
    QLabel *Label1 = nullptr;
    QMenu *MenuFile = nullptr;
    QMenu *MenuEdit = nullptr;
    QAction *MenuFileClose = nullptr;
    QAction *MenuEditInsert = nullptr;
    QAction *MenuEditSaveSignature = nullptr;
    QAction *MenuEditLoadSignature = nullptr;
    QAction *MenuEditSaveText = nullptr;
    QAction *MenuEditLoadText = nullptr;
    QAction *MenuEditClear = nullptr;
    QAction *MenuEditSelectAll = nullptr;
    QAction *MenuEditCopy = nullptr;
    QAction *MenuEditPaste = nullptr;

    QString AttachmentPath;
    bool EncodeAttachment = false;

    bool isSending() const { return m_sending; }
    SmtpControl *smtp() const { return m_smtp; }

    void ComOkay_Click();
    void ComCancel_Click();
    void Command2_Click();
    void CheckAttach_Click();
    void ListCC_DblClick();
    void MenuEdit_Click();
    void MenuEditInsert_Click();
    void MenuEditSaveSignature_Click();
    void MenuEditLoadSignature_Click();
    void MenuEditSaveText_Click();
    void MenuEditLoadText_Click();
    void MenuEditClear_Click();

    // Fills the address combo and the CC list from the current address group.
    void FillFromAddressGroup();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void Form_Load();
    void lock(bool locked);
    // The failure's text in a message box, "Failed To Send Mail." and the composer unlocked with
    // its text.
    void sendFailed(const QString &error);
    void sendDone(bool ok, const QString &error);
    void writeSentCopy();
    QString messageText() const; // CR LF lines

    SmtpControl *m_smtp = nullptr;
    bool m_sending = false;
    bool m_fixedTo = false;
    QSize m_designSize;
    // What was handed to the control for the sent copy.
    QString m_sentTo, m_sentFrom, m_sentDate, m_sentSubject, m_sentReplyTo, m_sentHeaders, m_sentBody;
};

} // namespace nox
