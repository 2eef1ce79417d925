#pragma once
// The end-to-end harness: two copies of the program, each in a network namespace of its own (the
// host and transfer ports are fixed, so each copy needs an address of its own), joined by a veth
// pair, with the real name server, noxnamed, in the first namespace. Everything runs as processes that
// the harness talks to over their stdin and stdout (E2eLine.h), with a bounded wait for every
// answer; the namespaces and the processes are always removed again, also when a test fails.
//
// Making namespaces needs root and the `ip` tool (iproute2); without them the tests are skipped
// with the reason. The addresses 10.233.<k>.1 and .2 exist only inside the two namespaces.
#include <gtest/gtest.h>

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <ostream>

#include "fixtures/NoxnamedProcess.h"

// Test failures print texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

namespace nox::e2e {

// The result of running a tool such as `ip` (bounded in time).
struct ToolResult {
    int exitCode = -1;   // -1: did not start or did not end in time
    QString output;      // stdout and stderr
    bool ok() const { return exitCode == 0; }
};
ToolResult RunTool(const QString &program, const QStringList &args, int timeoutMs = 5000);

// One answer of a driven process.
struct Answer {
    bool ok = false;
    QString text;  // unescaped
    QString raw;   // the line as received (after its id)
};
// Prints an answer in test failure messages.
std::ostream &operator<<(std::ostream &os, const Answer &a);

// A process inside a namespace that speaks the line protocol.
class LineProcess {
public:
    LineProcess(QString name, QString logFile);
    ~LineProcess();
    LineProcess(const LineProcess &) = delete;
    LineProcess &operator=(const LineProcess &) = delete;

    const QString &name() const { return m_name; }
    // Starts program inside the namespace (under `ip netns exec`) and waits for its first line,
    // which must start with "OK". false with the reason otherwise.
    bool start(const QString &netns, const QString &program, const QStringList &args,
               const QProcessEnvironment &env, double startSeconds, QString *error);

    // Sends a command and waits for its answer.
    Answer send(const QString &command, double seconds = 15);
    // Sends a command without waiting; await() takes its answer later.
    QString post(const QString &command);
    Answer await(const QString &id, double seconds);

    // Asks the command again (every 100 ms) until an answer is OK and holds the text (any OK
    // answer when the text is empty), or the seconds have passed; gives the last answer. For a
    // copy busy inside a long handler, whose own waits must not be held up by a waiting command.
    Answer poll(const QString &command, const QString &text, double seconds);

    qint64 pid() const { return m_pid; }
    bool running() const;
    // Waits up to the seconds for the process to end by itself; its exit code, or nothing when it
    // still runs (or was killed by a signal).
    std::optional<int> waitForEnd(double seconds);
    // Ends the process: "quit", a bounded wait, then SIGKILL to its pid.
    void stop(double graceSeconds);
    // What the process wrote on stderr.
    QString log() const;

private:
    std::optional<QString> readLine(double seconds);

    QString m_name;
    QString m_logFile;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    int m_nextId = 1;
    QHash<QString, QString> m_early; // answers that came while another one was awaited
};

// noxnamed in the first namespace, and what it holds: read from its database and its log.
class E2eNameServer {
public:
    E2eNameServer(QString dataFile);
    bool start(const QString &netns, const QString &address, int port, QString *error);
    void stop() { m_process.stop(3); }

    // The address it reports for an e-mail address ("" when none).
    QString registeredAddress(const QString &email) const;
    // The notes waiting for an e-mail address, oldest first.
    QStringList waitingNotes(const QString &email) const;
    // Its log: one line per request (word, peer address, outcome).
    QString log() { return m_process.log(); }

private:
    QString m_dataFile;
    nox::test::NoxnamedProcess m_process;
};

// Two namespaces "nox-e2e-<pid>-<n>-a" / "-b" with a veth pair and 10.233.<k>.1 / .2.
class NetnsPair {
public:
    // "" when namespaces can be made here, else why not.
    static QString unavailableReason();
    // Removes namespaces of this naming whose harness process is gone (a killed earlier run).
    static void removeStale();

    bool create(QString *error);
    void destroy(); // kills what still runs inside, then deletes both namespaces

    QString nsA, nsB;
    QString addressA, addressB;

private:
    bool m_created = false;
};

// The fixture of the end-to-end tests.
class TwoCopiesTest : public ::testing::Test {
protected:
    struct CopySpec {
        CopySpec(QString user, QString mail) : userName(std::move(user)), email(std::move(mail)) {}
        QString userName;
        QString email;
        QString password = QStringLiteral("pw");
        QString city;
        QString country;
        QString interests;
        QString browser;
        QString nameServer; // "address:port" the copy enters; "" for the first namespace's address
    };
    enum class Side { A, B };

    static constexpr int NameServerPort = 17007;
    // Where noxnamed listens in the first namespace; "" for that namespace's address. A fixture
    // sets it before SetUp (as "0.0.0.0", for a name server shared by a network).
    QString nameServerListen;
    static constexpr int SendTimeoutSeconds = 5;

    void SetUp() override;
    void TearDown() override;

    // Starts a copy in the namespace of the side ("OK started" awaited).
    LineProcess &startCopy(Side side, const CopySpec &copySpec);
    // alice on side A and bob on side B, the two copies the scenarios talk between.
    void startAliceAndBob();
    LineProcess *alice = nullptr;
    LineProcess *bob = nullptr;
    E2eNameServer &nameServer() { return *m_nameServer; }
    // Starts the bare chat client (nox_e2e_rawclient) in the namespace of the side, logged on to
    // the chat host at hostAddress ("OK logged-on" awaited); nullptr (and a failure) otherwise.
    LineProcess *startRawClient(Side side, const QString &userName, const QString &email, const QString &hostAddress);
    // The chat host's port of the copies.
    static constexpr int HostPort = 2082;
    QString address(Side side) const { return side == Side::A ? m_net.addressA : m_net.addressB; }
    QString dataFolder(const QString &userName) const { return m_dir.path() + QStringLiteral("/") + userName + u'/'; }
    QString workFolder() const { return m_dir.path(); }
    QString netns(Side side) const { return side == Side::A ? m_net.nsA : m_net.nsB; }

private:
    LineProcess *startProcess(const QString &name, const QString &netns, const QString &program,
                              const QStringList &args, const QString &home);

    QTemporaryDir m_dir;
    NetnsPair m_net;
    std::unique_ptr<E2eNameServer> m_nameServer;
    std::vector<std::unique_ptr<LineProcess>> m_processes;
};

} // namespace nox::e2e
