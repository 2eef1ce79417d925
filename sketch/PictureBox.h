#pragma once
// Picture boxes and image controls of the sketch pad and the picture dialog, and StretchPicture,
// which scales one picture box's picture into another.
//
// A PictureBox holds a drawing (32-bit RGB) that it shows from its top-left corner; with auto
// size on it takes the size of every picture it is given. An ImageBox shows its picture scaled to
// its own size (an image control with stretching on); it holds no drawing.
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdint>

namespace nox {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // Takes the picture (converted to 32-bit RGB); sizes the box to it when auto size is on.
    void setPicture(const QImage &image);
    // Empties the picture.
    void clearPicture();
    void setAutoSize(bool on) { m_autoSize = on; }
    bool autoSize() const { return m_autoSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // What the box shows (a canvas adds its overlays).
    virtual QImage shownImage() const { return m_picture; }
    QImage m_picture;

private:
    bool m_autoSize = true;
};

class ImageBox : public QLabel {
    Q_OBJECT
public:
    explicit ImageBox(QWidget *parent = nullptr);
    const QImage &picture() const { return m_picture; }
    // Shows the picture scaled to the box's size.
    void setPicture(const QImage &image);
    void clearPicture();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QImage m_picture;
};

// The picture scaled to the size by taking the nearest source pixel for every destination pixel
// (rows and columns are dropped or repeated, colours never mixed). Same size: an exact copy.
QImage StretchImage(const QImage &source, const QSize &size);

// Copies the whole picture of source into the whole area of destination, scaled (colour on
// colour); the destination's picture becomes that copy at the destination's size. Both must be
// picture boxes: anything else gives 0 and draws nothing, as does an empty source or destination.
// Nonzero when the stretch succeeded.
int16_t StretchPicture(QObject *destination, QObject *source);

} // namespace nox
