#include "nameserver/core/NameServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <linux/sockios.h>
#include <sys/ioctl.h>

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

QString fieldAt(const QStringList &fields, int i)
{
    return i < fields.size() ? fields[i].trimmed() : QString();
}

// The payload after its first `count` separators: the note of a "NOX_LMSG" request is sent
// without escaping, so a "~!" inside it belongs to the note.
QString textAfterFields(const QString &payload, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype sep = payload.indexOf(FieldSeparator, at);
        if (sep < 0)
            return QString();
        at = sep + FieldSeparator.size();
    }
    return payload.mid(at);
}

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

// The whole reply has left the program and the peer has acknowledged every byte of it.
bool acknowledged(QTcpSocket *socket)
{
    return socket->bytesToWrite() == 0 && unacknowledged(socket) == 0;
}

} // namespace

QString EchoText(const QString &text)
{
    QString out;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x20 && ch.unicode() != 0x7f)
            out += ch;
    }
    out = out.left(100);
    out.replace(QLatin1String("IP For"), QLatin1String("ip for"));
    out.replace(QLatin1String("IP Is"), QLatin1String("ip is"));
    return out;
}

// One client connection: one request, its reply, then the close.
class NameServer::Connection : public QObject {
public:
    enum class State { Reading, Working, Delivering, Closing };

    Connection(QTcpSocket *s, QString address, int frameCap, QObject *parent)
        : QObject(parent), socket(s), peer(std::move(address)),
          assembler(FrameAssembler::Options{frameCap, false, 0, true})
    {
        socket->setParent(this);
        idle.setSingleShot(true);
        ackPoll.setInterval(10);
    }

    QTcpSocket *socket;
    QString peer;
    FrameAssembler assembler;
    State state = State::Reading;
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
}

NameServer::~NameServer()
{
    close();
    pool_.waitForDone();
}

bool NameServer::listen(const QHostAddress &address, quint16 port)
{
    return server_.listen(address, port);
}

void NameServer::close()
{
    server_.close();
    const QSet<Connection *> open = connections_;
    for (Connection *c : open) {
        if (c->state == Connection::State::Delivering)
            endDelivery(c, false);
        c->socket->abort();
        onGone(c);
    }
}

void NameServer::log(const QString &word, const QString &peer, const QString &outcome)
{
    // The word comes from the peer: no control character of it may start a line of its own.
    QString line = word + u' ' + peer + u' ' + outcome;
    line.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
    emit logLine(line);
}

void NameServer::onNewConnection()
{
    while (QTcpSocket *s = server_.nextPendingConnection()) {
        const QString peer = dotted(s->peerAddress());
        QString refusal;
        if (connections_.size() >= limits_.connections)
            refusal = QStringLiteral("refused: %1 connections open in all").arg(connections_.size());
        else if (perAddress_.value(peer) >= limits_.connectionsPerAddress)
            refusal = QStringLiteral("refused: %1 connections open from this address").arg(perAddress_.value(peer));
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
        c->idle.start(limits_.idleSeconds * 1000);
        if (s->bytesAvailable() > 0)
            onReadable(c);
    }
}

void NameServer::onGone(Connection *c)
{
    if (!connections_.remove(c))
        return;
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
    if (!connections_.contains(c))
        return;
    if (c->state != Connection::State::Reading) {
        c->socket->readAll(); // one request per connection: anything after it is not read
        return;
    }
    const FrameAssembler::Result pass = c->assembler.feed(fromAnsi(c->socket->readAll()));
    if (!pass.frames.isEmpty()) {
        const Frame &f = pass.frames.first();
        const qsizetype size = TagLength + WordLength + 2 + f.payload.size() + FrameTerminator.size();
        if (size > limits_.frameCap)
            return refuse(c, f.word, QStringLiteral("Request Refused. Request Too Large."),
                          QStringLiteral("refused: frame of %1 characters").arg(size));
        return handle(c, f);
    }
    switch (pass.fault) {
    case FrameAssembler::Fault::None:
        return;
    case FrameAssembler::Fault::TooLarge:
        return refuse(c, pass.lastWord, QStringLiteral("Request Refused. Request Too Large."),
                      QStringLiteral("refused: frame longer than %1 characters").arg(limits_.frameCap));
    default:
        return drop(c, QStringLiteral("-"), QStringLiteral("closed: not a name-server request"));
    }
}

void NameServer::handle(Connection *c, const Frame &frame)
{
    c->state = Connection::State::Working;
    c->idle.stop();
    c->word = frame.word;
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
    c->socket->write(toAnsi(frames));
    c->socket->disconnectFromHost(); // after what was written has gone out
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
    QPointer<Connection> guard(c);
    const QString peer = c->peer;
    lock(email, [this, guard, email, password, peer] {
        if (!guard) // gone before its turn: nothing was asked of the store yet
            return unlock(email);
        const std::optional<QByteArray> stored = store_.passwordHash(email);
        if (!stored && !store_.lastError().isEmpty()) {
            refuse(guard, kRegister, kServerError, QStringLiteral("failed: ") + store_.lastError());
            return unlock(email);
        }
        auto ok = std::make_shared<bool>(false);
        auto hash = std::make_shared<QByteArray>();
        const bool fresh = !stored;
        const QByteArray known = stored.value_or(QByteArray());
        offload(
            [fresh, known, password, ok, hash] {
                if (fresh) {
                    *hash = HashPassword(password);
                    *ok = !hash->isEmpty();
                } else {
                    *ok = VerifyPassword(known, password);
                }
                return *ok;
            },
            [this, guard, email, peer, ok, hash, fresh] {
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                QString failure, outcome;
                if (fresh && !*ok)
                    failure = QStringLiteral("failed: the password could not be hashed");
                else if (fresh && !store_.createAccount(email, *hash, peer, now))
                    failure = QStringLiteral("failed: ") + store_.lastError();
                else if (!fresh && !*ok)
                    outcome = QStringLiteral("refused: wrong password");
                else if (!fresh && !store_.renewAddress(email, peer, now))
                    failure = QStringLiteral("failed: ") + store_.lastError();
                if (guard) {
                    if (!failure.isEmpty())
                        refuse(guard, kRegister, kServerError, failure);
                    else if (!outcome.isEmpty())
                        refuse(guard, kRegister,
                               QStringLiteral("Registration Refused. Wrong Password For ") + EchoText(email) + u'.',
                               outcome);
                    else
                        answer(guard,
                               ReplyFrame(kRegister, QStringLiteral("Address Registered. IP For You Is -") + peer +
                                                         QStringLiteral("- (") + EchoText(email) + u')'),
                               fresh ? QStringLiteral("registered a new account") : QStringLiteral("registered"));
                } else {
                    log(kRegister, peer, (failure.isEmpty() ? outcome.isEmpty() ? QStringLiteral("registered") : outcome
                                                            : failure)
                                             + QStringLiteral(" (the connection was gone before the reply)"));
                }
                unlock(email);
            });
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
    const qint64 now = monotonicMs();
    QList<qint64> &times = noteTimes_[c->peer];
    times.removeIf([now](qint64 t) { return now - t >= 1000; });
    if (times.size() >= limits_.notesPerSecond) {
        return refuse(c, kLeaveNote, QStringLiteral("Note Not Left. Too Many Notes At Once; Try Again In A Moment."),
                      QStringLiteral("refused: more than %1 notes a second").arg(limits_.notesPerSecond));
    }
    const int waiting = store_.waitingNotes(recipient);
    if (waiting < 0)
        return refuse(c, kLeaveNote, kServerError, QStringLiteral("failed: ") + store_.lastError());
    if (waiting >= limits_.waitingNotes)
        return refuse(c, kLeaveNote,
                      QStringLiteral("Note Not Left. Too Many Notes Are Waiting For ") + EchoText(recipient) + u'.',
                      QStringLiteral("refused: %1 notes waiting for the recipient").arg(waiting));
    if (!store_.addNote(recipient, note, QDateTime::currentSecsSinceEpoch()))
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
    QPointer<Connection> guard(c);
    const QString peer = c->peer;
    lock(email, [this, guard, email, password, peer] {
        if (!guard)
            return unlock(email);
        const std::optional<QByteArray> stored = store_.passwordHash(email);
        if (!stored) {
            if (store_.lastError().isEmpty())
                refuse(guard, kFetchNotes, QStringLiteral("Notes Not Checked. This Address Is Not Registered."),
                       QStringLiteral("refused: no such account"));
            else
                refuse(guard, kFetchNotes, kServerError, QStringLiteral("failed: ") + store_.lastError());
            return unlock(email);
        }
        auto ok = std::make_shared<bool>(false);
        const QByteArray known = *stored;
        offload([known, password, ok] { return *ok = !password.isEmpty() && VerifyPassword(known, password); },
                [this, guard, email, ok] {
                    if (!guard) {
                        log(kFetchNotes, QStringLiteral("-"), QStringLiteral("dropped before the reply"));
                        return unlock(email);
                    }
                    if (!*ok) {
                        refuse(guard, kFetchNotes, QStringLiteral("Notes Not Checked. Wrong Password."),
                               QStringLiteral("refused: wrong password"));
                        return unlock(email);
                    }
                    bool read = false;
                    const QList<NameStore::Note> notes = store_.notesFor(email, &read);
                    if (!read) {
                        refuse(guard, kFetchNotes, kServerError, QStringLiteral("failed: ") + store_.lastError());
                        return unlock(email);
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
                    deliver(guard, email, ids, reply); // the lock is released when it ends
                });
    });
}

// ---- Delivering notes: deleted once the peer has acknowledged the whole reply ----

void NameServer::deliver(Connection *c, const QString &email, const QList<qint64> &ids, const QString &reply)
{
    c->state = Connection::State::Delivering;
    c->deliveryKey = email;
    c->deliveredIds = ids;
    c->socket->write(toAnsi(reply));
    c->idle.start(limits_.idleSeconds * 1000);
    c->ackPoll.start();
    checkDelivered(c);
}

void NameServer::checkDelivered(Connection *c)
{
    if (!connections_.contains(c) || c->state != Connection::State::Delivering)
        return;
    if (!acknowledged(c->socket))
        return;
    endDelivery(c, true);
    c->socket->disconnectFromHost();
}

void NameServer::endDelivery(Connection *c, bool delivered)
{
    if (c->state != Connection::State::Delivering)
        return;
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
    locks_.insert(key, {});
    task();
}

void NameServer::unlock(const QString &key)
{
    auto it = locks_.find(key);
    if (it == locks_.end())
        return;
    if (it->isEmpty()) {
        locks_.erase(it);
        return;
    }
    std::function<void()> next = it->takeFirst();
    QTimer::singleShot(0, this, std::move(next));
}

void NameServer::offload(std::function<bool()> work, std::function<void()> then)
{
    // The destructor waits for the workers, so `this` outlives every task; a reply posted while
    // the server is being destroyed is dropped with it.
    pool_.start([this, work = std::move(work), then = std::move(then)]() mutable {
        work();
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    });
}

} // namespace nox::names
