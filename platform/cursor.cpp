/*
 * Keeps one flag beside Qt's stack of override cursors: setting pushes a single wait cursor, and
 * clearing pops the whole stack, including cursors pushed elsewhere.
 */
#include "platform/cursor.h"

#include <QApplication>
#include <QCursor>

namespace nox {
namespace {
bool g_busy = false;
}

void SetBusy(bool busy)
{
    if (busy == g_busy)
        return;
    g_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

bool IsBusy()
{
    return g_busy;
}

} // namespace nox
