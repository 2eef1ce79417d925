#pragma once
// Picture frames and the checks a received picture passes before anything decodes it.
//
// A picture frame as a client receives it from its host: "NOXPHONE1.1:" + word + "~!" + a 10-digit
// length of the whole frame + "~!" + a number field + "~!" + the sender's connection number on the
// host + "~!" + the bytes of a Windows bitmap file to the end of the frame.
//
// Pictures from other users are taken as Windows bitmaps only, and only up to MaxPictureDimension
// pixels in each direction: the header is read here, before a decoder sees a byte.
#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include "shared/core/PictureLimits.h"

namespace nox {

struct PicturePayload {
    bool ok = false;
    QString numberField;     // not used by the client
    QString connectionField; // the sender's connection on the host
    QByteArray data;         // the bitmap file's bytes
};
// Takes apart the payload handed to the picture handler (it begins with the length field).
PicturePayload ParsePicturePayload(const QString &payload);

// The frame a client would send to ask its host to pass a picture to the named users: length
// field (computed), "~!", the count, "~!", each name followed by "~!", then the bitmap's bytes.
QString BuildPictureSendFrame(const QString &word, const QStringList &names, const QByteArray &bitmap);

struct BmpInfo {
    int width = 0;
    int height = 0; // always positive (top-down bitmaps are reported by their size)
    int bitsPerPixel = 0;
};
// Checks that the bytes begin with a Windows bitmap header that a decoder may be given: "BM", a
// known info-header size, one plane, a known pixel depth, no embedded JPEG or PNG, and a width and
// height between 1 and maxDimension. The reason goes to *error when it fails.
bool CheckBmpHeader(const QByteArray &data, BmpInfo *info, QString *error, int maxDimension = MaxPictureDimension);

// Where a picture sits centred in its frame box (negative when it is larger than the box).
QPoint CentredPicturePosition(const QSize &holder, const QSize &picture);

} // namespace nox
