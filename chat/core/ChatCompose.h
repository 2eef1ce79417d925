#pragma once
// What the composing pane sends: the line taken from the pane, the shorthand dictionary lookup,
// the choice of frame per mode (plain line, action, rich text), the logon frame, and the length
// test that keeps a frame small enough for every receiver to take it in.
#include <QString>
#include <functional>

#include "shared/core/SessionProfile.h"

namespace nox {

// The longest unfinished frame a chat client keeps while it reassembles (its receive buffer).
inline constexpr qsizetype ClientReceiveCap = 16000;

// The pane's text without one trailing CR LF (nothing else is removed; the line is not trimmed).
QString TakeChatLine(const QString &paneText);

// result = line, or the expansion of the first dictionary entry (ShorthandTable) whose key (the
// text before its first "|", trimmed) equals the line exactly. richText picks the rich-text
// expansion (NoxText mode), otherwise the plain one. A malformed entry (without both " | ") that
// matches leaves the result as the line.
void ExpandShorthand(const QString &line, QString &result, bool richText);

// One frame to send: its word and its payload.
struct ChatLine {
    QString word;
    QString payload;
    QString frame() const;
};

// Send (plain mode): "NOX_TEXT" with the shorthand-expanded line. NoxText mode: an abbreviation
// gives "NOX_ACTI" with its action text, a shorthand key "NOX_TRTF" with its rich-text expansion,
// anything else "NOX_TRTF" with paneRichText() (asked only then).
ChatLine ComposeSendLine(const QString &paneText, bool noxText, const std::function<QString()> &paneRichText);
// Action: "NOX_ACTI" with the line as typed, in either mode.
ChatLine ComposeActionLine(const QString &paneText);

// The length of the frame a host relays to everybody for this line from this sender (the host
// puts the sender's name before the text).
qsizetype RelayedFrameLength(const ChatLine &line, const QString &senderName);
// Whether every receiver can take the relayed frame in (it is not longer than ClientReceiveCap).
bool FitsReceivers(const ChatLine &line, const QString &senderName);

// The logon frame: "NOXLOGON" with the profile's 17 logon fields, each trimmed and followed by
// "~!". withPassword false leaves the password field empty (a host other than the own one gets no
// password: none checks it).
QString BuildLogonFrame(const SessionProfile &profile, bool withPassword);

} // namespace nox
