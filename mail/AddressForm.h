#pragma once
// The address book "NoxConference Address Book": the addresses of the current address group with
// each one's user name, real name and comment, six group buttons, and buttons that hand the
// address in its text line to the composer, the notes window and the whois window. "&Close"
// saves the group and makes the chosen address the own profile's Target; "&Cancel" saves nothing.
//
// The window edits a working copy of its group (AddressGroupCopy). The group file and the group in
// memory that other windows and the host's group gate read change only when the copy is saved:
// on "&Close", when another group is chosen, and after the group-name editor.
#include <QDialog>
#include <QSize>
#include <array>
#include <functional>

#include "mail/core/AddressBook.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace nox {

class RestrictCombo;

class AddressForm : public QDialog {
    Q_OBJECT
public:
    explicit AddressForm(QWidget *parent = nullptr);
    ~AddressForm() override;

    RestrictCombo *TextHostName = nullptr; // the text line above the group's sorted list
    QLineEdit *TextUsername = nullptr;
    QLineEdit *TextName = nullptr;
    QPlainTextEdit *TextComments = nullptr;
    std::array<QRadioButton *, 6> Option1{};
    QLabel *Label1 = nullptr; // the name of the group shown
    QPushButton *ComAdd = nullptr;
    QPushButton *ComDelete = nullptr;
    QPushButton *ComOkay = nullptr;  // "&Close"
    QPushButton *Command1 = nullptr; // "&Cancel"
    QPushButton *ComEmail = nullptr; // "&NoxMail"
    QPushButton *ComNote = nullptr;  // "&NoxNote"
    QPushButton *ComWho = nullptr;   // "&Whois"
    QPushButton *Command2 = nullptr; // "Add &Group"

    const AddressGroupCopy &book() const { return m_book; }
    // The selected list entry, -1 when none.
    int selectedIndex() const;

    void ComAdd_Click();
    void ComDelete_Click();
    void ComOkay_Click();
    void Command1_Click();
    void ComEmail_Click();
    void ComNote_Click();
    void ComWho_Click();
    void Command2_Click();
    void Option1_Click(int index);
    void TextHostName_Click(int index);

    // Only "&Close" and "&Cancel" close the window; the frame's close box and Escape are refused.
    void reject() override;

protected:
    bool event(QEvent *e) override;

private:
    void Form_Load();
    void ShowGroupNames();
    void LoadAddressGroup();
    void SaveAddressGroup();
    void fillList();
    // An empty text box and no entry shown, then the first entry chosen when there is one.
    void showFirstEntry();
    void selectEntry(int index);
    void showEntry(int index);
    void storeField(QString AddressRecord::*field, int width, const QString &text);
    void updateBoxes();
    bool addEntry(const QString &text, const QString &invalidMessage);
    void enableOpener();
    QWidget *openerWindow() const;
    void closeByButton();

    AddressGroupCopy m_book;
    int16_t ClosingByButton = 0;
    bool m_filling = false;
};

// The main window's menu, the composer, the profile window and EnsureAddressKnown: shown modally;
// returns when it has closed. An address book already open is brought forward instead.
void ShowAddressFormModal();
// The connect prompt: shown without waiting (the prompt waits for AddressFormDone).
void OpenAddressFormModeless();
// The open address book, else nullptr.
AddressForm *TheAddressForm();

// Called with every address book as it loads (the main window registers it for its shut-down).
inline std::function<void(QWidget *)> AddressFormLoadedHook;

// known := 1 when PickedAddress is an address of the group in memory or the user's own; else 0,
// and when PickedAddress holds "@" and "." the address book has been shown to add it.
void EnsureAddressKnown(int16_t &known);

} // namespace nox
