/*
 * Splits received picture payloads, builds the frame that asks a host to pass a picture on, and
 * checks bitmap headers. The functions share no state and do not call one another.
 * ParsePicturePayload does not look at the bitmap's contents, so its data still has to go through
 * CheckBmpHeader before a decoder gets it.
 */
#include "chat/core/Pictures.h"

#include <QtEndian>

#include "wire/core/ChatFrame.h"
#include "platform/core/ansi.h"

namespace nox {

// The fields are filled only once both separators are found, so a result with ok false has them
// all empty.
PicturePayload ParsePicturePayload(const QString &payload)
{
    PicturePayload p;
    // The length field and its separator.
    if (payload.size() < PictureLengthDigits + 2 || payload.mid(PictureLengthDigits, 2) != FieldSeparator)
        return p;
    const QString rest = payload.mid(PictureLengthDigits + 2);
    const qsizetype a = rest.indexOf(FieldSeparator);
    if (a < 0)
        return p;
    // Only the first two separators after the length field are looked for, so a "~!" among the
    // bitmap's own bytes stays in data. For "7~!12~!BM", a is 1 and b is 5, which gives "7", "12"
    // and "BM".
    const qsizetype b = rest.indexOf(FieldSeparator, a + 2);
    if (b < 0)
        return p;
    p.numberField = rest.left(a);
    p.connectionField = rest.mid(a + 2, b - a - 2);
    p.data = toAnsi(rest.mid(b + 2));
    p.ok = true;
    return p;
}

QString BuildPictureSendFrame(const QString &word, const QStringList &names, const QByteArray &bitmap)
{
    QString rest = FieldSeparator + QString::number(names.size()) + FieldSeparator;
    for (const QString &n : names)
        rest += n + FieldSeparator;
    rest += fromAnsi(bitmap);
    return BuildPictureFrame(word, rest);
}

bool CheckBmpHeader(const QByteArray &data, BmpInfo *info, QString *error, int maxDimension)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    // The size test comes first, which keeps the reads of d[0], d[1] and the header size at offset
    // 14 inside the data. The 26 bytes are the file header plus the smallest info header.
    if (data.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        return fail(QStringLiteral("not a Windows bitmap"));
    const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        return fail(QStringLiteral("unknown bitmap header"));
    if (quint64(data.size()) < 14 + quint64(headerSize))
        return fail(QStringLiteral("truncated bitmap header"));
    // 64 bits wide, so that negating the lowest 32-bit height cannot overflow.
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    int bpp = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(d + 18);
        height = qFromLittleEndian<quint16>(d + 20);
        planes = qFromLittleEndian<quint16>(d + 22);
        bpp = qFromLittleEndian<quint16>(d + 24);
    } else {
        width = qFromLittleEndian<qint32>(d + 18);
        height = qFromLittleEndian<qint32>(d + 22);
        planes = qFromLittleEndian<quint16>(d + 26);
        bpp = qFromLittleEndian<quint16>(d + 28);
        compression = qFromLittleEndian<quint32>(d + 30);
    }
    if (height < 0)
        height = -height; // top-down rows
    if (planes != 1)
        return fail(QStringLiteral("bad plane count"));
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(QStringLiteral("unsupported pixel depth"));
    // 0 plain, 1 and 2 run-length, 3 and 6 bit fields; 4 and 5 would embed JPEG or PNG.
    if (compression != 0 && compression != 1 && compression != 2 && compression != 3 && compression != 6)
        return fail(QStringLiteral("unsupported bitmap compression"));
    // Only the height lost its sign above, so a negative width is refused here.
    if (width < 1 || height < 1 || width > maxDimension || height > maxDimension)
        return fail(QStringLiteral("picture size %1 x %2 is out of bounds").arg(width).arg(height));
    if (info) {
        info->width = int(width);
        info->height = int(height);
        info->bitsPerPixel = bpp;
    }
    return true;
}

QPoint CentredPicturePosition(const QSize &holder, const QSize &picture)
{
    // A picture 300 wide in a holder 100 wide gets x = -100 and overhangs by 100 on both sides.
    return QPoint((holder.width() - picture.width()) / 2, (holder.height() - picture.height()) / 2);
}

} // namespace nox
