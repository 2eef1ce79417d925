#include "shared/BmpForm.h"

#include "platform/windowutil.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "platform/twips.h"
#include "shared/BitmapFile.h"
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
    // The program's own bitmap decoder, held to the size any picture may have: the file may have
    // come from another user, a mail message or an FTP server, whatever its name says.
    const QImage image = LoadBitmapFile(path);
    const QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    PicBmp->setPixmap(pixmap);
    PicBmp->resize(pixmap.size());
    setWindowTitle(path);
    m_outer = QSize(pixmap.width() + TwipsToPixelsX(105), pixmap.height() + TwipsToPixelsY(460));
    fitToPicture();
}

void BmpForm::fitToPicture()
{
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen) || !m_outer.isValid())
        return;
    // The size is the window's outer one, frame and title bar included; the frame is known once
    // the window is shown, so this runs again then.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize((m_outer - frame).expandedTo(QSize(1, 1)));
    CentreOnScreen(this);
}

void BmpForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitToPicture();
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
