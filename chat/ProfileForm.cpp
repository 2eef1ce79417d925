#include "chat/ProfileForm.h"
#include "chat/WhoForm.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "chat/NoxForm.h"
#include "mail/core/AddressBook.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "platform/windowutil.h"
#include "shared/BrowserBridge.h"
#include "shared/PromptHooks.h"
#include "shared/ToolHooks.h"
#include "shared/SystemColours.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/SessionProfile.h"

namespace nox {

namespace {
// Turns null by itself when the window is deleted, which is how ProfileWindow knows to make a new
// one.
QPointer<ProfileForm> g_profile;

QString crlf() { return QString::fromLatin1(CrLf); }

bool isWordBreak(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t';
}
} // namespace

// Returns the word around a position without surrounding brackets, quotes and punctuation. In "see
// (abc), now" position 6 spans "(abc)," and gives "abc"; position 10, the space after it, gives
// the same.
QString WordAt(const QString &text, int pos)
{
    if (text.isEmpty())
        return {};
    // A caret at the very end of a five-character text is at 5 and becomes 4. The range needs at
    // least one character, hence the test for empty text above.
    pos = std::clamp(pos, 0, int(text.size()) - 1);
    if (isWordBreak(text.at(pos)) && pos > 0 && !isWordBreak(text.at(pos - 1)))
        --pos; // the caret just after a word
    if (isWordBreak(text.at(pos)))
        return {};
    int start = pos;
    while (start > 0 && !isWordBreak(text.at(start - 1)))
        --start;
    int end = pos;
    while (end < text.size() && !isWordBreak(text.at(end)))
        ++end;
    QString w = text.mid(start, end - start);
    static const QString trimChars = QStringLiteral("<>()[]{}\"',;:");
    while (!w.isEmpty() && trimChars.contains(w.front()))
        w.remove(0, 1);
    // A full stop is cut at the end only, so one that closes a sentence goes and a leading one
    // stays. A word made up only of these characters comes out empty.
    while (!w.isEmpty() && (trimChars.contains(w.back()) || w.back() == u'.'))
        w.chop(1);
    return w;
}

ProfileForm::ProfileForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(QStringLiteral("User Profile"));
    setAttribute(Qt::WA_DeleteOnClose); // closing unloads it; the next reply loads it again
    Label1 = new QPlainTextEdit(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setReadOnly(true);
    // Set after setReadOnly, which resets these flags; the other way round, selecting by keyboard
    // would be lost.
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Label1->setAccessibleName(QStringLiteral("Profile"));
    QFont fixed(FixedFontName.isEmpty() ? QStringLiteral("Courier New") : FixedFontName);
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(10);
    Label1->setFont(fixed);
    Label1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A scrolling text box gets its mouse events on the viewport, so a filter on Label1 itself
    // would not see the clicks.
    Label1->viewport()->installEventFilter(this);

    Command3 = new QPushButton(QStringLiteral("&Whois"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command2 = new QPushButton(QStringLiteral("&Add User To Address Book"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    for (QPushButton *b : {Command1, Command2, Command3})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    resize(520, 240);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    // Load.
    CentreOnScreen(this);
    // Stays true for as long as the window object exists, hidden or not; the destructor clears it.
    ProfileWindowOpen = true;
    ApplySystemColours(Label1);
    if (NoxForm *main = MainFormIfLoaded())
        main->registerToolWindow(ToolWindow::Profile, this);
    updateButtons();
}

ProfileForm::~ProfileForm()
{
    ProfileWindowOpen = false;
}

// The labels are padded to 13 characters so the values line up. Command2_Click depends on this
// width and on the "E-Mail" label to find the address.
QString ProfileForm::ProfileText(const SessionProfile &p)
{
    const QString nl = crlf();
    return QStringLiteral("Name       : ") + Trim(p.UserName) + nl + QStringLiteral("City       : ") + Trim(p.City) + nl
        + QStringLiteral("Country    : ") + Trim(p.Country) + nl + QStringLiteral("E-Mail     : ") + Trim(p.Email) + nl
        + nl + QStringLiteral("Interests  : ") + Trim(p.Interests) + nl;
}

void ProfileForm::showProfile(const SessionProfile &p)
{
    m_email = Trim(p.Email);
    Label1->setPlainText(ProfileText(p));
    // The box is named "Profile"; what it says is the profile itself.
    Label1->setAccessibleDescription(Label1->toPlainText());
    updateButtons();
    show();
    raise();
    activateWindow();
}

// The state is only worked out at construction and in showProfile, so the click handlers test the
// hook and the launcher again.
void ProfileForm::updateButtons()
{
    NoxForm *main = MainFormIfLoaded();
    Command3->setEnabled(main && bool(main->launchers().whois));
    Command2->setEnabled(bool(OpenAddressBookModalHook));
}

bool ProfileForm::event(QEvent *e)
{
    // Ends the busy state once the window is up. Spontaneous show events come from the window
    // system, such as on restoring a minimised window, and are left out.
    if (e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && !e->spontaneous()))
        SetBusy(false);
    return QWidget::event(e);
}

bool ProfileForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Label1->viewport()) {
        // The filter sees the press before the text box has moved its caret. Queuing the call lets
        // the box handle the event first, so the handler reads the new position.
        if (e->type() == QEvent::MouseButtonPress)
            QMetaObject::invokeMethod(this, [this] { Label1_MouseDown(); }, Qt::QueuedConnection);
        else if (e->type() == QEvent::MouseButtonDblClick)
            QMetaObject::invokeMethod(this, [this] { Label1_DblClick(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

void ProfileForm::Label1_MouseDown()
{
    // The caret's position in the text as the box counts it (lines end in CR LF).
    const QTextCursor c = Label1->textCursor();
    const QString text = Label1->toPlainText();
    PickAddressInBox(text, c.position());
}

void ProfileForm::Label1_DblClick()
{
    // Picks again at the present caret, so the address does not depend on an earlier click.
    Label1_MouseDown();
    const QString address = PickedAddress;
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return;
    // The address is another user's text: only a well-formed web address goes to the browser.
    if (!IsSafePeerUrl(address))
        return;
    OpenUrlInExternalBrowser(address);
}

void ProfileForm::Command1_Click()
{
    close();
}

void ProfileForm::Command2_Click()
{
    if (!OpenAddressBookModalHook)
        return;
    QPointer<ProfileForm> self(this);
    // The profile's e-mail: the word 15 characters after the first "E-Mail" of the text.
    const QString text = Label1->toPlainText();
    // InStr counts from 1 and gives 0 when the label is not found.
    const int label = InStr(text, QStringLiteral("E-Mail"));
    // The value begins 13 characters after the label's start, so counted from 0 this position is
    // the value's fourth character. A different label width in ProfileText would move it.
    if (label > 0)
        PickAddressInBox(text, label + 15);
    const QString email = PickedAddress;
    // PickedAddress may still hold a word from an earlier click, so it counts only when the label
    // was found. Without a plausible address the book still opens, with AddressToAdd left
    // unchanged.
    if (label > 0 && email.contains(u'@') && email.contains(u'.')) {
        // The group has to be loaded before IsKnownAddress can search it.
        if (!AddressGroupPublished())
            LoadAddressGroup(CurrentAddressGroup);
        if (IsKnownAddress(email)) {
            MsgBox(QStringLiteral("This Address Is Already In The Book!"));
            return;
        }
        AddressToAdd = email;
    }
    setCursor(Qt::WaitCursor);
    // Set only while the modal address book is open, so a later opening by another route is not
    // prefilled.
    AddressFormPrefill = 1;
    OpenAddressBookModalHook();
    AddressFormPrefill = 0;
    // The profile window can be deleted while the address book is open, and then there is no
    // cursor to restore.
    if (self)
        unsetCursor();
}

void ProfileForm::Command3_Click()
{
    NoxForm *main = MainFormIfLoaded();
    if (!main || !main->launchers().whois)
        return;
    const int at = m_email.indexOf(u'@');
    // Without an @ there is no host to look up, so the window stays open and only beeps.
    if (at < 0) {
        Beep();
        return;
    }
    QPointer<ProfileForm> self(this);
    // Only the part after the @ is handed to the whois window.
    MailToAddress = m_email.mid(at + 1);
    SetBusy(true);
    // Modal: the profile stays behind the look-up until the whois window closes.
    ShowWhoFormModal();
    SetBusy(false);
    // Closing also deletes the window, so nothing may use it afterwards.
    if (self)
        close();
}

ProfileForm *ProfileWindow()
{
    if (!g_profile)
        g_profile = new ProfileForm;
    return g_profile;
}

ProfileForm *ProfileWindowIfLoaded()
{
    return g_profile.data();
}

void UnloadProfileWindow()
{
    // Deletes at once without going through close. Does nothing when no window is loaded, since
    // deleting a null pointer is allowed.
    delete g_profile.data();
}

} // namespace nox
