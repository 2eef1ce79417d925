#pragma once
// Windows bitmap files as the program reads and writes them: written whole through a save file
// (a failed write never loses the old file), read with the bitmap decoder only (the content never
// chooses another decoder, so a ".bmp" that holds something else is refused).
#include <QByteArray>
#include <QImage>
#include <QString>

namespace nox {

// Writes the image as a Windows bitmap; false (the reason in *error) when it cannot.
bool SavePicture(const QImage &image, const QString &path, QString *error = nullptr);

// Decodes the bytes of a Windows bitmap file; a null image (the reason in *error) otherwise.
QImage DecodeBitmap(const QByteArray &data, QString *error = nullptr);

} // namespace nox
