// NoxConference: the program's start. It opens the splash window, which settles the data folder
// and hands over to the rest of the program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "chat/NoxForm.h"
#include "shared/Startup.h"

namespace {
bool haveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true; // the user chose a platform (offscreen, vnc, ...); let Qt handle it
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char **argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "NoxConference needs a desktop session (no display found); "
                     "to run it without one, use: xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "noxconference");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NoxConference"));
    QApplication::setOrganizationName(QStringLiteral("NoxConference"));
    // The splash hands over to the main window once the data folder is settled.
    nox::SetMainWindowLauncher([] { nox::MainForm()->show(); });
    return nox::RunProgram(app);
}
