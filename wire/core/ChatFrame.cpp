/*
 * Joins words and payloads into frames and reads back the parts a receiver needs: the tag, the
 * picture rule, the length field and the payload's fields. The field and picture builders both end
 * in BuildFrame, so tag, separator and terminator are put together in one place. The functions
 * keep no state between calls.
 */
#include "wire/core/ChatFrame.h"

namespace nox {

bool LacksProtocolTag(const QString &text)
{
    // Exactly the 12 tag characters still count as lacking the tag, since nothing follows them.
    return text.size() <= TagLength || !text.startsWith(ProtocolTag);
}

bool IsPictureWord(const QString &word)
{
    return word == QLatin1String("NOX_SPIC") || word == QLatin1String("NOX_UPIC") ||
           word == QLatin1String("NOX_EPIC");
}

bool StartsPictureFrame(const QString &text)
{
    if (text.size() <= 33)
        return false;
    const QStringView head = QStringView(text).left(23);
    return head.contains(QLatin1String("NOX_SPIC")) || head.contains(QLatin1String("NOX_UPIC")) ||
           head.contains(QLatin1String("NOX_EPIC"));
}

QString BuildFrame(const QString &word, const QString &payload)
{
    QString frame;
    frame.reserve(TagLength + WordLength + 2 + payload.size() + 4);
    frame += ProtocolTag;
    frame += word;
    frame += FieldSeparator;
    frame += payload;
    frame += FrameTerminator;
    return frame;
}

QString BuildFieldsFrame(const QString &word, const QStringList &fields)
{
    QString payload;
    for (const QString &f : fields) {
        payload += f;
        payload += FieldSeparator;
    }
    return BuildFrame(word, payload);
}

QString BuildPictureFrame(const QString &word, const QString &rest)
{
    // The length covers the whole frame, terminator included: a rest of 5 characters gives 36 + 5
    // = 41, written as 0000000041.
    const qint64 total = PictureFrameOverhead + rest.size();
    return BuildFrame(word, QStringLiteral("%1").arg(total, PictureLengthDigits, 10, QLatin1Char('0')) + rest);
}

qint64 DeclaredPictureLength(QStringView frameStart)
{
    // Characters 23 to 32 (1-based); the leading decimal digits count, no digits give 0.
    if (frameStart.size() < 32)
        return -1;
    const QStringView field = frameStart.mid(22, PictureLengthDigits);
    qint64 value = 0;
    qsizetype i = 0;
    while (i < field.size() && field[i] == QLatin1Char(' '))
        ++i;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps the subtraction of '0'
    // valid. Ten digits cannot overflow qint64.
    for (; i < field.size() && field[i].isDigit() && field[i].unicode() < 128; ++i)
        value = value * 10 + (field[i].unicode() - '0');
    return value;
}

QStringList SplitFields(const QString &payload, QString *rest)
{
    QStringList fields;
    qsizetype from = 0;
    for (;;) {
        // For "a~!b~!c", from goes 0, 3, 6: a and b become fields and c is the rest.
        const qsizetype at = payload.indexOf(FieldSeparator, from);
        if (at < 0)
            break;
        fields.append(payload.mid(from, at - from));
        from = at + FieldSeparator.size();
    }
    if (rest)
        *rest = payload.mid(from);
    return fields;
}

} // namespace nox
