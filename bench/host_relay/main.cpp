// Host relay benchmark.
//
//   nox_host_relay_bench serve <port>                 a chat host on 127.0.0.1:<port> with its
//                                                     owner's client logged on (one connection)
//   nox_host_relay_bench drive nox <port> [lines]     31 chat clients on that host (32 with the owner)
//   nox_host_relay_bench drive irc <port> [lines]     32 IRC clients in one channel of an IRC server
//
// Every driven client sends `lines` lines (default 200). A client sends its next line once its
// previous one has reached one other client, so 31 or 32 lines are in flight at any time and no
// server is flooded past its send queues. Each line carries its send time; every delivery to a
// driven client is timed. Both runs count 31 deliveries per line (the chat host echoes the line to
// its sender, the IRC server does not, and the chat run has one client fewer), so the figures
// compare. Output: one line "RESULT <kind> <deliveries/s> <p50 us> <p99 us> <deliveries>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "wire/core/ChatFrame.h"
#include "host/core/ChatHost.h"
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
    BaseFolder = dir.path() + "/";
    SetStatusSink([](const QString &) {});
    SetDiscussionSink([](const QString &) {});
    ChatHost host;
    host.Form_Load();
    HostPort = port;
    MaxConnections = 32;
    SendTimeout = 30;
    CurrentAddressGroup = 0; // the general group: no group gate
    OwnProfile.UserName = "owner";
    OwnProfile.Email = "owner@bench.invalid";
    OwnProfile.Password = "benchpw";
    host.IPD1.setLocalAddress("127.0.0.1");
    host.IPD1.setLocalPort(port);
    host.IPD1.setListening(true);

    IPPort own;
    host.setOwnerClient(&own);
    QString ownReceived;
    QObject::connect(&own, &IPPort::DataIn, [&](const QString &t, bool) {
        if (!ownReceived.contains(" - Ready"))
            ownReceived += t;
    });
    own.setRemoteHost("127.0.0.1");
    own.setRemotePort(port);
    own.setConnected(true);
    if (!WaitUntil([&] { return own.isEstablished(); }, 5))
        return 1;
    own.setDataToSend(logonFrame("owner"));
    if (!WaitUntil([&] { return ownReceived.contains(" - Ready"); }, 5))
        return 1;
    std::fprintf(stdout, "READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct Client {
    QTcpSocket socket;
    QByteArray buffer;
    int sent = 0;
    bool ready = false;
};

int drive(const QString &kind, int port, int lines)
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
    for (int i = 0; i < n; ++i) {
        Client &c = *clients[size_t(i)];
        if (irc)
            c.socket.write(toAnsi(QStringLiteral("NICK b%1\r\nUSER b%1 0 * :bench\r\nJOIN #bench\r\n").arg(i)));
        else
            c.socket.write(toAnsi(logonFrame(QStringLiteral("b%1").arg(i))));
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
        sendLine(i);
    const bool done = WaitUntil([&] { return deliveries >= expected; }, 300);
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
    std::fprintf(stdout, "RESULT %s %.0f %.0f %.0f %lld\n", irc ? "irc" : "nox", double(deliveries) / seconds,
                 pct(0.50), pct(0.99), static_cast<long long>(deliveries));
    return done ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "serve")
        return serve(args[2].toInt());
    if (args.size() >= 4 && args[1] == "drive")
        return drive(args[2], args[3].toInt(), args.size() >= 5 ? args[4].toInt() : 200);
    std::fprintf(stderr, "usage: %s serve <port> | drive nox|irc <port> [lines]\n", argc > 0 ? argv[0] : "bench");
    return 2;
}
