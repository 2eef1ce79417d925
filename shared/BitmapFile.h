#pragma once
// Windows bitmap files as the program reads and writes them: written whole through a save file
// (a failed write never loses the old file), read by our own decoder of the bitmap format only (a
// ".bmp" that holds something else is refused). The decoder takes the core and the info headers,
// 1, 4 and 8 bits with a palette (8 and 4 also run-length encoded), 16 and 32 bits plain or with
// bit fields (each field scaled so that a full one is 255), 24 bits, and top-down rows; alpha is
// dropped (pictures are opaque).
#include <QByteArray>
#include <QImage>
#include <QString>

namespace nox {

// Writes the image as a Windows bitmap; false (the reason in *error) when it cannot.
bool SavePicture(const QImage &image, const QString &path, QString *error = nullptr);

// Decodes the bytes of a Windows bitmap file into 32-bit RGB; a null image (the reason in *error)
// otherwise.
QImage DecodeBitmap(const QByteArray &data, QString *error = nullptr);

} // namespace nox
