#include "e2e/NetnsHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

#include "e2e/E2eLine.h"
#include "nameserver/core/NameStore.h"

namespace nox::e2e {

namespace {

// Tries fixed paths before PATH, because the sbin folders are often left out of PATH. An empty
// result means no tool: RunTool then answers "tool not found", and unavailableReason turns it into
// a skip.
QString ipTool()
{
    for (const QString &candidate : {QStringLiteral("/usr/sbin/ip"), QStringLiteral("/sbin/ip"), QStringLiteral("/usr/bin/ip")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("ip"));
}

ToolResult ip(const QStringList &args)
{
    return RunTool(ipTool(), args);
}

// The child dies with the harness, so an aborted test run leaves no copy behind.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Raised by each NetnsPair::create, so that pairs made in one process get different namespace
// names.
int g_pairCounter = 0;

} // namespace

// Runs a tool to its end, with stdout and stderr merged so that error texts land in the output.
// The time limit holds for the start and again for the run. The exit code is filled in only if the
// tool finished in time.
ToolResult RunTool(const QString &program, const QStringList &args, int timeoutMs)
{
    ToolResult r;
    if (program.isEmpty()) {
        r.output = QStringLiteral("tool not found");
        return r;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier(dieWithParent);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) {
        r.output = p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // The wait after the kill lets the child be reaped before p goes out of scope; what it
        // printed up to then is still reported.
        p.kill();
        p.waitForFinished(1000);
        r.output = QStringLiteral("timed out: ") + QString::fromLocal8Bit(p.readAll());
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    // A tool ended by a signal has no meaningful exit code, so it is given -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::ostream &operator<<(std::ostream &os, const Answer &a)
{
    return os << (a.ok ? "OK " : "ERR ") << a.text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// LineProcess

LineProcess::LineProcess(QString name, QString logFile) : m_name(std::move(name)), m_logFile(std::move(logFile)) {}

// No grace here: stop(0) skips "quit" and kills at once. After an earlier stop there is nothing
// left to do.
LineProcess::~LineProcess()
{
    stop(0);
}

// Succeeds only when the program's first line begins with "OK". On failure the process object
// stays, so stop can still end what was started.
bool LineProcess::start(const QString &netns, const QString &program, const QStringList &args,
                        const QProcessEnvironment &env, double startSeconds, QString *error)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    // Kept out of stdout, which carries the protocol's lines; log() reads this file back.
    m_process->setStandardErrorFile(m_logFile);
    m_process->setChildProcessModifier(dieWithParent);
    // `ip netns exec` enters the namespace and then executes the program itself, so the pid is
    // the program's.
    m_process->start(ipTool(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns, program} + args);
    if (!m_process->waitForStarted(5000)) {
        *error = m_name + QStringLiteral(": did not start: ") + m_process->errorString();
        return false;
    }
    m_pid = m_process->processId();
    // The start line answers no command and so has no id, which is why it is read directly and not
    // through await.
    const std::optional<QString> first = readLine(startSeconds);
    if (!first) {
        *error = m_name + QStringLiteral(": no start line within %1 s; log: %2").arg(startSeconds).arg(log());
        return false;
    }
    if (!first->startsWith(QLatin1String("OK"))) {
        *error = m_name + QStringLiteral(": ") + *first + QStringLiteral("; log: ") + log();
        return false;
    }
    return true;
}

bool LineProcess::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

std::optional<int> LineProcess::waitForEnd(double seconds)
{
    if (!m_process)
        return std::nullopt;
    if (running())
        m_process->waitForFinished(int(seconds * 1000));
    if (running() || m_process->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process->exitCode();
}

// Gives the next line without its line end, or nothing when the time is up or the process ended
// with nothing buffered. Buffered lines are looked for before the deadline, so even zero seconds
// returns a line that is already there.
std::optional<QString> LineProcess::readLine(double seconds)
{
    if (!m_process)
        return std::nullopt;
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!m_process->canReadLine()) {
        if (deadline.hasExpired())
            return std::nullopt;
        if (m_process->state() == QProcess::NotRunning) {
            // A last line may still be buffered without its line end.
            if (m_process->bytesAvailable() > 0)
                break;
            return std::nullopt;
        }
        // Waits in slices of at most 200 ms, so the deadline and the process state are looked at
        // again between them.
        m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
    QByteArray line = m_process->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Sends without waiting, so several commands can be under way and be awaited in any order. The id
// is returned even if the process has ended; await then reports that no answer came.
QString LineProcess::post(const QString &command)
{
    const QString id = QStringLiteral("#%1").arg(m_nextId++);
    if (running()) {
        m_process->write((id + u' ' + command + u'\n').toUtf8());
        m_process->waitForBytesWritten(1000);
    }
    return id;
}

Answer LineProcess::await(const QString &id, double seconds)
{
    Answer a;
    QString line;
    // An earlier await may have read this answer already. With "#4" and "#5" posted, await("#5")
    // that first reads "#4 OK" stores "OK" under "#4", and a later await("#4") takes it from here
    // without reading.
    if (m_early.contains(id)) {
        line = m_early.take(id);
    } else {
        QDeadlineTimer deadline(qint64(seconds * 1000));
        for (;;) {
            // Only the time left is passed on, so answers to other commands do not lengthen the
            // wait.
            const std::optional<QString> got = readLine(double(deadline.remainingTime()) / 1000.0);
            if (!got) {
                a.text = a.raw = QStringLiteral("%1: no answer to %2 within %3 s%4")
                                     .arg(m_name, id)
                                     .arg(seconds)
                                     .arg(running() ? QString() : QStringLiteral(" (the process ended)"));
                return a;
            }
            QString rest = *got;
            const QString gotId = TakeCommandId(rest);
            if (gotId == id) {
                line = rest;
                break;
            }
            // A line without an id belongs to no command and is dropped.
            if (!gotId.isEmpty())
                m_early.insert(gotId, rest);
        }
    }
    a.raw = line;
    // "OK" must stand alone or be followed by a blank. "ERR no\nroom", with the break escaped,
    // gives ok false and a text of two lines, while raw keeps the escaped form.
    a.ok = line == QLatin1String("OK") || line.startsWith(QLatin1String("OK "));
    const qsizetype blank = line.indexOf(u' ');
    a.text = UnescapeLine(blank < 0 ? QString() : line.mid(blank + 1));
    return a;
}

Answer LineProcess::send(const QString &command, double seconds)
{
    return await(post(command), seconds);
}

// Repeats the command until an OK answer contains the text; an empty text accepts any OK. The
// command is sent anew each round, so it must be one that can be repeated.
Answer LineProcess::poll(const QString &command, const QString &text, double seconds)
{
    QDeadlineTimer deadline(qint64(seconds * 1000));
    Answer a;
    for (;;) {
        // At least one second is allowed, so a round begun just before the deadline can still be
        // answered; the whole wait may therefore run past the given seconds.
        a = send(command, qMax(1.0, double(deadline.remainingTime()) / 1000.0));
        if (a.ok && (text.isEmpty() || a.text.contains(text)))
            return a;
        if (deadline.hasExpired() || !running()) {
            // The last answer may be an OK with the wrong text; clearing ok makes it a failure
            // while its text stays for the test's message.
            a.ok = false;
            return a;
        }
        ::usleep(100 * 1000);
    }
}

// Asks first, if there is grace, and kills what still runs. The log file is not touched, so log()
// works afterwards.
void LineProcess::stop(double graceSeconds)
{
    if (!m_process)
        return;
    if (running() && graceSeconds > 0) {
        post(QStringLiteral("quit"));
        // End of input follows "quit", so a program that reads to the end of stdin also sees that
        // no more commands come.
        m_process->closeWriteChannel();
        m_process->waitForFinished(int(graceSeconds * 1000));
    }
    // A pid of 0 would make kill signal the harness's own process group.
    if (running() && m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

QString LineProcess::log() const
{
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll());
}

// ---------------------------------------------------------------------------------------------
// E2eNameServer

E2eNameServer::E2eNameServer(QString dataFile)
    : m_dataFile(std::move(dataFile)), m_process(QStringLiteral(NOX_E2E_NOXNAMED))
{
}

bool E2eNameServer::start(const QString &netns, const QString &address, int port, QString *error)
{
    return m_process.start(address + u':' + QString::number(port), m_dataFile, {},
                           {ipTool(), QStringLiteral("netns"), QStringLiteral("exec"), netns}, error, 15);
}

// Reads the server's data file directly instead of asking the server. If the file cannot be
// opened, the error comes back in angle brackets, so a comparison in a test shows it.
QString E2eNameServer::registeredAddress(const QString &email) const
{
    nox::names::NameStore store;
    return store.open(m_dataFile) ? store.reportedAddress(email, 0) : QStringLiteral("<%1>").arg(store.lastError());
}

QStringList E2eNameServer::waitingNotes(const QString &email) const
{
    nox::names::NameStore store;
    QStringList texts;
    // One bracketed entry, not an empty list, so that a failed open is not mistaken for "no
    // notes".
    if (!store.open(m_dataFile))
        return {QStringLiteral("<%1>").arg(store.lastError())};
    for (const nox::names::NameStore::Note &n : store.notesFor(email))
        texts << n.text;
    return texts;
}

// ---------------------------------------------------------------------------------------------
// NetnsPair

QString NetnsPair::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("end-to-end tests need root to make network namespaces");
    if (ipTool().isEmpty())
        return QStringLiteral("end-to-end tests need the ip tool (package iproute2)");
    // Being root is not enough everywhere, in some containers for example, so a namespace is
    // really made and deleted. The probe's name also fits removeStale's pattern, in case the run
    // dies in between.
    const QString probe = QStringLiteral("nox-e2e-%1-probe").arg(::getpid());
    const ToolResult add = ip({QStringLiteral("netns"), QStringLiteral("add"), probe});
    if (!add.ok())
        return QStringLiteral("ip netns is not usable here: ") + add.output.trimmed();
    ip({QStringLiteral("netns"), QStringLiteral("del"), probe});
    return QString();
}

// Deletes namespaces of harness runs that are gone. The name holds the owner's pid:
// "nox-e2e-4711-1-a" is kept while /proc/4711 exists, so runs going on side by side leave each
// other's namespaces alone.
void NetnsPair::removeStale()
{
    static const QRegularExpression ours(QStringLiteral("^nox-e2e-(\\d+)-(\\d+-[ab]|probe)$"));
    const ToolResult list = ip({QStringLiteral("netns"), QStringLiteral("list")});
    for (const QString &line : list.output.split(u'\n', Qt::SkipEmptyParts)) {
        // ip may print an id after the name, as in "name (id: 0)", so only the part before the
        // first blank counts.
        const QString ns = line.section(u' ', 0, 0);
        const QRegularExpressionMatch m = ours.match(ns);
        if (!m.hasMatch())
            continue;
        const qint64 owner = m.captured(1).toLongLong();
        if (owner == ::getpid() || QFileInfo::exists(QStringLiteral("/proc/%1").arg(owner)))
            continue;
        // Processes go first: deleting the name alone would leave the namespace alive for as long
        // as one of them ran in it.
        const ToolResult pids = ip({QStringLiteral("netns"), QStringLiteral("pids"), ns});
        for (const QString &p : pids.output.split(u'\n', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 pid = p.trimmed().toLongLong(&ok);
            if (ok && pid > 1)
                ::kill(pid_t(pid), SIGKILL);
        }
        ip({QStringLiteral("netns"), QStringLiteral("del"), ns});
    }
}

// On failure, what was already made stays in place for destroy to remove.
bool NetnsPair::create(QString *error)
{
    const int n = ++g_pairCounter;
    const int k = 1 + int((::getpid() + n) % 250);
    nsA = QStringLiteral("nox-e2e-%1-%2-a").arg(::getpid()).arg(n);
    nsB = QStringLiteral("nox-e2e-%1-%2-b").arg(::getpid()).arg(n);
    addressA = QStringLiteral("10.233.%1.1").arg(k);
    addressB = QStringLiteral("10.233.%1.2").arg(k);
    const QString vethA = QStringLiteral("nox-a"), vethB = QStringLiteral("nox-b");
    // The veth pair is made inside the first namespace with its peer straight in the second, so
    // no interface ever appears in the machine's own namespace.
    const QList<QStringList> steps = {
        {"netns", "add", nsA},
        {"netns", "add", nsB},
        {"-n", nsA, "link", "add", vethA, "type", "veth", "peer", "name", vethB, "netns", nsB},
        {"-n", nsA, "addr", "add", addressA + "/24", "dev", vethA},
        {"-n", nsB, "addr", "add", addressB + "/24", "dev", vethB},
        {"-n", nsA, "link", "set", "lo", "up"},
        {"-n", nsB, "link", "set", "lo", "up"},
        {"-n", nsA, "link", "set", vethA, "up"},
        {"-n", nsB, "link", "set", vethB, "up"},
    };
    for (const QStringList &step : steps) {
        // Set before the command runs, so destroy also cleans up after a step that fails partway.
        if (step.value(1) == QLatin1String("add") && step.value(0) == QLatin1String("netns"))
            m_created = true;
        const ToolResult r = ip(step);
        if (!r.ok()) {
            *error = QStringLiteral("ip %1: %2").arg(step.join(u' '), r.output.trimmed());
            return false;
        }
    }
    // Both ends carry traffic once the link reports its carrier.
    for (const auto &[ns, dev] : {std::pair{nsA, vethA}, std::pair{nsB, vethB}}) {
        QDeadlineTimer deadline(3000);
        bool up = false;
        while (!up && !deadline.hasExpired()) {
            // LOWER_UP is the flag ip shows for a present carrier; each end gets up to 3 seconds
            // to show it.
            up = ip({"-n", ns, "-o", "link", "show", dev}).output.contains(QLatin1String("LOWER_UP"));
            if (!up)
                ::usleep(50 * 1000);
        }
        if (!up) {
            *error = QStringLiteral("%1 in %2 has no carrier").arg(dev, ns);
            return false;
        }
    }
    return true;
}

void NetnsPair::destroy()
{
    // Makes a second call, or one after a skipped set-up, do nothing.
    if (!m_created)
        return;
    for (const QString &ns : {nsA, nsB}) {
        if (ns.isEmpty())
            continue;
        // Whatever still runs inside was started by this harness.
        const ToolResult pids = ip({QStringLiteral("netns"), QStringLiteral("pids"), ns});
        for (const QString &p : pids.output.split(u'\n', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 pid = p.trimmed().toLongLong(&ok);
            if (ok && pid > 1 && pid != ::getpid())
                ::kill(pid_t(pid), SIGKILL);
        }
        ip({QStringLiteral("netns"), QStringLiteral("del"), ns});
    }
    m_created = false;
}

// ---------------------------------------------------------------------------------------------
// TwoCopiesTest

void TwoCopiesTest::SetUp()
{
    const QString reason = NetnsPair::unavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    NetnsPair::removeStale();
    ASSERT_TRUE(m_dir.isValid());
    QString error;
    ASSERT_TRUE(m_net.create(&error)) << error.toStdString();
    m_nameServer = std::make_unique<E2eNameServer>(m_dir.path() + QStringLiteral("/names.sqlite"));
    ASSERT_TRUE(m_nameServer->start(m_net.nsA, nameServerListen.isEmpty() ? m_net.addressA : nameServerListen,
                                    NameServerPort, &error))
        << error.toStdString();
}

void TwoCopiesTest::TearDown()
{
    const bool failed = HasFailure();
    // The copies end while the name server is still running, each with up to 3 seconds to quit by
    // itself.
    for (auto &p : m_processes)
        p->stop(3);
    if (m_nameServer)
        m_nameServer->stop();
    // Comes before the objects are cleared below, since they know where their logs are.
    if (failed) {
        for (auto &p : m_processes) {
            const QString log = p->log().trimmed();
            if (!log.isEmpty())
                std::cout << "---- stderr of " << p->name().toStdString() << " ----\n" << log.toStdString() << "\n";
        }
        if (m_nameServer)
            std::cout << "---- stderr of noxnamed ----\n" << m_nameServer->log().trimmed().toStdString() << "\n";
    }
    m_processes.clear();
    m_nameServer.reset();
    m_net.destroy();
}

// Returns null after recording a test failure if the program does not start. The fixture keeps the
// object even then, so TearDown can stop it and print its log.
LineProcess *TwoCopiesTest::startProcess(const QString &name, const QString &netns, const QString &program,
                                         const QStringList &args, const QString &home)
{
    QDir().mkpath(home);
    const QString runtime = m_dir.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone, and Qt warns otherwise.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.multimedia*=false"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Without these the program cannot reach the desktop session of whoever runs the tests.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QString logName = name;
    logName.replace(u' ', u'-');
    auto process = std::make_unique<LineProcess>(name, m_dir.path() + QStringLiteral("/") + logName + QStringLiteral(".log"));
    QString error;
    const bool started = process->start(netns, program, args, env, 15, &error);
    // Taken before the move, which leaves process empty.
    LineProcess *raw = process.get();
    m_processes.push_back(std::move(process));
    if (!started) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    return raw;
}

LineProcess *TwoCopiesTest::startRawClient(Side side, const QString &userName, const QString &email,
                                           const QString &hostAddress)
{
    return startProcess(QStringLiteral("raw client ") + userName, side == Side::A ? m_net.nsA : m_net.nsB,
                        QStringLiteral(NOX_E2E_RAWCLIENT),
                        {QStringLiteral("--connect"), hostAddress + u':' + QString::number(HostPort),
                         QStringLiteral("--user"), userName, QStringLiteral("--email"), email},
                        m_dir.path() + QStringLiteral("/raw-") + userName);
}

// Alice shares the first namespace with the name server, while bob reaches both only across the
// veth pair.
void TwoCopiesTest::startAliceAndBob()
{
    alice = &startCopy(Side::A, {QStringLiteral("alice"), QStringLiteral("alice@a.nox.test")});
    bob = &startCopy(Side::B, {QStringLiteral("bob"), QStringLiteral("bob@b.nox.test")});
}

LineProcess &TwoCopiesTest::startCopy(Side side, const CopySpec &copySpec)
{
    const QString folder = dataFolder(copySpec.userName);
    QStringList args = {
        QStringLiteral("--data"), folder,
        QStringLiteral("--user"), copySpec.userName,
        QStringLiteral("--email"), copySpec.email,
        QStringLiteral("--password"), copySpec.password,
        QStringLiteral("--name-server"),
        copySpec.nameServer.isEmpty() ? m_net.addressA + u':' + QString::number(NameServerPort) : copySpec.nameServer,
        QStringLiteral("--send-timeout"), QString::number(SendTimeoutSeconds),
    };
    for (const auto &[option, value] : {std::pair{"--city", copySpec.city}, std::pair{"--country", copySpec.country},
                                        std::pair{"--interests", copySpec.interests}, std::pair{"--browser", copySpec.browser}}) {
        if (!value.isEmpty())
            args << QLatin1String(option) << value;
    }
    LineProcess *p = startProcess(QStringLiteral("copy ") + copySpec.userName, side == Side::A ? m_net.nsA : m_net.nsB,
                                  QStringLiteral(NOX_E2E_COPY), args, folder);
    if (!p)
        throw std::runtime_error("copy did not start");
    return *p;
}

} // namespace nox::e2e
