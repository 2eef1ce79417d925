/*
 * Shows pictures in widgets in two ways and scales images by picking the nearest source pixel. A
 * PictureBox converts what it is given to 32-bit RGB and paints shownImage(), so a subclass can
 * change the display without touching m_picture. An ImageBox keeps the unscaled image and derives
 * its pixmap from it again at each resize, so repeated resizing loses no detail.
 */
#include "sketch/PictureBox.h"

#include <QPainter>
#include <QPixmap>

#include "platform/cursor.h"

namespace nox {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::setPicture(const QImage &image)
{
    // A null image empties the box but leaves its size alone.
    m_picture = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
    update();
}

void PictureBox::clearPicture()
{
    m_picture = QImage();
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QImage shown = shownImage();
    if (!shown.isNull())
        p.drawImage(0, 0, shown);
}

ImageBox::ImageBox(QWidget *parent) : QLabel(parent)
{
    // refresh() does the scaling, so the label must not scale the pixmap a second time.
    setScaledContents(false);
}

void ImageBox::setPicture(const QImage &image)
{
    m_picture = image;
    refresh();
}

void ImageBox::clearPicture()
{
    m_picture = QImage();
    clear();
}

void ImageBox::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ImageBox::refresh()
{
    if (m_picture.isNull() || width() < 1 || height() < 1) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(StretchImage(m_picture, size())));
}

QImage StretchImage(const QImage &source, const QSize &size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    if (src.size() == size)
        return src;
    QImage out(size, QImage::Format_RGB32);
    const qint64 sw = src.width(), sh = src.height();
    const qint64 dw = size.width(), dh = size.height();
    for (qint64 y = 0; y < dh; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(src.constScanLine(int(y * sh / dh)));
        auto *to = reinterpret_cast<QRgb *>(out.scanLine(int(y)));
        // Integer division picks the column: 2 pixels stretched to 4 read 0, 0, 1, 1, and 4 shrunk
        // to 2 read 0, 2.
        for (qint64 x = 0; x < dw; ++x)
            to[x] = from[x * sw / dw];
    }
    return out;
}

int16_t StretchPicture(QObject *destination, QObject *source)
{
    auto *to = qobject_cast<PictureBox *>(destination);
    auto *from = qobject_cast<PictureBox *>(source);
    if (!to || !from)
        return 0;
    SetBusy(true);
    const QImage scaled = StretchImage(from->picture(), to->size());
    const bool keep = to->autoSize();
    to->setAutoSize(false);
    // When nothing could be scaled, the destination keeps its old picture.
    if (!scaled.isNull())
        to->setPicture(scaled);
    to->setAutoSize(keep);
    to->update();
    SetBusy(false);
    return scaled.isNull() ? 0 : 1;
}

} // namespace nox
