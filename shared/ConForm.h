#pragma once
// The session-profile dialog: the user edits the own profile (OwnProfile, record 1 of the profile
// file). Continue checks the user name, password and e-mail address and writes record 1; Cancel
// sets DialogResult to 1; closing the window otherwise writes nothing.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class ConForm : public QDialog {
    Q_OBJECT
public:
    explicit ConForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *TextEmail = nullptr;
    QLineEdit *TextUserName = nullptr;
    QLineEdit *TextPassword = nullptr;
    QLineEdit *TextCity = nullptr;
    QLineEdit *TextCountry = nullptr;
    QPlainTextEdit *TextInterests = nullptr;
    QPushButton *ComOkay = nullptr;
    QPushButton *ComCancel = nullptr;

    // Hidden: they carry the profile's other fields from opening to Continue.
    QLineEdit *TextFirstName = nullptr;
    QLineEdit *TextLastName = nullptr;
    QLineEdit *TextCompany = nullptr;
    QLineEdit *TextAdd1 = nullptr;
    QLineEdit *TextAdd2 = nullptr;
    QLineEdit *TextState = nullptr;
    QLineEdit *TextZip = nullptr;
    QLineEdit *TextPhone = nullptr;
    QLineEdit *TextFAX = nullptr;
    QLineEdit *TextPort = nullptr;
    QLineEdit *TextTimeOut = nullptr;
    QCheckBox *Check1 = nullptr;

    static constexpr int InterestsLength = 200;

    void ComOkay_Click();
    void ComCancel_Click();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Form_Load();
    void limitInterests();
    QString interestsText() const; // the box's text with CR LF line ends
};

} // namespace nox
