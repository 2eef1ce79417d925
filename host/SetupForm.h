#pragma once
// The host settings dialog ("NoxConference Host Setup"): port, name server, time-out, connection
// limit, transfer buffers, the welcome text, and the browser's home page (empty: the name
// server's page of recent users). "&Close" bounds the entries, saves
// nxcfiles/noxserve.cfg and closes; a changed port takes effect at the next start.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class SetupForm : public QDialog {
    Q_OBJECT
public:
    explicit SetupForm(QWidget *parent = nullptr);

    QLineEdit *TextPort = nullptr;
    QLineEdit *TextNamePort = nullptr;
    QLineEdit *TextSendTime = nullptr;
    QLineEdit *TextMaxUsers = nullptr;
    QLineEdit *TextNameServer = nullptr;
    QLineEdit *TextIP = nullptr;
    QLineEdit *TextHomePage = nullptr; // the browser's HomeUrl; saved in its own file
    QLineEdit *TextSendBuffer = nullptr;
    QLineEdit *TextRecBuffer = nullptr;
    QPlainTextEdit *TextWelcome = nullptr;
    QPushButton *Command1 = nullptr;

    void Command1_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void showDefaultHomePage();
    int m_openedHostPort = 0;
    int m_openedNameServerPort = 0;
};

// Shows the dialog modally (the main window's "&Host Setup..." command).
void ShowSetupForm();

} // namespace nox
