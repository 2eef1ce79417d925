/*
 * Ends a socket by abort, or by an orderly disconnect with a deadline, and leaves the deletion to
 * the event loop.
 */
#include "platform/core/socketretire.h"

#include <QTcpSocket>
#include <QTimer>

namespace nox {
namespace {
constexpr int kDrainOnCloseMs = 30000;
}

void RetireSocket(QTcpSocket *s, bool graceful)
{
    if (!s)
        return;
    if (!graceful || s->state() != QAbstractSocket::ConnectedState) {
        s->abort();
        s->deleteLater();
        return;
    }
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    // The socket is the timer's context, so its earlier deletion cancels this callback.
    QTimer::singleShot(kDrainOnCloseMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
    s->disconnectFromHost();
}

} // namespace nox
