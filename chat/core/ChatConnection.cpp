#include "chat/core/ChatConnection.h"

#include <utility>

#include "chat/core/ChatCompose.h"
#include "chat/core/NameServerClient.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"
#include "chat/core/ChatSender.h"

namespace nox {

namespace {

const QString kReadyMark = QStringLiteral(" - Ready");
const QString kReadyReplyEnd = QStringLiteral("'s System - Ready.");
const QString kNoAddress = QStringLiteral("0.0.0.0");

QString crlf()
{
    return QString::fromLatin1(CrLf);
}

QString status(const QString &text)
{
    return QStringLiteral("NoxTalk: ") + text + crlf();
}

// The host's own reply that admits a logon: the owner's name followed by "'s System - Ready.".
bool isReadyReply(const QString &payload)
{
    QString text = payload;
    if (text.endsWith(crlf()))
        text.chop(2);
    return text.endsWith(kReadyReplyEnd);
}

double sendTimeoutSeconds()
{
    return double(SendTimeout);
}

} // namespace

ChatConnection::ChatConnection(QObject *parent) : QObject(parent)
{
    // The chat socket carries small frames that must not wait for a delayed acknowledgement.
    auto *socket = new IPPort(this);
    socket->setObjectName(QStringLiteral("IPPort1"));
    socket->setNoDelay(true);
    socket_ = socket;
    connect(socket, &IPPort::Connected, this, &ChatConnection::IPPort1_Connected);
    connect(socket, &IPPort::Disconnected, this, &ChatConnection::IPPort1_Disconnected);
    connect(socket, &IPPort::DataIn, this, &ChatConnection::IPPort1_DataIn);

    receiver_.setStatusSink([this](const QString &line) { emit statusLine(line); });
    receiver_.setDiscussionSink([this](const QString &text) { emit discussionLine(text); });
    receiver_.setHandler(QStringLiteral("NOX_SYST"), [this](const Frame &f) { handleSystemReply(f.payload); });

    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ChatConnection::fire);
    checkSoon_.setSingleShot(true);
    checkSoon_.setInterval(0);
    connect(&checkSoon_, &QTimer::timeout, this, &ChatConnection::check);
}

ChatConnection::~ChatConnection() = default;

void ChatConnection::setDirectory(NameServerClient *directory)
{
    directory_ = directory;
}

void ChatConnection::stop()
{
    stopped_ = true;
    road_ = Road::None;
    afterOwn_ = nullptr;
    cancelWait();
}

// ---- Steps ----

bool ChatConnection::begin(Road road)
{
    if (road_ != Road::None || stopped_)
        return false;
    road_ = road;
    return true;
}

void ChatConnection::finishRoad(bool ok)
{
    road_ = Road::None;
    afterOwn_ = nullptr;
    emit finished(ok);
}

void ChatConnection::waitFor(std::function<bool()> until, double seconds, std::function<void()> then)
{
    until_ = std::move(until);
    then_ = std::move(then);
    deadline_.start(int(qMax(0.0, seconds) * 1000.0));
    // The condition is also tested once the event loop comes round, as a polling wait would.
    checkSoon_.start();
}

void ChatConnection::check()
{
    if (then_ && until_ && until_())
        fire();
}

void ChatConnection::fire()
{
    if (!then_)
        return;
    deadline_.stop();
    checkSoon_.stop();
    auto then = std::exchange(then_, nullptr);
    until_ = nullptr;
    then();
}

void ChatConnection::cancelWait()
{
    deadline_.stop();
    checkSoon_.stop();
    until_ = nullptr;
    then_ = nullptr;
}

void ChatConnection::closeThen(double seconds, std::function<void()> then)
{
    if (socket_->isConnected()) {
        ++pendingOwnCloses_;
        try {
            socket_->setConnected(false);
        } catch (const ControlError &) {
            --pendingOwnCloses_;
        }
    }
    waitFor([this] { return pendingOwnCloses_ == 0; }, seconds, std::move(then));
}

// Opens the connection and runs `then` once the connected event set ChatConnected or
// ChatConnectFailed, or when SendTimeout seconds have passed.
void ChatConnection::openThen(std::function<void()> then)
{
    try {
        socket_->setConnected(true);
    } catch (const ControlError &e) {
        emit statusLine(status(e.text));
        ChatConnectFailed = 1;
    }
    waitFor([] { return ChatConnected != 0 || ChatConnectFailed != 0; }, sendTimeoutSeconds(), std::move(then));
}

bool ChatConnection::closeOwn(double seconds)
{
    if (!begin(Road::Close))
        return false;
    closeThen(seconds, [this] { finishRoad(true); });
    return true;
}

// ---- The own logon ----

bool ChatConnection::connectOwnHost(int settleMs)
{
    if (!begin(Road::Own))
        return false;
    if (settleMs > 0)
        waitFor({}, settleMs / 1000.0, [this] { ownBegin(); });
    else
        ownBegin();
    return true;
}

void ChatConnection::ownBegin()
{
    emit leavingHost();
    ChatConnected = 0;
    ChatConnectFailed = 0;
    waitFor({}, 0, [this] {
        emit statusLine(QStringLiteral("NoxTalk: Connecting To ") + Trim(OwnProfile.Email) + QStringLiteral("...") + crlf());
        closeThen(1.0, [this] {
            ChatConnected = 0;
            ChatConnectFailed = 0;
            socket_->setRemotePort(HostPort);
            const QString own = Trim(ownHostAddress_).isEmpty() ? IPPort::localHost() : Trim(ownHostAddress_);
            ownResolve(own, QDeadlineTimer(qint64(SendTimeout * 500.0)));
        });
    });
}

// Sets the own host's address until the socket reads back a resolved one (or half the send
// time-out has passed).
void ChatConnection::ownResolve(const QString &host, QDeadlineTimer until)
{
    try {
        socket_->setRemoteHost(host);
    } catch (const ControlError &) {
        ownOpen(true);
        return;
    }
    if (socket_->remoteHost() != kNoAddress || until.hasExpired()) {
        ownOpen(false);
        return;
    }
    waitFor({}, 0, [this, host, until] { ownResolve(host, until); });
}

void ChatConnection::ownOpen(bool resolveFailed)
{
    if (resolveFailed || socket_->remoteHost() == kNoAddress) {
        try {
            socket_->setRemoteHost(Trim(OwnIPAddress));
        } catch (const ControlError &) {
            emit statusLine(status(QStringLiteral("Can't Connect. Could Not Assign IP Address.")));
            ownEnd(false);
            return;
        }
    }
    openThen([this] { ownOpened(); });
}

void ChatConnection::ownOpened()
{
    if (!ChatConnected && !ChatConnectFailed) {
        emit statusLine(status(QStringLiteral("Can't Connect. Timed Out Waiting For Connection.")));
        // A late connection would sit there without a logon.
        closeThen(1.0, [this] { ownEnd(false); });
        return;
    }
    bool ok = true;
    if (ChatConnectFailed) {
        emit statusLine(status(QStringLiteral("Can't Connect. Try Restarting Host.")));
        ok = false;
    } else {
        sendLogon(true);
        QPointer<ChatConnection> self(this);
        emit connected(Host::Own);
        if (!self)
            return;
    }
    ChatConnected = 0;
    ChatConnectFailed = 0;
    IntentionalDisconnect = 0;
    ownEnd(ok);
}

void ChatConnection::ownEnd(bool ok)
{
    if (auto after = std::exchange(afterOwn_, nullptr))
        after(ok);
    else
        finishRoad(ok);
}

// ---- A call ----

bool ChatConnection::call()
{
    if (!begin(Road::Call))
        return false;
    target_ = Trim(OwnProfile.Target);
    // The client's own close for a call is no lost connection.
    IntentionalDisconnect = 1;
    closeThen(1.0, [this] { callAfterClose(); });
    return true;
}

void ChatConnection::callAfterClose()
{
    QPointer<ChatConnection> self(this);
    emit leftOwnHost();
    if (!self)
        return;
    IntentionalDisconnect = 0;

    QString message;
    if (target_.isEmpty())
        message = QStringLiteral("Can't Connect.  There's No Host Name Entered In Your Session Profile!");
    else if (Trim(OwnProfile.UserName).isEmpty())
        message = QStringLiteral("Can't Connect.  There's No User Name Entered In Your Session Profile!");
    else if (Trim(OwnProfile.Password).isEmpty())
        message = QStringLiteral("Can't Connect.  There's No Password Entered In Your Session Profile!");
    if (!message.isEmpty()) {
        commonEnding(&message);
        return;
    }

    emit statusLine(status(QStringLiteral("Looking Up User...")));
    if (!directory_) {
        callLookedUp(QStringLiteral("Can't Connect.  Couldn't Reach Name Server."));
        return;
    }
    // The look-up has deadlines of its own; the wait only covers a name-server client that goes.
    waitFor([this] { return !directory_; }, 24 * 3600.0,
            [this] { callLookedUp(QStringLiteral("Can't Connect.  Couldn't Reach Name Server.")); });
    directory_->startDirectoryRequest(QString(), 0, [self](const QString &result) {
        if (!self || self->road_ != Road::Call || !self->then_)
            return;
        self->cancelWait();
        self->callLookedUp(result);
    });
}

void ChatConnection::callLookedUp(const QString &result)
{
    QString message = result;
    if (!Trim(message).isEmpty()) {
        commonEnding(&message);
        return;
    }
    emit statusLine(QStringLiteral("NoxTalk: Connecting To ") + target_ + QStringLiteral("...") + crlf());
    try {
        socket_->setRemotePort(HostPort);
        socket_->setRemoteHost(LookedUpAddress);
    } catch (const ControlError &e) {
        emit statusLine(status(QStringLiteral("Couldn't Connect.")));
        message = e.text + QStringLiteral(" Can't Connect.  Host At ") + LookedUpAddress + QStringLiteral(" Unreachable.");
        commonEnding(&message);
        return;
    }
    ChatConnected = 0;
    ChatConnectFailed = 0;
    openThen([this] { callOpened(); });
}

void ChatConnection::callOpened()
{
    if (!ChatConnected && !ChatConnectFailed) {
        emit statusLine(status(QStringLiteral("Couldn't Connect. User Is Not On-line.")));
        const QString message = QStringLiteral("Timed Out Waiting For Connection");
        commonEnding(&message);
        return;
    }
    if (ChatConnectFailed) {
        emit statusLine(status(QStringLiteral("Couldn't Connect. User Is Not Available.")));
        const QString none;
        commonEnding(&none);
        return;
    }
    ChatConnected = 0;
    sendLogon(false);
    // A host that drops the caller (a refused logon) ends the wait at once.
    waitFor([this] { return ChatConnected != 0 || !socket_->isEstablished(); }, sendTimeoutSeconds(),
            [this] { callLoggedOn(); });
}

void ChatConnection::callLoggedOn()
{
    if (ChatConnected && socket_->isEstablished()) {
        QPointer<ChatConnection> self(this);
        emit connected(Host::Other);
        if (!self)
            return;
        ChatConnected = 0;
        ChatConnectFailed = 0;
        finishRoad(true);
        return;
    }
    const QString message = !socket_->isEstablished() ? QStringLiteral("Can't Connect.  The Host Closed The Connection.")
                                                      : QStringLiteral("Connection Timed Out.");
    commonEnding(&message);
}

bool ChatConnection::hangUp()
{
    if (!begin(Road::HangUp))
        return false;
    emit statusLine(status(QStringLiteral("Disconnecting...")));
    commonEnding(nullptr);
    return true;
}

// Back to the own host after a call: a failed call first reports its message.
void ChatConnection::commonEnding(const QString *message)
{
    if (message) {
        QPointer<ChatConnection> self(this);
        emit failed(*message);
        if (!self || road_ == Road::None)
            return;
    }
    IntentionalDisconnect = 0;
    // A failed call ends not admitted, whatever the own logon gave; a hang-up ends as the own
    // logon did.
    const bool hangingUp = road_ == Road::HangUp;
    afterOwn_ = [this, hangingUp](bool ok) {
        ChatConnected = 0;
        ChatConnectFailed = 0;
        finishRoad(hangingUp && ok);
    };
    ownBegin();
}

// ---- Logon and the socket's events ----

bool ChatConnection::sendLogon(bool toOwnHost)
{
    if (!socket_->isEstablished() || logonSerial_ == connectionSerial_)
        return false; // one logon per connection
    logonSerial_ = connectionSerial_;
    PeerAddress = socket_->peerAddress();
    logonAwaited_ = true;
    // Only the own host gets the password: another user's host has no use for it.
    SendChatMessage(BuildLogonFrame(OwnProfile, toOwnHost));
    return true;
}

void ChatConnection::handleSystemReply(const QString &payload)
{
    const QString line = QStringLiteral("NoxTalk: ") + payload;
    emit statusLine(line);
    // Only the host's own ready reply to the logon on this connection acknowledges it; a
    // " - Ready" anywhere else (user names come from other users) does not.
    if (!logonAwaited_ || !isReadyReply(payload))
        return;
    logonAwaited_ = false;
    const int at = InStrRev(line, kReadyMark);
    ChatConnected = 1;
    emit ready(Mid(line, 10, at - 10) + QStringLiteral(":"));
    checkSoon_.start();
}

void ChatConnection::IPPort1_Connected(int, const QString &description)
{
    const bool ok = description == QLatin1String("OK");
    if (ok)
        ++connectionSerial_; // a new connection: it may carry one logon
    if (stopped_)
        return;
    checkSoon_.start();
    if (IntentionalDisconnect) {
        if (ok)
            ChatConnected = 1;
        else
            ChatConnectFailed = 1;
        return;
    }
    if (ok) {
        emit statusLine(QStringLiteral("NoxTalk: Connected ") + description + QStringLiteral(". Please Wait...") + crlf());
        ChatConnected = 1;
        return;
    }
    emit statusLine(status(description));
    emit statusLine(status(QStringLiteral("User's System Is Not On-line. Try Later.")));
    try {
        socket_->setConnected(false); // nothing is open after a failed attempt
    } catch (const ControlError &) {
    }
    QPointer<ChatConnection> self(this);
    emit refused();
    if (self)
        ChatConnectFailed = 1;
}

void ChatConnection::IPPort1_Disconnected(int code, const QString &description)
{
    bool own = false;
    if (pendingOwnCloses_ > 0 && code == 0 && description == QLatin1String("OK")) {
        --pendingOwnCloses_;
        own = true;
    }
    checkSoon_.start();
    // A connection that opened again since the own close belongs to someone else's handling.
    if (own && socket_->isConnected())
        return;
    logonAwaited_ = false;
    receiver_.clear();
    if (stopped_ || IntentionalDisconnect)
        return;
    QPointer<ChatConnection> self(this);
    emit closed(own);
    if (self)
        emit statusLine(QStringLiteral("NoxTalk: Disconnected ") + description + crlf());
}

void ChatConnection::IPPort1_DataIn(const QString &text, bool endOfLine)
{
    if (stopped_)
        return;
    receiver_.IPPort1_DataIn(text, endOfLine);
}

} // namespace nox
