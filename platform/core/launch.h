#pragma once
// Starting outside programs (viewers, the web browser, text editors): always a program and a list
// of arguments, never a command line read by a shell, so text from other users cannot change what
// runs.
#include <QList>
#include <QString>
#include <QStringList>

namespace nox {

struct LaunchResult {
    bool ok = false;
    qint64 pid = 0;
    QString error; // the system's text when the start failed
};

// Starts program (a path, or a name looked up on the PATH) detached, with these arguments.
LaunchResult Launch(const QString &program, const QStringList &arguments = {});

// The programs this run started, newest last (used to find "their windows" by program name).
struct LaunchedProgram {
    QString program;
    qint64 pid = 0;
};
QList<LaunchedProgram> LaunchedPrograms();
// True while the process is still running.
bool IsProcessRunning(qint64 pid);

// Looks a program name up on the PATH; "" when none is found. A name with a "/" is taken as a path.
QString FindOnPath(const QString &name);

} // namespace nox
