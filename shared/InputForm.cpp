/*
 * Asks the user one question at a time, with widgets and captions chosen by InputMode and the
 * answer handed back in global variables. ShowInputPrompt checks the mode and builds the window,
 * Form_Load lays it out, and a button handler stores the answer before done() runs Form_Unload,
 * which releases the shared state. Waiting modes are shown without blocking, and their outcome
 * appears later in DialogResult; the others run in exec() and are finished when ShowInputPrompt
 * returns. Handlers that open another window hold a QPointer to the prompt, since it can be
 * deleted before they continue.
 */
#include "shared/InputForm.h"

#include "platform/windowutil.h"

#include "shared/SystemColours.h"

#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "shared/Dialogs.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace nox {
namespace {

QPointer<InputForm> g_openPrompt; // one prompt at a time


// Runs the event loop until done() holds, the prompt has gone, or the program shuts down. These
// waits last as long as the user keeps the other window open.
void waitWhileOpen(const QPointer<InputForm> &self, const std::function<bool()> &done)
{
    // WaitUntil's limit does not end the wait, as the loop simply calls it again. On shutdown the
    // function returns although done() may not hold.
    while (self && !done() && !IsShuttingDown())
        WaitUntil([&] { return !self || done(); }, 3600.0);
}

constexpr int kMoveDownTwips = 200;

} // namespace

// 0 is the resting value of InputMode; like 2, 4 and other numbers it is turned away in
// ShowInputPrompt before a window is built.
bool InputForm::isKnownMode(int16_t mode)
{
    switch (mode) {
    case 1: case 3: case 5: case 6: case 7: case 8: case 9:
        return true;
    default:
        return false;
    }
}

// InputMode must be set before construction. It is copied once, and the handlers go by the copy
// because the global can change while the window is open.
InputForm::InputForm(QWidget *parent)
    : QDialog(parent)
    , m_mode(InputMode)
{
    if (!g_openPrompt)
        g_openPrompt = this;
    setWindowTitle(QStringLiteral("NoxConference Input"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(TwipsToPixelsX(4800), TwipsToPixelsY(2010));

    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::Box);
    PlaceTwips(Shape1, 120, 120, 4560, 1095);
    LabelInput = new QLabel(this);
    LabelInput->setTextFormat(Qt::PlainText);
    PlaceTwips(LabelInput, 240, 240, 4320, 285);
    Label1 = new QLabel(QStringLiteral("Connect To:"), this);
    PlaceTwips(Label1, 240, 240, 1200, 285);
    Label1->hide();
    TextInput = new QLineEdit(this);
    PlaceTwips(TextInput, 240, 600, 4320, 345);
    TextHostName = new QComboBox(this);
    TextHostName->setEditable(false);
    PlaceTwips(TextHostName, 240, 600, 2880, 345);
    Command2 = new QPushButton(QStringLiteral("&Address Book"), this);
    PlaceTwips(Command2, 3240, 585, 1320, 375);
    Label20 = new QPushButton(QStringLiteral("Who's Been On?"), this);
    PlaceTwips(Label20, 240, 1320, 1800, 375);
    ComOkay = new QPushButton(QStringLiteral("&Okay"), this);
    PlaceTwips(ComOkay, 2160, 1320, 1200, 375);
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    PlaceTwips(Command1, 3480, 1320, 1200, 375);
    LabelInput->setBuddy(TextInput);

    // Push buttons in a dialog are auto-default; switching that off lets Enter reach Okay even
    // while one of these has the focus.
    for (QPushButton *b : {Command2, Label20, Command1})
        b->setAutoDefault(false);
    ComOkay->setDefault(true);
    connect(ComOkay, &QPushButton::clicked, this, &InputForm::ComOkay_Click);
    connect(Command1, &QPushButton::clicked, this, &InputForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &InputForm::Command2_Click);
    connect(Label20, &QPushButton::clicked, this, &InputForm::Label20_Click);

    setTabOrder(TextInput, TextHostName);
    setTabOrder(TextHostName, Command2);
    setTabOrder(Command2, ComOkay);
    setTabOrder(ComOkay, Command1);
    setTabOrder(Command1, Label20);
    TextInput->installEventFilter(this);

    Form_Load();
}

InputForm::~InputForm()
{
    Form_Unload();
}

void InputForm::Form_Load()
{
    ApplySystemColours(TextHostName);
    ApplySystemColours(TextInput);
    m_openSize = size();

    TextInput->show();
    TextHostName->hide();
    Label20->hide();
    Command2->hide();

    auto moveDown = [](QWidget *w) { w->move(w->x(), w->y() + TwipsToPixelsY(kMoveDownTwips)); };
    switch (m_mode) {
    case 1:
        LabelInput->setText(QStringLiteral("Enter A Name For This Room"));
        break;
    case 6:
        setWindowTitle(QStringLiteral("Change Directory"));
        LabelInput->setText(QStringLiteral("Enter The New Path:"));
        break;
    case 7:
        setWindowTitle(QStringLiteral("Create Directory"));
        LabelInput->setText(QStringLiteral("Enter The New Directory Name:"));
        break;
    case 8:
        setWindowTitle(QStringLiteral("Rename A File"));
        LabelInput->setText(QStringLiteral("Enter The New File Name:"));
        break;
    case 9:
        setWindowTitle(QStringLiteral("Send User Surfing..."));
        LabelInput->setText(QStringLiteral("Send this user to:"));
        break;
    case 3:
        FillConnectList();
        break;
    case 5:
        FillNoteList();
        break;
    default:
        break;
    }
    if (m_mode == 1 || (m_mode >= 6 && m_mode <= 9)) {
        TextInput->setMaxLength(m_mode == 9 ? 400 : 40);
        moveDown(ComOkay);
        moveDown(Command1);
        // Mode 9 uses InputResult both as its starting text and for its answer; QLineEdit cuts the
        // text at the 400 characters set above.
        if (m_mode == 9)
            TextInput->setText(InputResult);
    }
    // Buttons whose window does not exist yet stay disabled rather than pretend.
    Command2->setEnabled(bool(OpenAddressBookHook));
    Label20->setEnabled(bool(OpenBrowserHook));
    if (m_mode == 5)
        ComOkay->setEnabled(bool(ShowNotesWindowHook));
}

// Also called by Command2_Click to refresh the list, so each step here must bear repeating.
void InputForm::FillConnectList()
{
    setWindowTitle(QStringLiteral("NoxTalk: ") + FixWidth(AddressGroups.value(CurrentAddressGroup), 20));
    LabelInput->setText(QStringLiteral("Connect To A User:"));
    Command2->show();
    Label20->show();
    TextInput->hide();
    TextHostName->show();
    fillFromGroup();
}

void InputForm::FillNoteList()
{
    setWindowTitle(QStringLiteral("NoxNotes"));
    LabelInput->setText(QStringLiteral("Send A Note To User:"));
    // The combo takes over the hidden button's width: 2880 + 1320 = 4200 twips. Another call would
    // widen it further, so this runs once, from Form_Load.
    TextHostName->resize(TextHostName->width() + Command2->width(), TextHostName->height());
    TextInput->hide();
    TextHostName->show();
    fillFromGroup();
}

void InputForm::fillFromGroup()
{
    TextHostName->clear();
    LoadAddressGroup(CurrentAddressGroup);
    for (const AddressRecord &a : AddressBook)
        TextHostName->addItem(a.Email);
    // findText gives -1 for an address that is not in the group, which leaves nothing selected;
    // Okay then stores an empty Target in mode 3 and does nothing in mode 5.
    TextHostName->setCurrentIndex(TextHostName->findText(Trim(OwnProfile.Target), Qt::MatchExactly));
}

void InputForm::enableMainWindow()
{
    if (PromptMainWindow)
        PromptMainWindow->setEnabled(true);
}

void InputForm::ComOkay_Click()
{
    QPointer<InputForm> self(this);
    switch (m_mode) {
    case 1: case 6: case 7: case 8:
        InputResult = Trim(TextInput->text());
        break;
    case 3: {
        // 1 stands for Okay. It must be set before the prompt closes, because Form_Unload turns a
        // remaining 0 into 2, the value for cancelled.
        DialogResult = 1;
        enableMainWindow();
        const QString picked = TextHostName->currentIndex() >= 0 ? TextHostName->currentText() : QString();
        UpdateOwnProfile([&picked](SessionProfile &p) { p.Target = picked; });
        if (!self)
            return; // closed while the password store was asked
        break;
    }
    case 9:
        InputResult = Trim(TextInput->text());
        DialogResult = 1;
        enableMainWindow();
        break;
    case 5: {
        if (TextHostName->currentIndex() < 0 || !ShowNotesWindowHook)
            return;
        SetBusy(true);
        NoteRecipient = TextHostName->currentText();
        NoteMode = 1;
        ShowNotesWindowHook();
        if (!self)
            return; // closed while the notes window was open (the program is ending)
        break;
    }
    default:
        break;
    }
    closeByButton();
}

void InputForm::closeByButton()
{
    const int16_t mode = m_mode;
    done(QDialog::Accepted);
    // Comes after done(), whose Form_Unload has enabled the main window again; a disabled window
    // cannot take the focus.
    if (mode == 3 && PromptMainWindow) {
        PromptMainWindow->activateWindow();
        PromptMainWindow->setFocus();
    }
    InputMode = 0;
}

void InputForm::Command1_Click()
{
    // Mode 3 reports a cancel through DialogResult, the others through an empty InputResult. Mode
    // 9 leaves DialogResult alone here; if it is still 0, Form_Unload makes it 2.
    if (m_mode != 3) {
        InputResult.clear();
    } else {
        enableMainWindow();
        DialogResult = 2;
    }
    InputMode = 0;
    done(QDialog::Rejected);
}

void InputForm::reject() { Command1_Click(); }

void InputForm::done(int r)
{
    Form_Unload();
    QDialog::done(r);
}

void InputForm::Form_Unload()
{
    // The destructor may run after a newer prompt has opened; without this guard it would reset
    // that prompt's InputMode and DialogResult.
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (DialogResult == 0)
        DialogResult = 2;
    enableMainWindow();
    InputMode = 0;
    if (g_openPrompt == this)
        g_openPrompt = nullptr;
}

void InputForm::Command2_Click()
{
    if (!OpenAddressBookHook)
        return;
    QPointer<InputForm> self(this);
    // Blocks input to the prompt, so that a second click cannot open the book again while the
    // nested wait runs.
    setEnabled(false);
    SetBusy(true);
    // Cleared before the book opens, so that a book which closes at once is not waited for forever.
    AddressFormDone = false;
    OpenAddressBookHook();
    waitWhileOpen(self, [] { return AddressFormDone; });
    if (!self)
        return; // the prompt was closed while the address book was open
    setEnabled(true);
    FillConnectList();
}

void InputForm::Label20_Click()
{
    if (!OpenBrowserHook)
        return;
    QPointer<InputForm> self(this);
    SetBusy(true);
    LinksActive = 1;
    // Only an address picked in this visit to the browser counts.
    AddressToAdd.clear();
    OpenBrowserHook();
    // SurferFormOpen must be true by the time the hook returns, or this wait ends at once. The
    // prompt stays enabled meanwhile, so the user can close it.
    waitWhileOpen(self, [] { return !SurferFormOpen; });
    if (!self)
        return; // the prompt was closed while the browser was open
    SetBusy(false);
    const QString picked = Trim(AddressToAdd);
    if (picked.isEmpty())
        return;
    const int index = TextHostName->findText(picked, Qt::MatchExactly);
    if (index >= 0) {
        TextHostName->setCurrentIndex(index);
        TextHostName->setFocus();
    } else {
        Command2_Click(); // so that the user can add the address
    }
}

bool InputForm::event(QEvent *e)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not move the prompt back to the centre.
    if (e->type() == QEvent::Show && !e->spontaneous()) {
        CentreOnScreen(this);
        SetBusy(false);
    } else if (e->type() == QEvent::WindowActivate) {
        SetBusy(false);
    }
    return QDialog::event(e);
}

void InputForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Restored from a zero timer, because resizing here would nest another resize event. The size
    // is compared again since it may be right by then.
    if (m_openSize.isValid() && e->size() != m_openSize)
        QTimer::singleShot(0, this, [this] {
            if (size() != m_openSize)
                resize(m_openSize);
        });
}

bool InputForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == TextInput && e->type() == QEvent::FocusIn) {
        // Deferred, so that a mouse click that brought the focus does not undo the selection.
        QTimer::singleShot(0, TextInput, [box = TextInput] { box->selectAll(); });
    }
    return QDialog::eventFilter(watched, e);
}

// False as soon as Form_Unload has run, even if the window is not yet deleted.
bool InputPromptOpen() { return !g_openPrompt.isNull(); }

void ShowInputPrompt()
{
    if (g_openPrompt) {
        // The hand-over variables belong to the open prompt: the new request is refused, reads
        // as cancelled, and the open prompt's mode stays in force.
        Beep();
        const int16_t refused = InputMode;
        InputMode = g_openPrompt->mode();
        InputResult.clear();
        // When the open prompt is itself a waiting one, DialogResult is left alone, since a 2
        // would tell that prompt's caller it was cancelled.
        if (InputForm::isWaitingMode(refused) && !InputForm::isWaitingMode(g_openPrompt->mode()))
            DialogResult = 2; // nobody else waits on it now
        return;
    }
    if (!InputForm::isKnownMode(InputMode)) {
        InputResult.clear();
        InputMode = 0;
        return;
    }
    auto *form = new InputForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    // A waiting mode returns with the window open and the answer still to come. exec() returns
    // after closing and deletes the form, so form must not be used below.
    if (InputForm::isWaitingMode(form->mode())) {
        form->setModal(false);
        form->show();
        form->raise();
        form->activateWindow();
    } else {
        form->exec();
    }
}

} // namespace nox
