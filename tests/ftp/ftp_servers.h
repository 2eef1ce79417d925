#pragma once
// Real FTP servers for the tests, each a child process on 127.0.0.1 on a free port with its own
// temporary folder: vsftpd (standalone, its own config file, anonymous root in the folder) and
// python3-pyftpdlib (user "nox" / "secret" and anonymous). Stopped by process id (with the
// session processes a server forked) when the object goes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "ftp/core/FtpSettings.h"

namespace nox::test {

inline quint16 FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The processes whose parent is pid (read from /proc).
inline QList<qint64> ChildProcesses(qint64 pid)
{
    QList<qint64> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 p = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            out.append(p);
    }
    return out;
}

inline void KillTree(qint64 pid)
{
    for (qint64 c : ChildProcesses(pid))
        KillTree(c);
    ::kill(pid_t(pid), SIGKILL);
}

inline bool WaitForPort(quint16 port, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200)) {
            s.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

class FtpServerProcess {
public:
    enum Kind { Vsftpd, Pyftpdlib };
    FtpServerProcess() = default;
    FtpServerProcess(const FtpServerProcess &) = delete;
    ~FtpServerProcess() { stop(); }

    // The folder the server serves: for vsftpd the anonymous root, whose "pub" folder is writable
    // (the root itself is not: vsftpd wants it so); for pyftpdlib the root, writable.
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    // The folder the tests upload into and list.
    QString work() const { return m_kind == Vsftpd ? root() + QStringLiteral("/pub") : root(); }
    // The remote path of work().
    // vsftpd runs without a chroot here, so its paths are the machine's own.
    QString remoteWork() const { return m_kind == Vsftpd ? work() : QStringLiteral("/"); }
    quint16 port() const { return m_port; }
    QString hostText() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    qint64 pid() const { return m_process.processId(); }
    Kind kind() const { return m_kind; }

    // extra: vsftpd config lines, or pyftpdlib arguments.
    bool startVsftpd(const QStringList &extra = {})
    {
        m_kind = Vsftpd;
        QDir().mkpath(work());
        QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));
        QFile::setPermissions(work(), QFileDevice::Permissions(0x7777));
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = FreePort();
            QStringList conf = {
                QStringLiteral("listen=YES"), QStringLiteral("listen_ipv6=NO"),
                QStringLiteral("listen_address=127.0.0.1"), QStringLiteral("listen_port=") + QString::number(m_port),
                QStringLiteral("background=NO"),
                // No chroot and no change of user, so the same config runs as root and as a
                // normal user; the server is reachable only from this machine.
                QStringLiteral("run_as_launching_user=YES"),
                QStringLiteral("anonymous_enable=YES"), QStringLiteral("no_anon_password=YES"),
                QStringLiteral("anon_root=") + root(), QStringLiteral("local_enable=NO"),
                QStringLiteral("write_enable=YES"), QStringLiteral("anon_upload_enable=YES"),
                QStringLiteral("anon_mkdir_write_enable=YES"), QStringLiteral("anon_other_write_enable=YES"),
                QStringLiteral("anon_umask=022"), QStringLiteral("anon_world_readable_only=NO"),
                QStringLiteral("pasv_enable=YES"), QStringLiteral("port_enable=NO"),
                QStringLiteral("secure_chroot_dir=") + m_dir.path() + QStringLiteral("/empty"),
                QStringLiteral("xferlog_enable=NO"), QStringLiteral("seccomp_sandbox=NO"),
                QStringLiteral("idle_session_timeout=120"), QStringLiteral("data_connection_timeout=60"),
            };
            conf += extra;
            QFile f(m_dir.path() + QStringLiteral("/vsftpd.conf"));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            f.write(conf.join(u'\n').toUtf8() + '\n');
            f.close();
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {f.fileName()});
            if (!m_process.waitForStarted(3000))
                return false;
            if (WaitForPort(m_port, 3000))
                return true;
            stop();
        }
        return false;
    }

    bool startPyftpdlib(const QStringList &extra = {})
    {
        m_kind = Pyftpdlib;
        QDir().mkpath(root());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(NOX_FIXTURES_DIR "/ftp/pyftpd_server.py"), root()} + extra);
        if (!m_process.waitForStarted(3000))
            return false;
        for (int waited = 0; waited < 10000 && !m_process.canReadLine(); waited += 100)
            m_process.waitForReadyRead(100);
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0 && WaitForPort(m_port, 3000);
    }

    // Ends the sessions the server forked (vsftpd runs one process tree per session).
    void killSessions()
    {
        for (qint64 c : ChildProcesses(pid()))
            KillTree(c);
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            KillTree(m_process.processId());
            m_process.waitForFinished(3000);
        }
    }

    static bool available(Kind kind)
    {
        if (kind == Vsftpd)
            return QFile::exists(QStringLiteral("/usr/sbin/vsftpd"));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    Kind m_kind = Vsftpd;
};

// The listing bound set for one test and put back after it.
class ListingLimitScope {
public:
    explicit ListingLimitScope(int limit) : m_saved(FtpListingLimit) { FtpListingLimit = limit; }
    ~ListingLimitScope() { FtpListingLimit = m_saved; }
    ListingLimitScope(const ListingLimitScope &) = delete;

private:
    int m_saved;
};

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that differ from position to position, so a shifted or cut copy does not compare equal.
inline QByteArray Pattern(qsizetype size, int seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xff);
    }
    return b;
}

} // namespace nox::test
