#pragma once
// The profile window ("User Profile"): another user's name, city, country, e-mail and interests
// as plain text, with buttons to look the user's domain up, to add the user to the address book
// and to close. One window, refilled by every profile reply that is not redirected.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace nox {

struct SessionProfile;

class ProfileForm : public QWidget {
    Q_OBJECT
public:
    explicit ProfileForm(QWidget *parent = nullptr);
    ~ProfileForm() override;

    QPlainTextEdit *Label1 = nullptr; // the profile text (read only, fixed font)
    QPushButton *Command3 = nullptr;  // "&Whois"
    QPushButton *Command2 = nullptr;  // "&Add User To Address Book"
    QPushButton *Command1 = nullptr;  // "&Close"

    // The five lines of a profile, values trimmed and aligned after column 13.
    static QString ProfileText(const SessionProfile &p);
    // Fills the text and shows the window without blocking.
    void showProfile(const SessionProfile &p);
    // The e-mail of the profile shown ("" when none).
    QString shownEmail() const { return m_email; }

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    // The word under the caret (PickedAddress); a double-click opens an http(s) address in the
    // external browser.
    void Label1_MouseDown();
    void Label1_DblClick();
    // Enables the buttons whose windows exist (address book, whois).
    void updateButtons();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QString m_email;
};

// The profile window, created (hidden) on first use.
ProfileForm *ProfileWindow();
// The profile window when it is loaded, else nullptr.
ProfileForm *ProfileWindowIfLoaded();
// Closes and unloads the profile window.
void UnloadProfileWindow();

// The word of text at position pos (0-based): the run of characters other than blanks, line ends
// and tabs around it, with the brackets, quotes and punctuation that often surround an address
// removed from its ends.
QString WordAt(const QString &text, int pos);

} // namespace nox
