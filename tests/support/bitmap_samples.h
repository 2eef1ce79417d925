#pragma once
// Bitmap files for the tests that read pictures, written byte by byte: run-length bitmaps with the
// info header, which no picture library writes on request.
#include <QByteArray>
#include <QtEndian>

namespace nox::testing {

// A run-length bitmap of 4 or 8 bits a pixel: its palette (4 bytes an entry, blue first) and its
// encoded pixels, the bottom row first.
inline QByteArray RunLengthBitmap(qint32 width, qint32 height, int bits, const QByteArray &palette,
                                  const QByteArray &pixels)
{
    QByteArray b("BM", 2);
    auto u32 = [&b](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    auto u16 = [&b](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    };
    const quint32 offset = 14 + 40 + quint32(palette.size());
    u32(offset + quint32(pixels.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(quint32(width));
    u32(quint32(height));
    u16(1);
    u16(quint16(bits));
    u32(bits == 4 ? 2 : 1); // run-length, 4 or 8 bits
    u32(quint32(pixels.size()));
    u32(0);
    u32(0);
    u32(quint32(palette.size() / 4));
    u32(0);
    b.append(palette);
    b.append(pixels);
    return b;
}

// A run-length bitmap whose few bytes claim any size: the end-of-bitmap mark at once, so every pixel
// is the first palette colour, (0x60, 0x40, 0x20).
inline QByteArray RunLengthBitmap(qint32 width, qint32 height)
{
    return RunLengthBitmap(width, height, 8, QByteArray("\x20\x40\x60\0\xff\xff\xff\0", 8), QByteArray("\x00\x01", 2));
}

} // namespace nox::testing
