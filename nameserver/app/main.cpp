// noxnamed: the name server of NoxConference. Every copy of the program registers its address
// here when its chat starts, looks other users up by e-mail address, and leaves and fetches notes.
//
//   noxnamed [--listen ADDRESS:PORT] [--web ADDRESS:PORT|off] [--data FILE] [limits]
//
// Beside the name server it serves the page of recent users (GET /latest.html) over HTTP, by
// default on the --listen address, port 8007.
//
// Logs one line per request (word, peer address, outcome) on standard error; SIGTERM and SIGINT
// stop it cleanly.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "nameserver/core/LatestPage.h"
#include "nameserver/core/NameServer.h"
#include "nameserver/core/NameStore.h"

using namespace nox::names;

namespace {

// Carries a signal into the event loop: the handler writes to end 1, the notifier in main reads
// end 0. It is filled before the handlers are installed.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write one byte, because a signal can interrupt any code and write() is among
// the few calls allowed then. The actual stop happens in the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Formats in the local 8-bit encoding and flushes at once, so that a log reader sees the line
// without delay.
void say(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString defaultDataFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/noxnamed/noxnamed.sqlite");
}

// "ADDRESS:PORT" with an IPv4 address and a port 0..65535.
bool parseWhere(const QString &where, QHostAddress *address, int *port)
{
    const qsizetype colon = where.lastIndexOf(u':');
    if (colon < 0)
        return false;
    *address = QHostAddress(where.left(colon));
    bool ok = false;
    *port = where.mid(colon + 1).toInt(&ok);
    return ok && address->protocol() == QAbstractSocket::IPv4Protocol && *port >= 0 && *port <= 65535;
}

// Ties an option to the member of Limits it sets, so that one loop can check and store all the
// limits.
struct LimitOption {
    QCommandLineOption option;
    int Limits::*field;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("noxnamed"));

    const Limits defaults;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The NoxConference name server."));
    p.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("IPv4 address and port to listen on (default 127.0.0.1:7)."),
                                    QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:7"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The database file (default %1).").arg(defaultDataFile()),
                                  QStringLiteral("FILE"), defaultDataFile());
    const QCommandLineOption web(QStringLiteral("web"),
                                 QStringLiteral("IPv4 address and port of the page of recent users, or off "
                                                "(default: the --listen address, port %1).")
                                     .arg(DefaultLatestPagePort),
                                 QStringLiteral("ADDRESS:PORT"));
    p.addOption(listen);
    p.addOption(web);
    p.addOption(data);
    auto limit = [&](const char *name, const char *text, int Limits::*field) {
        return LimitOption{QCommandLineOption(QLatin1String(name),
                                              QStringLiteral("%1 (default %2).").arg(QLatin1String(text)).arg(defaults.*field),
                                              QStringLiteral("N"), QString::number(defaults.*field)),
                           field};
    };
    const QList<LimitOption> limits = {
        limit("max-frame", "Longest request frame in characters", &Limits::frameCap),
        limit("notes-per-second", "Notes accepted from one address in any one second", &Limits::notesPerSecond),
        limit("max-waiting-notes", "Notes that may wait for one recipient", &Limits::waitingNotes),
        limit("notes-per-sender", "Notes one address may have waiting for one recipient (one once half the recipient's limit is waiting)",
              &Limits::notesPerSender),
        limit("notes-per-address", "Notes one address may have waiting for all recipients together", &Limits::notesPerAddress),
        limit("max-note", "Longest note in characters", &Limits::noteChars),
        limit("max-store-mb", "Megabytes the database may hold before notes are refused", &Limits::storeMegabytes),
        limit("note-days", "Days after which a note not fetched is deleted", &Limits::noteDays),
        limit("max-per-address", "Simultaneous connections from one address", &Limits::connectionsPerAddress),
        limit("max-connections", "Simultaneous connections in all", &Limits::connections),
        limit("first-frame-seconds", "Seconds a connection may take to send its request", &Limits::firstFrameSeconds),
        limit("idle-seconds", "Seconds a connection may take to send its request or take its reply", &Limits::idleSeconds),
        limit("address-days", "Days after which an address that was not renewed is no longer reported", &Limits::addressDays),
        limit("max-hashing", "Password checks that may wait or run at once", &Limits::hashing),
        limit("accounts-per-address", "New accounts one address may register in an hour", &Limits::accountsPerAddress),
        limit("failures-per-address", "Wrong passwords from one address before its password checks are refused",
              &Limits::failuresPerAddress),
        limit("failures-per-account", "Wrong passwords for one account before the addresses that gave them are refused for it",
              &Limits::failuresPerAccount),
        limit("slow-after-failures", "Wrong passwords after which each further wrong one is answered later",
              &Limits::slowAfterFailures),
        limit("lockout-seconds", "Seconds a wrong password counts", &Limits::lockoutSeconds),
        limit("refusal-logs-per-minute", "Refusals logged in a minute; further ones are counted in one line",
              &Limits::refusalLogsPerMinute),
    };
    for (const LimitOption &l : limits)
        p.addOption(l.option);
    p.process(app);

    Limits chosen;
    for (const LimitOption &l : limits) {
        bool ok = false;
        const int v = p.value(l.option).toInt(&ok);
        if (!ok || v < 1) {
            say(QStringLiteral("noxnamed: --%1 wants a whole number of at least 1").arg(l.option.names().first()));
            return 2;
        }
        chosen.*l.field = v;
    }
    const QString where = p.value(listen);
    QHostAddress address;
    int port = -1;
    if (!parseWhere(where, &address, &port)) {
        say(QStringLiteral("noxnamed: --listen wants an IPv4 address and a port, as 127.0.0.1:7"));
        return 2;
    }
    // The page is on unless turned off; where it was not named, a port already taken only costs
    // the page, not the name server.
    const bool webNamed = p.isSet(web);
    const bool webOn = !webNamed || p.value(web) != QLatin1String("off");
    QHostAddress webAddress = address;
    int webPort = DefaultLatestPagePort;
    if (webNamed && webOn && !parseWhere(p.value(web), &webAddress, &webPort)) {
        say(QStringLiteral("noxnamed: --web wants an IPv4 address and a port, as 0.0.0.0:8007, or off"));
        return 2;
    }

    NameStore store;
    const QString file = QDir::cleanPath(QDir::current().absoluteFilePath(p.value(data)));
    if (!store.open(file)) {
        say(QStringLiteral("noxnamed: cannot open the database %1: %2").arg(file, store.lastError()));
        return 1;
    }
    NameServer server(store, chosen);
    QObject::connect(&server, &NameServer::logLine, [](const QString &line) {
        say(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + line);
    });
    if (!server.listen(address, quint16(port))) {
        const QString hint = port < 1024 && ::geteuid() != 0
                                 ? QStringLiteral(" (ports below 1024 need root or the capability cap_net_bind_service)")
                                 : QString();
        say(QStringLiteral("noxnamed: cannot listen on %1: %2%3").arg(where, server.errorString(), hint));
        return 1;
    }

    LatestPageServer page(store, chosen);
    QObject::connect(&page, &LatestPageServer::logLine, [](const QString &line) {
        say(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + line);
    });
    if (webOn) {
        const QString webWhere = webAddress.toString() + u':' + QString::number(webPort);
        if (page.listen(webAddress, quint16(webPort))) {
            say(QStringLiteral("noxnamed: the page of recent users is http://%1:%2/latest.html")
                    .arg(page.serverAddress().toString())
                    .arg(page.serverPort()));
        } else if (webNamed) {
            say(QStringLiteral("noxnamed: cannot serve the page on %1: %2").arg(webWhere, page.errorString()));
            return 1;
        } else {
            say(QStringLiteral("noxnamed: no page of recent users: cannot listen on %1: %2 (--web names another place)")
                    .arg(webWhere, page.errorString()));
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        say(QStringLiteral("noxnamed: cannot set up signal handling"));
        return 1;
    }
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    say(QStringLiteral("noxnamed: listening on %1:%2, data %3")
            .arg(server.serverAddress().toString())
            .arg(server.serverPort())
            .arg(file));
    const int rc = app.exec();
    server.close();
    say(QStringLiteral("noxnamed: stopped"));
    return rc;
}
