#include "platform/core/charset.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "platform/core/ansi.h"

namespace nox::charset {

namespace {
// The value after "charset=" at position at of text: quoted or up to a blank, ";", quote or ">".
QString valueAfter(const QString &text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\''))) {
        const QChar q = text.at(i);
        const qsizetype end = text.indexOf(q, i + 1);
        return text.mid(i + 1, end < 0 ? -1 : end - i - 1).trimmed();
    }
    qsizetype end = i;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char(';') || c == QLatin1Char('"') ||
            c == QLatin1Char('\'') || c == QLatin1Char('>') || c == QLatin1Char('/') || c == QLatin1Char(','))
            break;
        ++end;
    }
    return text.mid(i, end - i);
}

// The names that mean Windows-1252 to every mail program and browser (ISO 8859-1 and ASCII are
// its subsets in practice), so their bytes keep the one-character-per-byte mapping.
bool isWindows1252(const QString &lower)
{
    return lower.isEmpty() || lower == QLatin1String("windows-1252") || lower == QLatin1String("cp1252") ||
           lower == QLatin1String("iso-8859-1") || lower == QLatin1String("iso8859-1") || lower == QLatin1String("latin1") ||
           lower == QLatin1String("l1") || lower == QLatin1String("us-ascii") || lower == QLatin1String("ascii") ||
           lower == QLatin1String("x-cp1252");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char Hex[] = "0123456789ABCDEF";
} // namespace

QString FromContentType(const QString &contentType)
{
    const QString lower = contentType.toLower();
    static const QRegularExpression re(QStringLiteral("(?:^|[;\\s])charset\\s*="));
    const QRegularExpressionMatch m = re.match(lower);
    if (!m.hasMatch())
        return {};
    return valueAfter(contentType, m.capturedEnd()).trimmed();
}

QString HeaderField(const QString &rawHeader, const QString &field)
{
    const QString want = field.toLower() + QLatin1Char(':');
    const QStringList lines = QString(rawHeader).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].toLower().startsWith(want))
            continue;
        QString value = lines[i].mid(want.size());
        for (qsizetype k = i + 1; k < lines.size() && !lines[k].isEmpty() &&
                                  (lines[k].at(0) == QLatin1Char(' ') || lines[k].at(0) == QLatin1Char('\t'));
             ++k)
            value += lines[k];
        return value.trimmed();
    }
    return {};
}

QString FromMetaTag(const QByteArray &html)
{
    // Browsers look in the first kilobytes only; a declaration further down is not one.
    const QString head = fromAnsi(html.left(4096));
    const QString lower = head.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(QLatin1String("<meta"), at)) >= 0) {
        const qsizetype end = lower.indexOf(QLatin1Char('>'), at);
        const QString tag = lower.mid(at, end < 0 ? -1 : end - at + 1);
        const qsizetype cs = tag.indexOf(QLatin1String("charset"));
        if (cs >= 0) {
            qsizetype eq = cs + 7;
            while (eq < tag.size() && tag.at(eq) == QLatin1Char(' '))
                ++eq;
            if (eq < tag.size() && tag.at(eq) == QLatin1Char('=')) {
                const QString v = valueAfter(tag, eq + 1);
                if (!v.isEmpty())
                    return v;
            }
        }
        if (end < 0)
            break;
        at = end;
    }
    return {};
}

QString Decode(const QByteArray &bytes, const QString &charsetName)
{
    QString name = charsetName.trimmed().toLower();
    const qsizetype star = name.indexOf(QLatin1Char('*')); // RFC 2231 language suffix
    if (star >= 0)
        name.truncate(star);
    if (isWindows1252(name))
        return fromAnsi(bytes);
    QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return fromAnsi(bytes);
    return decoder.decode(bytes);
}

QString DecodeEncodedWords(const QString &value)
{
    if (!value.contains(QLatin1String("=?")))
        return value;
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([bBqQ])\\?([^?\\s]*)\\?="));
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    QRegularExpressionMatchIterator it = word.globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString between = value.mid(pos, m.capturedStart() - pos);
        // Blanks between two encoded words belong to the encoding, not to the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        const QByteArray text = toAnsi(m.captured(3));
        QByteArray bytes;
        if (m.captured(2).toUpper() == QLatin1String("B")) {
            bytes = QByteArray::fromBase64(text);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char c = text.at(i);
                if (c == '_') {
                    bytes += ' ';
                } else if (c == '=' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0 && hexValue(text.at(i + 2)) >= 0) {
                    bytes += char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2)));
                    i += 2;
                } else {
                    bytes += c;
                }
            }
        }
        out += Decode(bytes, m.captured(1));
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    out += value.mid(pos);
    return out;
}

bool IsAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

QByteArray EncodeHeaderText(const QString &text)
{
    if (IsAscii(text))
        return text.toLatin1();
    // Q encoding, cut between characters so that no word splits a UTF-8 sequence.
    constexpr qsizetype MaxPayload = 75 - 12; // "=?UTF-8?Q?" + "?="
    QList<QByteArray> words;
    QByteArray cur;
    const QList<uint> points = text.toUcs4();
    for (uint cp : points) {
        const QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1).toUtf8();
        QByteArray enc;
        for (char ch : utf8) {
            const uchar u = uchar(ch);
            if (u == ' ')
                enc += '_';
            else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '!' || u == '*' ||
                     u == '+' || u == '-' || u == '/')
                enc += char(u);
            else {
                enc += '=';
                enc += Hex[u >> 4];
                enc += Hex[u & 15];
            }
        }
        if (cur.size() + enc.size() > MaxPayload) {
            words << cur;
            cur.clear();
        }
        cur += enc;
    }
    if (!cur.isEmpty())
        words << cur;
    QByteArray out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += "\r\n ";
        out += "=?UTF-8?Q?" + words[i] + "?=";
    }
    return out;
}

QByteArray EncodeAddressHeader(const QString &value)
{
    if (IsAscii(value))
        return value.toLatin1();
    const qsizetype lt = value.lastIndexOf(QLatin1Char('<'));
    if (lt < 0)
        return EncodeHeaderText(value);
    const QString name = value.left(lt).trimmed();
    const QString address = value.mid(lt);
    QByteArray out = name.isEmpty() ? QByteArray() : EncodeHeaderText(name) + ' ';
    return out + EncodeHeaderText(address);
}

QByteArray QuotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8);
    qsizetype s = 0;
    const qsizetype n = bytes.size();
    while (s <= n) {
        qsizetype nl = bytes.indexOf("\r\n", s);
        const bool last = nl < 0;
        if (last)
            nl = n;
        qsizetype col = 0;
        for (qsizetype i = s; i < nl; ++i) {
            const uchar u = uchar(bytes.at(i));
            const bool atEnd = i + 1 == nl;
            QByteArray enc;
            if ((u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !atEnd)) {
                enc = QByteArray(1, char(u));
            } else {
                enc = "=";
                enc += Hex[u >> 4];
                enc += Hex[u & 15];
            }
            // A soft line break ("=" at the end) keeps every line within 76 characters.
            if (col + enc.size() > 75) {
                out += "=\r\n";
                col = 0;
            }
            out += enc;
            col += enc.size();
        }
        if (last)
            break;
        out += "\r\n";
        s = nl + 2;
    }
    return out;
}

} // namespace nox::charset
