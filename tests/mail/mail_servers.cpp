/*
 * Runs two mail servers as child processes on this machine: dovecot, which serves one user's
 * maildir over POP3, and a Python script that takes mail over SMTP and stores it as files. Both
 * work inside a directory of their own, and the tests exchange data with them through it, by
 * dropping message files into the maildir or by reading what the sink wrote. A server must be
 * started before its port means anything. Starting waits until the server has shown that it is up,
 * and the destructors stop whatever is still running.
 */
#include "mail_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/wait.h"

namespace nox::test {

namespace {

// Root may not run dovecot's login and mail processes: they run as nobody, who then owns the mail.
bool asRoot()
{
    return ::geteuid() == 0;
}

void giveToMailUser(const QString &path)
{
    // Without root the files already belong to the user dovecot will run as, and changing the
    // owner would not be allowed anyway.
    if (!asRoot())
        return;
    const passwd *pw = ::getpwnam("nobody");
    if (!pw)
        return;
    if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
        return;
}

QString userName()
{
    // The returned record lives in storage that the next lookup may overwrite, so the name is
    // copied out at once.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString groupName()
{
    const group *g = ::getgrgid(::getegid());
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

bool greets(quint16 port, const QByteArray &prefix)
{
    // An accepted connection alone does not show that the server works, so the test is the
    // greeting text. One try takes up to about 2.5 seconds: half a second to connect and two to be
    // greeted.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(500))
        return false;
    if (!s.waitForReadyRead(2000))
        return false;
    const bool ok = s.readAll().startsWith(prefix);
    s.abort();
    return ok;
}

} // namespace

quint16 FreePort()
{
    // Port 0 lets the system pick a free port. The listener closes on return, so the number is
    // only a good guess and another process may take it first; DovecotServer::start tries again
    // for that reason. A result of 0 means that no port was found.
    QTcpServer s;
    if (!s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    return s.serverPort();
}

DovecotServer::DovecotServer() = default;

DovecotServer::~DovecotServer()
{
    stop();
}

QString DovecotServer::maildir() const
{
    return dir_.path() + QStringLiteral("/mail/alice/Maildir");
}

bool DovecotServer::start(QString *why)
{
    // The root directory is opened for reading and passing through, because dovecot's processes
    // may run as a different user than the one who made it.
    const QString root = dir_.path();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // A maildir consists of new, cur and tmp, and the state directory is named in the
    // configuration below, so all of them are made before dovecot starts.
    for (const char *sub : {"run/state", "mail/alice/Maildir/new", "mail/alice/Maildir/cur", "mail/alice/Maildir/tmp"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    // The owner is changed for one path at a time and not for what lies below it, so each level
    // down to the three folders is listed.
    for (const char *sub : {"mail", "mail/alice", "mail/alice/Maildir", "mail/alice/Maildir/new", "mail/alice/Maildir/cur",
                            "mail/alice/Maildir/tmp"})
        giveToMailUser(root + QLatin1Char('/') + QLatin1String(sub));
    QFile pw(root + QStringLiteral("/passwd"));
    if (!pw.open(QIODevice::WriteOnly))
        return false;
    // The fields after the password stay empty because the static userdb in the configuration
    // supplies the user, group and home directory.
    pw.write("alice:{PLAIN}" + password().toLatin1() + "::::::\n");
    pw.close();
    // Dovecot started by an ordinary user cannot switch to another one, so it is told to run as
    // the current user and group.
    const QString runUser = asRoot() ? QStringLiteral("nobody") : userName();
    const QString runGroup = asRoot() ? QStringLiteral("nogroup") : groupName();
    // Another process may take the chosen port before dovecot binds it, so a failed attempt is
    // repeated with a new port and a rewritten configuration, three times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        QFile conf(root + QStringLiteral("/dovecot.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The arg call replaces only numbered places, so the %u in the home path is left for
        // dovecot to fill in with the user name. The chroot settings are emptied because an
        // ordinary user may not change the root directory, and failed logons are answered without
        // delay to keep tests short.
        const QString text = QStringLiteral(
                                 "protocols = pop3\n"
                                 "listen = 127.0.0.1\n"
                                 "base_dir = %1/run\n"
                                 "state_dir = %1/run/state\n"
                                 "instance_name = nox-test-%2\n"
                                 "log_path = %1/dovecot.log\n"
                                 "ssl = no\n"
                                 "disable_plaintext_auth = no\n"
                                 "auth_mechanisms = plain\n"
                                 "auth_failure_delay = 0\n"
                                 "default_internal_user = %3\n"
                                 "default_internal_group = %4\n"
                                 "default_login_user = %3\n"
                                 "first_valid_uid = 0\n"
                                 "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN %1/passwd\n}\n"
                                 "userdb {\n  driver = static\n  args = uid=%3 gid=%4 home=%1/mail/%u\n}\n"
                                 "mail_location = maildir:~/Maildir\n"
                                 "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = %5\n  }\n  chroot =\n}\n"
                                 "service anvil {\n  chroot =\n}\n"
                                 "service stats {\n  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n")
                                 .arg(root, QString::number(port_), runUser, runGroup, QString::number(port_));
        conf.write(text.toUtf8());
        conf.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The -F option keeps dovecot in the foreground, so process_ is the server itself and
        // stopping it reaches the right process.
        process_.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"), conf.fileName()});
        // A program that cannot be started at all will not start on another port either, so this
        // returns without a further attempt.
        if (!process_.waitForStarted(5000)) {
            if (why)
                *why = QStringLiteral("dovecot did not start: ") + process_.errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        // The state is checked as well as the time, so a dovecot that exits at once, for instance
        // because its port is taken, does not cost the full ten seconds.
        while (t.elapsed() < 10000 && process_.state() == QProcess::Running) {
            if (greets(port_, "+OK"))
                return true;
            QThread::msleep(50);
        }
        if (why)
            *why = QStringLiteral("dovecot did not answer: ") + QString::fromLocal8Bit(process_.readAll()) + log();
        // The old process must be gone before process_ can be started again in the next round.
        stop();
    }
    return false;
}

void DovecotServer::stop()
{
    // Lets the destructor call this after a test has already stopped the server.
    if (process_.state() == QProcess::NotRunning)
        return;
    // A polite request comes first so that dovecot can end its own child processes; it is killed
    // only if five seconds are not enough.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString DovecotServer::addMessage(const QByteArray &message)
{
    ++added_;
    // The counter is part of both numbers, so names do not repeat and sort in the order of adding:
    // the first message is 1700000001.000001.nox.
    const QString name = QStringLiteral("%1.%2.nox").arg(1700000000 + added_).arg(added_, 6, 10, QLatin1Char('0'));
    const QString path = maildir() + QStringLiteral("/new/") + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(message);
        f.close();
    }
    // A root test run creates the file as root, and the mail process, running as nobody, has to be
    // able to read and remove it.
    giveToMailUser(path);
    return path;
}

QStringList DovecotServer::messageFiles() const
{
    QStringList out;
    // The server may move a message from new to cur once it has seen it, so both folders are
    // needed to find what is still in the mailbox. The result holds file names without their
    // folder.
    for (const char *sub : {"/new", "/cur"})
        for (const QString &f : QDir(maildir() + QLatin1String(sub)).entryList(QDir::Files))
            out << f;
    return out;
}

QString DovecotServer::log() const
{
    QFile f(dir_.path() + QStringLiteral("/dovecot.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

SmtpSink::SmtpSink() = default;

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start(QString *why)
{
    // The system interpreter: the one the Debian packages install modules for.
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NOX_SOURCE_DIR "/tests/mail/smtp_sink.py"), dir_.path(), QStringLiteral("300")});
    if (!process_.waitForStarted(5000)) {
        if (why)
            *why = process_.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && process_.state() == QProcess::Running) {
        // Data may arrive without a complete line, so canReadLine is asked again after the wait. A
        // partial line stays in the buffer for the next round.
        if (process_.canReadLine() || process_.waitForReadyRead(200)) {
            if (process_.canReadLine()) {
                // The script's first line of output is its port number. Text that is not a number
                // converts to 0, which is reported as a failed start.
                port_ = quint16(process_.readLine().trimmed().toUInt());
                return port_ != 0;
            }
        }
    }
    // Reached when the script ended early or printed no line in time; its error output is then the
    // best explanation.
    if (why)
        *why = QString::fromLocal8Bit(process_.readAllStandardError());
    return false;
}

void SmtpSink::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Closing the script's standard input is the request to finish. If it is still running after
    // three seconds, it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

int SmtpSink::count() const
{
    // A received mail counts by its .eml file; the .env files beside them are left out.
    return int(QDir(dir_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

bool SmtpSink::waitFor(int n, double seconds)
{
    return WaitUntil([&] { return count() >= n; }, seconds);
}

QByteArray SmtpSink::message(int i) const
{
    // File names carry the number padded to four digits, so message(12) reads 0012.eml. A file
    // that is missing gives an empty result instead of an error, so wait for the mail to arrive
    // first.
    QFile f(dir_.path() + QStringLiteral("/%1.eml").arg(i, 4, 10, QLatin1Char('0')));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList SmtpSink::envelope(int i) const
{
    QFile f(dir_.path() + QStringLiteral("/%1.env").arg(i, 4, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped, so the newline at the end of the file adds no blank entry. A
    // missing file and an empty one both give an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace nox::test
