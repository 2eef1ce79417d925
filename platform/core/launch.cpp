/*
 * Starts outside programs detached and remembers them for the rest of the run. Launch resolves the
 * name through FindOnPath, starts the result without a shell, and records the resolved path and
 * process number only on success.
 */
#include "platform/core/launch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace nox {
namespace {
QList<LaunchedProgram> &launched()
{
    static QList<LaunchedProgram> list;
    return list;
}

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
} // namespace

QString FindOnPath(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (name.contains(u'/')) {
        QFileInfo fi(name);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

LaunchResult Launch(const QString &program, const QStringList &arguments)
{
    LaunchResult r;
    if (program.isEmpty()) {
        r.error = systemText(ENOENT);
        return r;
    }
    // Check first so the user sees the system's own reason rather than a generic failure.
    const QString resolved = FindOnPath(program);
    if (resolved.isEmpty()) {
        // A path to a directory gives EISDIR and an existing file that cannot be executed gives
        // EACCES; a bare name not found on the PATH gives ENOENT.
        QFileInfo fi(program);
        if (program.contains(u'/') && fi.exists())
            r.error = systemText(fi.isDir() ? EISDIR : EACCES);
        else
            r.error = systemText(ENOENT);
        return r;
    }
    QProcess p;
    p.setProgram(resolved);
    p.setArguments(arguments);
    // Keeps the started program from reading this process's own input.
    p.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!p.startDetached(&pid)) {
        r.error = p.errorString();
        return r;
    }
    r.ok = true;
    r.pid = pid;
    launched().append({resolved, pid});
    return r;
}

QList<LaunchedProgram> LaunchedPrograms()
{
    return launched();
}

bool IsProcessRunning(qint64 pid)
{
    // kill() treats zero and negative numbers as process groups, so they are refused.
    if (pid <= 0)
        return false;
    // Signal 0 only tests for existence. EPERM means the process exists but may not be signalled,
    // so it counts as running.
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

} // namespace nox
