#pragma once
// The whois window "NoxWhois": asks the whois server (WhoisServer, WhoisPort) about a host name
// or dotted address and shows the answer as plain text. One window at a time; WhoFormOpen is 1
// while it is loaded. A caller may leave a domain in MailToAddress before opening it: the window
// takes it over and looks it up on its first activation.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class IPPort;
class WhoisClient;

class WhoForm : public QDialog {
    Q_OBJECT
public:
    explicit WhoForm(QWidget *parent = nullptr);
    ~WhoForm() override;

    QLabel *Label1 = nullptr;
    QLineEdit *tDomain = nullptr;
    QLabel *LabelIP = nullptr;
    QLineEdit *TextIP = nullptr;
    QPlainTextEdit *tResponse = nullptr;
    QPushButton *bLookUp = nullptr;
    QPushButton *ComClose = nullptr;
    IPPort *IPPort1 = nullptr;

    WhoisClient *whois() const { return whois_; }
    // The response box's text with CR LF line ends, as it was put there.
    QString responseText() const { return response_; }
    // A look-up is between its start and the sent query (the window refuses to close then).
    bool isLookingUp() const;

    void bLookUp_Click();
    void ComClose_Click();
    // Puts a domain handed over in MailToAddress into the entry (and empties MailToAddress).
    void takeHandedDomain();

    void done(int r) override; // every way of closing ends here; refused while a look-up runs

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void setResponse(const QString &text);
    void appendResponse(const QString &text);
    void finishLookUp();

    WhoisClient *whois_ = nullptr;
    QString response_;
    bool activatedOnce_ = false;
    int responseMargin_ = 0;
};

// Opens the whois window without waiting (Tools menu "Nox&Whois", the address book's "&Whois"),
// or brings the open one forward; a domain left in MailToAddress is looked up.
WhoForm *OpenWhoForm();
// The same, shown modally (the profile window's "&Whois"); returns when the window closes. An
// already open window is brought forward instead and the call returns at once.
void ShowWhoFormModal();
// Closes an open whois window (the main window's shut-down); false when it refuses because a
// look-up is running.
bool CloseWhoForm();
WhoForm *TheWhoForm();

} // namespace nox
