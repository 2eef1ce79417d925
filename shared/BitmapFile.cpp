#include "shared/BitmapFile.h"

#include <QFile>
#include <QVector>
#include <QtEndian>
#include <QImageWriter>
#include <QSaveFile>

namespace nox {

bool SavePicture(const QImage &image, const QString &path, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no picture");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// A reader over the file's bytes that never reads past the end.
struct Bytes {
    const uchar *d;
    qint64 n;
    // Reads past the end give 0, which looks like a stored zero; where that matters, the caller
    // checks the length itself.
    quint32 u32(qint64 at) const { return at + 4 <= n ? qFromLittleEndian<quint32>(d + at) : 0; }
    qint32 s32(qint64 at) const { return at + 4 <= n ? qFromLittleEndian<qint32>(d + at) : 0; }
    quint16 u16(qint64 at) const { return at + 2 <= n ? qFromLittleEndian<quint16>(d + at) : 0; }
    int byte(qint64 at) const { return at >= 0 && at < n ? d[at] : -1; }
};

// One channel of a bit-field pixel, scaled to 0..255 (a full field is 255).
struct Field {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;
    explicit Field(quint32 m = 0) : mask(m)
    {
        // A zero mask has no set bit, so the loop below would never find one.
        if (!mask)
            return;
        while (!(mask >> shift & 1u))
            ++shift;
        // For mask 0x03e0 the shift is 5 and max is 31.
        max = mask >> shift;
    }
    int value(quint32 pixel) const
    {
        if (!max)
            return 0;
        // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product
        // is 64-bit because a wide mask times 255 overflows 32 bits.
        return int((quint64((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

} // namespace

QImage DecodeBitmap(const QByteArray &data, QString *error, int maxDimension)
{
    auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QImage();
    };
    const Bytes b{reinterpret_cast<const uchar *>(data.constData()), data.size()};
    if (b.n < 26 || b.d[0] != 'B' || b.d[1] != 'M')
        return fail("not a Windows bitmap");
    const quint32 offset = b.u32(10);
    const quint32 headerSize = b.u32(14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 && headerSize != 108 &&
        headerSize != 124)
        return fail("unknown bitmap header");
    if (b.n < 14 + qint64(headerSize))
        return fail("truncated bitmap header");
    const qint64 width = core ? b.u16(18) : b.s32(18);
    qint64 height = core ? b.u16(20) : b.s32(22);
    const int bpp = core ? b.u16(24) : b.u16(28);
    const quint32 compression = core ? 0 : b.u32(30);
    const bool topDown = height < 0;
    height = qAbs(height);
    if (width < 1 || height < 1 || width > maxDimension || height > maxDimension)
        return fail("bitmap size out of bounds");
    if (topDown && (compression == 1 || compression == 2))
        return fail("run-length bitmaps cannot be top-down");

    // The palette.
    QVector<QRgb> palette;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8)
            return fail("unsupported pixel depth");
        const int entry = core ? 3 : 4;
        qint64 count = core ? 0 : b.u32(46);
        if (count <= 0 || count > (1 << bpp))
            count = 1 << bpp;
        const qint64 at = 14 + headerSize;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 p = at + i * entry;
            if (p + 3 > b.n)
                return fail("truncated palette");
            palette.append(qRgb(b.d[p + 2], b.d[p + 1], b.d[p]));
        }
    }
    auto colour = [&palette](int index) { return index < palette.size() ? palette[index] : qRgb(0, 0, 0); };

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return fail("out of memory");
    image.fill(palette.isEmpty() ? qRgb(0, 0, 0) : palette[0]);
    auto row = [&](qint64 fileRow) {
        return reinterpret_cast<QRgb *>(image.scanLine(int(topDown ? fileRow : height - 1 - fileRow)));
    };

    if (compression == 1 || compression == 2) {
        if (!((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)))
            return fail("bad run-length bitmap");
        const bool four = compression == 2;
        qint64 at = offset, x = 0, y = 0;
        auto put = [&](int index) {
            if (x < width && y < height)
                row(y)[x] = colour(index);
            ++x;
        };
        while (at + 1 < b.n && y < height) {
            const int count = b.d[at], value = b.d[at + 1];
            at += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (at + 1 >= b.n)
                    break;
                x += b.d[at];
                y += b.d[at + 1];
                at += 2;
            } else {
                const qint64 bytes = four ? (value + 1) / 2 : value;
                for (int i = 0; i < value; ++i) {
                    const int v = b.byte(at + (four ? i / 2 : i));
                    if (v < 0)
                        break;
                    put(four ? (i % 2 ? v & 15 : v >> 4) : v);
                }
                at += bytes + (bytes % 2);
            }
        }
        return image;
    }

    Field red, green, blue;
    if (bpp == 16 || bpp == 32) {
        if (compression == 3 || compression == 6) {
            // Right after the 40 bytes of the info header: following it, or inside a longer one.
            const qint64 masks = 14 + 40;
            red = Field(b.u32(masks));
            green = Field(b.u32(masks + 4));
            blue = Field(b.u32(masks + 8));
        } else if (compression == 0) {
            red = Field(bpp == 16 ? 0x7c00u : 0xff0000u);
            green = Field(bpp == 16 ? 0x03e0u : 0x00ff00u);
            blue = Field(bpp == 16 ? 0x001fu : 0x0000ffu);
        } else {
            return fail("unsupported bitmap compression");
        }
    } else if (compression != 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)) {
        return fail("unsupported bitmap format");
    }

    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    if (qint64(offset) + stride * height > b.n)
        return fail("truncated pixel data");
    for (qint64 y = 0; y < height; ++y) {
        const uchar *src = b.d + offset + y * stride;
        QRgb *dst = row(y);
        for (qint64 x = 0; x < width; ++x) {
            switch (bpp) {
            case 1: dst[x] = colour(src[x / 8] >> (7 - x % 8) & 1); break;
            case 4: dst[x] = colour(x % 2 ? src[x / 2] & 15 : src[x / 2] >> 4); break;
            case 8: dst[x] = colour(src[x]); break;
            case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            default: {
                const quint32 v = bpp == 16 ? qFromLittleEndian<quint16>(src + 2 * x) : qFromLittleEndian<quint32>(src + 4 * x);
                dst[x] = qRgb(red.value(v), green.value(v), blue.value(v));
                break;
            }
            }
        }
    }
    return image;
}

bool ReadBitmapFile(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The largest bitmap within the limit is 32 bits a pixel plus its headers and bit fields.
    if (f.size() > qint64(MaxPictureDimension) * MaxPictureDimension * 4 + 4096) {
        if (error)
            *error = QStringLiteral("picture file too large");
        return false;
    }
    *data = f.readAll();
    return true;
}

QImage LoadBitmapFile(const QString &path, QString *error)
{
    QByteArray data;
    return ReadBitmapFile(path, &data, error) ? DecodeBitmap(data, error) : QImage();
}

} // namespace nox
