#pragma once
// The procedures that windows of different subsystems call on each other. Each is a module
// procedure whose output goes to a window owned by another subsystem (the main window's panes,
// the host log); that window installs the sink when it loads. Until then output is kept, so
// nothing said during start-up is lost.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace nox {

// Appends a status line (the caller ends it with CrLf) to the main window's status pane.
void ShowStatus(const QString &text);
// Appends text to the main window's discussion pane.
void AppendDiscussion(const QString &text);
// Appends a line to the host log.
void HostLog(const QString &source, const QString &text);
// Gives the focus back to the main window's composing pane.
void FocusChatInput();

// Runs `fn` on the program's main (GUI) thread: at once when called there (or when there is no
// application object), else as a posted call, in the order posted. The host runs on a thread of
// its own and reaches the windows only this way; ShowStatus, AppendDiscussion and FocusChatInput
// use it themselves, so they may be called from the host.
void RunOnMainThread(std::function<void()> fn);
// Runs `fn` on the thread of `context` and waits for it (at once when called there). What the
// caller did before happens before `fn`, and what `fn` did happens before the return.
void RunBlockingOn(QObject *context, const std::function<void()> &fn);

struct ProcedureSinks {
    std::function<void(const QString &)> status;
    std::function<void(const QString &)> discussion;
    std::function<void(const QString &, const QString &)> hostLog;
    std::function<void()> focusChatInput;
};
// Installs (or, with an empty member, removes) the sinks; text kept before a sink existed is
// handed to it at once.
void SetStatusSink(std::function<void(const QString &)> sink);
void SetDiscussionSink(std::function<void(const QString &)> sink);
void SetHostLogSink(std::function<void(const QString &, const QString &)> sink);
void SetFocusChatInputSink(std::function<void()> sink);

// `RegisterAddress`(result): registers the own address at the name server; result is "" when the
// request was sent, else the failure text. The chat's name-server client serves it once installed;
// without it the result says the name server could not be reached. The host calls it from its
// start, so it needs nothing of the chat but this.
class IPPort;
struct NameServerAccess {
    std::function<QString()> registerAddress;
    std::function<IPPort *()> socket; // the name-server socket (closed by the host after registering)
};
void SetNameServerAccess(NameServerAccess access);
void RegisterAddress(QString &result);
IPPort *NameServerSocket();

// What went to the status pane while no sink was installed (and is still waiting for one).
QStringList PendingStatus();

} // namespace nox
