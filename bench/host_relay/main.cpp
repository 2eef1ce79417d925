// Host relay benchmark.
//
//   nox_host_relay_bench serve <port>       the whole program: its main window open (offscreen),
//                                           its host on 127.0.0.1:<port> on the host's thread, its
//                                           owner's client logged on and every line shown in the
//                                           discussion pane; prints "READY", then once a second
//                                           "SHOWN <lines in the pane> RSS <kB>"
//   nox_host_relay_bench drive nox <port> [lines] [in-flight]   31 chat clients on that host
//   nox_host_relay_bench drive irc <port> [lines] [in-flight]   32 IRC clients in one channel
//   nox_host_relay_bench stall <port> [lines]    31 chat clients that log on and then send
//                                                `lines` lines of 1 KB each and read nothing
//
// Every driven client sends `lines` lines (default 200), keeping `in-flight` of its own lines on
// their way (default 16): it sends its next line each time one of its lines reaches one other
// client. Each line carries its send time; every delivery to a driven client is timed. Both runs
// count 31 deliveries per line (the chat host echoes the line to its sender, the IRC server does
// not, and the chat run has one client fewer), so the figures compare. Output: one line
// "RESULT <kind> <deliveries/s> <p50 us> <p99 us> <deliveries> <lost>"; lost counts the expected
// deliveries that had not come 40 s after the last line was sent.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "wire/core/ChatFrame.h"
#include "chat/NoxForm.h"
#include "host/core/ChatHost.h"
#include "host/core/HostService.h"
#include "bench/bench_program.h"
#include "platform/core/credentials.h"
#include "platform/cursor.h"
#include "shared/core/ProfileFile.h"
#include "platform/core/ansi.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"
#include "shared/core/SessionProfile.h"

using namespace nox;

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString logonFrame(const QString &name)
{
    SessionProfile p;
    p.UserName = name;
    p.Email = name + "@bench.invalid";
    p.Password = "benchpw";
    return BuildFrame("NOXLOGON", ProfileFieldText(p, true));
}

int serve(int port)
{
    QTemporaryDir dir;
    if (!bench::PrepareProgramData(dir))
        return 1;
    auto *form = new NoxForm;
    form->show();
    if (!WaitUntil([] { return MainWindowActivated && !IsBusy(); }, 10)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    HostService *service = TheHostService();
    if (!service)
        return 1;
    HostPort = port;
    MaxConnections = 32;
    SendTimeout = 30;
    CurrentAddressGroup = 0; // the general group: no group gate
    form->chatConnection().setOwnHostAddress("127.0.0.1");
    bool listening = false;
    service->call([&](ChatHost &h) {
        h.IPD1.setSocketLayerOn(true);
        h.IPD1.setLocalAddress("127.0.0.1");
        h.IPD1.setLocalPort(port);
        try {
            h.IPD1.setListening(true);
            listening = true;
        } catch (const ControlError &) {
        }
    });
    if (!listening) {
        std::fprintf(stderr, "the host could not listen\n");
        return 1;
    }
    form->IPPort1->setSocketLayerOn(true);
    if (!form->ConnectOwnHost() || !WaitUntil([&] { return form->statusText().contains("owner's System - Ready"); }, 10)) {
        std::fprintf(stderr, "the owner could not log on: %s\n", qPrintable(form->statusText().right(300)));
        return 1;
    }
    std::fprintf(stdout, "READY\n");
    std::fflush(stdout);
    // The driven lines shown so far: the pane's lines that begin with a line's mark, counted on
    // from the paragraph where the last count stopped.
    int nextBlock = 0;
    long shown = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        form->flushDiscussion();
        for (QTextBlock b = form->TextReceive->document()->findBlockByNumber(nextBlock); b.isValid(); b = b.next()) {
            // One message is one paragraph; its lines are parted by line separators.
            for (const QString &line : b.text().split(QChar::LineSeparator))
                if (line.startsWith(QLatin1String("b|")))
                    ++shown;
            nextBlock = b.blockNumber() + 1;
        }
        qint64 unsent = 0;
        int users = 0;
        service->call([&](ChatHost &h) {
            users = int(h.loggedOn().size());
            for (int k = 1; k <= ChatHost::MaxConnectionId; ++k)
                unsent += h.unsentBytes(k);
        });
        std::fprintf(stdout, "SHOWN %ld RSS %ld USERS %d UNSENT %lld\n", shown, bench::ResidentKb(), users,
                     static_cast<long long>(unsent));
        std::fflush(stdout);
    });
    report.start(1000);
    return QApplication::exec();
}

// The source address of client i: 127.0.0.10 and up.
QHostAddress clientAddress(int i)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i));
}

int stall(int port, int lines)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 31; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(clientAddress(i), 0); // each user calls from a machine of his own
        s->connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!s->waitForConnected(5000))
            return 1;
        s->write(toAnsi(logonFrame(QStringLiteral("s%1").arg(i))));
        clients.push_back(std::move(s));
    }
    Pause(1.0);
    // From here on nobody reads: what the host sends them stays with the host and the system.
    for (auto &s : clients)
        s->setReadBufferSize(1);
    const QString filler(1000, QLatin1Char('z'));
    for (int n = 0; n < lines; ++n)
        for (auto &s : clients)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(toAnsi(BuildFrame("NOX_TEXT", filler)));
    for (int k = 0; k < 50; ++k) {
        for (auto &s : clients)
            s->flush();
        Pause(0.1);
    }
    int open = 0;
    for (auto &s : clients)
        if (s->state() == QAbstractSocket::ConnectedState)
            ++open;
    std::fprintf(stdout, "STALLED %d open of 31\n", open);
    Pause(3.0);
    return 0;
}

struct Client {
    QTcpSocket socket;
    QByteArray buffer;
    int sent = 0;
    bool ready = false;
};

int drive(const QString &kind, int port, int lines, int inFlight)
{
    const bool irc = kind == "irc";
    const int n = irc ? 32 : 31;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<qint64> latencies;
    latencies.reserve(size_t(n) * size_t(lines) * 31);
    qint64 deliveries = 0;
    const qint64 expected = qint64(n) * lines * 31;
    bool started = false;
    static const QRegularExpression mark(QStringLiteral("b\\|(\\d+)\\|(\\d+)\\|(\\d+)"));

    auto sendLine = [&](int i) {
        Client &c = *clients[size_t(i)];
        if (c.sent >= lines)
            return;
        const QString body = QStringLiteral("b|%1|%2|%3").arg(i).arg(c.sent).arg(nowNs());
        ++c.sent;
        const QByteArray wire = irc ? toAnsi("PRIVMSG #bench :" + body + "\r\n") : toAnsi(BuildFrame("NOX_TEXT", body));
        c.socket.write(wire);
    };
    auto observerOf = [](int sender) { return sender == 0 ? 1 : 0; };

    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<Client>();
        Client *cp = c.get();
        QObject::connect(&c->socket, &QTcpSocket::readyRead, [&, cp, i] {
            cp->buffer += cp->socket.readAll();
            if (!cp->ready) {
                if (irc ? cp->buffer.contains(" 366 ") : cp->buffer.contains(" - Ready")) {
                    cp->ready = true;
                    cp->buffer.clear();
                }
                return;
            }
            // Complete lines (IRC) or frames (chat) only; keep the tail.
            const QByteArray end = irc ? QByteArray("\r\n") : QByteArray("~@~@");
            const qsizetype last = cp->buffer.lastIndexOf(end);
            if (last < 0)
                return;
            const QString text = fromAnsi(cp->buffer.left(last + end.size()));
            cp->buffer.remove(0, last + end.size());
            const qint64 now = nowNs();
            auto it = mark.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                const int sender = m.captured(1).toInt();
                latencies.push_back(now - m.captured(3).toLongLong());
                ++deliveries;
                if (started && observerOf(sender) == i)
                    sendLine(sender);
            }
        });
        // Each user calls from a machine of his own and logs on as soon as he is connected, as
        // the program's client does.
        QObject::connect(&c->socket, &QTcpSocket::connected, [cp, i, irc] {
            if (irc)
                cp->socket.write(toAnsi(QStringLiteral("NICK b%1\r\nUSER b%1 0 * :bench\r\nJOIN #bench\r\n").arg(i)));
            else
                cp->socket.write(toAnsi(logonFrame(QStringLiteral("b%1").arg(i))));
        });
        c->socket.bind(clientAddress(i), 0);
        c->socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        clients.push_back(std::move(c));
    }
    if (!WaitUntil([&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto &c) {
                return c->socket.state() == QAbstractSocket::ConnectedState;
            });
        }, 10)) {
        std::fprintf(stderr, "could not connect all clients\n");
        return 1;
    }
    if (!WaitUntil([&] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->ready; }); },
                   20)) {
        for (size_t i = 0; i < clients.size(); ++i)
            if (!clients[i]->ready)
                std::fprintf(stderr, "client %zu was not admitted: %s\n", i, clients[i]->buffer.left(300).constData());
        return 1;
    }
    Pause(0.5); // let the join and user-list traffic settle
    for (auto &c : clients)
        c->buffer.clear();

    QElapsedTimer timer;
    timer.start();
    started = true;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < inFlight; ++k)
            sendLine(i);
    // Done when everything came; lost what has not come 40 s after the last line went out.
    QElapsedTimer sinceLastSend;
    bool allSent = false;
    const bool done = WaitUntil([&] {
        if (!allSent && std::all_of(clients.begin(), clients.end(), [&](const auto &c) { return c->sent >= lines; })) {
            allSent = true;
            sinceLastSend.start();
        }
        return deliveries >= expected || (allSent && sinceLastSend.elapsed() > 40000);
    }, 600) && deliveries >= expected;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!done)
        std::fprintf(stderr, "timed out: %lld of %lld deliveries\n", static_cast<long long>(deliveries),
                     static_cast<long long>(expected));
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        if (latencies.empty())
            return 0.0;
        return latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))] / 1000.0;
    };
    std::fprintf(stdout, "RESULT %s %.0f %.0f %.0f %lld %lld\n", irc ? "irc" : "nox", double(deliveries) / seconds,
                 pct(0.50), pct(0.99), static_cast<long long>(deliveries),
                 static_cast<long long>(std::max<qint64>(0, expected - deliveries)));
    return done ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "serve")
        return serve(args[2].toInt());
    if (args.size() >= 4 && args[1] == "drive")
        return drive(args[2], args[3].toInt(), args.size() >= 5 ? args[4].toInt() : 200,
                     args.size() >= 6 ? args[5].toInt() : 16);
    if (args.size() >= 3 && args[1] == "stall")
        return stall(args[2].toInt(), args.size() >= 4 ? args[3].toInt() : 2000);
    std::fprintf(stderr, "usage: %s serve <port> | drive nox|irc <port> [lines] [in-flight] | stall <port> [lines]\n",
                 argc > 0 ? argv[0] : "bench");
    return 2;
}
