#include "chat/QueryForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "chat/RoomForm.h"
#include "chat/TransferForm.h"
#include "chat/ServiceForm.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/ChatSender.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/sound.h"
#include "platform/windowutil.h"
#include "shared/Dialogs.h"
#include "shared/FileDialog.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// Turns null by itself when the form is deleted, as UnloadRoomWindows() does, so the next
// QueryWindow() builds a new one.
QPointer<QueryForm> g_query;

QString crlf() { return QString::fromLatin1(CrLf); }

// The answer is three fields in a fixed order: accepting room 12 from Ann sends "12", "Accept" and
// "Ann", joined by FieldSeparator.
void sendRoomAnswer(const QString &room, bool accept, const QString &inviter)
{
    SendChatMessage(BuildFrame(QStringLiteral("NOX_PRES"), room + FieldSeparator
                                                              + (accept ? QStringLiteral("Accept") : QStringLiteral("Decline"))
                                                              + FieldSeparator + inviter));
}
} // namespace

QueryForm::QueryForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("QueryForm"));
    setWindowTitle(QStringLiteral("NoxConference"));
    LabelQuery = new QLabel(this);
    LabelQuery->setObjectName(QStringLiteral("LabelQuery"));
    LabelQuery->setTextFormat(Qt::PlainText); // names and file names come from other users
    LabelQuery->setWordWrap(true);
    LabelQuery->setMinimumWidth(320);
    ComAccept = new QPushButton(QStringLiteral("&Accept"), this);
    ComAccept->setObjectName(QStringLiteral("ComAccept"));
    ComDecline = new QPushButton(QStringLiteral("&Decline"), this);
    ComDecline->setObjectName(QStringLiteral("ComDecline"));
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFlat(true);
    Command1->setFixedSize(1, 1); // only there to hold the focus, so Enter answers nothing
    Command1->setAccessibleName(QStringLiteral("Question"));
    for (QPushButton *b : {ComAccept, ComDecline, Command1})
        b->setAutoDefault(false);
    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::HLine);
    Shape2 = new QFrame(this);
    Shape2->setFrameShape(QFrame::HLine);
    connect(ComAccept, &QPushButton::clicked, this, [this] { ComAccept_Click(); });
    connect(ComDecline, &QPushButton::clicked, this, [this] { ComDecline_Click(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addStretch();
    buttons->addWidget(ComAccept);
    buttons->addWidget(ComDecline);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Shape1);
    layout->addWidget(LabelQuery);
    layout->addWidget(Shape2);
    layout->addLayout(buttons);

    m_offerTimer.setSingleShot(true);
    connect(&m_offerTimer, &QTimer::timeout, this, [this] { offerTimedOut(); });
}

QueryForm::~QueryForm() = default;

// The mode is copied here, so a later change of QueryFormMode doesn't turn an open invitation into
// a file offer. Any value other than 1 counts as an invitation. Both flags are cleared before the
// window is shown, because a reused form still carries them from the last question.
void QueryForm::ask(const QString &question, const AcceptedFileOffer &offer)
{
    m_mode = QueryFormMode == 1 ? 1 : 0;
    m_offer = offer;
    m_answered = false;
    m_activated = false;
    LabelQuery->setText(question);
    ComAccept->setText(QStringLiteral("&Accept"));
    ComDecline->setText(QStringLiteral("&Decline"));
    ComAccept->setEnabled(true);
    ComDecline->setEnabled(true);
    adjustSize();
    CentreOnScreen(this);
    show();
    raise();
    activateWindow();
    Form_Activate();
}

// Runs once for each ask(): a repeated call returns at once, so the sound isn't played twice and
// the offer's time doesn't start again.
void QueryForm::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;
    SetBusy(false);
    raise();
    Command1->setFocus();
    if (m_mode == 0) {
        if (SoundsEnabled != 0) {
            PlayAlertSound(SoundEventFile(SoundRoomRequest));
        }
    } else {
        // Seconds become milliseconds, so 2.5 gives 2500. A negative setting counts as 0, which
        // ends the offer as soon as the event loop runs.
        m_offerTimer.start(int(std::max(0.0, OfferPromptSeconds) * 1000));
    }
}

bool QueryForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QWidget::event(e);
}

void QueryForm::finish()
{
    m_answered = true;
    m_offerTimer.stop();
    hide();
}

// Invitations never end here, since only mode 1 starts the timer. A QueryFormMode of -1 means that
// answerFileOffer() has already dealt with the offer.
void QueryForm::offerTimedOut()
{
    if (m_answered || m_mode != 1 || QueryFormMode == -1)
        return;
    // Nobody answered: the prompt goes without an answer (the offering side gives up by itself).
    PromptBusy = 0;
    finish();
}

// The one answer to a file offer: the transfer endpoint chooses the target (the sketch needs no
// dialog, an existing file is replaced only after a Yes) and sends "OK" or "NO".
void QueryForm::answerFileOffer(bool accept)
{
    // AnswerFileOffer() may ask the user about an existing file, and the form can be deleted
    // meanwhile. The payload is therefore copied first, and members are touched afterwards only if
    // the guard is still set. Marking the offer answered before the call keeps the timer and
    // further clicks out.
    QPointer<QueryForm> self(this);
    m_answered = true;
    m_offerTimer.stop();
    const QString payload = m_offer.payload;
    hide();
    AnswerFileOffer(TheTransfer(), payload, accept);
    SetBusy(false);
    QueryFormMode = -1;
    PromptBusy = 0;
    if (self)
        finish();
}

void QueryForm::ComAccept_Click()
{
    if (m_answered)
        return;
    QPointer<QueryForm> self(this);
    if (m_mode == 0) {
        SetBusy(true);
        m_answered = true;
        const int slot = FirstFreeRoomSlot();
        if (slot == 0) {
            ShowStatus(QStringLiteral("NoxTalk: ") + QStringLiteral("MAXIMUM ALREADY REACHED.") + crlf());
        } else {
            // The globals are copied before the room opens, because openRoom() lets pending events
            // run and these could change them. The room takes its slot before "Accept" is sent, so
            // RoomWindowForNumber() can already find it when the first room text arrives.
            CurrentRoomNumber = InvitationRoom;
            const QString room = InvitationRoom;
            const QString inviter = Inviter;
            OpenRoomInSlot(slot, room, false);
            sendRoomAnswer(room, true, inviter);
        }
        Inviter.clear();
        InvitationRoom.clear();
        PromptBusy = 0;
        SetBusy(false);
        KeepRoomStripOnTop();
        if (self)
            finish();
        return;
    }

    answerFileOffer(true);
}

void QueryForm::ComDecline_Click()
{
    if (m_answered)
        return;
    QPointer<QueryForm> self(this);
    if (m_mode == 0) {
        m_answered = true;
        m_offerTimer.stop();
        SetBusy(true);
        sendRoomAnswer(InvitationRoom, false, Inviter);
        Inviter.clear();
        SetBusy(false);
        KeepRoomStripOnTop();
        if (self)
            finish();
        PromptBusy = 0;
        return;
    }
    answerFileOffer(false);
}

// A visible, unanswered question is declined here, which already hides the form, and the second
// finish() then changes nothing. Accepting the event only hides the window, as it isn't set to
// delete itself on close.
void QueryForm::closeEvent(QCloseEvent *event)
{
    if (!m_answered && isVisible() && !MainWindowClosing) {
        // Closing the question counts as declining, so that the next request can be asked.
        if (m_mode == 0 || QueryFormMode != -1)
            ComDecline_Click();
    }
    finish();
    event->accept();
}

QueryForm *QueryWindow()
{
    if (!g_query)
        g_query = new QueryForm;
    return g_query;
}

QueryForm *QueryWindowIfLoaded()
{
    return g_query.data();
}

QueryForm *OpenQueryWindow()
{
    return (g_query && g_query->isVisible()) ? g_query.data() : nullptr;
}

} // namespace nox
