#include "nameserver/core/NameServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <linux/sockios.h>
#include <atomic>
#include <memory>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "nameserver/core/LookUpAddress.h"
#include "nameserver/core/NameStore.h"
#include "nameserver/core/Passwords.h"
#include "platform/core/basic.h"
#include "platform/core/ansi.h"
#include "wire/core/FrameAssembler.h"

namespace nox::names {

namespace {

const QString kRegister = QStringLiteral("NOX_RADD");
const QString kLookUp = QStringLiteral("NOX_SADD");
const QString kLeaveNote = QStringLiteral("NOX_LMSG");
const QString kFetchNotes = QStringLiteral("NOX_RMSG");
const QString kNoteCount = QStringLiteral("NOX_AMSG");
const QString kServerError = QStringLiteral("Server Error. Please Try Again Later.");
const QString kBusy = QStringLiteral("Server Busy. Please Try Again In A Moment.");
constexpr qint64 kHourMs = 3600 * 1000;
constexpr int kLongestHoldMs = 5000; // the longest a wrong password's reply is held back

// Milliseconds since the first call. Unlike the wall clock it does not jump when the system time
// is set, which would upset the one-second note window.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A reply the client shows as it is, as one line of its status pane: the text brings its own line
// end. (The notes themselves travel unchanged.)
QString ReplyFrame(const QString &word, const QString &text)
{
    return BuildFrame(word, text + QLatin1String(CrLf));
}

// A request with too few fields reads as one with empty fields, so the request methods need only
// one test for a missing value.
QString fieldAt(const QStringList &fields, int i)
{
    return i < fields.size() ? fields[i].trimmed() : QString();
}

// The payload after its first `count` separators: the note of a "NOX_LMSG" request is sent
// without escaping, so a "~!" inside it belongs to the note.
QString textAfterFields(const QString &payload, int count)
{
    // With a count of 2, "a~!b~!c~!d" gives "c~!d": only the first two separators are skipped. Too
    // few separators give an empty text.
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype sep = payload.indexOf(FieldSeparator, at);
        if (sep < 0)
            return QString();
        at = sep + FieldSeparator.size();
    }
    return payload.mid(at);
}

// An IPv4 address that arrives in its IPv6-mapped form is brought to the plain dotted form. The
// result is both the key of the per-address limits and the address that gets registered, so one
// peer must have one spelling.
QString dotted(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// Bytes the kernel still holds for the peer (not yet sent or not yet acknowledged), -1 when the
// socket cannot tell.
int unacknowledged(QTcpSocket *socket)
{
    int pending = 0;
    if (socket->socketDescriptor() < 0 || ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

// The peer has closed its side (or reset the connection) while its request is worked on; bytes it
// sent after the request do not count as a close.
bool peerClosed(QTcpSocket *socket)
{
    char byte;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return true;
    const ssize_t n = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The whole reply has left the program and the peer has acknowledged every byte of it.
bool acknowledged(QTcpSocket *socket)
{
    // Data waits first in Qt's buffer, then in the kernel's send queue, and both must be empty. A
    // socket that cannot tell gives -1, which counts as not acknowledged, so that notes are kept
    // in doubt.
    return socket->bytesToWrite() == 0 && unacknowledged(socket) == 0;
}

} // namespace

QString AddressKey(const QString &email)
{
    // ASCII letters only, as the database's case-blind comparison does.
    QString key = email;
    for (QChar &ch : key) {
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + 32);
    }
    return key;
}

// Prepares text from a request for use inside a reply.
QString EchoText(const QString &text)
{
    QString out;
    for (QChar ch : text) {
        // Done before the phrases are replaced: a control character hidden inside "IP For" would
        // otherwise keep it from matching and then vanish, leaving the phrase whole.
        if (ch.unicode() >= 0x20 && ch.unicode() != 0x7f)
            out += ch;
    }
    out = out.left(100);
    // The client takes these phrases as a sign of success, so an echoed name must not bring them
    // into a refusal.
    out.replace(QLatin1String("IP For"), QLatin1String("ip for"));
    out.replace(QLatin1String("IP Is"), QLatin1String("ip is"));
    return out;
}

// One client connection: one request, its reply, then the close.
class NameServer::Connection : public QObject {
public:
    // Reading turns to Working when a whole frame is accepted, then to Closing with the answer.
    // Only a notes reply passes through Delivering in between. A request refused for its size goes
    // from Reading straight to Closing.
    enum class State { Reading, Working, Delivering, Closing };

    Connection(QTcpSocket *s, QString address, int frameCap, QObject *parent)
        : QObject(parent), socket(s), peer(std::move(address)),
          assembler(FrameAssembler::Options{frameCap, false, 0, true})
    {
        // The socket belongs to the connection object and is deleted with it.
        socket->setParent(this);
        idle.setSingleShot(true);
        // Qt tells when bytes were handed to the kernel but not when the peer acknowledged them,
        // so this has to be polled.
        ackPoll.setInterval(10);
    }

    QTcpSocket *socket;
    QString peer;
    qint64 openedAt = monotonicMs();
    // Set once the connection is gone; work queued for it is then skipped.
    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
    FrameAssembler assembler;
    State state = State::Reading;
    bool hashing = false; // holds a place in the hashing queue
    QString word;
    QTimer idle;
    // A notes reply on its way: the notes it carries and the account they belong to.
    QTimer ackPoll;
    QList<qint64> deliveredIds;
    QString deliveryKey;
};

NameServer::NameServer(NameStore &store, Limits limits, QObject *parent)
    : QObject(parent), store_(store), limits_(limits)
{
    // Hashing is the slow part of a request; two threads keep look-ups and notes answered while
    // registrations and note fetches wait for theirs.
    pool_.setMaxThreadCount(2);
    server_.setMaxPendingConnections(qMax(30, limits_.connections));
    connect(&server_, &QTcpServer::newConnection, this, &NameServer::onNewConnection);
    sweep_.setInterval(60 * 1000);
    connect(&sweep_, &QTimer::timeout, this, &NameServer::sweep);
    sweep_.start();
    refusalCount_.setSingleShot(true);
    connect(&refusalCount_, &QTimer::timeout, this, &NameServer::flushRefusalCount);
}

NameServer::~NameServer()
{
    // Connections are closed first, then the workers are awaited, because their tasks still post
    // to this object.
    close();
    pool_.waitForDone();
}

bool NameServer::listen(const QHostAddress &address, quint16 port)
{
    sweep(); // notes that expired while the server was down go before the first request
    return server_.listen(address, port);
}

void NameServer::close()
{
    server_.close();
    // A copy, because onGone removes entries from connections_ during the loop.
    const QSet<Connection *> open = connections_;
    for (Connection *c : open) {
        // Settled before the abort, so that the notes are kept and the account's lock is released.
        if (c->state == Connection::State::Delivering)
            endDelivery(c, false);
        c->socket->abort();
        onGone(c);
    }
}

void NameServer::log(const QString &word, const QString &peer, const QString &outcome)
{
    // Refusals come as fast as a flood can make them: only so many lines a minute, the rest counted.
    if (outcome.startsWith(QLatin1String("refused")) || outcome.startsWith(QLatin1String("closed")) ||
        outcome.startsWith(QLatin1String("dropped"))) {
        const qint64 now = monotonicMs();
        if (refusalWindow_ < 0 || now - refusalWindow_ >= 60 * 1000) {
            flushRefusalCount();
            refusalWindow_ = now;
            refusalsLogged_ = 0;
        }
        if (refusalsLogged_ >= limits_.refusalLogsPerMinute) {
            if (refusalsUnlogged_++ == 0)
                refusalCount_.start(int(qMax<qint64>(0, refusalWindow_ + 60 * 1000 - now)));
            return;
        }
        ++refusalsLogged_;
    }
    // The word comes from the peer: no control character of it may start a line of its own.
    QString line = word + u' ' + peer + u' ' + outcome;
    line.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
    emit logLine(line);
}

void NameServer::flushRefusalCount()
{
    refusalCount_.stop();
    if (refusalsUnlogged_ == 0)
        return;
    emit logLine(QStringLiteral("LOG - %1 more refusals in that minute were not logged").arg(refusalsUnlogged_));
    refusalsUnlogged_ = 0;
}

// The oldest connection that has not sent its request yet, from the address holding the most
// connections, when that address holds at least two more than `newcomer` would.
NameServer::Connection *NameServer::displaceable(const QString &newcomer) const
{
    Connection *pick = nullptr;
    int most = 0;
    for (Connection *c : connections_) {
        if (c->state != Connection::State::Reading)
            continue;
        const int n = perAddress_.value(c->peer);
        if (n > most || (n == most && c->openedAt < pick->openedAt)) {
            pick = c;
            most = n;
        }
    }
    return most > perAddress_.value(newcomer) + 1 ? pick : nullptr;
}

void NameServer::onNewConnection()
{
    while (QTcpSocket *s = server_.nextPendingConnection()) {
        const QString peer = dotted(s->peerAddress());
        QString refusal;
        if (perAddress_.value(peer) >= limits_.connectionsPerAddress) {
            refusal = QStringLiteral("refused: %1 connections open from this address").arg(perAddress_.value(peer));
        } else if (connections_.size() >= limits_.connections) {
            if (Connection *idle = displaceable(peer))
                drop(idle, QStringLiteral("IDLE"), QStringLiteral("closed: its connection was given to another address"));
            else
                refusal = QStringLiteral("refused: %1 connections open in all").arg(connections_.size());
        }
        if (!refusal.isEmpty()) {
            log(QStringLiteral("CONNECT"), peer, refusal);
            s->abort();
            s->deleteLater();
            continue;
        }
        s->setReadBufferSize(qMax(4096, limits_.frameCap));
        auto *c = new Connection(s, peer, limits_.frameCap, this);
        connections_.insert(c);
        ++perAddress_[peer];
        connect(s, &QTcpSocket::readyRead, c, [this, c] { onReadable(c); });
        connect(s, &QTcpSocket::disconnected, c, [this, c] { onGone(c); });
        connect(s, &QTcpSocket::errorOccurred, c, [this, c](QAbstractSocket::SocketError e) {
            // Still open here: the kernel can tell whether the notes reply was taken.
            if (c->state == Connection::State::Delivering)
                endDelivery(c, acknowledged(c->socket));
            if (e != QAbstractSocket::RemoteHostClosedError || c->state != Connection::State::Closing)
                onGone(c);
        });
        connect(s, &QTcpSocket::bytesWritten, c, [this, c] { checkDelivered(c); });
        connect(&c->idle, &QTimer::timeout, c, [this, c] {
            drop(c, c->word.isEmpty() ? QStringLiteral("IDLE") : c->word,
                 c->state == Connection::State::Reading ? QStringLiteral("closed: no complete request in time")
                                                        : QStringLiteral("closed: the reply was not taken in time"));
        });
        connect(&c->ackPoll, &QTimer::timeout, c, [this, c] { checkDelivered(c); });
        // A client sends its request as soon as it is connected: a connection that holds a place
        // without one is closed soon.
        c->idle.start(qMin(limits_.firstFrameSeconds, limits_.idleSeconds) * 1000);
        if (s->bytesAvailable() > 0)
            onReadable(c);
    }
}

void NameServer::onGone(Connection *c)
{
    if (!connections_.remove(c))
        return;
    c->gone->store(true);
    if (c->hashing) { // its place in the queue is free at once; a worker skips its work
        c->hashing = false;
        --hashing_;
    }
    if (c->state == Connection::State::Delivering)
        endDelivery(c, false);
    c->idle.stop();
    c->ackPoll.stop();
    if (--perAddress_[c->peer] <= 0)
        perAddress_.remove(c->peer);
    c->socket->disconnect();
    c->socket->abort();
    c->deleteLater();
}

void NameServer::drop(Connection *c, const QString &word, const QString &outcome)
{
    log(word, c->peer, outcome);
    onGone(c);
}

void NameServer::onReadable(Connection *c)
{
    // The connection may have been ended earlier in the same turn of the event loop.
    if (!connections_.contains(c))
        return;
    if (c->state != Connection::State::Reading) {
        c->socket->readAll(); // one request per connection: anything after it is not read
        return;
    }
    // The assembler keeps an incomplete frame between calls, so a request may arrive in several
    // pieces.
    const FrameAssembler::Result pass = c->assembler.feed(fromAnsi(c->socket->readAll()));
    if (!pass.frames.isEmpty()) {
        const Frame &f = pass.frames.first();
        // The full length is worked out again from its parts, so that a frame which arrived
        // complete meets the same limit as one still growing. Only the first frame counts; further
        // ones in the same pass are ignored.
        const qsizetype size = TagLength + WordLength + 2 + f.payload.size() + FrameTerminator.size();
        if (size > limits_.frameCap)
            return refuse(c, f.word, QStringLiteral("Request Refused. Request Too Large."),
                          QStringLiteral("refused: frame of %1 characters").arg(size));
        return handle(c, f);
    }
    switch (pass.fault) {
    // Not complete yet: wait for more data while the idle timer runs on.
    case FrameAssembler::Fault::None:
        return;
    case FrameAssembler::Fault::TooLarge:
        return refuse(c, pass.lastWord, QStringLiteral("Request Refused. Request Too Large."),
                      QStringLiteral("refused: frame longer than %1 characters").arg(limits_.frameCap));
    default:
        // Data that is no frame gets no reply, as there is no word to answer under.
        return drop(c, QStringLiteral("-"), QStringLiteral("closed: not a name-server request"));
    }
}

void NameServer::handle(Connection *c, const Frame &frame)
{
    // From here on onReadable discards what the peer sends, and the idle timer rests because the
    // delay is now the server's own.
    c->state = Connection::State::Working;
    c->idle.stop();
    c->word = frame.word;
    // Positions used below: 1 the sender's e-mail, 5 the address looked up, 6 the password, 8 the
    // recipient of a note.
    const QStringList fields = SplitFields(frame.payload);
    if (frame.word == kRegister)
        return doRegister(c, fields);
    if (frame.word == kLookUp)
        return doLookUp(c, fields);
    if (frame.word == kLeaveNote) // eight profile fields, the recipient, then the note
        return doLeaveNote(c, fields, textAfterFields(frame.payload, 9));
    if (frame.word == kFetchNotes)
        return doFetchNotes(c, fields);
    refuse(c, frame.word, QStringLiteral("Request Refused. Unknown Request."), QStringLiteral("refused: unknown word"));
}

void NameServer::answer(Connection *c, const QString &frames, const QString &outcome)
{
    log(c->word, c->peer, outcome);
    c->state = Connection::State::Closing;
    // Write first, then disconnect: disconnectFromHost lets the buffered reply leave before it
    // closes.
    c->socket->write(toAnsi(frames));
    c->socket->disconnectFromHost(); // after what was written has gone out
    // Started again so that a peer which does not read its reply cannot hold the connection open.
    c->idle.start(limits_.idleSeconds * 1000);
}

void NameServer::refuse(Connection *c, const QString &word, const QString &text, const QString &outcome)
{
    // A registration is answered under its own word, every other request under the look-up word:
    // the client takes either as the end of its wait, and a text without "IP For" / "IP Is" as no.
    if (c->word.isEmpty())
        c->word = word.isEmpty() ? QStringLiteral("-") : word;
    answer(c, ReplyFrame(word == kRegister ? kRegister : kLookUp, text), outcome);
}

// ---- The requests ----

void NameServer::doRegister(Connection *c, const QStringList &fields)
{
    const QString email = fieldAt(fields, 1);
    const QByteArray password = toAnsi(fieldAt(fields, 6));
    if (email.isEmpty())
        return refuse(c, kRegister, QStringLiteral("Registration Refused. No E-mail Address Given."),
                      QStringLiteral("refused: no e-mail address"));
    if (password.isEmpty())
        return refuse(c, kRegister, QStringLiteral("Registration Refused. No Password Given."),
                      QStringLiteral("refused: no password"));
    const QString key = AddressKey(email);
    const QString locked = lockedOut(c->peer, key);
    if (!locked.isEmpty())
        return refuse(c, kRegister, QStringLiteral("Registration Refused. Too Many Wrong Passwords; Try Again Later."), locked);
    QPointer<Connection> guard(c);
    const QString peer = c->peer;
    lock(key, [this, guard, key, email, password, peer] {
        if (!guard) // gone before its turn: nothing was asked of the store yet
            return unlock(key);
        const std::optional<NameStore::Account> stored = store_.account(email);
        if (!stored && !store_.lastError().isEmpty()) {
            refuse(guard, kRegister, kServerError, QStringLiteral("failed: ") + store_.lastError());
            return unlock(key);
        }
        const bool fresh = !stored;
        if (fresh) {
            QList<qint64> &made = newAccounts_[peer];
            const qint64 now = monotonicMs();
            made.removeIf([now](qint64 t) { return now - t >= kHourMs; });
            if (made.size() + newAccountsPending_.value(peer) >= limits_.accountsPerAddress) {
                refuse(guard, kRegister, QStringLiteral("Registration Refused. Too Many New Accounts From This Address; Try Again Later."),
                       QStringLiteral("refused: %1 new accounts from this address in an hour").arg(made.size()));
                return unlock(key);
            }
        }
        auto ok = std::make_shared<bool>(false);
        auto hash = std::make_shared<QByteArray>();
        const QByteArray known = fresh ? QByteArray() : stored->hash;
        const QString storedEmail = fresh ? email : stored->email;
        const bool queued = offload(
            guard,
            [fresh, known, password, ok, hash] {
                if (fresh) {
                    *hash = HashPassword(password);
                    *ok = !hash->isEmpty();
                } else {
                    *ok = VerifyPassword(known, password);
                }
            },
            [this, guard, key, email, storedEmail, peer, ok, hash, fresh] {
                if (fresh)
                    --newAccountsPending_[peer];
                if (!guard) { // gone: its work is dropped, the store stays as it was
                    log(kRegister, peer, QStringLiteral("dropped: the connection was gone before the reply"));
                    return unlock(key);
                }
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                QString failure;
                if (fresh && !*ok)
                    failure = QStringLiteral("failed: the password could not be hashed");
                else if (fresh && !store_.createAccount(email, *hash, peer, now))
                    failure = QStringLiteral("failed: ") + store_.lastError();
                else if (!fresh && *ok && !store_.renewAddress(storedEmail, peer, now))
                    failure = QStringLiteral("failed: ") + store_.lastError();
                if (fresh && failure.isEmpty())
                    newAccounts_[peer].append(monotonicMs());
                if (!failure.isEmpty()) {
                    refuse(guard, kRegister, kServerError, failure);
                } else if (!*ok) {
                    const QPointer<Connection> later = guard;
                    QTimer::singleShot(recordFailure(peer, key), this, [this, later, email] {
                        if (later)
                            refuse(later, kRegister,
                                   QStringLiteral("Registration Refused. Wrong Password For ") + EchoText(email) + u'.',
                                   QStringLiteral("refused: wrong password"));
                    });
                } else {
                    answer(guard,
                           ReplyFrame(kRegister, QStringLiteral("Address Registered. IP For You Is -") + peer +
                                                     QStringLiteral("- (") + EchoText(email) + u')'),
                           fresh ? QStringLiteral("registered a new account") : QStringLiteral("registered"));
                }
                unlock(key);
            });
        if (!queued) {
            refuse(guard, kRegister, kBusy, QStringLiteral("refused: %1 password checks waiting").arg(hashing_));
            return unlock(key);
        }
        if (fresh)
            ++newAccountsPending_[peer];
    });
}

void NameServer::doLookUp(Connection *c, const QStringList &fields)
{
    const QString target = fieldAt(fields, 5);
    const qint64 notBefore = QDateTime::currentSecsSinceEpoch() - qint64(limits_.addressDays) * 24 * 3600;
    const QString recorded = target.isEmpty() ? QString() : store_.reportedAddress(target, notBefore);
    const QString address = AddressForLookUp(recorded, c->socket->peerAddress(), c->socket->localAddress());
    if (address.isEmpty())
        return refuse(c, kLookUp, QStringLiteral("User ") + EchoText(target) + QStringLiteral(" Not Found."),
                      QStringLiteral("not found"));
    answer(c, ReplyFrame(kLookUp, QStringLiteral("User Found. IP Is -") + address + QStringLiteral("- For ") + EchoText(target) + u'.'),
           QStringLiteral("found"));
}

void NameServer::doLeaveNote(Connection *c, const QStringList &fields, const QString &note)
{
    const QString recipient = fieldAt(fields, 8);
    if (recipient.isEmpty())
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. No Recipient Given."),
                      QStringLiteral("refused: no recipient"));
    if (note.size() > limits_.noteChars)
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. The Note Is Too Long."),
                      QStringLiteral("refused: a note of %1 characters").arg(note.size()));
    const qint64 now = monotonicMs();
    QList<qint64> &times = noteTimes_[c->peer];
    times.removeIf([now](qint64 t) { return now - t >= 1000; });
    if (times.size() >= limits_.notesPerSecond) {
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. Too Many Notes At Once; Try Again In A Moment."),
                      QStringLiteral("refused: more than %1 notes a second").arg(limits_.notesPerSecond));
    }
    const NameStore::NoteCounts waiting = store_.noteCounts(recipient, c->peer);
    if (waiting.fromSender < 0)
        return refuse(c, kLeaveNote, kServerError, QStringLiteral("failed: ") + store_.lastError());
    if (waiting.forRecipient >= limits_.waitingNotes)
        return refuse(c, kLeaveNote,
                      QStringLiteral("Note Not Left. Too Many Notes Are Waiting For ") + EchoText(recipient) + u'.',
                      QStringLiteral("refused: %1 notes waiting for the recipient").arg(waiting.forRecipient));
    // A fair share of the recipient's box: once it is half full, one note from each address.
    const int share = 2 * waiting.forRecipient >= limits_.waitingNotes ? 1 : limits_.notesPerSender;
    if (waiting.fromSenderForRecipient >= share)
        return refuse(c, kLeaveNote,
                      QStringLiteral("Note Not Left. Enough Of Your Notes Are Waiting For ") + EchoText(recipient) + u'.',
                      QStringLiteral("refused: %1 notes from this address waiting for the recipient").arg(waiting.fromSenderForRecipient));
    if (waiting.fromSender >= limits_.notesPerAddress)
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. Too Many Of Your Notes Are Waiting; Try Again Later."),
                      QStringLiteral("refused: %1 notes from this address waiting").arg(waiting.fromSender));
    const qint64 used = store_.usedBytes();
    if (used < 0)
        return refuse(c, kLeaveNote, kServerError, QStringLiteral("failed: ") + store_.lastError());
    if (used + 3 * note.size() > qint64(limits_.storeMegabytes) * 1024 * 1024)
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. The Server Holds Too Many Notes; Try Again Later."),
                      QStringLiteral("refused: the database holds %1 bytes").arg(used));
    if (!store_.addNote(recipient, c->peer, note, QDateTime::currentSecsSinceEpoch()))
        return refuse(c, kLeaveNote, kServerError, QStringLiteral("failed: ") + store_.lastError());
    times.append(now);
    if (noteTimes_.size() > 4096) // forget the addresses that sent nothing for a second
        noteTimes_.removeIf([now](const auto &entry) { return entry.value().isEmpty() || now - entry.value().last() >= 1000; });
    answer(c, ReplyFrame(kLookUp, QStringLiteral("Note Left. IP Is -- For ") + EchoText(recipient) + u'.'),
           QStringLiteral("note left"));
}

void NameServer::doFetchNotes(Connection *c, const QStringList &fields)
{
    const QString email = fieldAt(fields, 1);
    const QByteArray password = toAnsi(fieldAt(fields, 6));
    if (email.isEmpty())
        return refuse(c, kFetchNotes, QStringLiteral("Notes Not Checked. No E-mail Address Given."),
                      QStringLiteral("refused: no e-mail address"));
    const QString key = AddressKey(email);
    const QString locked = lockedOut(c->peer, key);
    if (!locked.isEmpty())
        return refuse(c, kFetchNotes, QStringLiteral("Notes Not Checked. Too Many Wrong Passwords; Try Again Later."), locked);
    QPointer<Connection> guard(c);
    const QString peer = c->peer;
    lock(key, [this, guard, key, email, password, peer] {
        if (!guard)
            return unlock(key);
        const std::optional<NameStore::Account> stored = store_.account(email);
        if (!stored) {
            if (store_.lastError().isEmpty())
                refuse(guard, kFetchNotes, QStringLiteral("Notes Not Checked. This Address Is Not Registered."),
                       QStringLiteral("refused: no such account"));
            else
                refuse(guard, kFetchNotes, kServerError, QStringLiteral("failed: ") + store_.lastError());
            return unlock(key);
        }
        auto ok = std::make_shared<bool>(false);
        const NameStore::Account account = *stored;
        const bool queued = offload(
            guard, [known = account.hash, password, ok] { *ok = !password.isEmpty() && VerifyPassword(known, password); },
            [this, guard, key, account, peer, ok] {
                if (!guard) {
                    log(kFetchNotes, peer, QStringLiteral("dropped: the connection was gone before the reply"));
                    return unlock(key);
                }
                if (!*ok) {
                    const QPointer<Connection> later = guard;
                    QTimer::singleShot(recordFailure(peer, key), this, [this, later] {
                        if (later)
                            refuse(later, kFetchNotes, QStringLiteral("Notes Not Checked. Wrong Password."),
                                   QStringLiteral("refused: wrong password"));
                    });
                    return unlock(key);
                }
                bool read = false;
                // With two accounts that differ only in case (an earlier database), each keeps the
                // notes addressed exactly to it.
                const QList<NameStore::Note> notes = store_.notesFor(account.email, &read, account.ambiguous);
                if (!read) {
                    refuse(guard, kFetchNotes, kServerError, QStringLiteral("failed: ") + store_.lastError());
                    return unlock(key);
                }
                QString reply;
                QList<qint64> ids;
                for (const NameStore::Note &n : notes) {
                    reply += BuildFrame(kFetchNotes, n.text);
                    ids.append(n.id);
                }
                reply += ReplyFrame(kNoteCount, QStringLiteral("%1 Note%2 Found.")
                                                    .arg(notes.size())
                                                    .arg(notes.size() == 1 ? QString() : QStringLiteral("s")));
                reply += ReplyFrame(kLookUp, QStringLiteral("Messages Checked. IP Is --"));
                deliver(guard, key, ids, reply); // the lock is released when it ends
            });
        if (!queued) {
            refuse(guard, kFetchNotes, kBusy, QStringLiteral("refused: %1 password checks waiting").arg(hashing_));
            unlock(key);
        }
    });
}

// ---- Wrong passwords: slowed down, then refused for a while ----

QString NameServer::lockedOut(const QString &peer, const QString &account)
{
    const qint64 now = monotonicMs();
    const qint64 window = qint64(limits_.lockoutSeconds) * 1000;
    auto recent = [now, window](qint64 t) { return now - t < window; };
    auto byAddress = addressFailures_.find(peer);
    if (byAddress != addressFailures_.end()) {
        byAddress->removeIf([&](qint64 t) { return !recent(t); });
        if (byAddress->size() >= limits_.failuresPerAddress)
            return QStringLiteral("refused: %1 wrong passwords from this address").arg(byAddress->size());
    }
    auto byAccount = accountFailures_.find(account);
    if (byAccount != accountFailures_.end()) {
        byAccount->times.removeIf([&](qint64 t) { return !recent(t); });
        // The owner, at an address that gave no wrong password, is still let in.
        if (byAccount->times.size() >= limits_.failuresPerAccount && recent(byAccount->addresses.value(peer, -window)))
            return QStringLiteral("refused: %1 wrong passwords for this account").arg(byAccount->times.size());
    }
    return QString();
}

int NameServer::recordFailure(const QString &peer, const QString &account)
{
    const qint64 now = monotonicMs();
    QList<qint64> &byAddress = addressFailures_[peer];
    byAddress.append(now);
    AccountFailures &byAccount = accountFailures_[account];
    byAccount.times.append(now);
    byAccount.addresses.insert(peer, now);
    // A second more for each wrong password past the first few, from the address or for the account.
    const qsizetype failures = qMax(byAddress.size(), byAccount.times.size());
    if (failures <= limits_.slowAfterFailures)
        return 0;
    return int(qMin<qint64>(kLongestHoldMs, (failures - limits_.slowAfterFailures) * 1000));
}

void NameServer::sweep()
{
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(limits_.noteDays) * 24 * 3600;
    const int expired = store_.deleteNotesBefore(cutoff);
    if (expired < 0)
        log(QStringLiteral("EXPIRE"), QStringLiteral("-"), QStringLiteral("failed: ") + store_.lastError());
    else if (expired > 0)
        log(QStringLiteral("EXPIRE"), QStringLiteral("-"),
            QStringLiteral("deleted %1 notes older than %2 days").arg(expired).arg(limits_.noteDays));

    // Forget what no longer counts.
    const qint64 now = monotonicMs();
    const qint64 window = qint64(limits_.lockoutSeconds) * 1000;
    addressFailures_.removeIf([&](const auto &e) { return e.value().isEmpty() || now - e.value().last() >= window; });
    accountFailures_.removeIf([&](const auto &e) { return e.value().times.isEmpty() || now - e.value().times.last() >= window; });
    for (AccountFailures &f : accountFailures_)
        f.addresses.removeIf([&](const auto &e) { return now - e.value() >= window; });
    newAccounts_.removeIf([&](const auto &e) { return e.value().isEmpty() || now - e.value().last() >= kHourMs; });
    newAccountsPending_.removeIf([](const auto &e) { return e.value() <= 0; });
    noteTimes_.removeIf([now](const auto &e) { return e.value().isEmpty() || now - e.value().last() >= 1000; });
}

// ---- Delivering notes: deleted once the peer has acknowledged the whole reply ----

void NameServer::deliver(Connection *c, const QString &email, const QList<qint64> &ids, const QString &reply)
{
    // The state and the ids are set before the write, so that a bytesWritten signal already finds
    // the delivery complete in its data.
    c->state = Connection::State::Delivering;
    c->deliveryKey = email;
    c->deliveredIds = ids;
    c->socket->write(toAnsi(reply));
    c->idle.start(limits_.idleSeconds * 1000);
    c->ackPoll.start();
    checkDelivered(c);
}

// Called by deliver, by bytesWritten and by the poll timer. The first call that finds the reply
// acknowledged ends the delivery; later ones stop at the state test.
void NameServer::checkDelivered(Connection *c)
{
    if (!connections_.contains(c) || c->state != Connection::State::Delivering)
        return;
    if (!acknowledged(c->socket))
        return;
    // The notes are deleted before the close begins. The idle timer from deliver keeps running and
    // also covers a peer that does not finish closing.
    endDelivery(c, true);
    c->socket->disconnectFromHost();
}

// The single end of a delivery, successful or not. It deletes or keeps the notes and releases the
// lock taken in doFetchNotes.
void NameServer::endDelivery(Connection *c, bool delivered)
{
    if (c->state != Connection::State::Delivering)
        return;
    // Changed first, so that a further call returns at once and the lock is not released twice.
    c->state = Connection::State::Closing;
    c->ackPoll.stop();
    const QString key = c->deliveryKey;
    const QList<qint64> ids = c->deliveredIds;
    c->deliveryKey.clear();
    c->deliveredIds.clear();
    if (!delivered) {
        log(kFetchNotes, c->peer, QStringLiteral("dropped: %1 notes kept").arg(ids.size()));
    } else if (!store_.deleteNotes(ids)) {
        // Delivered but still stored: the next fetch brings them again, nothing is lost.
        log(kFetchNotes, c->peer, QStringLiteral("delivered %1 notes, not deleted: %2").arg(ids.size()).arg(store_.lastError()));
    } else {
        log(kFetchNotes, c->peer, QStringLiteral("delivered %1 notes").arg(ids.size()));
    }
    unlock(key);
}

// ---- Serialising one account's requests; the worker threads ----

void NameServer::lock(const QString &key, std::function<void()> task)
{
    auto it = locks_.find(key);
    if (it != locks_.end()) {
        it->append(std::move(task));
        return;
    }
    // Entered before the task runs, since the task may already call unlock before it returns.
    locks_.insert(key, {});
    task();
}

// Passes the key to the next waiting task, or frees it. The holder calls this once for each lock.
void NameServer::unlock(const QString &key)
{
    auto it = locks_.find(key);
    if (it == locks_.end())
        return;
    if (it->isEmpty()) {
        locks_.erase(it);
        return;
    }
    // The entry stays in place, so the key goes over without a gap. If A holds it while B and C
    // wait, B is taken out and C remains queued; a newcomer lines up behind C.
    std::function<void()> next = it->takeFirst();
    // Started from the event loop and not from here, so that the current task finishes first and a
    // long queue does not nest calls ever deeper.
    QTimer::singleShot(0, this, std::move(next));
}

bool NameServer::offload(Connection *c, std::function<void()> work, std::function<void()> then)
{
    // Only the work of connections still open counts: that of a client that has gone is skipped
    // in no time. A flood of requests hung up at once can fill the queue before the server has
    // seen the hang-ups, so a full queue is first cleared of clients that have closed.
    if (hashing_ >= limits_.hashing) {
        const QSet<Connection *> open = connections_;
        for (Connection *other : open) {
            if (other->hashing && peerClosed(other->socket))
                onGone(other); // its reply is dropped when its work comes back
        }
    }
    if (hashing_ >= limits_.hashing)
        return false;
    ++hashing_;
    c->hashing = true;
    // The destructor waits for the workers, so `this` outlives every task; a reply posted while
    // the server is being destroyed is dropped with it.
    pool_.start([this, guard = QPointer<Connection>(c), gone = c->gone, work = std::move(work),
                 then = std::move(then)]() mutable {
        if (!gone->load())
            work();
        QMetaObject::invokeMethod(
            this,
            [this, guard, then = std::move(then)] {
                if (guard && guard->hashing) {
                    guard->hashing = false;
                    --hashing_;
                }
                then();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace nox::names
