#pragma once
// Bitmap files for the tests that read pictures: a run-length bitmap whose few bytes claim any size
// (the end-of-bitmap mark at once, so every pixel is the first palette colour).
#include <QByteArray>
#include <QtEndian>

namespace nox::testing {

inline QByteArray RunLengthBitmap(qint32 width, qint32 height)
{
    QByteArray b("BM");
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
    const QByteArray palette("\x20\x40\x60\0\xff\xff\xff\0", 8);
    const QByteArray pixels("\x00\x01", 2); // end of bitmap
    const quint32 offset = 14 + 40 + quint32(palette.size());
    u32(offset + quint32(pixels.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(quint32(width));
    u32(quint32(height));
    u16(1);
    u16(8);
    u32(1); // run-length, 8 bits
    u32(quint32(pixels.size()));
    u32(0);
    u32(0);
    u32(2);
    u32(0);
    b.append(palette);
    b.append(pixels);
    return b;
}

} // namespace nox::testing
