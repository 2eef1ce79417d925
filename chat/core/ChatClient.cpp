#include "chat/core/ChatClient.h"

#include <exception>

#include "platform/core/basic.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
}

FrameReceiver::FrameReceiver(FrameAssembler::Options options) : assembler_(options) {}

// An empty handler is never stored, so receive() can call whatever it finds in the table without
// testing it.
void FrameReceiver::setHandler(const QString &word, Handler handler)
{
    if (handler)
        handlers_.insert(word, std::move(handler));
    else
        handlers_.remove(word);
}

bool FrameReceiver::hasHandler(const QString &word) const
{
    return handlers_.contains(word);
}

void FrameReceiver::showStatus(const QString &text) const
{
    if (status_)
        status_(text);
    else
        ShowStatus(text);
}

void FrameReceiver::appendDiscussion(const QString &text) const
{
    if (discussion_)
        discussion_(text);
    else
        AppendDiscussion(text);
}

// Faults differ in when they are reported. Data that is not the protocol ends the call before any
// dispatch, while the oversized and malformed faults are reported after the complete frames of the
// same arrival have been handled.
void FrameReceiver::receive(const QString &text, bool)
{
    // The complete frames leave the buffer before the first is dispatched: an arrival that a
    // handler lets in while it waits finds a buffer of its own and cannot disturb these frames.
    FrameAssembler::Result pass = assembler_.feed(text);

    if (pass.fault == FrameAssembler::Fault::NotProtocol) {
        showStatus(QStringLiteral("NoxTalk: Error. Non-NoxTalk Data Received. Data Discarded.") + CrLf);
        return;
    }

    // Remembers the word being worked on, so that an error line can name it.
    QString lastWord;
    for (const Frame &frame : pass.frames) {
        lastWord = frame.word;
        try {
            // The filter runs inside the try block too, so an exception from it ends the pass just
            // like one from a handler.
            if (filter_ && filter_(frame))
                continue;
            const auto it = handlers_.constFind(frame.word);
            if (it == handlers_.constEnd())
                continue; // a word without a handler is ignored
            const Handler handler = it.value(); // a copy: the handler may replace itself
            handler(frame);
        } catch (const std::exception &) {
            // A handler that fails ends the pass; what this pass still held is lost.
            showStatus(QStringLiteral("NoxTalk: Error Receiving Data -") + lastWord + QStringLiteral("-") + CrLf);
            // Leaves the whole method, so a fault the assembler found in the same arrival is not
            // reported as well.
            return;
        }
    }
    if (pass.fault == FrameAssembler::Fault::TooLarge)
        showStatus(QStringLiteral("NoxTalk: Error. Data Too Large. Data Discarded.") + CrLf);
    if (pass.fault == FrameAssembler::Fault::Malformed) {
        // The assembler's word is preferred; without one the last frame looked at is named. If
        // NOX_TEXT was handled and the broken rest has no word, the line shows -NOX_TEXT-.
        if (!pass.lastWord.isEmpty())
            lastWord = pass.lastWord;
        showStatus(QStringLiteral("NoxTalk: Error Receiving Data -") + lastWord + QStringLiteral("-") + CrLf);
    }
}

// Built on the first call and kept for the rest of the program, so the reference stays valid.
// receive() goes by the handler table instead: a listed word such as NOX_LIST is still ignored
// until someone plugs in a handler.
const QStringList &ChatClient::AcceptedWords()
{
    static const QStringList words = {
        QStringLiteral("NOX_SYST"), QStringLiteral("NOX_TEXT"), QStringLiteral("NOX_TRTF"),
        QStringLiteral("NOX_WHON"), QStringLiteral("NOX_LIST"), QStringLiteral("NOX_PROF"),
        QStringLiteral("NOX_RING"), QStringLiteral("NOX_SURF"), QStringLiteral("NOX_SRFO"),
        QStringLiteral("NOX_PLIS"), QStringLiteral("NOX_PQRY"), QStringLiteral("NOX_PRMD"),
        QStringLiteral("NOX_PRAS"), QStringLiteral("NOX_PNTR"), QStringLiteral("NOX_PACC"),
        QStringLiteral("NOX_PDEC"), QStringLiteral("NOX_PTXT"), QStringLiteral("NOX_PSTX"),
        QStringLiteral("NOX_PLOC"), QStringLiteral("NOX_QFIL"), QStringLiteral("NOX_OFIL"),
        QStringLiteral("NOX_SFIL"), QStringLiteral("NOX_EFIL"), QStringLiteral("NOX_AFIL"),
        QStringLiteral("NOX_SPIC"), QStringLiteral("NOX_UPIC"), QStringLiteral("NOX_EPIC"),
        QStringLiteral("NOX_UABR"), QStringLiteral("NOX_USER"), QStringLiteral("NOX_REDR"),
        QStringLiteral("NOX_USUC"),
    };
    return words;
}

ChatClient::ChatClient() : FrameReceiver(FrameAssembler::Options{})
{
    auto statusWord = [this](const Frame &f) { showStatus(QStringLiteral("NoxTalk: ") + f.payload); };
    setHandler(QStringLiteral("NOX_SYST"), statusWord);
    setHandler(QStringLiteral("NOX_PRMD"), statusWord);
    setHandler(QStringLiteral("NOX_PACC"), statusWord);
    setHandler(QStringLiteral("NOX_PDEC"), statusWord);
    setHandler(QStringLiteral("NOX_WHON"), statusWord);
    setHandler(QStringLiteral("NOX_TEXT"), [this](const Frame &f) { appendDiscussion(f.payload); });
    setHandler(QStringLiteral("NOX_SRFO"), [this](const Frame &f) {
        showStatus(QStringLiteral("NoxTalk: ") + f.payload);
        const QString stars(20, QLatin1Char('*'));
        appendDiscussion(CrLf + stars + CrLf + QStringLiteral("NoxTalk: User Was Surfed Successfully.") + CrLf +
                         stars + CrLf);
    });
    setHandler(QStringLiteral("NOX_EFIL"), [](const Frame &) {
        TransferConfirmed = 1;
        TransferAbort = 1;
    });
    setHandler(QStringLiteral("NOX_AFIL"), [this](const Frame &) {
        showStatus(QStringLiteral("NoxTalk: Transfer Aborted!") + CrLf);
        TransferAbort = 1;
    });
    setHandler(QStringLiteral("NOX_UABR"), [this](const Frame &) {
        showStatus(QStringLiteral("NoxTalk: Attempt To Receive Picture Failed") + CrLf);
    });
    auto none = [](const Frame &) {};
    setHandler(QStringLiteral("NOX_USER"), none);
    setHandler(QStringLiteral("NOX_REDR"), none);
    setHandler(QStringLiteral("NOX_USUC"), none);
    auto request = [this](int mode) {
        return [this, mode](const Frame &f) {
            if (PromptBusy != 0 || !requestHandler_)
                return; // one prompt at a time: further requests are dropped
            PromptBusy = 1;
            requestHandler_(mode, f.payload);
        };
    };
    setHandler(QStringLiteral("NOX_PQRY"), request(0));
    setHandler(QStringLiteral("NOX_QFIL"), request(1));
}

} // namespace nox
