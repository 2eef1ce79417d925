#include "chat/RoomForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <array>

#include "chat/CurrentForm.h"
#include "chat/NoxForm.h"
#include "chat/QueryForm.h"
#include "chat/ServiceForm.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/ChatSender.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/richtext.h"
#include "platform/twips.h"
#include "platform/windowutil.h"
#include "shared/Dialogs.h"
#include "shared/SoundEvents.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

// Indexed by slot number from 1, so entry 0 stays unused. An entry turns null when its window is
// deleted.
std::array<QPointer<RoomForm>, RoomWindowCount + 1> g_rooms;

QString crlf() { return QString::fromLatin1(CrLf); }

const QString kLock = QStringLiteral("L&ock");
const QString kUnlock = QStringLiteral("Unl&ock");
constexpr double kSmallFont = 8.25;
constexpr double kLargeFont = 14;
// The design size of a room window, pixels.
constexpr int kDesignWidth = 480;
constexpr int kDesignHeight = 380;

// Joins the fields with FieldSeparator: "12" and "Bob" become 12, separator, Bob, and
// closingSeparator adds one more separator at the end. Only the name request from ComName_Click()
// uses that form.
void sendRoomFrame(const QString &word, const QStringList &fields, bool closingSeparator)
{
    QString payload = fields.join(FieldSeparator);
    if (closingSeparator)
        payload += FieldSeparator;
    SendChatMessage(BuildFrame(word, payload));
}

} // namespace

RoomForm::RoomForm(int slot, QWidget *parent) : QMainWindow(parent), m_slot(slot)
{
    setObjectName(QStringLiteral("RoomForm%1").arg(slot));
    setProperty("tag", slot);
    setWindowTitle(QStringLiteral("NoxTalk Room #"));

    auto *surface = new QWidget(this);
    setCentralWidget(surface);
    TextReceive = new RichTextBox(surface);
    TextReceive->setObjectName(QStringLiteral("TextReceive"));
    TextReceive->setAccessibleName(QStringLiteral("Room Discussion"));
    TextReceive->setAcceptRichText(false);
    TextReceive->setReadOnly(true);
    TextReceive->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TextToSend = new RichTextBox(surface);
    TextToSend->setObjectName(QStringLiteral("TextToSend"));
    TextToSend->setAccessibleName(QStringLiteral("Room Message"));
    TextToSend->setAcceptRichText(false);
    RoomNumber = new QLabel(surface);
    RoomNumber->setObjectName(QStringLiteral("RoomNumber"));
    RoomNumber->setTextFormat(Qt::PlainText);
    RoomNumber->hide(); // the window's caption shows the number

    auto button = [surface](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, surface);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    ComLock = button("ComLock", kLock);
    ComName = button("ComName", QStringLiteral("&Name"));
    ComWhos = button("ComWhos", QStringLiteral("&Who?"));
    ComSend = button("ComSend", QStringLiteral("&Send"));
    ComLeave = button("ComLeave", QStringLiteral("&Leave"));
    connect(ComLock, &QPushButton::clicked, this, [this] { ComLock_Click(); });
    connect(ComName, &QPushButton::clicked, this, [this] { ComName_Click(); });
    connect(ComWhos, &QPushButton::clicked, this, [this] { ComWhos_Click(); });
    connect(ComSend, &QPushButton::clicked, this, [this] { ComSend_Click(); });
    connect(ComLeave, &QPushButton::clicked, this, [this] { ComLeave_Click(); });

    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFileSave = MenuFile->addAction(QStringLiteral("&Save Discussion"));
    MenuFileLeave = MenuFile->addAction(QStringLiteral("&Leave"));
    MenuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    MenuEditCopy = MenuEdit->addAction(QStringLiteral("&Copy"));
    MenuEditPaste = MenuEdit->addAction(QStringLiteral("&Paste"));
    MenuEditFont = MenuEdit->addAction(QStringLiteral("&Large Font"));
    MenuEditFixed = MenuEdit->addAction(QStringLiteral("&Fixed Font"));
    MenuEditFont->setCheckable(true);
    MenuEditFixed->setCheckable(true);
    connect(MenuFileSave, &QAction::triggered, this, [this] { MenuFileSave_Click(); });
    connect(MenuFileLeave, &QAction::triggered, this, [this] { MenuFileLeave_Click(); });
    // Enabled and checked states are worked out each time the menu opens, so nothing has to update
    // them when the selection, clipboard or font changes.
    connect(MenuEdit, &QMenu::aboutToShow, this, [this] { MenuEdit_Click(); });
    connect(MenuEditCopy, &QAction::triggered, this, [this] { MenuEditCopy_Click(); });
    connect(MenuEditPaste, &QAction::triggered, this, [this] { MenuEditPaste_Click(); });
    connect(MenuEditFont, &QAction::triggered, this, [this] { MenuEditFont_Click(); });
    connect(MenuEditFixed, &QAction::triggered, this, [this] { MenuEditFixed_Click(); });

    // The filter sees Enter and F5 before the text box does, which is how Enter sends instead of
    // starting a new line.
    TextToSend->installEventFilter(this);
    setBoxesFont(FixedFontName.isEmpty() ? QStringLiteral("Courier New") : FixedFontName, kSmallFont);

    // The size is shared by all room windows through these globals. If either value is unset, both
    // take the design size, so a window never mixes a stored width with a default height.
    if (RoomWindowWidth <= 0 || RoomWindowHeight <= 0) {
        RoomWindowWidth = kDesignWidth;
        RoomWindowHeight = kDesignHeight;
    }
    resize(RoomWindowWidth, RoomWindowHeight);
    CentreOnScreen(this);
    ApplySystemColours(TextReceive);
    ApplySystemColours(TextToSend);
    Form_Resize();
}

RoomForm::~RoomForm() = default;

QString RoomForm::roomNumber() const
{
    return RoomNumber->text();
}

bool RoomForm::connected() const
{
    IPPort *s = ChatSocket();
    return s && s->isEstablished();
}

QString RoomForm::me() const
{
    return Trim(OwnProfile.UserName);
}

// The font has to be set in several places: on the box, as the document's default, on the text
// already there and on the format for text typed next. Leaving one out would mix fonts within a
// box. The Edit menu later reads the current family and size back from TextReceive's font.
void RoomForm::setBoxesFont(const QString &family, double points)
{
    for (RichTextBox *box : {TextReceive, TextToSend}) {
        QFont f(family);
        f.setStyleHint(QFont::TypeWriter);
        f.setPointSizeF(points);
        box->setFont(f);
        box->document()->setDefaultFont(f);
        QTextCharFormat fmt;
        fmt.setFont(f);
        QTextCursor all(box->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(fmt);
        box->setCurrentCharFormat(fmt);
    }
}

// The insertion point is the length without trailing blanks, so "abc" followed by two blanks gives
// position 3. It is set anew each time, because the user may have moved the caret or selected text
// in the discussion.
void RoomForm::insertAtEnd(const QString &text)
{
    TextReceive->setSelStart(int(RTrim(TextReceive->Text()).size()));
    TextReceive->setSelText(text);
}

void RoomForm::appendDiscussion(const QString &text)
{
    insertAtEnd(text);
}

// Starts a fresh discussion and claims the slot. The room must read as a non-zero number that fits
// 16 bits, because 0 in RoomSlots means that the slot is free.
void RoomForm::openRoom(const QString &room, bool withSound)
{
    TextReceive->setText(QStringLiteral("NoxTalk: ") + me() + QStringLiteral(" Has Entered Room.") + crlf() + crlf());
    if (withSound)
        PlaySoundEvent(SoundEnterRoom);
    setWindowTitle(QStringLiteral("NoxTalk Room #") + room);
    RoomNumber->setText(room);
    ComLock->setText(kLock);
    ComLock->setEnabled(true);
    RoomSlots[m_slot] = int16_t(ValInt(room));

    // The strip has to exist before the slot can be entered on it, and it is closed whenever the
    // last room is left.
    if (!RoomStripOpen || !RoomStrip())
        ShowRoomStrip();
    if (ServiceForm *strip = RoomStrip()) {
        strip->setSlot(m_slot, room);
        strip->setSlotLights(m_slot, false);
    }

    // Pending events run here and may delete this window, so it is shown only if it still exists.
    QPointer<RoomForm> self(this);
    YieldOnce();
    if (!self)
        return;
    show();
    raise();
    activateWindow();
    TextToSend->setFocus();
}

// Clears the window for the next room but leaves RoomSlots alone: the callers free the slot first.
// Emptying RoomNumber matters, because closeEvent() takes a number as a sign that there is still a
// room to leave.
void RoomForm::reset()
{
    RoomNumber->clear();
    setWindowTitle(QStringLiteral("NoxTalk Room #"));
    // A maximized or minimized window must return to its normal state first, or the new size and
    // position wouldn't show.
    showNormal();
    TextReceive->clear();
    TextToSend->clear();
    ComLock->setText(kLock);
    ComLock->setEnabled(true);
    resize(RoomWindowWidth > 0 ? RoomWindowWidth : kDesignWidth, RoomWindowHeight > 0 ? RoomWindowHeight : kDesignHeight);
    CentreOnScreen(this);
    hide();
    ApplySystemColours(TextReceive);
    ApplySystemColours(TextToSend);
}

// Long discussions are cut before the new text is added: above DiscussionLimit characters only the
// last DiscussionKeep stay. The box can therefore exceed the limit by one message until the next
// one arrives. The entry sound depends on the words in the text alone, whoever the sender is.
void RoomForm::showRoomText(const QString &sender, const QString &text)
{
    const QString current = TextReceive->Text();
    if (current.size() > DiscussionLimit)
        TextReceive->setText(current.right(DiscussionKeep));
    insertAtEnd(sender + QStringLiteral(":") + crlf() + text + crlf() + crlf());
    if (text.contains(QLatin1String("Has Entered Room")))
        PlaySoundEvent(SoundEnterRoom);
    SetRoomLights(m_slot, true);
}

void RoomForm::showSystemText(const QString &text)
{
    insertAtEnd(QStringLiteral("NoxTalk: ") + text + crlf());
}

// The caption names the next action, not the state, so an unlock notice makes it "Lock". Any text
// without "Unlocked", in exactly that case, counts as a lock notice. This also enables the button
// again after ComLock_Click() has disabled it.
void RoomForm::showLock(const QString &text)
{
    insertAtEnd(QStringLiteral("NoxTalk: ") + text + crlf() + crlf());
    if (text.contains(QLatin1String("Unlocked"))) {
        ComLock->setText(kLock);
        PlaySoundEvent(SoundRoomUnlocked);
    } else {
        ComLock->setText(kUnlock);
        PlaySoundEvent(SoundRoomLocked);
    }
    ComLock->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Buttons

void RoomForm::ComSend_Click()
{
    QString text = TextToSend->Text();
    if (!connected()) {
        insertAtEnd(QStringLiteral("NoxTalk: ") + QStringLiteral("Can't Send, Not Connected.") + crlf() + crlf());
    } else if (Trim(text).isEmpty()) {
        insertAtEnd(QStringLiteral("NoxTalk: Nothing To Send!") + crlf() + crlf());
    } else {
        // One line end at the end of the text is dropped: "Hi" plus CR and LF, four characters, is
        // sent as "Hi". Earlier line ends stay in the message.
        if (text.endsWith(crlf()))
            text.chop(2);
        QPointer<RoomForm> self(this);
        sendRoomFrame(QStringLiteral("NOX_PTXT"), {roomNumber(), text}, false);
        if (!self)
            return;
    }
    SetRoomLights(m_slot, false);
    TextToSend->clear();
    TextToSend->setFocus();
}

// The button's caption decides the request, so it has to match one of the two constants exactly.
// The caption itself changes only in showLock(), when the host's notice comes, and not here.
void RoomForm::ComLock_Click()
{
    if (connected()) {
        const QString word = ComLock->text() == kLock ? QStringLiteral("Lock") : QStringLiteral("UnLock");
        ComLock->setEnabled(false); // until the host's lock notice comes
        sendRoomFrame(QStringLiteral("NOX_PLOC"), {roomNumber(), word, me()}, false);
    }
    SetRoomLights(m_slot, false);
    TextToSend->setFocus();
}

void RoomForm::ComName_Click()
{
    QPointer<RoomForm> self(this);
    SetBusy(true);
    InputMode = 1;
    // Emptied first so that an answer from an earlier prompt can't be sent again; an empty or
    // blank result sends nothing.
    InputResult.clear();
    ShowInputPrompt();
    SetBusy(false);
    if (!self)
        return;
    const QString answer = InputResult;
    if (!Trim(answer).isEmpty() && connected())
        sendRoomFrame(QStringLiteral("NOX_PNAM"), {roomNumber(), answer}, true);
}

void RoomForm::ComWhos_Click()
{
    if (connected())
        sendRoomFrame(QStringLiteral("NOX_PWHO"), {roomNumber(), me()}, false);
    SetRoomLights(m_slot, false);
    TextToSend->setFocus();
}

// The order matters: the leave frame needs the room number, which the reset at the end clears. The
// slot is freed before the search for other rooms, so that this one no longer counts and the strip
// closes with the last room.
void RoomForm::ComLeave_Click()
{
    SetBusy(true);
    QPointer<RoomForm> self(this);
    if (connected() && !roomNumber().isEmpty())
        sendRoomFrame(QStringLiteral("NOX_PLEA"), {roomNumber(), me()}, false);
    if (!self)
        return;
    SetRoomLights(m_slot, false);
    RoomSlots[m_slot] = 0;
    if (ServiceForm *strip = RoomStrip())
        strip->setSlot(m_slot, QString());
    bool anyInUse = false;
    for (int i = 1; i <= RoomWindowCount; ++i)
        anyInUse = anyInUse || RoomSlots[i] != 0;
    if (!anyInUse)
        CloseRoomStrip();
    ResetRoomWindow(m_slot);
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Menus

bool SaveTextAsked(const QString &path, const QString &text)
{
    // An existing file is replaced only after OK. Cancel is the default button, so pressing Enter
    // by habit keeps the old file. The busy cursor is switched off while the question is open.
    if (QFileInfo::exists(path)) {
        SetBusy(false);
        const MsgResult answer = MsgBox(path.toUpper() + QStringLiteral(" already exists.  Overwrite it?"),
                                        MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("File Exists"),
                                        MsgDefault::Second);
        if (answer != MsgResult::OK)
            return false;
    }
    SetBusy(true);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // write makes commit() return false and leaves an existing file as it was.
    QSaveFile out(path);
    bool written = out.open(QIODevice::WriteOnly);
    if (written) {
        out.write(toAnsi(text));
        written = out.commit();
    }
    SetBusy(false);
    if (!written)
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Save ") + path + QStringLiteral(" - ") + out.errorString() + crlf());
    return written;
}

void RoomForm::MenuFileSave_Click()
{
    QPointer<RoomForm> self(this);
    SetBusy(true);
    // Remembered before the dialog opens, because it chooses the dialog mode and is needed again
    // afterwards. Only the selected text is saved when the user asked for that and there was a
    // selection; otherwise the whole discussion is. SaveTextAsked() switches the busy cursor off
    // on each of its ways out.
    const bool selection = TextReceive->SelLength() > 0;
    FileDialogExt = QStringLiteral(".txt");
    FileDialogMode = selection ? 3 : 2;
    FileDialogSelOnly = 0;
    FileDialogHasSelection = selection;
    ShowFileDialog();
    if (!self)
        return;
    const QString path = Trim(FileDialogPath);
    if (path.isEmpty()) {
        SetBusy(false);
        return;
    }
    const QString content = (FileDialogSelOnly != 0 && selection) ? TextReceive->SelText() : TextReceive->Text();
    SaveTextAsked(path, content + crlf());
}

void RoomForm::MenuEdit_Click()
{
    MenuEditCopy->setEnabled(TextReceive->SelLength() > 0);
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    MenuEditPaste->setEnabled(clip && clip->hasText() && !clip->text().isEmpty());
    // The limit of 10 lies between the two sizes in use, 8.25 and 14, so the check doesn't depend
    // on comparing fractions exactly.
    MenuEditFont->setChecked(TextReceive->font().pointSizeF() > 10);
    MenuEditFixed->setChecked(TextReceive->font().family() == FixedFontName);
}

void RoomForm::MenuEditCopy_Click()
{
    QClipboard *c = QApplication::clipboard();
    c->clear();
    c->setText(TextReceive->SelText());
    TextReceive->setSelLength(0);
}

void RoomForm::MenuEditPaste_Click()
{
    // Pasting goes to the composing box even when the discussion has the focus, since the
    // discussion is read only.
    TextToSend->setSelText(QApplication::clipboard()->text());
}

// Switches between the two sizes and keeps the family: 8.25 points become 14, and 14 become 8.25.
// MenuEditFixed_Click() does the reverse, changing the family and keeping the size.
void RoomForm::MenuEditFont_Click()
{
    const double size = TextReceive->font().pointSizeF() > 10 ? kSmallFont : kLargeFont;
    setBoxesFont(TextReceive->font().family(), size);
}

void RoomForm::MenuEditFixed_Click()
{
    const QString family = TextReceive->font().family() == FixedFontName ? ProportionalFontName : FixedFontName;
    setBoxesFont(family, TextReceive->font().pointSizeF());
}

// ---------------------------------------------------------------------------------------------
// Keys, focus, layout, closing

void RoomForm::TextToSend_GotFocus()
{
    SetRoomLights(m_slot, false);
}

void RoomForm::Form_KeyDown(int keyCode)
{
    if (keyCode == 116) // F5
        ComSend_Click();
}

// Takes character codes: 13 sends the message and 10 puts a line break at the caret. The code is
// set to 0 to mark the key as used.
void RoomForm::Form_KeyPress(int &keyAscii)
{
    if (keyAscii == 13) {
        keyAscii = 0;
        ComSend_Click();
    } else if (keyAscii == 10) {
        keyAscii = 0;
        TextToSend->textCursor().insertText(QStringLiteral("\n"));
    }
}

bool RoomForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TextToSend) {
        if (event->type() == QEvent::FocusIn) {
            TextToSend_GotFocus();
        } else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_F5) {
                Form_KeyDown(116);
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Ctrl+Enter becomes 10, a line break. Enter with no Ctrl, even with Shift held,
                // becomes 13 and sends. Returning true keeps the text box from also handling the
                // key.
                int ascii = (k->modifiers() & Qt::ControlModifier) ? 10 : 13;
                Form_KeyPress(ascii);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void RoomForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

// Works in twips so that the proportions hold at different screen resolutions. In a surface 6000
// twips high, the discussion gets 6000 - 2400 + 700 = 4300, the button row starts at 5320 and ends
// at 5695. At or below the width and height limits the discussion keeps its present size, though
// its height is never under 600 twips.
void RoomForm::Form_Resize()
{
    QWidget *surface = centralWidget();
    if (!surface)
        return;
    const int w = surface->width();
    const int h = surface->height();
    const int margin = TwipsToPixelsX(120);
    const int gap = TwipsToPixelsY(100);
    const int buttonH = TwipsToPixelsY(375);
    const int composeH = TwipsToPixelsY(700);
    int boxW = TextReceive->width();
    if (PixelsToTwipsX(w) > 4170)
        boxW = w - TwipsToPixelsX(370);
    int receiveH = TextReceive->height();
    if (PixelsToTwipsY(h) > 3000)
        receiveH = h - TwipsToPixelsY(2400) + composeH; // the rest holds the composing box and the buttons
    receiveH = std::max(receiveH, TwipsToPixelsY(600));
    TextReceive->setGeometry(margin, margin, boxW, receiveH);
    TextToSend->setGeometry(margin, margin + receiveH + gap, boxW, composeH);
    const int rowTop = margin + receiveH + gap + composeH + gap;
    const QList<QPushButton *> row = {ComLock, ComName, ComWhos, ComLeave};
    int x = margin;
    // Each button is 900 twips wide with a gap of 60, so the row starts at 120, 1080, 2040 and
    // 3000.
    const int bw = TwipsToPixelsX(900);
    for (QPushButton *b : row) {
        b->setGeometry(x, rowTop, bw, buttonH);
        x += bw + TwipsToPixelsX(60);
    }
    // The send button lines up with the boxes' right edge.
    ComSend->setGeometry(margin + boxW - bw, rowTop, bw, buttonH);
}

void RoomForm::closeEvent(QCloseEvent *event)
{
    // While the program closes, the window must not refuse or send a leave frame, so the event is
    // accepted at once.
    if (MainWindowClosing) {
        event->accept();
        return;
    }
    // Closing the window leaves the room; the window stays loaded for the next room.
    event->ignore();
    // A slot in use or a number still shown means that there is a room to leave, and
    // ComLeave_Click() hides the window through reset(). Otherwise hiding is enough.
    if (RoomSlots[m_slot] != 0 || !roomNumber().isEmpty())
        ComLeave_Click();
    else
        hide();
}

// ---------------------------------------------------------------------------------------------
// The ten windows

RoomForm *RoomWindow(int slot)
{
    // Slots outside 1 to RoomWindowCount give nullptr, so callers have to check. A missing window
    // is created without a parent and lives until UnloadRoomWindows() deletes it.
    if (slot < 1 || slot > RoomWindowCount)
        return nullptr;
    if (!g_rooms[slot])
        g_rooms[slot] = new RoomForm(slot);
    return g_rooms[slot];
}

void LoadRoomWindows()
{
    for (int i = 1; i <= RoomWindowCount; ++i)
        RoomWindow(i);
    RoomSlots.fill(0);
}

// Gives the lowest free slot, or 0 when all are taken; 0 is never a valid slot.
int FirstFreeRoomSlot()
{
    for (int i = 1; i <= RoomWindowCount; ++i)
        if (RoomSlots[i] == 0)
            return i;
    return 0;
}

// Only slots in use are searched. The numbers are compared as text, so "7" doesn't find a room
// opened as "07".
RoomForm *RoomWindowForNumber(const QString &room)
{
    if (room.isEmpty())
        return nullptr;
    for (int i = 1; i <= RoomWindowCount; ++i)
        if (g_rooms[i] && RoomSlots[i] != 0 && g_rooms[i]->roomNumber() == room)
            return g_rooms[i];
    return nullptr;
}

void ResetRoomWindow(int slot)
{
    if (slot < 1 || slot > RoomWindowCount || !g_rooms[slot])
        return;
    g_rooms[slot]->reset();
}

void OpenRoomInSlot(int slot, const QString &room, bool withSound)
{
    if (RoomForm *w = RoomWindow(slot))
        w->openRoom(room, withSound);
}

// Empties every room without sending leave frames to the host. The windows stay loaded and can be
// used again.
void FreeAllRoomWindows()
{
    for (int i = 1; i <= RoomWindowCount; ++i) {
        RoomSlots[i] = 0;
        ResetRoomWindow(i);
    }
    CloseRoomStrip();
}

void UnloadRoomWindows()
{
    // With the flag set, a close event on a room window is accepted without leaving the room, and
    // one on the prompt sends no decline. The earlier value is put back at the end, as the program
    // may go on running after the unload.
    const bool was = MainWindowClosing;
    MainWindowClosing = true;
    for (int i = 1; i <= RoomWindowCount; ++i) {
        RoomSlots[i] = 0;
        // Deleting a null pointer does nothing, so slots without a window need no check. The entry
        // turns null, and RoomWindow() can build a new window for the slot later.
        delete g_rooms[i].data();
    }
    CloseRoomStrip();
    delete CurrentRoomsWindow();
    delete QueryWindowIfLoaded();
    MainWindowClosing = was;
}

} // namespace nox
