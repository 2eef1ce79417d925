// Fuzzes the bitmap decoder, which reads pictures other users send: whatever the bytes, it either
// refuses them or gives a 32-bit picture of the size the header declares, reading nothing beyond
// the input.
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shared/BitmapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage image = nox::DecodeBitmap(bytes);
    if (!image.isNull()) {
        if (image.format() != QImage::Format_RGB32 || size < 26)
            std::abort();
        const bool core = qFromLittleEndian<quint32>(data + 14) == 12;
        const qint64 width = core ? qFromLittleEndian<quint16>(data + 18) : qFromLittleEndian<qint32>(data + 18);
        qint64 height = core ? qFromLittleEndian<quint16>(data + 20) : qFromLittleEndian<qint32>(data + 22);
        if (height < 0)
            height = -height;
        if (image.width() != width || image.height() != height)
            std::abort();
    }
    return 0;
}
