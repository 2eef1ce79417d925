// nox_e2e_nameserver: the scripted name server of the tests as a process of its own, so it can
// run inside a network namespace. It listens on the address and port given, prints
// "OK listening <address>:<port>" (or "ERR <reason>" and ends), then takes commands on stdin
// (line protocol of E2eLine.h):
//   requests              the words received so far with their peers, one a line
//   address <email>       the address registered for the e-mail address
//   set-address <email> <address>
//   note <email> <text>   a note waiting for the address
//   notes <email>         the notes still waiting for it, one a line
//   mode normal|silent|echo
//   quit                  (end of input ends it too)
//
//   nox_e2e_nameserver --listen <address> --port <port>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <cstdio>
#include <unistd.h>

#include "e2e/E2eLine.h"
#include "fixtures/ScriptedNameServer.h"

using nox::test::ScriptedNameServer;
using namespace nox::e2e;

namespace {

void answer(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The scripted server listens on 127.0.0.1 for the single-process tests; here its listener is
// moved to the address the copies reach it at, keeping the server's handling of connections.
bool listenOn(ScriptedNameServer &server, const QHostAddress &address, quint16 port, QString *error)
{
    if (!server.start()) {
        *error = QStringLiteral("the scripted server did not start");
        return false;
    }
    auto *listener = server.findChild<QTcpServer *>();
    if (!listener) {
        *error = QStringLiteral("the scripted server has no listener");
        return false;
    }
    listener->close();
    if (!listener->listen(address, port)) {
        *error = listener->errorString();
        return false;
    }
    return true;
}

QString run(ScriptedNameServer &server, const QString &line, bool *quit)
{
    const CommandArgs args(line);
    const QString cmd = args.word(0);
    if (cmd == QLatin1String("requests")) {
        QStringList out;
        for (const ScriptedNameServer::Request &r : server.requests())
            out << r.word + u' ' + r.peer + u' ' + r.fields.join(QStringLiteral("~!"));
        return QStringLiteral("OK ") + EscapeLine(out.join(u'\n'));
    }
    if (cmd == QLatin1String("address"))
        return QStringLiteral("OK ") + server.addressOf(args.word(1));
    if (cmd == QLatin1String("set-address") && args.count() == 3) {
        server.setAddress(args.word(1), args.word(2));
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("note") && args.count() >= 3) {
        server.addNote(args.word(1), args.rest(2));
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("notes"))
        return QStringLiteral("OK ") + EscapeLine(server.notesFor(args.word(1)).join(u'\n'));
    if (cmd == QLatin1String("mode")) {
        static const QHash<QString, ScriptedNameServer::Mode> modes = {
            {QStringLiteral("normal"), ScriptedNameServer::Mode::Normal},
            {QStringLiteral("silent"), ScriptedNameServer::Mode::Silent},
            {QStringLiteral("echo"), ScriptedNameServer::Mode::Echo},
            {QStringLiteral("refusing"), ScriptedNameServer::Mode::Refusing},
        };
        const auto it = modes.constFind(args.word(1));
        if (it == modes.cend())
            return QStringLiteral("ERR usage: mode normal|silent|echo");
        // Leaving Refusing would listen on the scripted server's own loopback address again.
        if (*it == ScriptedNameServer::Mode::Refusing)
            return QStringLiteral("ERR refusing is not offered across namespaces");
        server.setMode(*it);
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("ping"))
        return QStringLiteral("OK pong");
    if (cmd == QLatin1String("quit")) {
        *quit = true;
        return QStringLiteral("OK bye");
    }
    return QStringLiteral("ERR unknown command \"%1\"").arg(cmd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption listen("listen", "address to listen on", "address");
    const QCommandLineOption port("port", "port to listen on", "port");
    p.addOptions({listen, port});
    if (!p.parse(app.arguments())) {
        answer(QStringLiteral("ERR ") + p.errorText());
        return 2;
    }
    const QHostAddress address(p.value(listen));
    bool portOk = false;
    const int portNumber = p.value(port).toInt(&portOk);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol || !portOk || portNumber < 1
        || portNumber > 65535) {
        answer(QStringLiteral("ERR usage: --listen <IPv4 address> --port <port>"));
        return 2;
    }

    ScriptedNameServer server;
    QString error;
    if (!listenOn(server, address, quint16(portNumber), &error)) {
        answer(QStringLiteral("ERR ") + error);
        return 2;
    }

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            QString line = QString::fromUtf8(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            const QString id = TakeCommandId(line);
            bool quit = false;
            const QString reply = run(server, line, &quit);
            answer(id.isEmpty() ? reply : id + u' ' + reply);
            if (quit) {
                QCoreApplication::quit();
                return;
            }
        }
    });
    answer(QStringLiteral("OK listening %1:%2").arg(address.toString()).arg(portNumber));
    return app.exec();
}
