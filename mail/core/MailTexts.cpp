#include "mail/core/MailTexts.h"

#include "platform/core/charset.h"

#include <QLocale>
#include <optional>

#include "mail/core/AddressBook.h"
#include "platform/core/basic.h"
#include "platform/core/lineclient.h"

namespace nox {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// An empty text gives no lines at all, but blank lines inside a text are kept: "a" followed by two
// CR LF gives "a" and one empty line. A lone LF does not end a line here.
QStringList splitCrLf(const QString &text)
{
    QStringList lines = text.split(kCrLf);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a text ending in CR LF has no further line
    return lines;
}

} // namespace

QString HeaderBlock(const MailHeaderRecord &rec)
{
    // The fields stay as received in the record; encoded words are decoded for the reader only.
    auto shown = [](const QString &field) { return Trim(charset::DecodeEncodedWords(field)); };
    QString s = QStringLiteral("From        : ") + shown(rec.From) + kCrLf;
    if (!Trim(rec.Organization).isEmpty())
        s += QStringLiteral("Organization: ") + shown(rec.Organization) + kCrLf;
    s += QStringLiteral("To          : ") + shown(rec.To) + kCrLf;
    s += QStringLiteral("Subject     : ") + shown(rec.Subject) + kCrLf;
    s += QStringLiteral("Date        : ") + Trim(rec.Date) + kCrLf;
    return s;
}

QString MessageBodyText(const QByteArray &bodyBytes, const QString &rawHeader)
{
    return charset::Decode(bodyBytes, charset::FromContentType(charset::HeaderField(rawHeader, QStringLiteral("Content-Type"))));
}

QString ReplySubject(const QString &subject)
{
    // The mark counts anywhere in the subject, in any case, so "RE: lunch" and "Fwd: Re: lunch"
    // both stay as they are.
    return subject.toLower().contains(QLatin1String("re:")) ? subject : QStringLiteral("Re: ") + subject;
}

QString ReplyAddress(const MailHeaderRecord &rec)
{
    return Trim(rec.ReplyTo).isEmpty() ? Trim(rec.From) : Trim(rec.ReplyTo);
}

QString ForwardBody(const QString &shownText)
{
    return QStringLiteral("[FORWARDED MESSAGE]") + kCrLf + kCrLf + Trim(shownText) + kCrLf + QStringLiteral("[END FORWARDED TEXT]");
}

QStringList CutLongLine(const QString &line)
{
    QStringList pieces;
    int start = 1; // 1-based
    // A rest of exactly 80 characters is left whole. 100 characters without a blank give pieces of
    // 79 and 21.
    while (int(line.size()) - start + 1 > 80) {
        int k = 0;
        // Searches backwards from the 80th character of the rest. A blank found there leaves a
        // piece of 79 characters. A blank at the very start gives an empty piece, but start still
        // moves on by one, so the loop ends.
        for (int i = start + 79; i >= start; --i) {
            if (line.at(i - 1) == QLatin1Char(' ')) {
                k = i;
                break;
            }
        }
        if (k > 0) {
            pieces << line.mid(start - 1, k - start);
            start = k + 1;
        } else {
            // No blank to break at: the word itself is cut and no character is dropped.
            pieces << line.mid(start - 1, 79);
            start += 79;
        }
    }
    pieces << line.mid(start - 1);
    return pieces;
}

QString Reflow(const QString &text)
{
    QString out;
    for (const QString &line : splitCrLf(text)) {
        if (line.size() <= 80) {
            out += line + kCrLf;
            continue;
        }
        for (const QString &piece : CutLongLine(line))
            out += piece + kCrLf;
    }
    return out;
}

QString QuoteOriginal(const QString &original)
{
    QString out;
    // The mark is put on after the cut, so each piece of a long line carries its own ">" and a
    // blank line becomes a bare ">".
    for (const QString &line : splitCrLf(original))
        for (const QString &piece : line.size() <= 80 ? QStringList{line} : CutLongLine(line))
            out += QLatin1Char('>') + piece + kCrLf;
    return out;
}

QString BodyWithSignature(const QString &text, const QString &signature)
{
    // The trailing blanks are the padding that SignatureFileText adds; they must go before the
    // length is tested, or a short signature would count as 4000.
    const QString sig = RTrim(signature.left(SignatureLength));
    // The signature is dropped whole, not shortened: 12000 characters of text still take a full
    // one of 4000, 12001 do not.
    if (sig.size() + text.size() > MessageLimit)
        return text + kCrLf;
    return text + kCrLf + sig;
}

QString SignatureFileText(const QString &text)
{
    return text.left(SignatureLength).leftJustified(SignatureLength, QLatin1Char(' '));
}

QString MailDateText(const QDateTime &t)
{
    // The C locale keeps day and month names English whatever the system language is.
    const QLocale c = QLocale::c();
    return c.toString(t, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
}

QString ComposerStatusDate(const QDateTime &t)
{
    const QLocale c = QLocale::c();
    // With AP in the format the hour runs from 1 to 12, so 15:04:05 shows as "3:04:05 PM".
    return c.toString(t.date(), QStringLiteral("dd-MMM-yyyy")) + QStringLiteral("; ") + c.toString(t.time(), QStringLiteral("h:mm:ss AP"));
}

QString ExtraHeaders(const OutgoingHeaderInput &raw)
{
    // Every value came from a box or the profile: none may break the header into new lines.
    OutgoingHeaderInput in = raw;
    // The list works on the copy through pointers. A new text field of the struct that goes into
    // the header has to be added here as well.
    for (QString *v : {&in.ownEmail, &in.fullName, &in.fromBox, &in.organization, &in.replyTo, &in.sender, &in.attachedName})
        *v = LineClient::OneLine(*v);
    QString h;
    h += QStringLiteral("Comments: Authenticated sender is <") + Trim(in.ownEmail) + QStringLiteral(">") + kCrLf;
    h += QStringLiteral("From: ") + Trim(in.fullName) + QStringLiteral("<") + Trim(in.fromBox) + QStringLiteral(">") + kCrLf;
    if (!Trim(in.organization).isEmpty())
        h += QStringLiteral("Organization: ") + Trim(in.organization) + kCrLf;
    if (in.confirmDelivery)
        h += QStringLiteral("Return-receipt-to: ") + (Trim(in.replyTo).isEmpty() ? in.sender : Trim(in.replyTo)) + kCrLf;
    h += QStringLiteral("Priority: normal") + kCrLf;
    h += QStringLiteral("X-mailer: NoxConference 3.00 32-bit") + kCrLf;
    if (!in.attachedName.isEmpty()) {
        h += QStringLiteral("Note: * This message contains the file ") + in.attachedName + QStringLiteral(", which has been") + kCrLf;
        h += QStringLiteral("Note: * UUENCODED. If you are using NoxConference's NoxEmail,") + kCrLf;
        h += QStringLiteral("Note: * highlight this message header in the list and click the") + kCrLf;
        h += QStringLiteral("Note: * DECODE Button.  If not, use your mailer's help file to") + kCrLf;
        h += QStringLiteral("Note: * learn how to decode the message.") + kCrLf;
    }
    return h;
}

QString SmtpRecipient(const QString &to)
{
    return to.contains(QLatin1Char('<')) ? to : QStringLiteral("<") + to + QStringLiteral(">");
}

QString ServerFromAddress(const QString &to)
{
    const int at = InStr(to, QStringLiteral("@"));
    QString s = at > 0 ? Mid(to, at + 1) : QString();
    // "<user@host>" leaves "host>" after the "@"; the bracket becomes a blank, which the final
    // trim removes. Without an "@" the result is empty.
    if (s.endsWith(QLatin1Char('>')) || s.endsWith(QLatin1Char(']')) || s.endsWith(QLatin1Char(')')))
        s = s.left(s.size() - 1) + QLatin1Char(' ');
    return Trim(s);
}

bool LooksLikeText(const QByteArray &head)
{
    int odd = 0;
    for (char ch : head) {
        // Read as unsigned, so that bytes from 128 up, such as accented letters, are not taken for
        // negative values and counted as control characters.
        const uchar c = uchar(ch);
        if (c == 0)
            return false;
        if (c < 32 && c != '\r' && c != '\n' && c != '\t' && c != '\f')
            ++odd;
    }
    // 100 bytes may hold one odd character; 99 bytes may not, since 100 is more than 99. An empty
    // head passes as text.
    return odd * 100 <= head.size(); // at most 1 % other control characters
}

QString AddressAroundAt(const QString &text)
{
    const int at = InStr(text, QStringLiteral("@"));
    if (at < 1)
        return {};
    const auto w = AddressWordAt(text, at);
    return w ? *w : QString();
}

} // namespace nox
