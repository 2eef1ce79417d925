#include "platform/core/wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace nox {
namespace {
std::atomic<bool> g_shuttingDown{false};
constexpr int kPollMs = 5;
} // namespace

void SetShuttingDown(bool on) { g_shuttingDown = on; }

bool IsShuttingDown()
{
    return g_shuttingDown || QCoreApplication::closingDown();
}

bool WaitUntil(const std::function<bool()> &done, double seconds)
{
    if (done())
        return true;
    if (IsShuttingDown())
        return false;
    QDeadlineTimer deadline(qint64(seconds * 1000.0), Qt::PreciseTimer);
    // A repeating timer wakes the dispatcher so conditions that change without an event (a flag set
    // by code running in this same loop) are seen promptly; between wake-ups the thread sleeps.
    QTimer tick;
    tick.setInterval(kPollMs);
    tick.start();
    while (!done()) {
        if (IsShuttingDown() || deadline.hasExpired())
            return done();
        if (auto *dispatcher = QThread::currentThread()->eventDispatcher())
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(kPollMs);
    }
    return true;
}

void Pause(double seconds)
{
    WaitUntil([] { return false; }, seconds);
}

void YieldOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace nox
