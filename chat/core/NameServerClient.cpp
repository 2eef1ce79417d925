#include "chat/core/NameServerClient.h"

#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <utility>

#include "chat/core/ChatSender.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

const QString kUnreachableRegister =
    QStringLiteral("Can't Connect.  Couldn't Reach Name Server.  Try Connecting Again...");
const QString kUnreachableDirectory = QStringLiteral("Can't Connect.  Couldn't Reach Name Server.");
const QString kTimedOut = QStringLiteral("Timed Out Waiting For Connection");
const QString kRefusedRegister =
    QStringLiteral("Can't Connect.  Check Name Server Info In Host Setup And/Or Try Again.");
const QString kRefusedDirectory =
    QStringLiteral("Can't Connect.  Check 'Name Server' DNS/IP In Host Setup And/Or Try Again.");
const QString kNotFound = QStringLiteral("Can't Connect.  Address Wasn't Found.");

NameServerClient *g_client = nullptr;

// The text between the first "-" and the next "-", when both exist and it is a plausible address
// (the reply comes from outside and the address is later used to connect).
bool addressBetweenHyphens(const QString &payload, QString &out)
{
    const qsizetype first = payload.indexOf(QLatin1Char('-'));
    if (first < 0)
        return false;
    const qsizetype second = payload.indexOf(QLatin1Char('-'), first + 1);
    if (second < 0)
        return false;
    const QString between = payload.mid(first + 1, second - first - 1).trimmed();
    static const QRegularExpression plausible(QStringLiteral("^[A-Za-z0-9._]{1,100}$"));
    if (!plausible.match(between).hasMatch())
        return false;
    out = between;
    return true;
}

// The profile field trimmed and cut to its width, followed by "~!".
QString field(const QString &value, int width)
{
    return Trim(value).left(width) + FieldSeparator;
}

// The longest a request can take: both resolutions, three connection tries and the reply.
double longestRequestSeconds()
{
    const double t = qMax<int>(1, SendTimeout);
    return t / 2 + t / 2 + 3 * (t + 0.3) + t + 1.0;
}

} // namespace

NameServerClient::NameServerClient(IPPort *socket, QObject *parent)
    : QObject(parent), socket_(socket), receiver_(FrameAssembler::Options{16000, false})
{
    tick_.setInterval(5);
    connect(&tick_, &QTimer::timeout, this, &NameServerClient::advance);
    receiver_.setHandler(QStringLiteral("NOX_RADD"), [this](const Frame &f) { HandleNameServerReply(f.payload, 0); });
    receiver_.setHandler(QStringLiteral("NOX_SADD"), [this](const Frame &f) { HandleNameServerReply(f.payload, 1); });
    receiver_.setHandler(QStringLiteral("NOX_RMSG"), [](const Frame &f) { StoreNote(f.payload); });
    receiver_.setHandler(QStringLiteral("NOX_AMSG"), [this](const Frame &f) {
        ShowStatus(QStringLiteral("NoxTalk: ") + f.payload);
        if (Val(f.payload) > 0) {
            NoteMode = 2;
            if (showNotes_)
                showNotes_();
        }
    });
    receiver_.setEchoFilter([this](const Frame &f) {
        if (!isEchoOfRequest(f))
            return false;
        if (current_)
            DirectoryNotFound = -1; // an echo is no answer: the request ends as not found
        return true;
    });
    if (socket_) {
        connect(socket_, &IPPort::Connected, this, &NameServerClient::IPPort2_Connected);
        connect(socket_, &IPPort::Disconnected, this, &NameServerClient::IPPort2_Disconnected);
        connect(socket_, &IPPort::DataIn, this, &NameServerClient::IPPort2_DataIn);
    }
}

NameServerClient::~NameServerClient()
{
    if (g_client == this)
        SetNameServerClient(nullptr);
}

void NameServerClient::setPointer(bool busy)
{
    if (pointer_)
        pointer_(busy);
}

QString NameServerClient::BuildDirectoryMessage(const QString &word, const QString &note)
{
    const SessionProfile &p = OwnProfile;
    QString payload;
    payload += field(p.UserName, 12);
    payload += field(p.Email, 100);
    payload += field(p.City, 30);
    payload += field(p.Country, 30);
    payload += field(p.Interests, 200);
    payload += field(p.Target, 100);
    payload += field(p.Password, 8);
    payload += field(p.Marker, 10);
    if (word == QLatin1String("NOX_LMSG")) {
        payload += NoteRecipient + FieldSeparator + note;
    } else if (word == QLatin1String("NOX_RMSG")) {
        payload += Trim(p.Email) + FieldSeparator;
    }
    return BuildFrame(word, payload);
}

void NameServerClient::SendDirectoryMessage(const QString &frame)
{
    if (!socket_ || !socket_->isEstablished())
        return;
    // The failure report of the client senders: status line and normal pointer.
    SendOnClientSocket(socket_, frame);
}

bool NameServerClient::isEchoOfRequest(const Frame &frame) const
{
    // A name server at the echo port sends our own request back: never a reply, never shown (it
    // holds the password). A note holding "~@~@" comes back cut there, so a leading part counts.
    if (lastRequestFrame_.size() < TagLength + WordLength + 2)
        return false;
    const QString sentWord = lastRequestFrame_.mid(TagLength, WordLength);
    if (frame.word != sentWord)
        return false;
    const QString sentPayload = lastRequestFrame_.mid(TagLength + WordLength + 2,
                                                      lastRequestFrame_.size() - TagLength - WordLength - 2 - 4);
    return sentPayload.startsWith(frame.payload);
}

// ---- The request, as steps driven by the event loop ----
//
// A request does not hold the call stack while it waits: each step ends by naming the condition it
// waits for, and a timer (or any event loop that runs, a nested one included) moves it on. So a
// request that starts from a handler running inside another request's wait can wait for that one
// to finish and then run itself.

void NameServerClient::waitFor(std::function<bool()> until, double seconds, std::function<void()> then)
{
    until_ = std::move(until);
    deadline_ = QDeadlineTimer(qint64(seconds * 1000.0));
    then_ = std::move(then);
    if (!tick_.isActive())
        tick_.start();
}

void NameServerClient::advance()
{
    if (!then_) {
        tick_.stop();
        return;
    }
    if (advancing_)
        return; // a step that itself lets the event loop run is not re-entered
    if (!(until_ && until_()) && !deadline_.hasExpired())
        return;
    advancing_ = true;
    auto then = std::move(then_);
    then_ = nullptr;
    until_ = nullptr;
    QPointer<NameServerClient> self(this);
    then();
    if (self)
        advancing_ = false;
}

bool NameServerClient::resolvedNow() const
{
    if (!socket_)
        return false;
    const QString r = socket_->remoteHost();
    return !r.isEmpty() && r != QLatin1String("0.0.0.0") && r != QLatin1String("255.255.255.255");
}

// Sets the remote host; `repeat` waits (up to SendTimeout / 2) while the name resolves, otherwise
// one turn of the event loop. `then` gets whether a usable address came back.
void NameServerClient::resolveStep(const QString &host, bool repeat, std::function<void(bool)> then)
{
    bool raised = false;
    try {
        socket_->setRemoteHost(host);
    } catch (const ControlError &) {
        raised = true;
    }
    if (raised) {
        then(false);
        return;
    }
    const double seconds = repeat ? qMax<int>(1, SendTimeout) / 2.0 : 0.0;
    waitFor([this] { return !socket_ || socket_->remoteHost() != QLatin1String("0.0.0.0"); }, seconds,
            [this, then] { then(resolvedNow()); });
}

void NameServerClient::startNext()
{
    if (current_ || queue_.isEmpty())
        return;
    current_ = queue_.takeFirst();
    reachedConnect_ = false;
    const bool directory = current_->who == Who::Directory;
    setPointer(true);
    if (!socket_) {
        finishJob(directory ? kUnreachableDirectory : kUnreachableRegister);
        return;
    }
    // A fresh connection for every request.
    socket_->setLinger(false);
    socket_->setConnected(false);
    receiver_.clear();
    lastRequestFrame_.clear();
    waitFor({}, 0.3, [this, directory] {
        if (!socket_)
            return finishJob(kTimedOut);
        socket_->setRemotePort(NameServerPort);
        resolveStep(NameServerIP, !directory, [this, directory](bool ok) {
            if (ok)
                return connectTry(0);
            if (socket_)
                socket_->setConnected(false);
            resolveStep(NameServerHost, true, [this, directory](bool ok2) {
                if (!ok2)
                    return finishJob(directory ? kUnreachableDirectory : kUnreachableRegister);
                connectTry(0);
            });
        });
    });
}

void NameServerClient::connectTry(int attempt)
{
    if (!socket_)
        return finishJob(kTimedOut);
    const bool directory = current_->who == Who::Directory;
    if (attempt == 0) {
        reachedConnect_ = true;
        NameServerConnected = 0;
        NameServerConnectFailed = 0;
    }
    setPointer(true);
    try {
        socket_->setConnected(true);
    } catch (const ControlError &) {
        // tested below through the flags
    }
    waitFor([] { return NameServerConnected != 0 || NameServerConnectFailed != 0; }, qMax<int>(1, SendTimeout),
            [this, attempt, directory] {
                if (NameServerConnectFailed != 0)
                    return finishJob(directory ? kRefusedDirectory : kRefusedRegister);
                if (NameServerConnected != 0)
                    return sendRequest();
                if (socket_)
                    socket_->setConnected(false);
                if (attempt + 1 >= 3)
                    return finishJob(kTimedOut);
                waitFor({}, 0.3, [this, attempt] { connectTry(attempt + 1); });
            });
}

void NameServerClient::sendRequest()
{
    const Job &job = *current_;
    const bool directory = job.who == Who::Directory;
    QString word = QStringLiteral("NOX_RADD");
    if (directory)
        word = job.mode == 1 ? QStringLiteral("NOX_LMSG")
             : job.mode == 2 ? QStringLiteral("NOX_RMSG")
                             : QStringLiteral("NOX_SADD");
    const QString frame = BuildDirectoryMessage(word, job.mode == 1 && directory ? job.note : QString());
    DirectoryReply = 0;
    DirectoryNotFound = 0;
    lastRequestFrame_ = frame;
    QPointer<NameServerClient> self(this);
    SendDirectoryMessage(frame);
    if (!self)
        return;
    waitFor([] { return DirectoryReply != 0 || DirectoryNotFound != 0; }, qMax<int>(1, SendTimeout), [this, directory] {
        if (!directory)
            return finishJob(QString());
        if (DirectoryNotFound != 0)
            return finishJob(kNotFound);
        if (DirectoryReply != 0)
            return finishJob(QString());
        finishJob(kTimedOut);
    });
}

void NameServerClient::finishJob(const QString &result)
{
    if (reachedConnect_) {
        NameServerConnected = 0;
        NameServerConnectFailed = 0;
        DirectoryReply = 0;
        DirectoryNotFound = 0;
    }
    reachedConnect_ = false;
    // The connection serves one request: it is closed as soon as the request is over.
    if (socket_ && current_)
        socket_->setConnected(false);
    if (current_) {
        current_->result = result;
        current_->done = true;
        if (auto done = std::exchange(current_->onDone, nullptr))
            QTimer::singleShot(0, this, [done = std::move(done), result] { done(result); });
        current_.reset();
    }
    until_ = nullptr;
    then_ = nullptr;
    if (queue_.isEmpty()) {
        tick_.stop();
        setPointer(false);
    } else {
        QTimer::singleShot(0, this, [this] { startNext(); });
    }
}

QString NameServerClient::request(Who who, const QString &note, int mode)
{
    auto job = std::make_shared<Job>();
    job->who = who;
    job->note = note;
    job->mode = mode;
    const qsizetype ahead = queue_.size() + (current_ ? 1 : 0);
    queue_.append(job);
    if (who == Who::Directory)
        setPointer(true);
    if (!current_)
        startNext();
    // Every step has its own deadline, so the job ends; the bound only guards against shut-down.
    QPointer<NameServerClient> self(this);
    WaitUntil([job] { return job->done; }, longestRequestSeconds() * double(ahead + 1) + 2.0);
    if (!self)
        return kTimedOut;
    if (!job->done) {
        queue_.removeAll(job);
        if (current_ == job)
            finishJob(kTimedOut);
        return kTimedOut;
    }
    return job->result;
}

void NameServerClient::startDirectoryRequest(const QString &note, int mode, std::function<void(const QString &)> done)
{
    auto job = std::make_shared<Job>();
    job->who = Who::Directory;
    job->note = note;
    job->mode = mode;
    job->onDone = std::move(done);
    queue_.append(job);
    setPointer(true);
    if (!current_)
        startNext();
}

QString NameServerClient::RegisterAddress()
{
    return request(Who::Register, QString(), 0);
}

QString NameServerClient::DirectoryRequest(const QString &note, int mode)
{
    return request(Who::Directory, note, mode);
}

void NameServerClient::HandleNameServerReply(const QString &payload, int mode)
{
    if (!payload.contains(QLatin1String("Messages Checked")))
        ShowStatus(QStringLiteral("NoxTalk: ") + payload);
    QString address;
    if (mode == 0) {
        if (payload.contains(QLatin1String("IP For"))) {
            if (addressBetweenHyphens(payload, address))
                OwnIPAddress = address;
            DirectoryReply = -1;
        } else {
            DirectoryNotFound = -1;
        }
        return;
    }
    if (payload.contains(QLatin1String("IP Is"))) {
        if (addressBetweenHyphens(payload, address))
            LookedUpAddress = address;
        DirectoryReply = -1;
    } else {
        DirectoryNotFound = -1;
    }
}

void NameServerClient::StoreNote(const QString &payload)
{
    if (NotesList.isEmpty())
        NotesList.append(QString()); // element 0 is never used
    // A server that sends note after note cannot fill the memory: past the cap they are dropped.
    if (NotesList.size() > MaxNotes)
        return;
    NotesList.append(payload);
}

void NameServerClient::IPPort2_Connected(int, const QString &description)
{
    if (description == QLatin1String("OK"))
        NameServerConnected = 1;
    else
        NameServerConnectFailed = 1;
}

void NameServerClient::IPPort2_Disconnected(int, const QString &)
{
    NameServerConnected = 0;
    NameServerConnectFailed = 0;
}

void NameServerClient::IPPort2_DataIn(const QString &text, bool endOfLine)
{
    receiver_.receive(text, endOfLine);
}

void SetNameServerClient(NameServerClient *client)
{
    g_client = client;
    NameServerAccess access;
    if (client) {
        access.registerAddress = [] { return g_client ? g_client->RegisterAddress() : kUnreachableRegister; };
        access.socket = []() -> IPPort * { return g_client ? g_client->socket() : nullptr; };
    }
    SetNameServerAccess(std::move(access));
}

NameServerClient *TheNameServerClient()
{
    return g_client;
}

void DirectoryRequest(QString &text, int16_t mode)
{
    const QString note = text;
    text = g_client ? g_client->DirectoryRequest(note, mode) : kUnreachableDirectory;
}

void CheckNotes(const std::function<void(const QString &)> &refuse)
{
    IPPort *chat = ChatSocket();
    if (!chat || !chat->isEstablished()) {
        if (refuse)
            refuse(QStringLiteral("The Chat Host Must Be Started In Order To Check Notes. Click On The "
                                  "'NoxTalk' Button To Start Your Chat Host."));
        return;
    }
    NameServerClient *client = g_client;
    if (!client || !client->socket())
        return;
    QPointer<NameServerClient> guard(client);
    // An earlier request's connection that the server has not closed yet.
    WaitUntil([guard] { return !guard || !guard->socket() || !guard->socket()->isConnected(); }, 2.0);
    if (!guard || !guard->socket())
        return;
    chat = ChatSocket();
    if (chat && chat->isEstablished() && !guard->socket()->isConnected()) {
        ShowStatus(QStringLiteral("NoxTalk: Checking Host For Notes...") + CrLf);
        guard->DirectoryRequest(QString(), 2);
    }
    FocusChatInput();
}

} // namespace nox
