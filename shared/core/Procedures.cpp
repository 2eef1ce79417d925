/*
 * Passes text and requests from one subsystem to callbacks that windows of another install, so
 * callers need no link to those windows. A status, discussion or focus call made off the main
 * thread is posted there and enters the same function again. Text then goes to its callback or,
 * while none is installed, waits in a capped list that the matching setter replays. Name-server
 * requests use a separate pair of callbacks and run on the caller's thread.
 */
#include "shared/core/Procedures.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QThread>

#include "shared/core/ThreadHandOff.h"

namespace nox {
namespace {
ProcedureSinks g_sinks;
QStringList g_pendingStatus;
QStringList g_pendingDiscussion;
QList<QPair<QString, QString>> g_pendingLog;
// Output kept for a sink that never comes (a host run without windows) must not grow forever.
constexpr qsizetype kPendingCap = 2000;

template <typename List>
void keepNewest(List &list)
{
    // Drops from the front, so the order stays and the oldest entries go: a list of 2001 loses its
    // first one.
    if (list.size() > kPendingCap)
        list.remove(0, list.size() - kPendingCap);
}
} // namespace

namespace {
bool offMainThread()
{
    // Without an application object there is no main thread to post to, so the answer is false and
    // callers go on directly.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}
} // namespace

void RunOnMainThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (!offMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), HandedCall(std::move(fn)), Qt::QueuedConnection);
}

void RunBlockingOn(QObject *context, const std::function<void()> &fn)
{
    if (!fn)
        return;
    // A blocking queued call to the caller's own thread would deadlock, so fn is called directly
    // here.
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    // Capturing fn by reference holds because the caller waits in the blocking call until fn has
    // run.
    const HandedCall call([&fn] { fn(); });
    QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
    takenOver(call.token());
}

void ShowStatus(const QString &text)
{
    if (offMainThread()) {
        // The text is captured by value, since the caller may have returned before the posted call
        // runs.
        RunOnMainThread([text] { ShowStatus(text); });
        return;
    }
    if (g_sinks.status)
        g_sinks.status(text);
    else
    {
        g_pendingStatus.append(text);
        keepNewest(g_pendingStatus);
    }
}

void AppendDiscussion(const QString &text)
{
    if (offMainThread()) {
        RunOnMainThread([text] { AppendDiscussion(text); });
        return;
    }
    if (g_sinks.discussion)
        g_sinks.discussion(text);
    else
    {
        g_pendingDiscussion.append(text);
        keepNewest(g_pendingDiscussion);
    }
}

void HostLog(const QString &source, const QString &text)
{
    if (g_sinks.hostLog)
        g_sinks.hostLog(source, text);
    else
    {
        g_pendingLog.append({source, text});
        keepNewest(g_pendingLog);
    }
}

void FocusChatInput()
{
    if (offMainThread()) {
        RunOnMainThread([] { FocusChatInput(); });
        return;
    }
    // Unlike text, a focus request made while no sink is installed is dropped.
    if (g_sinks.focusChatInput)
        g_sinks.focusChatInput();
}

void SetStatusSink(std::function<void(const QString &)> sink)
{
    g_sinks.status = std::move(sink);
    // The waiting list is emptied as it is handed over, so no line is replayed twice; an empty
    // sink leaves it untouched.
    if (g_sinks.status)
        for (const QString &s : std::exchange(g_pendingStatus, {}))
            g_sinks.status(s);
}

void SetDiscussionSink(std::function<void(const QString &)> sink)
{
    g_sinks.discussion = std::move(sink);
    if (g_sinks.discussion)
        for (const QString &s : std::exchange(g_pendingDiscussion, {}))
            g_sinks.discussion(s);
}

void SetHostLogSink(std::function<void(const QString &, const QString &)> sink)
{
    g_sinks.hostLog = std::move(sink);
    if (g_sinks.hostLog)
        for (const auto &p : std::exchange(g_pendingLog, {}))
            g_sinks.hostLog(p.first, p.second);
}

void SetFocusChatInputSink(std::function<void()> sink)
{
    g_sinks.focusChatInput = std::move(sink);
}

namespace {
NameServerAccess g_nameServer;
} // namespace

void SetNameServerAccess(NameServerAccess access)
{
    g_nameServer = std::move(access);
}

void RegisterAddress(QString &result)
{
    result = g_nameServer.registerAddress
                 ? g_nameServer.registerAddress()
                 : QStringLiteral("Can't Connect.  Couldn't Reach Name Server.  Try Connecting Again...");
}

IPPort *NameServerSocket()
{
    return g_nameServer.socket ? g_nameServer.socket() : nullptr;
}

QStringList PendingStatus()
{
    return g_pendingStatus;
}

} // namespace nox
