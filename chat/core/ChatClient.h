#pragma once
// Receiving on a client socket: arrivals are reassembled into frames and each frame is dispatched
// on its 8-character command word through a table of handlers.
//
// `FrameReceiver` is the general receiver (the name-server client uses one of its own); `ChatClient`
// is the chat socket's receiver with the client's word table. Handlers for words whose effects
// belong to windows (user list, rooms, prompts, transfers, pictures) are plugged in by those
// windows with setHandler; a word without a handler is ignored.
//
// Re-entry: the complete frames of an arrival are taken out of the buffer before the first one is
// dispatched, so an arrival that a handler lets in while it waits starts from a fresh buffer and is
// dispatched inside that wait; the frames still waiting in the outer pass follow afterwards.
#include <QHash>
#include <QString>
#include <functional>

#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"

namespace nox {

class FrameReceiver {
public:
    using Handler = std::function<void(const Frame &)>;

    explicit FrameReceiver(FrameAssembler::Options options = {});
    virtual ~FrameReceiver() = default;

    // Plugs in (or, with an empty handler, removes) the handler of a word; replaces the one before.
    void setHandler(const QString &word, Handler handler);
    bool hasHandler(const QString &word) const;

    // The data event of the socket: reassembles and dispatches. The end-of-line flag is not used.
    void receive(const QString &text, bool endOfLine = false);

    // Where the receiver's error lines go (nox::ShowStatus unless replaced).
    void setStatusSink(std::function<void(const QString &)> sink) { status_ = std::move(sink); }
    // Where the built-in words' discussion text goes (nox::AppendDiscussion unless replaced).
    void setDiscussionSink(std::function<void(const QString &)> sink) { discussion_ = std::move(sink); }

    // Frames the filter claims are consumed before the table is consulted (the name-server
    // client drops the echo of its own request this way).
    void setEchoFilter(std::function<bool(const Frame &)> filter) { filter_ = std::move(filter); }

    const FrameAssembler &assembler() const { return assembler_; }
    void clear() { assembler_.clear(); }

protected:
    void showStatus(const QString &text) const;
    void appendDiscussion(const QString &text) const;

private:
    FrameAssembler assembler_;
    QHash<QString, Handler> handlers_;
    std::function<void(const QString &)> status_;
    std::function<void(const QString &)> discussion_;
    std::function<bool(const Frame &)> filter_;
};

// The chat socket's receiver (`IPPort1_DataIn` of the main window).
// Built in: "NOX_SYST", "NOX_PRMD", "NOX_PACC", "NOX_PDEC" show "NoxTalk: " + payload;
// "NOX_TEXT" goes to AppendDiscussion; "NOX_WHON" shows its status line (a plugged handler
// replaces that and should show it itself); "NOX_SRFO" shows its status and the surf banner;
// "NOX_EFIL" sets TransferConfirmed and TransferAbort; "NOX_AFIL" shows "NoxTalk: Transfer
// Aborted!" and sets TransferAbort; "NOX_UABR" shows its failure line; "NOX_USER", "NOX_REDR",
// "NOX_USUC" have no effect. "NOX_PQRY" and "NOX_QFIL" are gated by PromptBusy: while it is set
// they are dropped; otherwise PromptBusy is set and the request handler (setRequestHandler) runs
// with mode 0 (invitation) or 1 (file offer).
// Plugged by windows: "NOX_TRTF", "NOX_LIST", "NOX_PROF", "NOX_RING", "NOX_SURF", "NOX_PLIS",
// "NOX_PRAS", "NOX_PNTR", "NOX_PTXT", "NOX_PSTX", "NOX_PLOC", "NOX_OFIL", "NOX_SFIL", "NOX_SPIC",
// "NOX_UPIC", "NOX_EPIC" (the picture handler gets the payload with its length field and the word
// in Frame::word).
class ChatClient : public FrameReceiver {
public:
    ChatClient();

    // `HandleRequest`(mode, payload) of the accept/decline prompt.
    void setRequestHandler(std::function<void(int mode, const QString &payload)> handler)
    {
        requestHandler_ = std::move(handler);
    }

    // `IPPort1_DataIn`.
    void IPPort1_DataIn(const QString &text, bool endOfLine) { receive(text, endOfLine); }

    // The words the client accepts on the chat socket.
    static const QStringList &AcceptedWords();

private:
    std::function<void(int, const QString &)> requestHandler_;
};

} // namespace nox
