#include "platform/windowutil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nox {

void CentreOnScreen(QWidget *w)
{
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    if (!w->isVisible())
        frame.setSize(w->size()); // no frame yet: the window's own size is what will show
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

} // namespace nox
