#include "mail/AddressForm.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "mail/MailUi.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "platform/windowutil.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/RestrictCombo.h"
#include "shared/SystemColours.h"
#include "shared/ToolHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox {

namespace {
// Set by the first form built while none is alive. QPointer turns null when that form is
// destroyed, so testing it tells whether a book exists.
QPointer<AddressForm> g_book;

// Widths are in characters and are applied by storeField: a 15-character user name is stored as
// its first 12.
constexpr int kUserNameWidth = 12;
constexpr int kRealNameWidth = 20;
constexpr int kCommentsWidth = 200;

const QString kInvalidToConnect = QStringLiteral(
    "Invalid User Email Address. You Must Use A Valid Email Address To Identify The User You Want To Connect To.");
const QString kInvalidToIdentify =
    QStringLiteral("Invalid User Email Address. You Must Use A Valid Email Address To Identify A User.");
const QString kOwnAddress = QStringLiteral("Invalid User Email Address.  You Must Use Somebody Else's!");

// Sets SuppressEvents for a selection made by code, and puts back what it was.
class Suppress {
public:
    Suppress() : m_was(SuppressEvents) { SuppressEvents = true; }
    // Restoring the earlier value instead of false lets guards nest: when an inner one ends, an
    // outer one still suppresses events.
    ~Suppress() { SuppressEvents = m_was; }

private:
    bool m_was;
};

// Searches the top-level windows, since no pointer to the prompt is kept here. Null means that no
// prompt in mode 3 exists.
InputForm *openPrompt()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<InputForm *>(w); p && p->mode() == 3)
            return p;
    return nullptr;
}
} // namespace

// Builds the widgets, connects them and only then runs Form_Load, because selecting an entry
// during the load fills the boxes through the connected TextHostName_Click.
AddressForm::AddressForm(QWidget *parent) : QDialog(parent)
{
    if (!g_book)
        g_book = this;
    setObjectName(QStringLiteral("AddressForm"));
    setWindowTitle(QStringLiteral("NoxConference Address Book"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    TextHostName = new RestrictCombo(this);
    TextHostName->setObjectName(QStringLiteral("TextHostName"));
    TextHostName->TextLine->setAccessibleName(QStringLiteral("Email Address"));
    TextHostName->TextLine->setMaxLength(32767);
    TextHostName->List->setAccessibleName(QStringLiteral("Addresses"));
    TextUsername = new QLineEdit(this);
    TextUsername->setObjectName(QStringLiteral("TextUsername"));
    TextName = new QLineEdit(this);
    TextName->setObjectName(QStringLiteral("TextName"));
    TextComments = new QPlainTextEdit(this);
    TextComments->setObjectName(QStringLiteral("TextComments"));
    TextComments->setTabChangesFocus(true);
    auto caption = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    QLabel *userLabel = caption(QStringLiteral("Username:"), TextUsername);
    QLabel *nameLabel = caption(QStringLiteral("Real Name:"), TextName);
    QLabel *commentsLabel = caption(QStringLiteral("Comments:"), TextComments);

    Label1 = new QLabel(QStringLiteral("General Addresses"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    auto *groups = new QVBoxLayout;
    for (int i = 0; i < 6; ++i) {
        Option1[i] = new QRadioButton(this);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // Buttons 1 to 5 stay hidden until ShowGroupNames finds a named group for them.
        Option1[i]->setVisible(i == 0);
        groups->addWidget(Option1[i]);
        // Moving from group 0 to group 2 toggles both buttons, one off and one on. The test lets
        // only the newly checked one switch groups.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    Option1[0]->setText(QStringLiteral("General Addresses"));
    groups->addStretch(1);

    auto button = [this](const char *name, const QString &text) { return NamedButton(this, name, text); };
    ComAdd = button("ComAdd", QStringLiteral("&Add"));
    ComDelete = button("ComDelete", QStringLiteral("&Delete"));
    ComOkay = button("ComOkay", QStringLiteral("&Close"));
    Command1 = button("Command1", QStringLiteral("&Cancel"));
    ComEmail = button("ComEmail", QStringLiteral("&NoxMail"));
    ComNote = button("ComNote", QStringLiteral("&NoxNote"));
    ComWho = button("ComWho", QStringLiteral("&Whois"));
    Command2 = button("Command2", QStringLiteral("Add &Group"));

    auto *fields = new QGridLayout;
    fields->addWidget(userLabel, 0, 0);
    fields->addWidget(TextUsername, 0, 1);
    fields->addWidget(nameLabel, 1, 0);
    fields->addWidget(TextName, 1, 1);
    fields->addWidget(commentsLabel, 2, 0, Qt::AlignTop);
    fields->addWidget(TextComments, 2, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(TextHostName, 1);
    auto *middle = new QVBoxLayout;
    middle->addLayout(fields, 1);
    middle->addLayout(groups);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {ComAdd, ComDelete, ComEmail, ComNote, ComWho, Command2})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ComOkay);
    buttons->addWidget(Command1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    // Must precede Form_Load, which fixes the window at the size it has by then.
    resize(620, 330);

    connect(TextHostName, &RestrictCombo::itemChosen, this, &AddressForm::TextHostName_Click);
    // Typing another address leaves the entry that was chosen: the boxes then belong to nobody,
    // so that what is typed next cannot land in the wrong entry's record.
    connect(TextHostName->TextLine, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited reports only the user's own typing, so filling the line from code does not
        // drop the selection. There is also nothing to drop when no entry is chosen or the text
        // still equals the chosen one.
        const int index = selectedIndex();
        if (index < 0 || text == TextHostName->item(index))
            return;
        const Suppress quiet;
        TextHostName->setListIndex(-1);
        showEntry(-1);
        updateBoxes();
    });
    connect(ComAdd, &QPushButton::clicked, this, &AddressForm::ComAdd_Click);
    connect(ComDelete, &QPushButton::clicked, this, &AddressForm::ComDelete_Click);
    connect(ComOkay, &QPushButton::clicked, this, &AddressForm::ComOkay_Click);
    connect(Command1, &QPushButton::clicked, this, &AddressForm::Command1_Click);
    connect(ComEmail, &QPushButton::clicked, this, &AddressForm::ComEmail_Click);
    connect(ComNote, &QPushButton::clicked, this, &AddressForm::ComNote_Click);
    connect(ComWho, &QPushButton::clicked, this, &AddressForm::ComWho_Click);
    connect(Command2, &QPushButton::clicked, this, &AddressForm::Command2_Click);
    // Every change of a box goes into the selected entry's record at once.
    connect(TextUsername, &QLineEdit::textChanged, this,
            [this](const QString &t) { storeField(&AddressRecord::UserName, kUserNameWidth, t); });
    connect(TextName, &QLineEdit::textChanged, this,
            [this](const QString &t) { storeField(&AddressRecord::RealName, kRealNameWidth, t); });
    connect(TextComments, &QPlainTextEdit::textChanged, this, [this] {
        QString t = TextComments->toPlainText();
        if (t.size() > kCommentsWidth) { // the box holds at most 200 characters
            t.truncate(kCommentsWidth);
            // setPlainText would emit textChanged and enter this handler again. With signals
            // blocked, a pasted text of 250 characters is cut to 200 and stored once, below. The
            // cursor must then be moved, because setPlainText puts it at the start.
            const QSignalBlocker block(TextComments);
            TextComments->setPlainText(t);
            TextComments->moveCursor(QTextCursor::End);
        }
        storeField(&AddressRecord::Comments, kCommentsWidth, t);
    });

    Form_Load();
}

AddressForm::~AddressForm()
{
    // Covers a form destroyed without passing through closeByButton, which clears the flag itself.
    AddressFormOpen = false;
}

void AddressForm::Form_Load()
{
    // 1.
    for (QWidget *w : std::initializer_list<QWidget *>{TextHostName->TextLine, TextHostName->List, TextUsername,
                                                       TextName, TextComments})
        ApplySystemColours(w);
    setFixedSize(size()); // the window keeps the size it opened with
    CentreOnScreen(this);
    // 2.
    AddressFormOpen = true;
    ClosingByButton = 0;
    TextHostName->setText(QString());
    ShowGroupNames();
    // 3. The composer is already open (and may be what opened the book).
    if (MessageFormOpen) {
        ComEmail->setEnabled(false);
        ComWho->setEnabled(false);
    }
    if (!OpenComposerHook)
        ComEmail->setEnabled(false);
    if (!OpenWhoisHook)
        ComWho->setEnabled(false);
    ComNote->setEnabled(bool(ShowNotesWindowHook));
    // 4.
    m_book.load(CurrentAddressGroup);
    fillList();
    // The book opens on the entry the profile's Target names; if this group does not hold it,
    // nothing is selected.
    const int target = m_book.indexOf(Trim(OwnProfile.Target));
    if (target >= 0)
        selectEntry(target);
    // 5.
    if (!AddressToAdd.isEmpty()) {
        TextHostName->setText(AddressToAdd);
        const int listed = m_book.indexOf(Trim(AddressToAdd));
        if (listed >= 0)
            selectEntry(listed);
        // Selecting a listed entry puts its stored text in the line, so the requested address is
        // written there once more.
        TextHostName->setText(AddressToAdd);
        AddressToAdd.clear();
    }
    // selectEntry does this too, but it has not run when neither address was found, and the boxes
    // must then be read-only.
    updateBoxes();
    if (AddressFormLoadedHook)
        AddressFormLoadedHook(this);
}

void AddressForm::ShowGroupNames()
{
    for (int i = 0; i < 6; ++i) {
        // A slot missing from AddressGroups counts as free, except slot 0, which falls back to the
        // general group's name.
        const QString name = Trim(AddressGroups.value(i, i == 0 ? GeneralGroupName : FreeGroupName));
        if (name == FreeGroupName)
            continue;
        Option1[i]->setText(name);
        Option1[i]->setVisible(true);
        if (i == CurrentAddressGroup) {
            const Suppress quiet;
            // A button that is already checked emits no toggled signal, so the label is set here.
            // Otherwise setChecked reaches Option1_Click, which sets the label and then returns
            // because events are suppressed, without saving or loading a group.
            if (Option1[i]->isChecked())
                Label1->setText(name);
            Option1[i]->setChecked(true);
        }
    }
}

void AddressForm::Option1_Click(int index)
{
    Label1->setText(Option1[index]->text());
    if (SuppressEvents)
        return;
    SetBusy(true);
    SaveAddressGroup(); // the group being left
    // The order matters: LoadAddressGroup replaces the working copy, so the old group has to be
    // saved before it, and it reads CurrentAddressGroup, so the new index has to be in place.
    CurrentAddressGroup = int16_t(index);
    LoadAddressGroup();
    SetBusy(false);
}

// Replaces the working copy with the group in CurrentAddressGroup. Edits that have not been saved
// by then are lost, so callers save first.
void AddressForm::LoadAddressGroup()
{
    m_book.load(CurrentAddressGroup);
    AddressBookCancelled = false;
    fillList();
    showFirstEntry();
    TextHostName->List->setFocus();
}

void AddressForm::showFirstEntry()
{
    {
        // Clears the line and the boxes first, so that an empty group does not go on showing the
        // previous group's entry.
        const Suppress quiet;
        TextHostName->setText(QString());
        showEntry(-1);
    }
    // Runs after the guard has ended; under it TextHostName_Click would return at once and leave
    // the boxes empty.
    if (m_book.count() > 0)
        selectEntry(0);
    updateBoxes();
}

// The list shows the working copy's entries in their order, nothing selected.
void AddressForm::fillList()
{
    const Suppress quiet;
    QStringList items;
    // Row i of the list must be entry i of m_book, because the selected row is used directly as an
    // index into the book. addEntry and ComDelete_Click therefore change both at the same
    // position.
    for (const AddressRecord &a : m_book.entries())
        items.append(a.Email);
    TextHostName->setItems(items);
}

void AddressForm::SaveAddressGroup()
{
    // A failed write keeps the old file whole; the steps after it still run.
    m_book.save();
    m_book.publish();
}

int AddressForm::selectedIndex() const
{
    return TextHostName->listIndex();
}

void AddressForm::selectEntry(int index)
{
    TextHostName->setListIndex(index); // runs TextHostName_Click
    updateBoxes();
}

void AddressForm::TextHostName_Click(int index)
{
    if (SuppressEvents || index < 0 || index >= m_book.count())
        return;
    TextHostName->setText(TextHostName->item(index));
    showEntry(index);
    updateBoxes();
}

void AddressForm::showEntry(int index)
{
    // Filling the boxes emits textChanged, which calls storeField. The flag makes it ignore those
    // calls; without it, clearing the boxes while a row is still selected, as addEntry can do,
    // would blank that entry's record.
    m_filling = true;
    if (index < 0) {
        TextUsername->clear();
        TextName->clear();
        TextComments->clear();
    } else {
        const AddressRecord &a = m_book.entries().at(index);
        TextUsername->setText(Trim(a.UserName));
        TextName->setText(Trim(a.RealName));
        TextComments->setPlainText(Trim(a.Comments));
    }
    m_filling = false;
}

// The member pointer says which field of the record to write, so one method serves all three
// boxes. The change stays in the working copy until the group is saved.
void AddressForm::storeField(QString AddressRecord::*field, int width, const QString &text)
{
    const int index = selectedIndex();
    if (m_filling || index < 0 || index >= m_book.count())
        return;
    m_book.at(index).*field = Left(text, width);
}

// While no entry is selected, the three boxes take no typing.
void AddressForm::updateBoxes()
{
    const bool editable = selectedIndex() >= 0;
    TextUsername->setReadOnly(!editable);
    TextName->setReadOnly(!editable);
    TextComments->setReadOnly(!editable);
}

// Returns true only when a new entry was inserted and selected. Malformed text and the user's own
// address are refused with a message; an address already in the group just clears the line.
bool AddressForm::addEntry(const QString &text, const QString &invalidMessage)
{
    const QString t = Trim(text);
    if (!LooksLikeAddress(text)) {
        MsgBox(invalidMessage);
        TextHostName->focusText();
        return false;
    }
    if (t == Trim(OwnProfile.Email)) {
        MsgBox(kOwnAddress);
        TextHostName->focusText();
        return false;
    }
    if (m_book.indexOf(t) >= 0) {
        TextHostName->setText(QString());
        TextHostName->focusText();
        return false;
    }
    // The book decides where the entry goes, and k carries that position to the list so that both
    // stay in step.
    const int k = m_book.insert(t);
    {
        const Suppress quiet;
        TextHostName->List->insertItem(k, t);
        showEntry(-1);
    }
    // Selected outside the guard, so that TextHostName_Click runs and shows the new record.
    selectEntry(k);
    TextUsername->setFocus();
    return true;
}

void AddressForm::ComAdd_Click()
{
    addEntry(TextHostName->text(), kInvalidToConnect);
}

void AddressForm::ComDelete_Click()
{
    const int index = selectedIndex();
    if (index < 0) {
        MsgBox(QStringLiteral("You Must First Select An Address To Delete."));
        return;
    }
    QPointer<AddressForm> self(this);
    const MsgResult answer = MsgBox(QStringLiteral("Delete Address ") + TextHostName->item(index) + u'?',
                                    MsgButtons::YesNo, MsgIcon::Question);
    // The form may be destroyed while the question is open; self is then null and no member may be
    // touched.
    if (!self || answer != MsgResult::Yes)
        return;
    m_book.remove(index);
    {
        const Suppress quiet;
        // takeItem hands the item over to the caller, hence the delete. The list can make a
        // neighbouring row current at that point, so the index is reset before showFirstEntry
        // clears the boxes.
        delete TextHostName->List->takeItem(index);
        TextHostName->setListIndex(-1);
    }
    showFirstEntry();
}

// Finds the window that gets input and focus back when the book closes: the open prompt if
// InputMode is 3, otherwise the main window. The result can be null, and callers test for it.
QWidget *AddressForm::openerWindow() const
{
    if (InputMode == 3)
        if (InputForm *prompt = openPrompt())
            return prompt;
    return PromptMainWindow.data();
}

void AddressForm::enableOpener()
{
    if (QWidget *w = openerWindow())
        w->setEnabled(true);
}

// Shared ending of ComOkay_Click and Command1_Click. With AddressFormPrefill set, the opener is
// neither enabled nor activated. Otherwise it is enabled before the book closes, since a disabled
// window could not take the focus given to it at the end.
void AddressForm::closeByButton()
{
    const bool prefill = AddressFormPrefill != 0;
    QPointer<QWidget> opener = prefill ? nullptr : openerWindow();
    if (!prefill)
        enableOpener();
    ClosingByButton = 1;
    AddressFormOpen = false;
    done(QDialog::Accepted);
    // Applies to the modeless book; ShowAddressFormModal deletes its own. deleteLater waits for
    // the event loop, so the button handler that called this can still finish.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater(); // the prompt's book goes as it closes
    if (opener) {
        opener->activateWindow();
        opener->setFocus();
    }
}

// Checks the typed address, adds it if it is new, saves the group, stores the address as Target
// and closes. A refusal leaves the book open with nothing saved. Listed addresses bypass addEntry,
// because its false for a duplicate would keep the book from closing.
void AddressForm::ComOkay_Click()
{
    QPointer<AddressForm> self(this);
    // 1.
    const QString typed = TextHostName->text();
    if (!LooksLikeAddress(typed)) {
        MsgBox(kInvalidToIdentify);
        TextHostName->focusText();
        return;
    }
    if (Trim(typed) == Trim(OwnProfile.Email)) {
        MsgBox(kOwnAddress);
        TextHostName->focusText();
        return;
    }
    // 2.
    if (m_book.indexOf(Trim(typed)) < 0 && !addEntry(typed, kInvalidToIdentify))
        return;
    // 3.
    AddressBookCancelled = false;
    SaveAddressGroup();
    // 4.
    const QString chosen = TextHostName->text();
    UpdateOwnProfile([&chosen](SessionProfile &p) { p.Target = chosen; });
    if (!self)
        return;
    // 5.-7.
    closeByButton();
    // 8.
    AddressFormDone = true;
}

void AddressForm::Command1_Click()
{
    // The working copy goes: the group file and the group in memory stay as they were.
    AddressFormDone = true;
    // Groups left earlier keep their changes, because Option1_Click saved them at the switch.
    AddressBookCancelled = true;
    closeByButton();
}

// Escape and the title bar's close button both arrive here. They do nothing while ClosingByButton
// is 0, so the user has to leave through ComOkay or Command1, which set the flags callers read.
void AddressForm::reject()
{
    if (ClosingByButton)
        QDialog::reject();
}

bool AddressForm::event(QEvent *e)
{
    // ComNote_Click turns the busy state on and returns without ending it; it ends here, when the
    // book becomes active again.
    if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QDialog::event(e);
}

void AddressForm::ComEmail_Click()
{
    const QString t = Trim(TextHostName->text());
    if (t.isEmpty() || !OpenComposerHook) {
        Beep();
        return;
    }
    // The form can be destroyed during the wait below, so self is tested before any member is
    // used. The loop starts another wait if one returns with the composer still open, and stops at
    // shutdown.
    QPointer<AddressForm> self(this);
    setCursor(Qt::WaitCursor);
    OpenComposerFor(t);
    // The composer is the book's modal child: the book waits until it has closed.
    while (self && MessageFormOpen && !IsShuttingDown())
        WaitUntil([&] { return !self || !MessageFormOpen; }, 3600.0);
    if (self)
        unsetCursor();
}

void AddressForm::ComNote_Click()
{
    const int index = selectedIndex();
    // With no entry selected there is nobody to write to.
    if (index < 0 || !ShowNotesWindowHook || TextHostName->item(index) == Trim(OwnProfile.Email)) {
        Beep();
        return;
    }
    SetBusy(true);
    // Recipient and mode travel in globals, so both have to be set before the hook runs.
    NoteRecipient = TextHostName->item(index);
    NoteMode = 1;
    ShowNotesWindowHook();
}

void AddressForm::ComWho_Click()
{
    const QString t = Trim(TextHostName->text());
    const int at = t.indexOf(u'@');
    if (t.isEmpty() || at < 0 || !OpenWhoisHook) {
        Beep();
        return;
    }
    MailToAddress = t.mid(at + 1);
    OpenWhoisHook();
}

void AddressForm::Command2_Click()
{
    if (!OpenGroupEditorHook) {
        Beep();
        return;
    }
    QPointer<AddressForm> self(this);
    SetBusy(true);
    OpenGroupEditorHook();
    SetBusy(false);
    if (!self)
        return;
    for (int i = 0; i <= 5; ++i) {
        const QString name = Trim(AddressGroups.value(i, i == 0 ? GeneralGroupName : FreeGroupName));
        if (name != FreeGroupName) {
            Option1[i]->setText(name);
            Option1[i]->setVisible(true);
        } else {
            Option1[i]->setText(QString());
            Option1[i]->setVisible(false);
        }
    }
    // The entries go back to their own group's file, unless the editor deleted that group with
    // its members.
    const bool deleted = m_book.group() != 0 && !QFile::exists(AddressGroupPath(m_book.group()));
    if (!deleted)
        m_book.save();
    {
        const Suppress quiet;
        Option1[0]->setChecked(true);
        Label1->setText(Option1[0]->text());
    }
    CurrentAddressGroup = 0;
    LoadAddressGroup();
}

// ---------------------------------------------------------------------------------------------

AddressForm *TheAddressForm()
{
    return g_book.data();
}

namespace {
// One address book at a time: a second opener is shown the open one, with its address to add.
bool bringOpenBookForward()
{
    if (!g_book)
        return false;
    if (!AddressToAdd.isEmpty()) {
        // The address only goes into the text line; it joins the group when the user presses
        // ComAdd or ComOkay.
        g_book->TextHostName->setText(AddressToAdd);
        AddressToAdd.clear();
    }
    g_book->raise();
    g_book->activateWindow();
    return true;
}
} // namespace

void ShowAddressFormModal()
{
    // With a book already open this returns at once, not when that book closes, so a return does
    // not prove that the user has finished.
    if (bringOpenBookForward())
        return;
    // QPointer covers a form destroyed while exec runs: the delete then gets null and does
    // nothing.
    QPointer<AddressForm> form = new AddressForm;
    form->exec();
    delete form.data();
}

void OpenAddressFormModeless()
{
    if (bringOpenBookForward())
        return;
    auto *form = new AddressForm;
    // No caller holds this form, so it has to delete itself; closeByButton tests the same
    // attribute.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    form->raise();
    form->activateWindow();
}

// Sets known to 1 only if PickedAddress is already known. Text without both an @ and a dot gives 0
// and opens nothing. An unknown address opens the book with it filled in, and known stays 0 even
// if the user adds it there.
void EnsureAddressKnown(int16_t &known)
{
    known = 0;
    if (!PickedAddress.contains(u'@') || !PickedAddress.contains(u'.'))
        return;
    // Before any window has loaded a group in this run, the current group comes from its file.
    if (!AddressGroupPublished())
        nox::LoadAddressGroup(CurrentAddressGroup);
    if (IsKnownAddress(PickedAddress)) {
        known = 1;
        return;
    }
    AddressToAdd = PickedAddress;
    ShowAddressFormModal();
}

} // namespace nox
