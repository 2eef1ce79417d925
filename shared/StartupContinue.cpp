// What follows the splash once the data folder is settled: the main window. Its start-up creates
// the data folders, reads the settings and, at its first activation, closes the splash and asks
// for the session profile when a logon would lack something.
#include "shared/Startup.h"

#include <QCoreApplication>

#include "shared/InitialForm.h"

namespace nox {

namespace {
std::function<void()> &launcher()
{
    static std::function<void()> l;
    return l;
}
} // namespace

std::function<void()> SetMainWindowLauncher(std::function<void()> next)
{
    std::function<void()> old = std::move(launcher());
    launcher() = std::move(next);
    return old;
}

void ContinueStartup()
{
    if (launcher()) {
        launcher()();
        return;
    }
    // A program built without its main window has nothing to hand over to.
    CloseSplash();
    QCoreApplication::quit();
}

} // namespace nox
