/*
 * Lets the user edit the fields of OwnProfile in a modal dialog. The constructor builds the boxes,
 * connects them and ends with Form_Load, which copies the profile into visible and hidden boxes
 * alike. While the user types, limitInterests keeps the interests text within its stored length.
 * Continue runs the checks in ComOkay_Click and hands UpdateOwnProfile a callback that copies the
 * boxes back, so a hidden box returns what it was loaded with. Line breaks are a single LF inside
 * the box and CR LF in the profile, and both the length limit and the copying back allow for that.
 */
#include "shared/ConForm.h"

#include "platform/windowutil.h"

#include "shared/SystemColours.h"

#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

namespace nox {
namespace {

// Shows each character of a password as "-", at once (no last-character preview).
class DashPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '-';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Limits the number to the 16-bit range before narrowing it, since a plain cast would wrap: 70000
// becomes 32767 here, not 4464.
int16_t leadingInt16(const QString &text)
{
    const long long v = ValInt(text);
    return int16_t(qBound(static_cast<long long>(INT16_MIN), v, static_cast<long long>(INT16_MAX)));
}

// Length of the text once its line ends are stored as CR LF.
int storedLength(const QString &text) { return int(text.size() + text.count(QLatin1Char('\n'))); }

} // namespace

// Form_Load has to come last because it writes to the boxes created above it. The interests box is
// already connected to limitInterests by then, so a loaded text that is too long is cut as well.
ConForm::ConForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("NoxConference Session Profile"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral(
        "If you have no valid e-mail address, you may enter an alias instead. An alias must contain "
        "an at sign (@) and at least one period. Other users cannot send mail to an alias; it becomes "
        "your chat address."), this);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);

    auto *grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *box) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(box, row, 1);
        ++row;
    };

    TextEmail = new QLineEdit(this);
    addRow(QStringLiteral("Your E-mail Address:"), TextEmail);
    TextUserName = new QLineEdit(this);
    TextUserName->setMaxLength(12);
    addRow(QStringLiteral("Your User Name:"), TextUserName);
    TextPassword = new QLineEdit(this);
    TextPassword->setMaxLength(8);
    TextPassword->setEchoMode(QLineEdit::Password);
    // A widget does not take ownership of a style set on it, so the dialog is made the parent and
    // deletes it.
    auto *dashes = new DashPasswordStyle;
    dashes->setParent(this);
    TextPassword->setStyle(dashes);
    addRow(QStringLiteral("Your Password:"), TextPassword);
    TextCity = new QLineEdit(this);
    addRow(QStringLiteral("The City You Live In:"), TextCity);
    TextCountry = new QLineEdit(this);
    addRow(QStringLiteral("Country You Live In:"), TextCountry);
    TextInterests = new QPlainTextEdit(this);
    // Tab moves on to Continue instead of putting a tab character into the text.
    TextInterests->setTabChangesFocus(true);
    TextInterests->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextInterests->setFixedHeight(TextInterests->fontMetrics().lineSpacing() * 4 + 12);
    addRow(QStringLiteral("200 Characters On Your Interests:"), TextInterests);
    connect(TextInterests, &QPlainTextEdit::textChanged, this, &ConForm::limitInterests);

    ComOkay = new QPushButton(QStringLiteral("C&ontinue"), this);
    ComOkay->setDefault(true);
    ComCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Keeps Cancel from taking over the role of default button when it gets the focus.
    ComCancel->setAutoDefault(false);
    connect(ComOkay, &QPushButton::clicked, this, &ConForm::ComOkay_Click);
    connect(ComCancel, &QPushButton::clicked, this, &ConForm::ComCancel_Click);

    // The boxes the user cannot reach: they keep the other profile fields from load to Continue.
    auto hidden = [this](const QString &caption) {
        auto *box = new QLineEdit(this);
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        box->hide();
        label->hide();
        return box;
    };
    TextFirstName = hidden(QStringLiteral("First Name:"));
    TextLastName = hidden(QStringLiteral("Last:"));
    TextCompany = hidden(QStringLiteral("Company Name:"));
    TextAdd1 = hidden(QStringLiteral("Address Line 1: "));
    TextAdd2 = hidden(QStringLiteral("Address Line 2:"));
    TextState = hidden(QStringLiteral("State:"));
    TextZip = hidden(QStringLiteral("Code:"));
    TextPhone = hidden(QStringLiteral("Telephone:"));
    TextFAX = hidden(QStringLiteral("FAX:"));
    TextPort = hidden(QStringLiteral("TCP/IP Port:"));
    TextTimeOut = hidden(QStringLiteral("Send Time-out:"));
    Check1 = new QCheckBox(QStringLiteral("Allow Profile To"), this);
    auto *checkLabel = new QLabel(QStringLiteral("Be Viewed By Other Users"), this);
    Check1->hide();
    checkLabel->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ComOkay);
    buttons->addWidget(ComCancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addLayout(grid);
    top->addLayout(buttons);

    setTabOrder(TextEmail, TextUserName);
    setTabOrder(TextUserName, TextPassword);
    setTabOrder(TextPassword, TextCity);
    setTabOrder(TextCity, TextCountry);
    setTabOrder(TextCountry, TextInterests);
    setTabOrder(TextInterests, ComOkay);
    setTabOrder(ComOkay, ComCancel);

    // Only the boxes the user can reach are watched; eventFilter selects their text when they get
    // the focus.
    for (QWidget *w : std::initializer_list<QWidget *>{TextEmail, TextUserName, TextPassword, TextCity,
                                                       TextCountry, TextInterests})
        w->installEventFilter(this);

    Form_Load();
}

// Fills the boxes from OwnProfile, without leading or trailing spaces. It also corrects the
// time-out and port in OwnProfile itself, since p is a reference, so those corrections stay in
// memory even when the dialog is cancelled.
void ConForm::Form_Load()
{
    for (QWidget *w : std::initializer_list<QWidget *>{TextUserName, TextPassword, TextCity, TextCountry,
                                                       TextInterests, TextEmail})
        ApplySystemColours(w);

    SessionProfile &p = OwnProfile;
    TextFirstName->setText(Trim(p.FirstName));
    TextLastName->setText(Trim(p.LastName));
    TextCompany->setText(Trim(p.Company));
    TextAdd1->setText(Trim(p.Address1));
    TextAdd2->setText(Trim(p.Address2));
    TextCity->setText(Trim(p.City));
    TextState->setText(Trim(p.State));
    TextZip->setText(Trim(p.Zip));
    TextCountry->setText(Trim(p.Country));
    TextPhone->setText(Trim(p.Phone));
    TextFAX->setText(Trim(p.Fax));
    TextUserName->setText(Trim(p.UserName));
    TextPassword->setText(Trim(p.Password));
    TextEmail->setText(Trim(p.Email));
    // The box works with single LF line breaks; interestsText turns them back into CR LF.
    TextInterests->setPlainText(Trim(p.Interests).replace(QLatin1String("\r\n"), QLatin1String("\n")));

    if (p.TimeOut < DefaultSendTimeout)
        p.TimeOut = DefaultSendTimeout;
    // Zero and negative ports count as unset and give way to the default.
    if (p.Port < 1)
        p.Port = DefaultHostPort;
    TextTimeOut->setText(QString::number(p.TimeOut));
    TextPort->setText(QString::number(p.Port));
    Check1->setChecked(p.ProfileVisible > 0);
}

// Keeps the text within InterestsLength as it will be stored, where a line break counts as two.
// For example, 198 letters and one line break make exactly 200; one more letter typed makes 201,
// and that letter is taken out again.
void ConForm::limitInterests()
{
    QString text = TextInterests->toPlainText();
    if (storedLength(text) <= InterestsLength)
        return;
    // Like a box with a length limit: what was just typed or pasted is cut where the limit falls.
    QTextCursor cursor = TextInterests->textCursor();
    int pos = cursor.position();
    // Removes characters backwards from the cursor, which stands just after what was typed or
    // pasted, so the older text around it survives.
    while (storedLength(text) > InterestsLength && pos > 0)
        text.remove(--pos, 1);
    // Reached with work to do only when the cursor is at the start and the text is still too long,
    // as after loading; the end is cut then.
    while (storedLength(text) > InterestsLength)
        text.chop(1);
    // Without the blocker, setPlainText would emit textChanged and call this method again from
    // within itself.
    const QSignalBlocker block(TextInterests);
    TextInterests->setPlainText(text);
    // Replacing the text sends the cursor to the start, so it is put back where the cut ended.
    cursor = TextInterests->textCursor();
    cursor.setPosition(qMin(pos, int(text.size())));
    TextInterests->setTextCursor(cursor);
}

QString ConForm::interestsText() const
{
    return TextInterests->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Checks one field after another and stops at the first that fails, with the focus on its box and
// the dialog still open. Lengths are counted without outer spaces, so "ab  " has 2 characters and
// is refused. Nothing is written until the three checks have passed.
void ConForm::ComOkay_Click()
{
    if (Trim(TextUserName->text()).size() < 4) {
        MsgBox(QStringLiteral("Invalid User Name. User Name Must Be A Minimum Of 4 Characters."));
        TextUserName->setFocus();
        return;
    }
    if (Trim(TextPassword->text()).size() < 4) {
        MsgBox(QStringLiteral("Invalid User Password. Password Must Be A Minimum Of 4 Characters."));
        TextPassword->setFocus();
        return;
    }
    const QString email = TextEmail->text();
    // Aliases must pass too, so only the presence of both signs is tested, not their order or
    // number.
    if (Trim(email).size() < 4 || !email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
        MsgBox(QStringLiteral("Invalid User Email Address. You Must Use A Valid Email Address."));
        TextEmail->setFocus();
        return;
    }

    SetBusy(true);
    // The callback fills the record it is given and reads the boxes directly, so they must still
    // exist when it runs. A new profile field needs a line here and one in Form_Load.
    UpdateOwnProfile([this](SessionProfile &p) {
        p.FirstName = TextFirstName->text();
        p.LastName = TextLastName->text();
        p.Company = TextCompany->text();
        p.Address1 = TextAdd1->text();
        p.Address2 = TextAdd2->text();
        p.City = TextCity->text();
        p.State = TextState->text();
        p.Zip = TextZip->text();
        p.Country = TextCountry->text();
        p.Phone = TextPhone->text();
        p.Fax = TextFAX->text();
        p.Port = leadingInt16(TextPort->text());
        p.TimeOut = leadingInt16(TextTimeOut->text());
        p.UserName = TextUserName->text();
        p.Password = TextPassword->text();
        p.Email = TextEmail->text();
        p.ProfileVisible = Check1->isChecked() ? 1 : 0;
        p.Interests = interestsText();
    });
    SetBusy(false);
    accept();
}

// Sets DialogResult before the dialog ends, so the caller finds it when exec returns. The close
// box goes straight to reject() and leaves DialogResult alone.
void ConForm::ComCancel_Click()
{
    DialogResult = 1;
    reject();
}

bool ConForm::event(QEvent *e)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; skipping them leaves the window where the user moved it.
    if (e->type() == QEvent::Show && !e->spontaneous()) {
        CentreOnScreen(this);
        SetBusy(false);
    } else if (e->type() == QEvent::WindowActivate) {
        SetBusy(false);
    }
    return QDialog::event(e);
}

void ConForm::keyPressEvent(QKeyEvent *e)
{
    // Esc is the Cancel button (which reports the cancel); the close box only closes.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // QDialog would answer Esc with a bare reject(), and DialogResult would stay unset.
        ComCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Only observes: the event is passed on to the base class, so the box still handles its focus as
// usual.
bool ConForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        // Deferred, so that a mouse click that brought the focus does not undo the selection.
        QPointer<QObject> target = watched;
        // The box is held through a QPointer because it may be gone when the timer fires; the
        // casts then give null and nothing is selected.
        QTimer::singleShot(0, this, [target] {
            if (auto *line = qobject_cast<QLineEdit *>(target.data()))
                line->selectAll();
            else if (auto *edit = qobject_cast<QPlainTextEdit *>(target.data()))
                edit->selectAll();
        });
    }
    return QDialog::eventFilter(watched, e);
}

// Returns once the dialog has closed. Neither this function nor Continue resets DialogResult, so a
// caller that tests it for a cancel must clear it beforehand.
void ShowProfileDialog()
{
    ConForm form;
    form.exec();
}

} // namespace nox
