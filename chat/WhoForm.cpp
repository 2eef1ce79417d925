/*
 * Runs the whois look-up window: it reads a name or address from the entry, hands it to a
 * WhoisClient and shows what comes back through that client's signals. LookUp is called directly
 * from the click handler and the window keeps handling events until it returns, so code after it
 * first tests whether the window still exists. While isLookingUp() is true, new look-ups and
 * closing are refused. The free functions at the end share one pointer to the open window, and
 * callers hand over a domain through the global MailToAddress.
 */
#include "chat/WhoForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTimer>

#include "chat/core/WhoisClient.h"
#include "platform/core/textfiles.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "platform/windowutil.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {

// Turns null by itself when the window is deleted, so nothing has to reset it on closing.
QPointer<WhoForm> g_whoForm;



} // namespace

WhoForm::WhoForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("NoxWhois"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(TwipsToPixelsX(7000), TwipsToPixelsY(5200));

    Label1 = new QLabel(QStringLiteral("IP or Domain To Look Up: "), this);
    Label1->setTextFormat(Qt::PlainText);
    PlaceTwips(Label1, 120, 150, 2200, 285);
    tDomain = new QLineEdit(this);
    PlaceTwips(tDomain, 2340, 105, 3180, 330);
    Label1->setBuddy(tDomain);
    bLookUp = new QPushButton(QStringLiteral("&Search"), this);
    PlaceTwips(bLookUp, 5640, 90, 1215, 375);

    LabelIP = new QLabel(QStringLiteral("IP Is:"), this);
    LabelIP->setTextFormat(Qt::PlainText);
    PlaceTwips(LabelIP, 120, 600, 600, 285);
    TextIP = new QLineEdit(this);
    TextIP->setReadOnly(true);
    PlaceTwips(TextIP, 720, 555, 2400, 330);
    LabelIP->setBuddy(TextIP);
    ComClose = new QPushButton(QStringLiteral("&Close"), this);
    PlaceTwips(ComClose, 5640, 540, 1215, 375);

    tResponse = new QPlainTextEdit(this);
    tResponse->setReadOnly(true);
    // Without wrapping, the answer keeps the server's line layout, and long lines are reached with
    // the horizontal bar.
    tResponse->setLineWrapMode(QPlainTextEdit::NoWrap);
    tResponse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tResponse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tResponse->setAccessibleName(QStringLiteral("Whois answer"));
    PlaceTwips(tResponse, 120, 1050, 6735, 3960);
    // The box's designed left edge becomes the margin that resizeEvent() keeps at the left, right
    // and bottom.
    responseMargin_ = tResponse->x();

    IPPort1 = new IPPort(this);
    whois_ = new WhoisClient(IPPort1, this);
    connect(whois_, &WhoisClient::responseSet, this, &WhoForm::setResponse);
    connect(whois_, &WhoisClient::responseAppended, this, &WhoForm::appendResponse);
    connect(whois_, &WhoisClient::domainReplaced, this, [this](const QString &name) { tDomain->setText(name); });
    connect(whois_, &WhoisClient::addressFound, this, [this](const QString &a) { TextIP->setText(a); });
    // Brings the view back to the first line once the whole answer has been appended.
    connect(whois_, &WhoisClient::answerEnded, this, [this] {
        tResponse->moveCursor(QTextCursor::Start);
        tResponse->ensureCursorVisible();
    });
    // The message box below runs its own event loop, in which the window can be deleted, so the
    // hook tests this pointer before it uses the reply.
    QPointer<WhoForm> self(this);
    whois_->setSendErrorHook([self](int number) {
        const MsgResult r = MsgBox(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" sending data."),
                                   MsgButtons::AbortRetryIgnore, MsgIcon::Critical, QStringLiteral("Surprise Error"));
        if (!self)
            return WhoisClient::SendErrorChoice::Abort;
        if (r == MsgResult::Retry)
            return WhoisClient::SendErrorChoice::Retry;
        if (r == MsgResult::Ignore)
            return WhoisClient::SendErrorChoice::Ignore;
        // Any reply other than Retry or Ignore gives up the sending.
        return WhoisClient::SendErrorChoice::Abort;
    });

    connect(bLookUp, &QPushButton::clicked, this, &WhoForm::bLookUp_Click);
    connect(ComClose, &QPushButton::clicked, this, &WhoForm::ComClose_Click);
    tDomain->installEventFilter(this);
    setTabOrder(tDomain, bLookUp);
    setTabOrder(bLookUp, ComClose);
    setTabOrder(ComClose, TextIP);
    setTabOrder(TextIP, tResponse);

    // Comes last because it colours and fills the widgets created above.
    Form_Load();
}

// Clears the flag here too, for a window that is deleted without passing through done().
WhoForm::~WhoForm()
{
    WhoFormOpen = 0;
}

void WhoForm::Form_Load()
{
    CentreOnScreen(this);
    // Both colours must be set: a -1 in either one leaves all three boxes with their default look.
    if (SystemBackColor > -1 && SystemForeColor > -1) {
        ApplySystemColours(tDomain);
        ApplySystemColours(TextIP);
        ApplySystemColours(tResponse);
    }
    WhoFormOpen = 1;
    takeHandedDomain();
}

// Emptying the global makes the hand-over happen once, so a later opening does not pick up the
// same domain. With nothing handed over, the entry keeps its text.
void WhoForm::takeHandedDomain()
{
    if (MailToAddress.isEmpty())
        return;
    tDomain->setText(Trim(MailToAddress));
    MailToAddress.clear();
}

bool WhoForm::isLookingUp() const
{
    return whois_ && whois_->isRunning();
}

bool WhoForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(e);
}

void WhoForm::Form_Activate()
{
    IPPort1->setSocketLayerOn(true);
    const bool first = !activatedOnce_;
    activatedOnce_ = true;
    // Only the first activation starts a handed-over look-up by itself: a failed look-up empties
    // the response box and shows a message box, and every return from that box activates the
    // window again.
    QTimer::singleShot(0, this, [this, first] {
        if (isLookingUp())
            return;
        if (first && !Trim(tDomain->text()).isEmpty() && response_.isEmpty())
            bLookUp_Click();
        else if (tDomain->text().isEmpty())
            tDomain->setFocus();
    });
}

// Keeps two copies in step: response_ holds the text as received, the box gets it with LF line
// ends.
void WhoForm::setResponse(const QString &text)
{
    response_ = text;
    tResponse->setPlainText(textfiles::ToLf(text));
}

void WhoForm::appendResponse(const QString &text)
{
    response_ += text;
    // A cursor of its own inserts at the end and leaves the user's selection alone.
    // appendPlainText would begin a new paragraph for each piece and split a line that arrives in
    // two parts.
    QTextCursor c(tResponse->document());
    c.movePosition(QTextCursor::End);
    c.insertText(textfiles::ToLf(text));
}

void WhoForm::bLookUp_Click()
{
    if (isLookingUp())
        return;
    if (WhoisClient::CleanEntry(tDomain->text()).isEmpty()) {
        Beep();
        return;
    }
    QPointer<WhoForm> self(this);
    // This also makes response_ non-empty, so the delayed activation step will not start a second
    // look-up.
    setResponse(QStringLiteral("Starting..."));
    bLookUp->setEnabled(false);
    ComClose->setEnabled(false);
    setCursor(Qt::WaitCursor);
    const WhoisClient::Outcome outcome = whois_->LookUp(tDomain->text());
    // The window may have been deleted during the look-up, and no member may be touched then. The
    // same holds after the message boxes below.
    if (!self)
        return;
    switch (outcome) {
    case WhoisClient::Outcome::AddressWithoutName:
        MsgBox(QStringLiteral("Couldn't resolve IP into Domain Name."));
        break;
    case WhoisClient::Outcome::TimedOut:
        MsgBox(QStringLiteral("Connection timed out."));
        break;
    default:
        break;
    }
    if (!self)
        return;
    finishLookUp();
}

// Undoes the disabled buttons and the wait cursor set by bLookUp_Click(), whatever the outcome
// was.
void WhoForm::finishLookUp()
{
    bLookUp->setEnabled(true);
    ComClose->setEnabled(true);
    tDomain->setFocus();
    unsetCursor();
}

void WhoForm::ComClose_Click()
{
    close();
}

void WhoForm::closeEvent(QCloseEvent *e)
{
    if (isLookingUp()) {
        // An ignored event makes close() return false, which is how CloseWhoForm() learns of the
        // refusal.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e); // goes through done()
}

void WhoForm::done(int r)
{
    // The test is needed here as well as in closeEvent(), because the Escape key reaches done()
    // through reject() without a close event.
    if (isLookingUp())
        return; // the look-up holds the socket and the window; it ends within its deadlines
    Form_Unload();
    QDialog::done(r);
}

void WhoForm::Form_Unload()
{
    IPPort1->setConnected(false);
    WhoFormOpen = 0;
}

// Only the answer box follows the window size. With a margin of 8 and the box's top at 70, a 600
// by 400 window gives it 584 by 322. The lower bound of 1 keeps the size positive in a tiny
// window.
void WhoForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (isMinimized())
        return;
    const int m = responseMargin_;
    tResponse->setGeometry(m, tResponse->y(), qMax(1, width() - 2 * m), qMax(1, height() - tResponse->y() - m));
}

bool WhoForm::eventFilter(QObject *watched, QEvent *e)
{
    // A mouse click gives focus first and then places the caret, which would drop a selection made
    // at once; the zero timer selects after that.
    if (watched == tDomain && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, tDomain, [d = tDomain] { d->selectAll(); });
    return QDialog::eventFilter(watched, e);
}

WhoForm *TheWhoForm()
{
    return g_whoForm;
}

WhoForm *OpenWhoForm()
{
    if (g_whoForm) {
        // Read before takeHandedDomain(), which empties MailToAddress.
        const bool handed = !MailToAddress.isEmpty();
        g_whoForm->takeHandedDomain();
        g_whoForm->show();
        g_whoForm->raise();
        g_whoForm->activateWindow();
        // This window has used up its first activation, so the look-up must be started here. If
        // one is already running, it is left to finish.
        if (handed) {
            QPointer<WhoForm> form = g_whoForm;
            QTimer::singleShot(0, form, [form] {
                if (form && !form->isLookingUp())
                    form->bLookUp_Click();
            });
        }
        return g_whoForm;
    }
    // A new window needs no explicit start: Form_Load() takes the domain and the first activation
    // looks it up.
    auto *form = new WhoForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    g_whoForm = form;
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void ShowWhoFormModal()
{
    if (g_whoForm) {
        OpenWhoForm();
        return;
    }
    auto *form = new WhoForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Set before exec(), so that calls made while the modal loop runs find this window. After
    // exec() returns, the form must not be used, as it deletes itself on closing.
    g_whoForm = form;
    form->exec();
}

bool CloseWhoForm()
{
    if (!g_whoForm)
        return true;
    QPointer<WhoForm> form = g_whoForm;
    const bool closed = form->close();
    // The window may already be deleted when close() returns; a null pointer therefore counts as
    // closed.
    return closed || !form;
}

} // namespace nox
