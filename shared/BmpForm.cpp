#include "shared/BmpForm.h"

#include "platform/windowutil.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "platform/twips.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
QPointer<BmpForm> &window()
{
    static QPointer<BmpForm> w;
    return w;
}

} // namespace

BmpForm::BmpForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    PicBmp = new QLabel(this);
    PicBmp->move(0, 0);
    PicBmp->setAccessibleName(QStringLiteral("Picture"));
    BmpFormOpen = true;
}

BmpForm::~BmpForm()
{
    BmpFormOpen = false;
}

void BmpForm::showFile(const QString &path)
{
    // Read by content, so a picture of another kind under a .bmp name still shows.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    const QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    PicBmp->setPixmap(pixmap);
    PicBmp->resize(pixmap.size());
    setWindowTitle(path);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        resize(pixmap.width() + TwipsToPixelsX(105), pixmap.height() + TwipsToPixelsY(460));
        CentreOnScreen(this);
    }
}

BmpForm *PictureWindow() { return window().data(); }

bool ClosePictureWindow()
{
    BmpForm *w = window().data();
    return !w || w->close();
}

void ShowPicture(const QString &path)
{
    if (!path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return;
    BmpFormOpen = true;
    if (!window())
        window() = new BmpForm;
    BmpForm *w = window().data();
    w->showFile(path);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace nox
