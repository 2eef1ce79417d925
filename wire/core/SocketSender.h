#pragma once
// The chunked-send rule shared by every sender of whole frames: the chat client's SendChatMessage,
// the name-server sender, the host's SendToClient and the peer-transfer sender.
//
// The rule knows no setting and no window: the caller gives the time-outs and the stop condition,
// and turns the outcome and the error text it gets back into its own status line.
//
// A frame is handed to the socket in pieces of the socket's send-piece size. When the socket
// refuses with would-block (25036): if it took part of the piece, the unsent rest is handed over
// again at once and the piece's deadline starts afresh; if it took nothing, the event loop runs
// (until the socket has room, it closes, or the deadline passes) and the same piece is tried again.
// A piece that gets nothing taken for `pieceSeconds`, or any other socket error, fails the send.
// Once the program has begun to end, waits no longer run the event loop, so the socket could not
// drain: a send that finds the socket full then stops at once (Stopped) instead of retrying.
// Progress alone does not keep a frame going for ever: a whole frame must be out within
// FrameDeadlineSeconds(), so a peer that reads a few bytes now and then cannot hold the sender.
//
// Frames handed to one socket (one client socket, or one connection of a listener) never
// interleave: a send that starts while another send on the same socket is still running (from a
// handler that ran inside its wait) is queued and returns at once; the running send drains the
// queue, in order, before it returns. A failure drops the frames still queued behind it.
#include <QByteArray>
#include <QString>
#include <functional>

namespace nox {

class IPPort;
class IPDaemon;

// One destination: a client socket or connection n of a listener.
struct SendTarget {
    const void *key = nullptr; // the socket object; frames queue per (key, connection)
    int connection = 0;
    std::function<bool()> isConnected;
    std::function<int()> pieceSize;
    std::function<void(const QString &)> put; // throws ControlError
    std::function<int()> accepted;            // characters taken by the last put that threw 25036
    std::function<qint64()> room;             // bytes the socket can take now without 25036

    static SendTarget client(IPPort *socket);
    static SendTarget hostConnection(IPDaemon *listener, int connection);
};

// The most a sender keeps unsent for one socket or connection.
inline constexpr qint64 UnsentCap = 4 * 1024 * 1024;

// The overall deadline of one frame: four times what its pieces are allowed one after the other.
double FrameDeadlineSeconds(qsizetype frameSize, int pieceSize, double pieceSeconds);

enum class SendOutcome {
    Sent,         // every piece handed over (including frames that were queued behind it)
    Queued,       // another send is running on this socket; it will send this frame after its own
    NotConnected, // nothing done
    Failed,       // reported through `report`; the rest of the frame and the queue were dropped
    Stopped,      // the caller's stop condition held, or the program is ending, while the socket
                  // was full: nothing reported, the rest was dropped
};

// Reports a failed send; gets the socket's error text (the caller adds its prefix). A frame may
// fail after its caller has returned (it was queued), so the report travels with the frame.
using SendFailureReport = std::function<void(const QString &errorText)>;

// The rule itself. `pieceSeconds` is the per-piece deadline (2 x SendTimeout for the chat frames,
// 8 x SendTimeout for peer-transfer data). A queued frame keeps its own `report`.
SendOutcome SendChunked(const SendTarget &target, const QString &frame, double pieceSeconds,
                        const SendFailureReport &report);

// True while a send on that socket is running (its queue is being drained).
bool IsSending(const SendTarget &target);

// What a send of raw bytes came to: the outcome, the socket's error text when it failed, and the
// number of the last socket error met (0 when none), so the caller can tell a time-out from a reset.
struct ByteSendResult {
    SendOutcome outcome = SendOutcome::Sent;
    QString errorText;
    int lastErrorNumber = 0;
};

// The same rule for raw bytes (the peer-transfer data), in pieces of the socket's send-piece size,
// without the per-socket queue (a data socket has one writer). `stopped` (may be empty) is asked
// while the socket is full: once it holds (a cancelled transfer) the send ends at once with Stopped
// instead of waiting out the piece's deadline.
ByteSendResult SendBytesOnClientSocket(IPPort *socket, const QByteArray &bytes, double pieceSeconds,
                                       const std::function<bool()> &stopped = {});

} // namespace nox
