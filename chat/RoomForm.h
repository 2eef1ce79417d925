#pragma once
// A private-room window ("NoxTalk Room #" + number). Ten of them exist for the whole run and are
// reused: a window is "free" while its slot in RoomSlots is 0. The room itself lives on the host;
// the window shows its text, names, locks, asks who is in it and leaves it.
#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace nox {

class RichTextBox;

class RoomForm : public QMainWindow {
    Q_OBJECT
public:
    explicit RoomForm(int slot, QWidget *parent = nullptr);
    ~RoomForm() override;

    int slot() const { return m_slot; }
    // The room this window shows ("" when free).
    QString roomNumber() const;

    RichTextBox *TextReceive = nullptr; // the room's discussion (plain text)
    RichTextBox *TextToSend = nullptr;  // composing box (plain text)
    QLabel *RoomNumber = nullptr;
    QPushButton *ComLock = nullptr;     // "L&ock" / "Unl&ock"
    QPushButton *ComName = nullptr;     // "&Name"
    QPushButton *ComWhos = nullptr;     // "&Who?"
    QPushButton *ComSend = nullptr;     // "&Send"
    QPushButton *ComLeave = nullptr;    // "&Leave"
    QMenu *MenuFile = nullptr;
    QAction *MenuFileSave = nullptr;    // "&Save Discussion"
    QAction *MenuFileLeave = nullptr;   // "&Leave"
    QMenu *MenuEdit = nullptr;
    QAction *MenuEditCopy = nullptr;    // "&Copy"
    QAction *MenuEditPaste = nullptr;   // "&Paste"
    QAction *MenuEditFont = nullptr;    // "&Large Font"
    QAction *MenuEditFixed = nullptr;   // "&Fixed Font"

    // Makes this window show room `room` (the opening steps of a room window); sound: play the
    // enter sound.
    void openRoom(const QString &room, bool withSound);
    // Back to the empty, hidden state (the caller frees the slot).
    void reset();

    // The host's messages for this room.
    void showRoomText(const QString &sender, const QString &text);
    void showSystemText(const QString &text);
    void showLock(const QString &text);

    // Appends text at the end of the discussion (the caret at the trimmed length).
    void appendDiscussion(const QString &text);

    void ComSend_Click();
    void ComLock_Click();
    void ComName_Click();
    void ComWhos_Click();
    void ComLeave_Click();
    void MenuFileSave_Click();
    void MenuFileLeave_Click() { ComLeave_Click(); }
    void MenuEdit_Click();
    void MenuEditCopy_Click();
    void MenuEditPaste_Click();
    void MenuEditFont_Click();
    void MenuEditFixed_Click();
    void TextToSend_GotFocus();
    void Form_KeyDown(int keyCode);
    // keyAscii 13 sends (and is swallowed), 10 becomes a new line; a handled key comes back as 0.
    void Form_KeyPress(int &keyAscii);
    void Form_Resize();

    // Text kept from the discussion when it grows past this many characters.
    static constexpr int DiscussionLimit = 12000;
    static constexpr int DiscussionKeep = 4000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBoxesFont(const QString &family, double points);
    void insertAtEnd(const QString &text);
    bool connected() const;
    QString me() const;
    int m_slot = 0;
};

// ---- The ten room windows ----

// Room window 1..10, created (hidden) on first use; nullptr for another slot.
RoomForm *RoomWindow(int slot);
// Creates the ten windows hidden and notes their design size (start-up).
void LoadRoomWindows();
// The first free slot, 0 when all ten are in use.
int FirstFreeRoomSlot();
// The window that shows room `room`, or nullptr.
RoomForm *RoomWindowForNumber(const QString &room);
// Returns window `slot` to its empty, hidden state; the caller frees the slot.
void ResetRoomWindow(int slot);
// Opens room `room` in slot `slot`: the window, RoomSlots and the room strip.
void OpenRoomInSlot(int slot, const QString &room, bool withSound);
// Frees and resets all ten windows and closes the room strip (the connection ended).
void FreeAllRoomWindows();
// Unloads the ten windows, the strip, the rooms list and the invitation prompt (shut-down).
void UnloadRoomWindows();

// Writes text to path as the discussion savers do: asks before overwriting an existing file,
// rewrites it whole through QSaveFile. False when nothing was written (cancelled or failed; a
// failure is shown in the status pane).
bool SaveTextAsked(const QString &path, const QString &text);

} // namespace nox
