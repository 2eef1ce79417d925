/*
 * Turns the text of the composing pane into the word and payload of a frame, and works out how
 * long that frame becomes once a host has added the sender's name. ComposeSendLine() strips the
 * line end and then tries abbreviations and shorthand, depending on the mode. FitsReceivers()
 * judges the resulting ChatLine, so it is called after composing. BuildLogonFrame() stands apart
 * and works from a profile.
 */
#include "chat/core/ChatCompose.h"

#include "shared/core/Abbreviations.h"
#include "wire/core/ChatFrame.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
const QString kSeparator = QStringLiteral(" | ");
}

// Text ending in two line ends keeps the first of them.
QString TakeChatLine(const QString &paneText)
{
    if (paneText.endsWith(QLatin1String(CrLf)))
        return paneText.left(paneText.size() - 2);
    return paneText;
}

void ExpandShorthand(const QString &line, QString &result, bool richText)
{
    result = line;
    // Takes the smaller of the stated count and the real size, so at() stays in range when they
    // disagree.
    const int count = std::min<int>(ShorthandCount, int(ShorthandTable.size()));
    for (int i = 0; i < count; ++i) {
        const QString &text = ShorthandTable.at(i).Text;
        const int bar = InStr(text, QStringLiteral("|"));
        // InStr counts from 1 and gives 0 for not found; an entry without a bar has no key.
        if (bar == 0)
            continue;
        if (Trim(Left(text, bar - 1)) != line)
            continue;
        // In "brb | R1 | be right back" p is 4 and q is 9, so the rich text is the 2 characters
        // from 7, "R1", and the plain text starts at 12. Trimming also removes a final blank, so
        // an entry with nothing after its second bar counts as malformed.
        const QString entry = Trim(text);
        const int p = InStr(entry, kSeparator);
        const int q = p == 0 ? 0 : InStr(entry, kSeparator, p + 3);
        if (p > 0 && q > 0)
            result = richText ? Mid(entry, p + 3, q - p - 3) : Mid(entry, q + 3);
        return; // the first entry with this key decides, even a malformed one
    }
}

QString ChatLine::frame() const
{
    return BuildFrame(word, payload);
}

ChatLine ComposeSendLine(const QString &paneText, bool noxText, const std::function<QString()> &paneRichText)
{
    const QString line = TakeChatLine(paneText);
    QString expanded;
    if (!noxText) {
        ExpandShorthand(line, expanded, false);
        return {QStringLiteral("NOX_TEXT"), expanded};
    }
    QString text = line;
    QString copy;
    ExpandAbbreviation(text, copy);
    // A difference between the two strings is taken as a found abbreviation. It is tested before
    // the shorthand, so it wins when both match.
    if (text != copy)
        return {QStringLiteral("NOX_ACTI"), text};
    ExpandShorthand(line, expanded, true);
    // An expansion equal to the line counts as no match, and the pane's own rich text is sent.
    if (expanded != line)
        return {QStringLiteral("NOX_TRTF"), expanded};
    return {QStringLiteral("NOX_TRTF"), paneRichText ? paneRichText() : line};
}

ChatLine ComposeActionLine(const QString &paneText)
{
    return {QStringLiteral("NOX_ACTI"), TakeChatLine(paneText)};
}

// Must match the host's layout for each word. Beyond the overhead, sender "Ann" with "hello" adds
// 12 for NOX_TEXT, 11 for NOX_ACTI and 14 for NOX_TRTF.
qsizetype RelayedFrameLength(const ChatLine &line, const QString &senderName)
{
    const qsizetype frameOverhead = TagLength + WordLength + FieldSeparator.size() + FrameTerminator.size();
    const qsizetype name = senderName.size();
    if (line.word == QLatin1String("NOX_TRTF")) // name ": " CR LF "~!" text
        return frameOverhead + name + 4 + FieldSeparator.size() + line.payload.size();
    if (line.word == QLatin1String("NOX_ACTI")) // "<" name " " text ">"
        return frameOverhead + name + 3 + line.payload.size();
    // A plain line that is an abbreviation is counted in the action form, with the length of its
    // action text.
    if (auto action = AbbreviationAction(line.payload))
        return frameOverhead + name + 3 + action->size();
    return frameOverhead + name + 4 + line.payload.size(); // name ": " CR LF text
}

bool FitsReceivers(const ChatLine &line, const QString &senderName)
{
    return RelayedFrameLength(line, senderName) <= ClientReceiveCap;
}

QString BuildLogonFrame(const SessionProfile &profile, bool withPassword)
{
    // Works on a copy, so the caller's profile keeps its password.
    SessionProfile sent = profile;
    if (!withPassword)
        sent.Password.clear();
    return BuildFrame(QStringLiteral("NOXLOGON"), ProfileFieldText(sent, true));
}

} // namespace nox
