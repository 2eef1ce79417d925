// The chat client's window side: the chat switch, the connect button's three roads (start the
// chat, call a user, hang up), the logon to the own host, the one-shot reconnect timer, the
// elapsed-time caption and the host's shut-down.
//
// The connection itself (the chat socket, its word table, the logon and call steps) is
// chat/core/ChatConnection; this file turns its signals into panes, buttons and captions. A
// handler whose caller needs it finished (the switch reads what the connect button left, the
// reconnect timer reads whether the own logon went out) starts its steps and waits once, at its
// edge (waitAtEdge); everything it does afterwards runs as the steps end. After that wait, and in
// every step, the handler checks that its window still exists and is not closing.
#include "chat/NoxForm.h"

#include <QApplication>
#include <algorithm>
#include <memory>
#include <optional>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "chat/core/ChatClient.h"
#include "chat/core/ChatConnection.h"
#include "chat/core/ChatCompose.h"
#include "chat/core/NameServerClient.h"
#include "chat/core/ChatSender.h"
#include "host/NoxCForm.h"
#include "host/core/ChatHost.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "shared/InputForm.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/PromptHooks.h"
#include "shared/SoundEvents.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// The splitter dropped at windowPos (the window's coordinates) on a pane: the bar between the
// panes moves to that height, the discussion pane ends at it and the composing pane fills the
// rest down to the user list's bottom, as the layout does. Neither pane gets smaller than a line.
void MovePaneSplitter(NoxForm &f, const QPoint &windowPos)
{
    // The drop point comes in the window's coordinates, while the panes and the bar are placed in
    // their parent's, so the height is translated before it is compared with any of them.
    QWidget *surface = f.TextReceive->parentWidget();
    const int y = surface->mapFrom(&f, windowPos).y();
    // One line of text in the window's font plus 8 pixels is the least height for either pane.
    const int minimum = f.fontMetrics().height() + 8;
    const int bottom = f.ListUsers->y() + f.ListUsers->height();
    const int barH = f.Shape8->height();
    const int top = f.TextReceive->y();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. With top 40, bottom 440, a bar of 24 and a minimum of 24, the limit is 440 - 24 -
    // 24 - 40 = 352: a drop at y 500 asks for 460 and gets 352, a drop at y 30 asks for -10 and
    // gets 24.
    const int height = std::clamp(y - top, minimum, std::max(minimum, bottom - barH - minimum - top));
    f.TextReceive->resize(f.TextReceive->width(), height);
    const int barTop = top + height;
    f.Shape8->move(f.Shape8->x(), barTop);
    // The size label and the buttons ride on the bar: they take its new top and keep their own x.
    f.LabelSize->move(f.LabelSize->x(), barTop);
    f.ComAction->move(f.ComAction->x(), barTop);
    f.ComSend->move(f.ComSend->x(), barTop);
    for (QPushButton *b : f.Command7)
        b->move(b->x(), barTop);
    f.TextToSend->move(f.TextToSend->x(), barTop + barH);
    // In a window too low for both panes the remainder would be negative, so it stops at 0.
    f.TextToSend->resize(f.TextToSend->width(), std::max(0, bottom - f.TextToSend->y()));
}


const QString kConnectCaption = QStringLiteral("&Connect To A User...");
const QString kDisconnectCaption = QStringLiteral("&Disconnect");
const QString kNotConnected = QStringLiteral("[Not Connected]");

// Longer than any road of the connection can take (each of its steps has its own deadline).
constexpr double kEdgeSeconds = 24 * 3600.0;

QString crlf()
{
    return QString::fromLatin1(CrLf);
}

// The connect prompt that ShowInputPrompt has just shown without waiting.
QWidget *shownConnectPrompt()
{
    if (!InputPromptOpen())
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *prompt = qobject_cast<InputForm *>(w); prompt && prompt->mode() == 3)
            return prompt;
    }
    return nullptr;
}

} // namespace

// Marks a connect (to the own host or to another user) as under way for as long as it lives; the
// reconnect timer and the connect button leave the socket alone meanwhile.
class NoxForm::ConnectInProgress {
public:
    explicit ConnectInProgress(NoxForm *form) : m_form(form) { ++form->m_connectHandlers; }
    ~ConnectInProgress()
    {
        if (m_form)
            --m_form->m_connectHandlers;
    }
    ConnectInProgress(const ConnectInProgress &) = delete;
    ConnectInProgress &operator=(const ConnectInProgress &) = delete;

private:
    QPointer<NoxForm> m_form;
};

// ---------------------------------------------------------------------------------------------
// Helpers

ChatClient &NoxForm::chatClient()
{
    return m_connection->receiver();
}

ChatConnection &NoxForm::chatConnection()
{
    return *m_connection;
}

NameServerClient *NoxForm::nameServerClient() const
{
    return m_nameServer.get();
}

ChatHost *NoxForm::chatHost() const
{
    HostService *service = TheHostService();
    return service ? &service->host() : nullptr;
}

bool NoxForm::hostListening() const
{
    HostService *service = TheHostService();
    return service && service->isListening();
}

bool NoxForm::chatGone() const
{
    return isClosing();
}

bool NoxForm::connectUnderWay() const
{
    return m_connectHandlers > 0 || m_connection->isBusy();
}

bool NoxForm::onOwnHost() const
{
    return IPPort1->isEstablished() && hostListening() && ComConnect->text() != kDisconnectCaption
        && !connectUnderWay();
}

void NoxForm::wireHost()
{
    // Without a host service nothing is wired. chatStartRoad therefore loads the host window
    // first, then calls this, and starts the host last, so that the sockets and the hook are in
    // place when it begins.
    ChatHost *host = chatHost();
    if (!host)
        return;
    host->setOwnerClient(IPPort1);
    host->setNameServerSocket(IPPort2);
    host->hooks().intentionalDisconnect = [](bool on) { IntentionalDisconnect = on ? 1 : 0; };
}

void NoxForm::setUserButtonsEnabled(bool on)
{
    for (QPushButton *b : {ComListUsers, ComEmail, ComWhois, ComPage, ComExtra, ComUpload, ComPrivacy, ComSurf})
        b->setEnabled(on);
}

void NoxForm::resetRoomWindows()
{
    if (ResetRoomWindowsHook)
        ResetRoomWindowsHook();
}

bool NoxForm::waitAtEdge(const std::function<bool()> &done)
{
    QPointer<NoxForm> self(this);
    WaitUntil([&] { return !self || self->chatGone() || done(); }, kEdgeSeconds);
    return self && !self->chatGone();
}

void NoxForm::runRoad(const std::function<bool()> &start, std::function<void(bool ok)> next)
{
    const QMetaObject::Connection link =
        connect(m_connection, &ChatConnection::finished, this, next, Qt::SingleShotConnection);
    if (!start()) {
        // Refused (another road runs): the sequence ends here, not ok.
        disconnect(link);
        next(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

namespace {
// Forwards a watched object's events to a function (the chat's pane and key handlers).
class LambdaFilter : public QObject {
public:
    LambdaFilter(QObject *parent, std::function<bool(QObject *, QEvent *)> f) : QObject(parent), m_f(std::move(f)) {}
    // Returning true from the function keeps the event from the watched object; false lets it
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_f;
};
} // namespace


void NoxForm::Chat_Setup()
{
    QPointer<NoxForm> self(this);

    ChatConnection *c = m_connection;
    c->receiver().setHandler(QStringLiteral("NOX_TRTF"), [self](const Frame &f) {
        if (self)
            self->AppendDiscussionRtf(f.payload + crlf());
    });
    connect(c, &ChatConnection::statusLine, this, [this](const QString &line) {
        if (!chatGone())
            nox::ShowStatus(line);
    });
    connect(c, &ChatConnection::discussionLine, this, [this](const QString &text) {
        if (!chatGone())
            nox::AppendDiscussion(text);
    });
    connect(c, &ChatConnection::ready, this, [this](const QString &label) {
        if (!chatGone())
            Label1->setText(label);
    });
    connect(c, &ChatConnection::connected, this, &NoxForm::chatConnected);
    connect(c, &ChatConnection::refused, this, [this] {
        if (!chatGone())
            PlaySoundEvent(SoundDisconnected);
    });
    connect(c, &ChatConnection::closed, this, &NoxForm::chatClosed);
    connect(c, &ChatConnection::leftOwnHost, this, &NoxForm::chatLeftOwnHost);
    connect(c, &ChatConnection::leavingHost, this, [this] {
        if (!chatGone())
            resetRoomWindows();
    });
    connect(c, &ChatConnection::failed, this, [this](const QString &message) {
        if (chatGone() || message.isEmpty())
            return;
        SetBusy(false);
        MsgBox(message);
    });

    SetChatSocket(IPPort1);
    ClientSendHooks sendHooks;
    sendHooks.setComSendEnabled = [self](bool on) {
        if (self && self->ComSend)
            self->ComSend->setEnabled(on);
    };
    sendHooks.normalPointer = [] { SetBusy(false); };
    SetClientSendHooks(std::move(sendHooks));

    m_nameServer = NameServerClientPtr(new NameServerClient(IPPort2), [](NameServerClient *c) {
        if (TheNameServerClient() == c)
            SetNameServerClient(nullptr);
        delete c;
    });
    m_nameServer->setPointerHook([](bool busy) { SetBusy(busy); });
    SetNameServerClient(m_nameServer.get());
    c->setDirectory(m_nameServer.get());

    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &NoxForm::Timer1_Timer);
    Timer2->setInterval(10000);
    connect(Timer2, &QTimer::timeout, this, &NoxForm::Timer2_Timer);

    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(ComConnect, &QPushButton::clicked, this, [this] { ComConnect_Click(); });
    connect(MenuAdvanceReset, &QAction::triggered, this, [this] { MenuAdvanceReset_Click(); });

    // Composing.
    connect(ComSend, &QPushButton::clicked, this, [this] { ComSend_Click(); });
    connect(ComAction, &QPushButton::clicked, this, [this] { ComAction_Click(); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, [this] { Form_KeyDown(116, 0); });

    // Format bar, Text menu, Edit menu, saving.
    for (int i = 0; i < int(Command7.size()); ++i)
        connect(Command7[i], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    const std::pair<QAction *, int> textItems[] = {
        {MenuTextBold, 0},    {MenuTextItalic, 1}, {MenuTextUnder, 2},  {MenuTextReduce, 3},
        {MenuTextEnlarge, 4}, {MenuTextStrike, 5}, {MenuTextFonts, 7},  {MenuTextLeft, 8},
        {MenuTextCenter, 9},  {MenuTextRight, 10},
    };
    for (const auto &[item, index] : textItems) {
        const int i = index;
        connect(item, &QAction::triggered, this, [this, i] { Command7_Click(i); });
    }
    connect(MenuFileEdit, &QMenu::aboutToShow, this, [this] { MenuFileEdit_Click(); });
    connect(MenuEditCopy, &QAction::triggered, this, [this] { MenuEditCopy_Click(); });
    connect(MenuEditCRTF, &QAction::triggered, this, [this] { MenuEditCRTF_Click(); });
    connect(MenuEditPaste, &QAction::triggered, this, [this] { MenuEditPaste_Click(); });
    connect(MenuEditPRTF, &QAction::triggered, this, [this] { MenuEditPRTF_Click(); });
    connect(MenuEditAll, &QAction::triggered, this, [this] { MenuEditAll_Click(); });
    connect(MenuEditClear, &QAction::triggered, this, [this] { MenuEditClear_Click(); });
    connect(MenuEditFont, &QAction::triggered, this, [this] { MenuEditFont_Click(); });
    connect(MenuEditFixed, &QAction::triggered, this, [this] { MenuEditFixed_Click(); });
    connect(MenuEditForeColor, &QAction::triggered, this, [this] { MenuEditForeColor_Click(); });
    connect(MenuEditResetColor, &QAction::triggered, this, [this] { MenuEditResetColor_Click(); });
    connect(MenuFileSave, &QAction::triggered, this, [this] { MenuFileSave_Click(); });
    connect(MenuFileRTF, &QAction::triggered, this, [this] { MenuFileRTF_Click(); });
    SplitterDropHook = [this](const QPoint &windowPos, bool) { MovePaneSplitter(*this, windowPos); };

    m_chatFilter = new LambdaFilter(this, [this](QObject *w, QEvent *e) { return chatEventFilter(w, e); });
    installChatFilters();
}

// ---------------------------------------------------------------------------------------------
// The chat switch

void NoxForm::Command5_Click()
{
    if (chatGone())
        return;
    if (connectUnderWay()) {
        QApplication::beep();
        return;
    }
    QPointer<NoxForm> self(this);
    if (!hostListening()) {
        ComConnect_Click();
        if (!self || self->chatGone())
            return;
        if (hostListening() && IPPort1->isEstablished()) {
            Command5->setText(QStringLiteral("C&hat Off"));
            setLight(Shape3, 10);
            setLight(Shape6, 15);
            // The banner slides once the events due now have run.
            QTimer::singleShot(0, this, [this] {
                if (!chatGone())
                    SlideBanner(1);
            });
            return;
        }
    }
    MenuAdvanceReset_Click();
    if (!self || self->chatGone())
        return;
    setLight(Shape3, 2);
    setLight(Shape6, 10);
    if (NoxTextOn)
        Command7_Click(6);
    SlideBanner(0);
}

// ---------------------------------------------------------------------------------------------
// The connect button

void NoxForm::ComConnect_Click()
{
    if (chatGone())
        return;
    if (connectUnderWay()) {
        QApplication::beep(); // a connect is already under way
        return;
    }
    ConnectInProgress busy(this);
    QPointer<NoxForm> self(this);
    const bool listening = hostListening();
    std::shared_ptr<bool> done;
    if (!IPPort1->isEstablished() || !listening)
        done = chatStartRoad();
    else if (ComConnect->text() == kDisconnectCaption)
        done = chatHangUpRoad();
    else
        done = chatCallRoad();
    // The chat switch reads what this left: the road runs to its end before the click returns.
    if (self)
        waitAtEdge([done] { return *done; });
}

// Road A: start the host and log on to it. The flag it gives is set once the road has ended.
std::shared_ptr<bool> NoxForm::chatStartRoad()
{
    QPointer<NoxForm> self(this);
    auto done = std::make_shared<bool>(false);
    SetBusy(true);

    if (!IPPort1->isSocketLayerOn()) {
        NoxCForm *hostWindow = HostWindow() ? HostWindow() : LoadHostWindow();
        IPPort1->setSocketLayerOn(true);
        IPPort2->setSocketLayerOn(true);
        IPD1->setSocketLayerOn(true);
        if (hostWindow)
            hostWindow->service().call([](ChatHost &h) { h.IPD1.setSocketLayerOn(true); });
        if (!self || self->chatGone())
            return std::make_shared<bool>(true);
        if (!IPPort1->isSocketLayerOn()) {
            SetBusy(false);
            MsgBox(QStringLiteral("Can't Intialize Winsock. No Connection Possible."));
            return std::make_shared<bool>(true);
        }
    }

    ComConnect->setEnabled(false);
    Command6->setEnabled(false);
    ComListRooms->setEnabled(false);
    setUserButtonsEnabled(false);
    ComSurf->setEnabled(true);
    EnableMainControls(false);
    PromptBusy = 0;
    TransferActive = 0;

    auto loggedOn = [this, self, done](bool) {
        if (self && !self->chatGone()) {
            ComConnect->setText(kConnectCaption);
            ComConnect->setEnabled(true);
            EnableMainControls(true);
            FocusChatInput();
            SetBusy(false);
        }
        *done = true;
    };
    auto closed = [this, self, done, loggedOn](bool) {
        if (!self || self->chatGone()) {
            *done = true;
            return;
        }
        if (!HostWindow())
            LoadHostWindow();
        wireHost();
        ChatHost *host = chatHost();
        const bool started = host && host->StartChatHost();
        if (!self || self->chatGone()) {
            *done = true;
            return;
        }
        if (!started) {
            ShowStatus(QStringLiteral("NoxTalk: Couldn't Start Host!") + crlf());
            FocusChatInput();
            EnableMainControls(true);
            SetBusy(false);
            *done = true;
            return;
        }
        IntentionalDisconnect = 0;
        // The host gets a second to settle before the logon.
        runRoad([this] { return m_connection->connectOwnHost(1000); }, loggedOn);
    };
    // A connection the client still holds (its host went away) is closed as the client's own.
    runRoad([this] { return m_connection->closeOwn(1.0); }, closed);
    return done;
}

// Road B: hang up, back to the own host.
std::shared_ptr<bool> NoxForm::chatHangUpRoad()
{
    QPointer<NoxForm> self(this);
    SetBusy(true);
    auto done = std::make_shared<bool>(false);
    runRoad([this] { return m_connection->hangUp(); }, [this, self, done](bool) {
        if (self && !self->chatGone()) {
            chatBackOnOwnHost();
            ComConnect->setText(kConnectCaption);
        }
        *done = true;
    });
    return done;
}

// Road C: call another user.
std::shared_ptr<bool> NoxForm::chatCallRoad()
{
    QPointer<NoxForm> self(this);

    if (InputPromptOpen()) {
        QApplication::beep(); // one prompt at a time: the open one owns the hand-over variables
        return std::make_shared<bool>(true);
    }
    DialogResult = 0;
    InputMode = 3;
    PromptMainWindow = this;
    setEnabled(false);
    ShowInputPrompt();

    auto done = std::make_shared<bool>(false);
    auto answered = [this, self, done] {
        if (!self || self->chatGone()) {
            *done = true;
            return;
        }
        // The prompt enables this window again when it closes; a prompt that closes without an
        // answer counts as Cancel.
        setEnabled(true);
        if (DialogResult != 1) {
            FocusChatInput();
            *done = true;
            return;
        }
        SetBusy(true);
        Label1->clear();
        ListUsers->clear();
        ShowStatus(QStringLiteral("NoxTalk: Disconnecting From System...") + crlf());
        resetRoomWindows();
        Timer1->stop();
        // The call takes its target from the own profile, where the prompt left it.
        runRoad([this] { return m_connection->call(); }, [this, self, done](bool admitted) {
            if (self && !self->chatGone()) {
                if (admitted) {
                    EnableMainControls(true);
                    FocusChatInput();
                    SetBusy(false);
                } else {
                    chatBackOnOwnHost();
                }
            }
            *done = true;
        });
    };
    if (QWidget *prompt = shownConnectPrompt())
        connect(prompt, &QObject::destroyed, this, answered, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, this, answered);
    return done;
}

// The end of every road back to the own host (a hang-up, a failed call).
void NoxForm::chatBackOnOwnHost()
{
    SetBusy(false);
    setUserButtonsEnabled(false);
    ComConnect->setEnabled(true);
    PromptBusy = 0;
    TransferActive = 0;
    Command6->setEnabled(true);
    ComSM->setEnabled(true);
    EnableMainControls(true);
    FocusChatInput();
}

// The call closed the own connection: the window shows that it is not connected.
void NoxForm::chatLeftOwnHost()
{
    if (chatGone())
        return;
    EnableMainControls(false);
    ComConnect->setEnabled(false);
    Command6->setEnabled(false);
    setUserButtonsEnabled(false);
    ComListRooms->setEnabled(false);
    ComSM->setEnabled(false);
    setWindowTitle(kNotConnected);
    Timer2->stop();
    ConnectedSince = QDateTime();
    Timer2->setInterval(10000);
}

void NoxForm::chatConnected(ChatConnection::Host host)
{
    if (chatGone())
        return;
    if (host == ChatConnection::Host::Other) {
        ComConnect->setText(kDisconnectCaption);
        ComConnect->setEnabled(true);
        Command6->setEnabled(true);
        ComSM->setEnabled(false);
        ComListRooms->setEnabled(true);
        PlaySoundEvent(SoundConnected);
    } else {
        ComConnect->setEnabled(true);
        Command6->setEnabled(true);
        ComListRooms->setEnabled(true);
    }
    Timer2->start();
    UpdateElapsedCaption();
}

// ---------------------------------------------------------------------------------------------
// The own logon

bool NoxForm::ConnectOwnHost()
{
    if (chatGone())
        return false;
    ConnectInProgress busy(this);
    auto result = std::make_shared<std::optional<bool>>();
    runRoad([this] { return m_connection->connectOwnHost(); }, [result](bool ok) { *result = ok; });
    if (!waitAtEdge([result] { return result->has_value(); }))
        return false;
    return result->value_or(false);
}

// ---------------------------------------------------------------------------------------------
// The chat socket's events (the connection takes them; the window shows a lost connection)

void NoxForm::chatClosed(bool own)
{
    if (chatGone())
        return;
    Label1->clear();
    PlaySoundEvent(SoundDisconnected);

    setUserButtonsEnabled(false);
    ComListRooms->setEnabled(false);
    ComConnect->setText(kConnectCaption);
    ComConnect->setEnabled(true);
    Command6->setEnabled(true);
    ComSM->setEnabled(true);
    ListUsers->clear();

    resetRoomWindows();

    setWindowTitle(kNotConnected);
    Timer2->stop();
    ConnectedSince = QDateTime();
    Timer2->setInterval(10000);

    SetBusy(false);
    // Only a connection lost unexpectedly is restored; the client's own closes, and a connect
    // that is under way (it ends on the own host by itself), need no reconnect.
    if (!own && !connectUnderWay()) {
        Timer1->start(500);
        setCursor(Qt::WaitCursor);
    }
}

void NoxForm::IPPort1_DataIn(const QString &text, bool endOfLine)
{
    if (chatGone())
        return;
    m_connection->IPPort1_DataIn(text, endOfLine);
}

// ---------------------------------------------------------------------------------------------
// Timers

void NoxForm::Timer1_Timer()
{
    Timer1->stop();
    unsetCursor();
    if (chatGone() || connectUnderWay())
        return; // a connect under way ends on the own host by itself
    QPointer<NoxForm> self(this);
    SetBusy(true);
    if (!IPPort1->isConnected() && hostListening()) {
        const bool ok = ConnectOwnHost();
        if (!self || self->chatGone())
            return;
        if (!ok) {
            ShowStatus(QStringLiteral("NoxTalk: Attempted Reconnection But Failed!") + crlf());
            setLight(Shape3, 2);
            setLight(Shape6, 10);
            if (NoxTextOn)
                Command7_Click(6);
        }
    }
    SetBusy(false);
}

void NoxForm::Timer2_Timer()
{
    if (chatGone())
        return;
    UpdateElapsedCaption();
}

void NoxForm::UpdateElapsedCaption()
{
    if (IPPort1->isEstablished()) {
        // The first call on a connection stamps its start, whichever road opened it; later calls
        // measure from that stamp.
        if (!ConnectedSince.isValid()) {
            ConnectedSince = QDateTime::currentDateTime();
            Timer2->setInterval(30000);
        }
        // A clock set back would give a negative span, which is shown as 0. The count starts again
        // after a day: 90000 seconds become 90000 % 86400 = 3600, one hour.
        const qint64 seconds = std::max<qint64>(0, ConnectedSince.secsTo(QDateTime::currentDateTime())) % 86400;
        setWindowTitle(QStringLiteral("Elapsed: ") + HoursMinutes(seconds));
    } else {
        setWindowTitle(kNotConnected);
        // Without a connection the timer stops itself; the next successful connect starts it
        // again.
        Timer2->stop();
        ConnectedSince = QDateTime();
    }
}

// ---------------------------------------------------------------------------------------------
// Shutting the host down

void NoxForm::MenuAdvanceReset_Click()
{
    if (chatGone())
        return;
    if (connectUnderWay()) {
        QApplication::beep(); // the connect under way ends first
        return;
    }
    QPointer<NoxForm> self(this);
    SetBusy(true);
    ComConnect->setEnabled(false);
    Command6->setEnabled(false);
    setUserButtonsEnabled(false);
    ComListRooms->setEnabled(false);
    ComSM->setEnabled(false);
    Label1->clear();
    ListUsers->clear();
    EnableMainControls(false);

    Timer1->stop();
    try {
        IPPort2->setConnected(false);
    } catch (const ControlError &) {
    }

    auto done = std::make_shared<bool>(false);
    auto hostDown = [this, self, done] {
        if (self && !self->chatGone()) {
            ComConnect->setText(kConnectCaption);
            Command5->setText(QStringLiteral("Nox&Talk"));
            EnableMainControls(true);
            ShowStatus(QStringLiteral("NoxTalk: Ready.") + crlf());
            ComConnect->setEnabled(false);
            Command6->setEnabled(true);
            ComSM->setEnabled(true);

            IPPort1->setSocketLayerOn(false);
            IPD1->setSocketLayerOn(false);
            SetBusy(false);
        }
        *done = true;
    };
    runRoad([this] { return m_connection->closeOwn(0.5); }, [this, self, done, hostDown](bool) {
        if (!self || self->chatGone()) {
            *done = true;
            return;
        }
        HostLog(QStringLiteral("Host Message:"), QStringLiteral("Shutting Down..."));
        ShowStatus(QStringLiteral("NoxTalk: Shutting Down Host...") + crlf());
        if (HostService *service = TheHostService())
            service->shutDown();
        // Half a second for the host's closes to come through.
        QTimer::singleShot(500, this, hostDown);
    });
    waitAtEdge([done] { return *done; });
}

} // namespace nox
