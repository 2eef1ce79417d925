#pragma once
// The picture window: one bitmap file shown at the window's top-left corner, the window sized to
// the picture. One window is reused for every picture; it is modeless. BmpFormOpen is set while
// it exists.
#include <QWidget>

class QLabel;

namespace nox {

class BmpForm : public QWidget {
    Q_OBJECT
public:
    explicit BmpForm(QWidget *parent = nullptr);
    ~BmpForm() override;

    QLabel *PicBmp = nullptr;

    // Loads the file as a Windows bitmap within MaxPictureDimension (anything else leaves the
    // picture empty, with no message), titles the window
    // with the path and, in the normal state, sizes its outer frame to the picture plus 105 x 460
    // twips and centres it on the screen.
    void showFile(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitToPicture();
    QSize m_outer; // the outer size for the picture shown
};

// The picture window while it exists, else nullptr.
BmpForm *PictureWindow();
// Closes the picture window when it is open; true when none is left open.
bool ClosePictureWindow();

} // namespace nox
