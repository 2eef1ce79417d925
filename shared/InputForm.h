#pragma once
// The text prompt: asks for one line of text (a room name, an FTP path or name, a web address)
// or lets the user pick an address of the current address group (to call a user or send a note).
// The caller sets InputMode (and for mode 9 the preset InputResult) before showing it; results
// come back in InputResult and DialogResult.
#include <QDialog>
#include <QSize>
#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nox {

class InputForm : public QDialog {
    Q_OBJECT
public:
    // Takes its mode from InputMode.
    explicit InputForm(QWidget *parent = nullptr);
    ~InputForm() override;

    int16_t mode() const { return m_mode; }
    // Modes 3 and 9 are shown without blocking; the caller waits on DialogResult.
    static bool isWaitingMode(int16_t mode) { return mode == 3 || mode == 9; }
    static bool isKnownMode(int16_t mode);

    QLabel *LabelInput = nullptr;
    QLineEdit *TextInput = nullptr;
    QComboBox *TextHostName = nullptr;
    QPushButton *Label20 = nullptr;   // "Who's Been On?"
    QPushButton *Command2 = nullptr;  // "&Address Book"
    QPushButton *ComOkay = nullptr;
    QPushButton *Command1 = nullptr;  // "&Cancel"
    QFrame *Shape1 = nullptr;
    QLabel *Label1 = nullptr;         // "Connect To:", never shown

    void ComOkay_Click();
    void Command1_Click();
    void Command2_Click();
    void Label20_Click();

    void done(int r) override;
    void reject() override; // Esc and the close box count as Cancel

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Form_Load();
    void Form_Unload();
    void FillConnectList();
    void FillNoteList();
    void fillFromGroup();
    void closeByButton();
    void enableMainWindow();

    int16_t m_mode = 0;
    QSize m_openSize;
    bool m_unloaded = false;
};

} // namespace nox
