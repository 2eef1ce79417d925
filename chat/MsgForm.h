#pragma once
// The notes window. Compose face (NoteMode 1): leave a note for NoteRecipient through the name
// server. Read face (NoteMode 2): step through the notes fetched into NotesList, which the window
// takes over (and writes to notelog.nxl) when it loads; Reply (mode 3) composes an answer to the
// note shown and returns to it. MsgFormOpen is 1 while the window is loaded. Notes come from
// other users and are shown as plain text.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class MsgForm : public QDialog {
    Q_OBJECT
public:
    // Takes its mode from NoteMode (2 read, anything else compose).
    explicit MsgForm(QWidget *parent = nullptr);
    ~MsgForm() override;

    QLabel *LabelTo = nullptr;
    QLabel *LabelFrom = nullptr;
    QLabel *LabelDate = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *TextSubject = nullptr;
    QPlainTextEdit *TextNote = nullptr;
    QPlainTextEdit *TextMessage = nullptr;
    QPushButton *ComOkay = nullptr;
    QPushButton *ComCancel = nullptr;
    QPushButton *ComPrevious = nullptr;
    QPushButton *ComNext = nullptr;
    QMenuBar *MenuBar = nullptr;
    QAction *MenuEditCopy = nullptr;

    int16_t mode() const { return m_mode; }     // 1 compose, 2 read, 3 reply
    bool isComposing() const { return m_mode != 2; }
    int noteCount() const { return int(m_notes.size()); }
    int noteShown() const { return m_shown; }
    // The text of TextMessage with CR LF line ends, as it was put there.
    QString shownText() const { return m_shownText; }

    void ComOkay_Click();
    void ComCancel_Click();
    void ComPrevious_Click();
    void ComNext_Click();
    void MenuEditCopy_Click();

    void done(int r) override; // every way of closing ends here

protected:
    bool event(QEvent *e) override;

private:
    void Form_Load();
    void Form_Unload();
    void setComposeFace();
    void setReadFace();
    void showNote(int i);
    void setStepButtons();
    void send();
    void limitNoteLength();

    int16_t m_mode = 1;
    QStringList m_notes;   // the window's own copy: m_notes[i - 1] is note i
    int m_shown = 0;       // 1..count, 0 when there is none
    QString m_shownText;
    QString m_timeLine;
    bool m_unloaded = false;
    bool m_sending = false; // a note request is under way: the window stays
};

} // namespace nox
