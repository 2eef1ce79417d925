#pragma once
// Windows bitmap files as the program reads and writes them: written whole through a save file
// (a failed write never loses the old file), read by our own decoder of the bitmap format only (a
// ".bmp" that holds something else is refused). The decoder takes the core and the info headers,
// 1, 4 and 8 bits with a palette (8 and 4 also run-length encoded), 16 and 32 bits plain or with
// bit fields (each field scaled so that a full one is 255), 24 bits, and top-down rows; alpha is
// dropped (pictures are opaque). Every bitmap the program reads, from another user or from a file
// the user picked, passes through it and is held to MaxPictureDimension.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "shared/core/PictureLimits.h"

namespace nox {

// Writes the image as a Windows bitmap; false (the reason in *error) when it cannot.
bool SavePicture(const QImage &image, const QString &path, QString *error = nullptr);

// Decodes the bytes of a Windows bitmap file into 32-bit RGB; a null image (the reason in *error)
// otherwise, and for a bitmap wider or taller than maxDimension (refused on its header).
QImage DecodeBitmap(const QByteArray &data, QString *error = nullptr, int maxDimension = MaxPictureDimension);

// Reads a file that may hold a bitmap within MaxPictureDimension into *data; false (the reason in
// *error) when it cannot be read or is larger than any such bitmap can be.
bool ReadBitmapFile(const QString &path, QByteArray *data, QString *error = nullptr);
// ReadBitmapFile, then DecodeBitmap: the picture of a bitmap file, or a null image.
QImage LoadBitmapFile(const QString &path, QString *error = nullptr);

} // namespace nox
