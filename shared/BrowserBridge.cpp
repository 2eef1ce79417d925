#include "shared/BrowserBridge.h"

#include "platform/core/basic.h"
#include "platform/core/launch.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "shared/Dialogs.h"
#include "shared/core/BrowserPathFile.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace nox {
namespace {

std::function<void()> &locator()
{
    static std::function<void()> f = [] {
        PathFormMode = 1;
        ShowPathForm();
    };
    return f;
}

QString resolved(const QString &program)
{
    const QString r = FindOnPath(program);
    return r.isEmpty() ? QFileInfo(program).absoluteFilePath() : r;
}

// The browser this run started from BrowserPath, when it still runs; 0 otherwise.
qint64 runningBrowser()
{
    if (BrowserPath.isEmpty())
        return 0;
    const QString path = resolved(BrowserPath);
    const auto programs = LaunchedPrograms();
    for (auto it = programs.crbegin(); it != programs.crend(); ++it)
        if (it->program == path && IsProcessRunning(it->pid))
            return it->pid;
    return 0;
}

// Starts the browser with these arguments until it runs, asking for its location while it cannot
// be started (never for an incoming surf). There is no DDE conversation to wait for, so a started
// browser is not waited on: the address travels on its command line.
bool startBrowser(const QStringList &arguments)
{
    for (;;) {
        if (BrowserProgramUsable(BrowserPath)) {
            const LaunchResult r = Launch(BrowserPath, arguments);
            if (r.ok) {
                BrowserWindow = r.pid;
                return true;
            }
        }
        if (IncomingSurf) {
            ShowStatus(QStringLiteral("NoxSurf: ") + QLatin1String(CrLf) +
                       QStringLiteral("You've Been Surfed But NoxTalk Can't Run Your Browser.") +
                       QLatin1String(CrLf));
            return false;
        }
        locator()();
        Pause(0.9);
        if (BrowserPromptCancelled || BrowserPath.isEmpty()) {
            BrowserPromptCancelled = false;
            return false;
        }
    }
}

void finishLaunch(bool ok)
{
    if (ok) {
        WriteBrowserPathFile();
        SetBusy(false);
    }
}

} // namespace

std::function<void()> SetBrowserLocator(std::function<void()> f)
{
    auto previous = std::move(locator());
    locator() = std::move(f);
    return previous;
}

void LaunchExternalBrowser(bool &failed)
{
    failed = false;
    if (const qint64 pid = runningBrowser()) {
        // Already up. Raising another program's window is the window manager's business here;
        // the browser raises itself when it is handed an address.
        BrowserWindow = pid;
        finishLaunch(true);
        return;
    }
    failed = !startBrowser({});
    finishLaunch(!failed);
}

void OpenUrlInExternalBrowser(const QString &address)
{
    if (Trim(address).isEmpty()) {
        // Only bring the browser up.
        bool failed = false;
        LaunchExternalBrowser(failed);
        return;
    }

    // Exactly one quoted address whatever text another user sent; the browser gets it unquoted
    // as one argument of its own.
    const QString quoted = QuoteBrowserAddress(address);
    const QString argument = Trim(UnquoteBrowserAddress(quoted));
    if (argument.isEmpty() || argument.startsWith(u'-'))
        return; // nothing to open, or it would be read as an option
    if (IncomingSurf && !IsSafePeerUrl(argument))
        return;

    // A browser that speaks DDE would take the address over the link; without DDE (this platform)
    // the link fails and the address goes on the command line instead.
    const BrowserDdeExchange x = BrowserOpenExchange(BrowserPath, BrowserKind, quoted);
    if (!x.application.isEmpty()) {
        QString reply;
        if (DdeTransact(reply, x.application, x.topic, x.item, x.operation) == 0) {
            if (!reply.isEmpty())
                BrowserWindowId = FormatDdeHex(reply.at(0).unicode() & 0xFF);
            return;
        }
    }

    // Starting the browser again with the address hands it to the copy that already runs.
    const bool ok = startBrowser({argument});
    finishLaunch(ok);
}

bool FindWindowByTitle(WindowHandle &window, const QString &title, QString &wholeTitle, bool partial)
{
    window = {};
    auto matches = [&](const QString &t) { return partial ? t.contains(title) : t == title; };

    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isWindow())
            windows.append(w);
    for (const QPointer<QWidget> &w : windows) {
        if (!w)
            continue; // closed while we yielded
        const QString t = w->windowTitle();
        if (!t.isEmpty() && matches(t)) {
            window.widget = w;
            if (partial)
                wholeTitle = t;
            return true;
        }
        YieldOnce();
    }
    for (const LaunchedProgram &p : LaunchedPrograms()) {
        if (!IsProcessRunning(p.pid))
            continue;
        const QString t = QFileInfo(p.program).fileName();
        if (matches(t)) {
            window.pid = p.pid;
            if (partial)
                wholeTitle = t;
            return true;
        }
        YieldOnce();
    }
    return false;
}

} // namespace nox
