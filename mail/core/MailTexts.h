#pragma once
// The texts the mail windows build: the header block above a shown message, the reply and
// forward hand-overs, line re-flow to 80 columns, quoting, the signature rule, the composer's
// extra header lines and its date text.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "mail/core/MailStore.h"

namespace nox {

// "From        : " ... lines ended by CR LF; Organization only when not empty.
QString HeaderBlock(const MailHeaderRecord &rec);

// A message's body file as text: decoded by the character set its raw header's Content-Type
// declares, Windows-1252 when it declares none (the file keeps the bytes as received).
QString MessageBodyText(const QByteArray &bodyBytes, const QString &rawHeader);

// The reply subject: "Re: " in front unless the lower-cased subject holds "re:".
QString ReplySubject(const QString &subject);
// Reply-To when not empty, else From (trimmed).
QString ReplyAddress(const MailHeaderRecord &rec);
// "[FORWARDED MESSAGE]" CR LF CR LF shown-text-trimmed CR LF "[END FORWARDED TEXT]".
QString ForwardBody(const QString &shownText);

// Cuts one line into pieces of at most 80 characters (every piece but the last at most 79),
// breaking at the last blank before column 80 where there is one (the blank is dropped).
QStringList CutLongLine(const QString &line);
// Splits at CR LF (a last line without one counts too) and cuts every long line; each piece is
// followed by CR LF.
QString Reflow(const QString &text);
// ">" + line + CR LF for every re-flowed line of the original.
QString QuoteOriginal(const QString &original);

inline constexpr int SignatureLength = 4000;
inline constexpr int MessageLimit = 16000;
// The message text + CR LF + the signature (trailing blanks removed), or the text + CR LF alone
// when both together pass 16000 characters.
QString BodyWithSignature(const QString &text, const QString &signature);
// The signature file's text: cut or padded with blanks to 4000 characters.
QString SignatureFileText(const QString &text);

// "ddd, dd mmm yyyy hh:mm:ss" in English.
QString MailDateText(const QDateTime &t);
// "dd-mmm-yyyy; " + the medium time, for the composer's status line.
QString ComposerStatusDate(const QDateTime &t);

struct OutgoingHeaderInput {
    QString ownEmail;      // OwnProfile's Email, trimmed
    QString fullName;
    QString fromBox;
    QString organization;
    QString replyTo;
    QString sender;        // as handed to the control: "<" + From + ">"
    bool confirmDelivery = false;
    QString attachedName;  // the encoded file's name; "" when none or not encoded
};
// The extra header text, each line ended by CR LF.
QString ExtraHeaders(const OutgoingHeaderInput &in);

// The recipient as handed to the control: "<" + address + ">", unchanged when it holds "<".
QString SmtpRecipient(const QString &to);
// The outgoing server when the server box is empty: the part after the first "@", a last ">",
// "]" or ")" dropped.
QString ServerFromAddress(const QString &to);

// Whether a file's bytes can go in a mail as they are (no NUL, few control characters).
bool LooksLikeText(const QByteArray &head);

// A word picked around the first "@" of a text (the rule of the address helper): "" when none.
QString AddressAroundAt(const QString &text);

} // namespace nox
