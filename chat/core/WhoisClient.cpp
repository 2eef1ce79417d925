/*
 * Runs a whois query over a socket handed in from outside. LookUp resolves the entry, connects to
 * the whois server and sends the query, then returns; the answer arrives afterwards through
 * IPPort1_DataIn. It ends when the socket disconnects, the idle timer fires or AnswerLimit is
 * reached. The socket handlers set connected_ and attemptFailed_, and LookUp waits on them. Events
 * run during these waits, so the client or its socket may disappear meanwhile and has to be tested
 * after each one.
 */
#include "chat/core/WhoisClient.h"

#include "platform/core/ipport.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {

const QString kUnresolved = QStringLiteral("0.0.0.0");
const QString kNotFound = QStringLiteral("255.255.255.255");

class SystemHostResolver : public HostResolver {
public:
    void addressOf(const QString &name, QObject *context, std::function<void(const QString &)> done) override
    {
        // Passing context ties the callback to that object: once it is destroyed, done is not
        // called.
        QHostInfo::lookupHost(name, context, [done](const QHostInfo &info) { done(FirstIPv4Address(info)); });
    }
    void nameOf(const QString &address, QObject *context, std::function<void(const QString &)> done) override
    {
        QHostAddress a;
        if (!a.setAddress(address) || a.protocol() != QAbstractSocket::IPv4Protocol) {
            // Answers through the event loop, so that a refused address does not call done before
            // nameOf has returned.
            QTimer::singleShot(0, context, [done] { done(QString()); });
            return;
        }
        // The normalised form is both looked up and compared below, so an address typed in another
        // notation is still recognised when it comes back as the name.
        const QString dotted = a.toString();
        QHostInfo::lookupHost(dotted, context, [done, dotted](const QHostInfo &info) {
            QString name = info.error() == QHostInfo::NoError ? info.hostName() : QString();
            if (name == dotted)
                name.clear(); // the system gives the address back when it knows no name
            done(name);
        });
    }
};

std::shared_ptr<HostResolver> &resolverSlot()
{
    // Created on first use, so it does not depend on the order in which static objects of
    // different source files are set up.
    static std::shared_ptr<HostResolver> slot = std::make_shared<SystemHostResolver>();
    return slot;
}

WhoisClient::Timings &timingsSlot()
{
    static WhoisClient::Timings timings;
    return timings;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

// A null resolver brings back the system one. The previous resolver is returned so that the caller
// can restore it later.
std::shared_ptr<HostResolver> SetHostResolver(std::shared_ptr<HostResolver> resolver)
{
    auto previous = resolverSlot();
    resolverSlot() = resolver ? std::move(resolver) : std::make_shared<SystemHostResolver>();
    return previous;
}

std::shared_ptr<HostResolver> CurrentHostResolver()
{
    return resolverSlot();
}

// Applies to every client, as the slot is static. A running LookUp keeps the copy it took at its
// start, while resolve reads the timings anew on each call.
void WhoisClient::SetTimings(const Timings &timings)
{
    timingsSlot() = timings;
}

WhoisClient::Timings WhoisClient::CurrentTimings()
{
    return timingsSlot();
}

// The connections last as long as both objects do, so the handlers also run after LookUp has
// returned, which is when the answer comes in. With a null socket LookUp returns Abandoned for any
// entry that is not empty.
WhoisClient::WhoisClient(IPPort *socket, QObject *parent) : QObject(parent), socket_(socket)
{
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &WhoisClient::onIdle);
    if (socket_) {
        connect(socket_, &IPPort::Connected, this, &WhoisClient::IPPort1_Connected);
        connect(socket_, &IPPort::DataIn, this, &WhoisClient::IPPort1_DataIn);
        connect(socket_, &IPPort::Disconnected, this, &WhoisClient::IPPort1_Disconnected);
    }
}

WhoisClient::~WhoisClient() = default;

// A whois query is a single line ended by CR LF, so a line break inside the entry would cut it
// short.
QString WhoisClient::CleanEntry(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isControl(c))
            out += c;
    return Trim(out);
}

// Looks at the characters only, so "..." passes as well; such an entry fails later, when no name
// is found for it. The test below 128 is needed because isDigit also accepts digits of other
// scripts.
bool WhoisClient::IsDottedAddress(const QString &q)
{
    if (q.isEmpty())
        return false;
    for (QChar c : q)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
            return false;
    return true;
}

QString WhoisClient::CleanAnswerLine(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (QChar c : line)
        if (!isControl(c) || c == QLatin1Char('\t'))
            out += c;
    return out;
}

bool WhoisClient::closeSocket()
{
    if (!socket_)
        return false;
    // Cleared here as well as in IPPort1_Disconnected, so the flag is already down when this
    // returns.
    connected_ = false;
    socket_->setLinger(false);
    socket_->setConnected(false); // nothing when already closed
    return true;
}

// Gives an empty string both for "not found" and when all tries run out of time; abandoned is set
// only when the client was destroyed during the wait. The longest wait is the number of tries
// times resolveTrySeconds.
QString WhoisClient::resolve(bool reverse, const QString &what, int tries, bool &abandoned)
{
    QPointer<WhoisClient> self(this);
    const Timings t = CurrentTimings();
    // Holding a shared pointer keeps this resolver alive if SetHostResolver replaces it during the
    // wait.
    std::shared_ptr<HostResolver> resolver = CurrentHostResolver();
    for (int i = 0; i < qMax(1, tries); ++i) {
        // A late answer of an earlier try lands in its own state and is dropped.
        auto state = std::make_shared<std::pair<bool, QString>>(false, QString());
        auto done = [state](const QString &result) {
            if (!state->first) {
                state->first = true;
                state->second = result;
            }
        };
        if (reverse)
            resolver->nameOf(what, this, done);
        else
            resolver->addressOf(what, this, done);
        WaitUntil([&] { return !self || state->first; }, t.resolveTrySeconds);
        // From here on only locals may be touched if self is null, since the object no longer
        // exists.
        if (!self) {
            abandoned = true;
            return {};
        }
        if (state->first)
            return state->second; // a definite answer, found or not: asking again changes nothing
    }
    return {};
}

WhoisClient::Outcome WhoisClient::LookUp(const QString &entry)
{
    const QString entered = CleanEntry(entry);
    if (entered.isEmpty())
        return Outcome::EmptyEntry;
    // LookUp can be entered again from an event handled during one of its own waits; the second
    // call ends here without disturbing the first.
    if (running_ || !socket_)
        return Outcome::Abandoned;
    const Timings t = CurrentTimings();
    QPointer<WhoisClient> self(this);
    running_ = true;
    // Resets running_ on every way out. It holds a QPointer because the client may be destroyed
    // before LookUp returns.
    struct Running {
        QPointer<WhoisClient> client;
        ~Running()
        {
            if (client)
                client->running_ = false;
        }
    } running{self};
    // Tests self before socket_, because socket_ is a member and can be read only while the client
    // exists. Call it after each wait, before using any member.
    auto gone = [&] { return !self || !socket_; };

    idle_.stop();
    answered_ = 0;
    queried_.clear();
    address_.clear();
    emit responseSet(QStringLiteral("Starting..."));
    socket_->setEndOfLine(QStringLiteral("\n")); // every line arrives as one data event
    emit responseSet(QString());
    emit addressFound(QString());
    socket_->setSocketLayerOn(true);
    // Drops a connection left from an earlier lookup. The pause gives its last events time to
    // arrive before connected_ and attemptFailed_ are reset further down.
    closeSocket();
    Pause(t.settleSeconds);
    if (gone())
        return Outcome::Abandoned;

    // A dotted address is queried by its host name; a name is queried as it is and its address
    // is shown beside it (a domain without an address is still worth asking about).
    QString query = entered;
    QString address;
    bool abandoned = false;
    if (IsDottedAddress(entered)) {
        // The name comes from outside, so it is cleaned like a typed entry before it becomes the
        // query.
        const QString name = CleanEntry(resolve(true, entered, t.resolveTries, abandoned));
        if (abandoned || gone())
            return Outcome::Abandoned;
        if (name.isEmpty())
            return Outcome::AddressWithoutName;
        address = entered;
        query = name;
        emit domainReplaced(name);
    } else {
        // One try is enough here, because an empty address does not stop the lookup.
        address = resolve(false, entered, 1, abandoned);
        if (abandoned || gone())
            return Outcome::Abandoned;
    }

    emit responseSet(QStringLiteral("Looking up host ") + WhoisServer + QStringLiteral("..."));
    closeSocket();
    Pause(t.settleSeconds);
    if (gone())
        return Outcome::Abandoned;
    QString setupError;
    try {
        socket_->setRemoteHost(WhoisServer);
        socket_->setRemotePort(WhoisPort);
    } catch (const ControlError &e) {
        setupError = e.text;
    }
    if (setupError.isEmpty())
        WaitUntil([&] { return gone() || socket_->remoteHost() != kUnresolved; }, t.resolveTrySeconds);
    if (gone())
        return Outcome::Abandoned;
    QString reported = socket_->remoteHost();
    // This only chooses the name shown in the message; the connection is tried even if the
    // server's address is not known yet.
    if (reported.isEmpty() || reported == kUnresolved || reported == kNotFound)
        reported = WhoisServer;
    emit responseSet(QStringLiteral("Connecting to ") + reported + QStringLiteral("...   "));
    if (!setupError.isEmpty()) {
        // Connecting now would reach whatever host the socket was set to before.
        emit responseAppended(QStringLiteral("Connection failed: ") + setupError + CrLf + CrLf);
        return Outcome::ConnectFailed;
    }

    // Reset once, before the loop, because a reported failure ends the loop and no later attempt
    // can meet an old flag.
    attemptFailed_ = false;
    connected_ = false;
    for (int attempt = 0; attempt < qMax(1, t.connectTries); ++attempt) {
        try {
            socket_->setConnected(true);
        } catch (const ControlError &e) {
            emit responseAppended(QStringLiteral("Connection failed: ") + e.text + CrLf + CrLf);
            return Outcome::ConnectFailed;
        }
        WaitUntil([&] { return gone() || connected_ || attemptFailed_; }, t.connectTrySeconds);
        if (gone())
            return Outcome::Abandoned;
        // A reported failure is shown in the response box; trying again would only repeat it.
        if (connected_ || attemptFailed_)
            break;
        // Neither success nor failure was reported in time, so the pending attempt is closed
        // before the next one starts.
        closeSocket();
        Pause(t.settleSeconds);
        if (gone())
            return Outcome::Abandoned;
    }
    if (!connected_) {
        // IPPort1_Connected has already written the reason into the response, so it is left
        // standing; only a silent timeout clears the text.
        if (attemptFailed_)
            return Outcome::ConnectFailed;
        closeSocket();
        emit responseSet(QString());
        return Outcome::TimedOut;
    }

    queried_ = query;
    address_ = address;
    emit addressFound(address);
    // Started before sending, so a server that never answers is covered as well. A setting of 0 or
    // less counts as 1 second, which is 1000 ms.
    idle_.start(int(qMax<int16_t>(1, WhoisIdleSeconds)) * 1000);
    return sendQuery(query + QLatin1String(CrLf));
}

// Sends the query in as many pieces as the socket needs. The time limit, twice SendTimeout,
// applies to each piece and starts again whenever some characters were accepted.
WhoisClient::Outcome WhoisClient::sendQuery(const QString &query)
{
    QPointer<WhoisClient> self(this);
    QString rest = query;
    const double pieceSeconds = 2.0 * qMax<int16_t>(1, SendTimeout);
    QDeadlineTimer deadline(qint64(pieceSeconds * 1000));
    while (!rest.isEmpty()) {
        if (!socket_)
            return Outcome::Abandoned;
        int number = 0;
        try {
            socket_->setDataToSend(rest);
            rest.clear();
            break;
        } catch (const ControlError &e) {
            number = e.number;
        }
        if (number == SocketError::WouldBlock && !deadline.hasExpired()) {
            const int took = socket_->charactersAccepted();
            if (took > 0) {
                // Keeps only what was not taken: with 5 of 20 characters accepted, the next round
                // sends the other 15.
                rest = rest.mid(took);
                deadline.setRemainingTime(qint64(pieceSeconds * 1000));
                continue;
            }
            // Also ends when the connection is lost. The next round then tries to send again, and
            // that result decides what happens. Once the deadline has passed, WouldBlock is
            // handled like other errors.
            WaitUntil([&] { return !self || !socket_ || !socket_->isEstablished() || socket_->sendRoom() > 0; },
                      double(deadline.remainingTime()) / 1000.0);
            if (!self)
                return Outcome::Abandoned;
            continue;
        }
        // Without a handler a send error aborts. The handler may let events run, hence the test of
        // self right after it.
        const SendErrorChoice choice = sendError_ ? sendError_(number) : SendErrorChoice::Abort;
        if (!self)
            return Outcome::Abandoned;
        if (choice == SendErrorChoice::Retry) {
            deadline.setRemainingTime(qint64(pieceSeconds * 1000));
            continue;
        }
        // A choice other than Retry or Abort leaves the connection open and the idle timer
        // running, but still returns SendFailed.
        if (choice == SendErrorChoice::Abort) {
            idle_.stop();
            closeSocket();
        }
        return Outcome::SendFailed;
    }
    return Outcome::Sent;
}

// Only records the result and shows it; LookUp, waiting on the two flags, decides how to go on.
void WhoisClient::IPPort1_Connected(int code, const QString &description)
{
    if (code == 0) {
        connected_ = true;
        emit responseAppended(QStringLiteral("Connected.  Waiting for data...") + CrLf + CrLf);
    } else {
        attemptFailed_ = true;
        emit responseAppended(QStringLiteral("Connection failed: ") + description + CrLf + CrLf);
    }
}

void WhoisClient::IPPort1_DataIn(const QString &text, bool)
{
    // Lines that still arrive after the limit was reached are dropped, so the closing note appears
    // once.
    if (answered_ >= AnswerLimit)
        return;
    const QString line = CleanAnswerLine(text);
    // The 2 stands for the line end added below, so a line of 10 characters counts as 12.
    answered_ += line.size() + 2;
    emit responseAppended(line + CrLf);
    // Restarts the full interval, but only while the timer is running, so a late line cannot
    // revive a timer that was stopped.
    if (idle_.isActive())
        idle_.start(); // the server is still talking
    // Checked after the line was shown, so the line that crosses the limit still appears whole.
    if (answered_ >= AnswerLimit) {
        idle_.stop();
        emit responseAppended(QStringLiteral("[The rest of the answer was not shown: it is too long.]") + CrLf);
        closeSocket();
    }
}

// Does not tell who closed the connection, so answerEnded follows a normal end and a forced one
// alike.
void WhoisClient::IPPort1_Disconnected(int, const QString &)
{
    connected_ = false;
    idle_.stop();
    emit answerEnded();
}

void WhoisClient::onIdle()
{
    // The connection may already be gone when the timer fires; the message would then be wrong.
    if (!socket_ || !socket_->isConnected())
        return;
    emit responseAppended(QStringLiteral("[The whois server sent nothing for") + Str(WhoisIdleSeconds)
                          + QStringLiteral(" seconds; the connection was closed.]") + CrLf);
    closeSocket();
}

} // namespace nox
