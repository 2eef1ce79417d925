// The chat client's connection: the chat switch, the connect button's three roads (start the
// chat, call a user, hang up), the logon to the own host, the chat socket's events, the one-shot
// reconnect timer, the elapsed-time caption and the host's shut-down.
//
// Every wait here lets the event loop run, so the socket events (and everything they call) run
// inside it; the flags in Globals.h are the only channel between a wait and those events. After
// every wait the handler checks that its window still exists and is not closing.
#include "chat/NoxForm.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "chat/core/ChatClient.h"
#include "chat/core/ChatCompose.h"
#include "chat/core/NameServerClient.h"
#include "chat/core/ChatSender.h"
#include "host/NoxCForm.h"
#include "host/core/ChatHost.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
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
    QWidget *surface = f.TextReceive->parentWidget();
    const int y = surface->mapFrom(&f, windowPos).y();
    const int minimum = f.fontMetrics().height() + 8;
    const int bottom = f.ListUsers->y() + f.ListUsers->height();
    const int barH = f.Shape8->height();
    const int top = f.TextReceive->y();
    const int height = std::clamp(y - top, minimum, std::max(minimum, bottom - barH - minimum - top));
    f.TextReceive->resize(f.TextReceive->width(), height);
    const int barTop = top + height;
    f.Shape8->move(f.Shape8->x(), barTop);
    f.LabelSize->move(f.LabelSize->x(), barTop);
    f.ComAction->move(f.ComAction->x(), barTop);
    f.ComSend->move(f.ComSend->x(), barTop);
    for (QPushButton *b : f.Command7)
        b->move(b->x(), barTop);
    f.TextToSend->move(f.TextToSend->x(), barTop + barH);
    f.TextToSend->resize(f.TextToSend->width(), std::max(0, bottom - f.TextToSend->y()));
}

const QString kConnectCaption = QStringLiteral("&Connect To A User...");
const QString kDisconnectCaption = QStringLiteral("&Disconnect");
const QString kNotConnected = QStringLiteral("[Not Connected]");
const QString kReadyMark = QStringLiteral(" - Ready");
const QString kReadyReplyEnd = QStringLiteral("'s System - Ready.");

QString crlf()
{
    return QString::fromLatin1(CrLf);
}

// Marks a connect (to the own host or to another user) as under way for as long as it lives; the
// reconnect timer and the connect button leave the socket alone meanwhile.
class ConnectInProgress {
public:
    ConnectInProgress() : m_previous(ChatConnectInProgress) { ChatConnectInProgress = true; }
    ~ConnectInProgress() { ChatConnectInProgress = m_previous; }
    ConnectInProgress(const ConnectInProgress &) = delete;
    ConnectInProgress &operator=(const ConnectInProgress &) = delete;

private:
    bool m_previous;
};

// The host's own reply that admits a logon: the owner's name followed by "'s System - Ready.".
bool isReadyReply(const QString &payload)
{
    QString text = payload;
    if (text.endsWith(crlf()))
        text.chop(2);
    return text.endsWith(kReadyReplyEnd);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

ChatClient &NoxForm::chatClient()
{
    return *m_chatClient;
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

bool NoxForm::onOwnHost() const
{
    return IPPort1->isEstablished() && hostListening() && ComConnect->text() != kDisconnectCaption
        && !ChatConnectInProgress;
}

void NoxForm::wireHost()
{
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

// Closes the chat socket and waits (at most `seconds`) until its closed event has been handled.
// Closes the client makes itself never arm the reconnect timer.
void NoxForm::closeChatSocket(double seconds)
{
    if (IPPort1->isConnected()) {
        ++m_pendingOwnCloses;
        try {
            IPPort1->setConnected(false);
        } catch (const ControlError &) {
            --m_pendingOwnCloses;
        }
    }
    QPointer<NoxForm> self(this);
    WaitUntil([self] { return !self || self->m_pendingOwnCloses == 0; }, seconds);
}

bool NoxForm::sendLogon(bool toOwnHost)
{
    if (!IPPort1->isEstablished() || m_logonSerial == m_connectionSerial)
        return false; // one logon per connection
    m_logonSerial = m_connectionSerial;
    PeerAddress = IPPort1->peerAddress();
    LogonAwaited = true;
    // Only the own host gets the password: another user's host has no use for it.
    SendChatMessage(BuildLogonFrame(OwnProfile, toOwnHost));
    return true;
}

void NoxForm::handleSystemReply(const QString &payload)
{
    const QString line = QStringLiteral("NoxTalk: ") + payload;
    ShowStatus(line);
    // Only the host's own ready reply to the logon on this connection acknowledges it; a
    // " - Ready" anywhere else (user names come from other users) does not.
    if (!LogonAwaited || !isReadyReply(payload))
        return;
    LogonAwaited = false;
    const int at = InStrRev(line, kReadyMark);
    Label1->setText(Mid(line, 10, at - 10) + QStringLiteral(":"));
    ChatConnected = 1;
}

// ---------------------------------------------------------------------------------------------
// Set-up

namespace {
// Forwards a watched object's events to a function (the chat's pane and key handlers).
class LambdaFilter : public QObject {
public:
    LambdaFilter(QObject *parent, std::function<bool(QObject *, QEvent *)> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_f;
};
} // namespace

void NoxForm::Chat_Setup()
{
    QPointer<NoxForm> self(this);

    m_chatClient = std::make_shared<ChatClient>();
    m_chatClient->setHandler(QStringLiteral("NOX_SYST"), [self](const Frame &f) {
        if (self)
            self->handleSystemReply(f.payload);
    });
    m_chatClient->setHandler(QStringLiteral("NOX_TRTF"), [self](const Frame &f) {
        if (self)
            self->AppendDiscussionRtf(f.payload + crlf());
    });

    connect(IPPort1, &IPPort::Connected, this, &NoxForm::IPPort1_Connected);
    connect(IPPort1, &IPPort::Disconnected, this, &NoxForm::IPPort1_Disconnected);
    connect(IPPort1, &IPPort::DataIn, this, &NoxForm::IPPort1_DataIn);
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
    if (ChatConnectInProgress) {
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
            YieldOnce();
            if (!self || self->chatGone())
                return;
            SlideBanner(1);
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
    if (ChatConnectInProgress) {
        QApplication::beep(); // a connect is already under way
        return;
    }
    const bool listening = hostListening();
    if (!IPPort1->isEstablished() || !listening) {
        chatStartRoad();
        return;
    }
    if (ComConnect->text() == kDisconnectCaption) {
        ConnectInProgress busy;
        QPointer<NoxForm> self(this);
        SetBusy(true);
        ShowStatus(QStringLiteral("NoxTalk: Disconnecting...") + crlf());
        chatCommonEnding(QString());
        if (self)
            self->ComConnect->setText(kConnectCaption);
        return;
    }
    chatCallRoad();
}

// Road A: start the host and log on to it.
void NoxForm::chatStartRoad()
{
    ConnectInProgress busy;
    QPointer<NoxForm> self(this);
    SetBusy(true);

    if (!IPPort1->isSocketLayerOn()) {
        NoxCForm *hostWindow = HostWindow() ? HostWindow() : LoadHostWindow();
        IPPort1->setSocketLayerOn(true);
        IPPort2->setSocketLayerOn(true);
        IPD1->setSocketLayerOn(true);
        if (hostWindow)
            hostWindow->service().call([](ChatHost &h) { h.IPD1.setSocketLayerOn(true); });
        YieldOnce();
        if (!self || self->chatGone())
            return;
        if (!IPPort1->isSocketLayerOn()) {
            SetBusy(false);
            MsgBox(QStringLiteral("Can't Intialize Winsock. No Connection Possible."));
            return;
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

    // A connection the client still holds (its host went away) is closed as the client's own.
    closeChatSocket(1.0);
    if (!self || self->chatGone())
        return;

    if (!HostWindow())
        LoadHostWindow();
    wireHost();
    ChatHost *host = chatHost();
    const bool started = host && host->StartChatHost();
    if (!self || self->chatGone())
        return;
    if (!started) {
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Start Host!") + crlf());
        FocusChatInput();
        EnableMainControls(true);
        SetBusy(false);
        return;
    }

    IntentionalDisconnect = 0;
    Pause(1.0);
    if (!self || self->chatGone())
        return;
    ConnectOwnHost();
    if (!self || self->chatGone())
        return;

    ComConnect->setText(kConnectCaption);
    ComConnect->setEnabled(true);
    EnableMainControls(true);
    FocusChatInput();
    SetBusy(false);
}

// Road C: call another user.
void NoxForm::chatCallRoad()
{
    ConnectInProgress busy;
    QPointer<NoxForm> self(this);
    auto gone = [&self] { return !self || self->chatGone(); };

    if (InputPromptOpen()) {
        QApplication::beep(); // one prompt at a time: the open one owns the hand-over variables
        return;
    }
    DialogResult = 0;
    InputMode = 3;
    PromptMainWindow = this;
    setEnabled(false);
    ShowInputPrompt();
    // The prompt enables this window again when it closes; a prompt that closes without an answer
    // counts as Cancel.
    while (DialogResult == 0 && InputPromptOpen()) {
        WaitUntil([] { return DialogResult != 0 || !InputPromptOpen(); }, 3600);
        if (gone())
            return;
        if (IsShuttingDown())
            break;
    }
    if (gone())
        return;
    setEnabled(true);
    if (DialogResult != 1) {
        FocusChatInput();
        return;
    }

    SetBusy(true);
    const QString target = Trim(OwnProfile.Target);
    Label1->clear();
    ListUsers->clear();
    ShowStatus(QStringLiteral("NoxTalk: Disconnecting From System...") + crlf());

    IntentionalDisconnect = 1;
    resetRoomWindows();

    Timer1->stop();
    closeChatSocket(1.0);
    if (gone())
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
    IntentionalDisconnect = 0;

    QString message;
    if (target.isEmpty())
        message = QStringLiteral("Can't Connect.  There's No Host Name Entered In Your Session Profile!");
    else if (Trim(OwnProfile.UserName).isEmpty())
        message = QStringLiteral("Can't Connect.  There's No User Name Entered In Your Session Profile!");
    else if (Trim(OwnProfile.Password).isEmpty())
        message = QStringLiteral("Can't Connect.  There's No Password Entered In Your Session Profile!");
    if (!message.isEmpty()) {
        chatCommonEnding(message);
        return;
    }

    ShowStatus(QStringLiteral("NoxTalk: Looking Up User...") + crlf());
    DirectoryRequest(message, 0);
    if (gone())
        return;
    if (!Trim(message).isEmpty()) {
        chatCommonEnding(message);
        return;
    }

    ShowStatus(QStringLiteral("NoxTalk: Connecting To ") + target + QStringLiteral("...") + crlf());
    try {
        IPPort1->setRemotePort(HostPort);
        IPPort1->setRemoteHost(LookedUpAddress);
    } catch (const ControlError &e) {
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Connect.") + crlf());
        chatCommonEnding(e.text + QStringLiteral(" Can't Connect.  Host At ") + LookedUpAddress
                         + QStringLiteral(" Unreachable."));
        return;
    }

    ChatConnected = 0;
    ChatConnectFailed = 0;
    try {
        IPPort1->setConnected(true);
    } catch (const ControlError &e) {
        ShowStatus(QStringLiteral("NoxTalk: ") + e.text + crlf());
        ChatConnectFailed = 1;
    }
    WaitUntil([] { return ChatConnected != 0 || ChatConnectFailed != 0; }, SendTimeout);
    if (gone())
        return;
    if (!ChatConnected && !ChatConnectFailed) {
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Connect. User Is Not On-line.") + crlf());
        chatCommonEnding(QStringLiteral("Timed Out Waiting For Connection"));
        return;
    }
    if (ChatConnectFailed) {
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Connect. User Is Not Available.") + crlf());
        chatCommonEnding(QString());
        return;
    }

    ChatConnected = 0;
    sendLogon(false);
    // A host that drops the caller (a refused logon) ends the wait at once.
    WaitUntil([self] { return ChatConnected != 0 || !self || !self->IPPort1->isEstablished(); }, SendTimeout);
    if (gone())
        return;
    if (ChatConnected && IPPort1->isEstablished()) {
        ComConnect->setText(kDisconnectCaption);
        ComConnect->setEnabled(true);
        Command6->setEnabled(true);
        ComSM->setEnabled(false);
        ComListRooms->setEnabled(true);
        PlaySoundEvent(SoundConnected);
        Timer2->start();
        UpdateElapsedCaption();
    } else {
        const bool dropped = !IPPort1->isEstablished();
        chatCommonEnding(dropped ? QStringLiteral("Can't Connect.  The Host Closed The Connection.")
                                 : QStringLiteral("Connection Timed Out."));
        return;
    }
    ChatConnected = 0;
    ChatConnectFailed = 0;
    EnableMainControls(true);
    FocusChatInput();
    SetBusy(false);
}

// Back to the own host after a call (road B and every failure of road C).
void NoxForm::chatCommonEnding(const QString &message)
{
    QPointer<NoxForm> self(this);
    if (!message.isEmpty()) {
        SetBusy(false);
        MsgBox(message);
        if (!self || self->chatGone())
            return;
    }
    IntentionalDisconnect = 0;
    ConnectOwnHost();
    if (!self || self->chatGone())
        return;
    SetBusy(false);
    setUserButtonsEnabled(false);
    ComConnect->setEnabled(true);
    ChatConnected = 0;
    ChatConnectFailed = 0;
    PromptBusy = 0;
    TransferActive = 0;
    Command6->setEnabled(true);
    ComSM->setEnabled(true);
    EnableMainControls(true);
    FocusChatInput();
}

// ---------------------------------------------------------------------------------------------
// The own logon

bool NoxForm::ConnectOwnHost()
{
    if (chatGone())
        return false;
    ConnectInProgress busy;
    QPointer<NoxForm> self(this);
    auto gone = [&self] { return !self || self->chatGone(); };
    bool ok = true;

    resetRoomWindows();
    ChatConnected = 0;
    ChatConnectFailed = 0;
    YieldOnce();
    if (gone())
        return false;

    ShowStatus(QStringLiteral("NoxTalk: Connecting To ") + Trim(OwnProfile.Email) + QStringLiteral("...") + crlf());

    closeChatSocket(1.0);
    if (gone())
        return false;
    ChatConnected = 0;
    ChatConnectFailed = 0;
    IPPort1->setRemotePort(HostPort);

    bool failed = false;
    const QString own = Trim(OwnHostAddress).isEmpty() ? IPPort::localHost() : Trim(OwnHostAddress);
    QDeadlineTimer until(qint64(SendTimeout * 500.0));
    for (;;) {
        try {
            IPPort1->setRemoteHost(own);
        } catch (const ControlError &) {
            failed = true;
            break;
        }
        if (IPPort1->remoteHost() != QLatin1String("0.0.0.0") || until.hasExpired())
            break;
        YieldOnce();
        if (gone())
            return false;
    }
    if (failed || IPPort1->remoteHost() == QLatin1String("0.0.0.0")) {
        try {
            IPPort1->setRemoteHost(Trim(OwnIPAddress));
        } catch (const ControlError &) {
            ShowStatus(QStringLiteral("NoxTalk: Can't Connect. Could Not Assign IP Address.") + crlf());
            return false;
        }
    }

    try {
        IPPort1->setConnected(true);
    } catch (const ControlError &e) {
        ShowStatus(QStringLiteral("NoxTalk: ") + e.text + crlf());
        ChatConnectFailed = 1;
    }
    WaitUntil([] { return ChatConnected != 0 || ChatConnectFailed != 0; }, SendTimeout);
    if (gone())
        return false;
    if (!ChatConnected && !ChatConnectFailed) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Connect. Timed Out Waiting For Connection.") + crlf());
        closeChatSocket(1.0); // a late connection would sit there without a logon
        return false;
    }
    if (ChatConnectFailed) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Connect. Try Restarting Host.") + crlf());
        ok = false;
    } else {
        sendLogon(true);
        if (gone())
            return false;
        ComConnect->setEnabled(true);
        Command6->setEnabled(true);
        ComListRooms->setEnabled(true);
        Timer2->start();
        UpdateElapsedCaption();
    }
    ChatConnected = 0;
    ChatConnectFailed = 0;
    IntentionalDisconnect = 0;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The chat socket's events

void NoxForm::IPPort1_Connected(int code, const QString &description)
{
    if (description == QLatin1String("OK"))
        ++m_connectionSerial; // a new connection: it may carry one logon
    if (chatGone())
        return;
    if (IntentionalDisconnect) {
        if (description == QLatin1String("OK"))
            ChatConnected = 1;
        else
            ChatConnectFailed = 1;
        return;
    }
    if (description == QLatin1String("OK")) {
        ShowStatus(QStringLiteral("NoxTalk: Connected ") + description + QStringLiteral(". Please Wait...") + crlf());
        ChatConnected = 1;
        return;
    }
    ShowStatus(QStringLiteral("NoxTalk: ") + description + crlf());
    ShowStatus(QStringLiteral("NoxTalk: User's System Is Not On-line. Try Later.") + crlf());
    try {
        IPPort1->setConnected(false); // nothing is open after a failed attempt
    } catch (const ControlError &) {
    }
    PlaySoundEvent(SoundDisconnected);
    ChatConnectFailed = 1;
}

void NoxForm::IPPort1_Disconnected(int code, const QString &description)
{
    bool own = false;
    if (m_pendingOwnCloses > 0 && code == 0 && description == QLatin1String("OK")) {
        --m_pendingOwnCloses;
        own = true;
    }
    // A connection that opened again since the own close belongs to someone else's handling.
    if (own && IPPort1->isConnected())
        return;
    LogonAwaited = false;
    m_chatClient->clear();
    if (chatGone() || IntentionalDisconnect)
        return;

    Label1->clear();
    PlaySoundEvent(SoundDisconnected);
    ShowStatus(QStringLiteral("NoxTalk: Disconnected ") + description + crlf());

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
    if (!own && !ChatConnectInProgress) {
        Timer1->start(500);
        setCursor(Qt::WaitCursor);
    }
}

void NoxForm::IPPort1_DataIn(const QString &text, bool endOfLine)
{
    if (chatGone())
        return;
    m_chatClient->IPPort1_DataIn(text, endOfLine);
}

// ---------------------------------------------------------------------------------------------
// Timers

void NoxForm::Timer1_Timer()
{
    Timer1->stop();
    unsetCursor();
    if (chatGone() || ChatConnectInProgress)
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
        if (!ConnectedSince.isValid()) {
            ConnectedSince = QDateTime::currentDateTime();
            Timer2->setInterval(30000);
        }
        const qint64 seconds = std::max<qint64>(0, ConnectedSince.secsTo(QDateTime::currentDateTime())) % 86400;
        setWindowTitle(QStringLiteral("Elapsed: ") + HoursMinutes(seconds));
    } else {
        setWindowTitle(kNotConnected);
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
    if (ChatConnectInProgress) {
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
    closeChatSocket(0.5);
    if (!self || self->chatGone())
        return;

    HostLog(QStringLiteral("Host Message:"), QStringLiteral("Shutting Down..."));
    ShowStatus(QStringLiteral("NoxTalk: Shutting Down Host...") + crlf());
    if (HostService *service = TheHostService())
        service->shutDown();
    Pause(0.5);
    if (!self || self->chatGone())
        return;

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

} // namespace nox
