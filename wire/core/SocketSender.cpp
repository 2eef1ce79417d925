#include "wire/core/SocketSender.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <map>
#include <utility>

#include "platform/core/controlerror.h"
#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"

namespace nox {

namespace {

// Holds everything a later send needs, since the call that queued the frame has returned by then.
struct Pending {
    SendTarget target;
    QString frame;
    double pieceSeconds = 0;
    SendFailureReport report;
};

// One lane per socket (or listener connection): the running send and the frames queued behind it.
struct Lane {
    QList<Pending> queue;
    // Total size of the frames in queue; the frame being sent is not counted.
    qint64 queuedChars = 0;
};
// A lane exists exactly while a send on its key is running, so its presence is the busy flag.
// There is no lock: senders must share one thread.
std::map<std::pair<const void *, int>, Lane> g_lanes;

// The rule for one frame (QString) or one run of raw bytes (QByteArray); `put` hands one piece
// or its rest to the socket and throws ControlError.
template <typename Text, typename Put>
SendOutcome sendPieces(const SendTarget &target, const Put &put, const Text &frame, double pieceSeconds,
                       const SendFailureReport &report, const std::function<bool()> &stopped = {})
{
    auto stop = [&] { return IsShuttingDown() || (stopped && stopped()); };
    auto fail = [&](const QString &text) {
        if (report)
            report(text);
        return SendOutcome::Failed;
    };
    int pieceSize = 1;
    try {
        pieceSize = qMax(1, target.pieceSize());
    } catch (const ControlError &e) {
        return fail(e.text);
    }
    const qint64 pieceMs = qint64(pieceSeconds * 1000.0);
    const QDeadlineTimer frameDeadline(qint64(FrameDeadlineSeconds(frame.size(), pieceSize, pieceSeconds) * 1000.0));
    for (qsizetype pos = 0; pos < frame.size(); pos += pieceSize) {
        Text rest = frame.mid(pos, pieceSize);
        QDeadlineTimer deadline(pieceMs);
        while (!rest.isEmpty()) {
            try {
                put(rest);
                rest.clear();
            } catch (const ControlError &e) {
                // A send that was stopped (the caller may have closed the socket as it stopped)
                // ends quietly, whatever the socket says now.
                if (stop())
                    return SendOutcome::Stopped;
                if (e.number != SocketError::WouldBlock)
                    return fail(e.text);
                const int taken = target.accepted ? target.accepted() : 0;
                if (frameDeadline.hasExpired())
                    return fail(QStringLiteral("Send timed out"));
                if (taken > 0) {
                    // Progress: hand the rest over again at once; the piece's time starts afresh.
                    rest = rest.mid(taken);
                    deadline = QDeadlineTimer(pieceMs);
                    continue;
                }
                if (deadline.hasExpired())
                    return fail(e.text);
                // Nothing taken: let the event loop run until the socket has room (or closes).
                const qint64 leftMs = qMin(deadline.remainingTime(), frameDeadline.remainingTime());
                WaitUntil([&] {
                    return !target.isConnected() || (target.room && target.room() > 0) || deadline.hasExpired()
                           || frameDeadline.hasExpired() || (stopped && stopped());
                }, qMax<qint64>(1, leftMs) / 1000.0);
            }
        }
    }
    return SendOutcome::Sent;
}

SendOutcome sendOne(const SendTarget &target, const QString &frame, double pieceSeconds,
                    const SendFailureReport &report)
{
    return sendPieces(target, target.put, frame, pieceSeconds, report);
}

} // namespace

double FrameDeadlineSeconds(qsizetype frameSize, int pieceSize, double pieceSeconds)
{
    // Rounds up: 2500 characters in pieces of 1000 make 3, so 10 seconds a piece allow 4 x 10 x 3
    // = 120 seconds. An empty frame counts as one piece.
    const qsizetype pieces = qMax<qsizetype>(1, (frameSize + qMax(1, pieceSize) - 1) / qMax(1, pieceSize));
    return 4.0 * pieceSeconds * double(pieces);
}

SendTarget SendTarget::client(IPPort *socket)
{
    // The functions hold a guarded pointer, because the socket may be destroyed while a send waits
    // or a frame is queued. After that, put throws NotConnected and the others return harmless
    // defaults. The key is only compared, not dereferenced.
    QPointer<IPPort> s(socket);
    SendTarget t;
    t.key = socket;
    t.connection = 0;
    t.isConnected = [s] { return s && s->isEstablished(); };
    t.pieceSize = [s] { return s ? s->sendPieceSize() : 1; };
    t.put = [s](const QString &text) {
        if (!s)
            throw ControlError(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
        s->setDataToSend(text);
    };
    t.accepted = [s] { return s ? s->charactersAccepted() : 0; };
    t.room = [s] { return s ? s->sendRoom() : qint64(0); };
    return t;
}

SendTarget SendTarget::hostConnection(IPDaemon *listener, int connection)
{
    QPointer<IPDaemon> d(listener);
    const int n = connection;
    SendTarget t;
    t.key = listener;
    // Connection n is part of the key, so a slow connection does not hold up the others of the
    // same listener.
    t.connection = n;
    t.isConnected = [d, n] { return d && d->isConnected(n); };
    t.pieceSize = [d] { return d ? d->sendPieceSize() : 1; };
    t.put = [d, n](const QString &text) {
        if (!d)
            throw ControlError(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
        d->setDataToSend(n, text);
    };
    t.accepted = [d, n] { return d ? d->charactersAccepted(n) : 0; };
    t.room = [d, n] { return d ? d->sendRoom(n) : qint64(0); };
    return t;
}

SendOutcome SendChunked(const SendTarget &target, const QString &frame, double pieceSeconds,
                        const SendFailureReport &report)
{
    if (!target.isConnected || !target.isConnected())
        return SendOutcome::NotConnected;
    const auto key = std::make_pair(target.key, target.connection);
    auto found = g_lanes.find(key);
    if (found != g_lanes.end()) {
        // A send on this socket is running further down the stack: it sends this frame, whole,
        // after its own. Waiting for it here would deadlock (it cannot finish before we return).
        Lane &lane = found->second;
        // Exactly UnsentCap is still accepted. A refusal loses this frame alone; the running send
        // and its queue go on.
        if (lane.queuedChars + frame.size() > UnsentCap) {
            if (report)
                report(QStringLiteral("Too much unsent data"));
            return SendOutcome::Failed;
        }
        lane.queuedChars += frame.size();
        lane.queue.append(Pending{target, frame, pieceSeconds, report});
        return SendOutcome::Queued;
    }
    // Must come before the send, so that a handler running inside its wait finds the lane and
    // queues its frame.
    g_lanes.emplace(key, Lane{});

    const SendOutcome own = sendOne(target, frame, pieceSeconds, report);
    bool ok = own == SendOutcome::Sent;
    while (ok) {
        auto it = g_lanes.find(key);
        if (it == g_lanes.end() || it->second.queue.isEmpty())
            break;
        // Taken out of the queue before sending, since handlers may append to that queue during
        // the send. Its size is subtracted first, so the cap measures only frames still waiting.
        Pending next = it->second.queue.takeFirst();
        it->second.queuedChars -= next.frame.size();
        ok = sendOne(next.target, next.frame, next.pieceSeconds, next.report) == SendOutcome::Sent;
    }
    // After a failure the stream may end inside a frame; the frames queued behind it are dropped.
    g_lanes.erase(key);
    // The result is that of the caller's own frame; a queued frame's failure reaches only its own
    // report.
    return own;
}

bool IsSending(const SendTarget &target)
{
    // Byte sends open no lane and so do not show here.
    return g_lanes.count(std::make_pair(target.key, target.connection)) > 0;
}

ByteSendResult SendBytesOnClientSocket(IPPort *socket, const QByteArray &bytes, double pieceSeconds,
                                       const std::function<bool()> &stopped)
{
    ByteSendResult result;
    if (!socket || !socket->isEstablished()) {
        result.outcome = SendOutcome::NotConnected;
        return result;
    }
    const SendTarget target = SendTarget::client(socket);
    auto put = [socket, &result](const QByteArray &piece) {
        try {
            socket->sendBytes(piece);
        } catch (const ControlError &e) {
            result.lastErrorNumber = e.number;
            throw;
        }
    };
    result.outcome = sendPieces(target, put, bytes, pieceSeconds,
                                [&result](const QString &text) { result.errorText = text; }, stopped);
    return result;
}

} // namespace nox
