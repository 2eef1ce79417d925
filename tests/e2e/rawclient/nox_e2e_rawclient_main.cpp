// nox_e2e_rawclient: a bare chat client for the end-to-end tests, the "third user" who is not a
// copy of the program. It connects to a chat host, logs on with the logon frame a copy sends and
// then only does what the harness tells it: it sends frames as given (forged ones included) and
// records every frame the host sends it. Line protocol of E2eLine.h on stdin / stdout; it prints
// "OK logged-on <name>" once the host answered the logon with its ready line (or "ERR <reason>"
// and ends).
//
//   nox_e2e_rawclient --connect <address>:<port> --user <name> --email <address> [--wait <seconds>]
//
// Commands:
//   send <word> <payload>        sends "NOXPHONE1.1:" + word + "~!" + payload + "~@~@"; the
//                                payload is unescaped first ("\r\n" etc., E2eLine.h)
//   frames                       the frames received so far, "<word> <payload>" one a line
//   wait <text> <seconds>        OK (with that frame) once a received frame holds the text
//   wait-after <n> <text> <seconds>  the same, among the frames after the first n
//   count                        how many frames have been received
//   quit                         (end of input ends it too)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "chat/core/ChatCompose.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "e2e/E2eLine.h"
#include "platform/core/ansi.h"
#include "shared/core/SessionProfile.h"

using namespace nox;
using namespace nox::e2e;

namespace {

void answer(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

class RawClient {
public:
    bool connectTo(const QString &host, quint16 port, double seconds, QString *error)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
        m_socket.connectToHost(host, port);
        if (!m_socket.waitForConnected(int(seconds * 1000))) {
            *error = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(m_socket.errorString());
            return false;
        }
        return true;
    }

    bool send(const QString &frame)
    {
        const QByteArray bytes = toAnsi(frame);
        if (m_socket.write(bytes) != bytes.size())
            return false;
        return m_socket.waitForBytesWritten(2000) || m_socket.bytesToWrite() == 0;
    }

    // Lets frames come in until one after the first `from` holds the text; its index or -1.
    int waitFor(const QString &text, int from, double seconds)
    {
        QDeadlineTimer deadline(qint64(seconds * 1000));
        for (;;) {
            for (int i = from; i < m_frames.size(); ++i) {
                if (m_frames[i].contains(text))
                    return i;
            }
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                return -1;
            // Events only: the command notifier must not run a second command meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            if (m_socket.bytesAvailable() == 0)
                m_socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 50)));
            read();
        }
    }

    const QStringList &frames() const { return m_frames; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    void read()
    {
        const QByteArray bytes = m_socket.readAll();
        if (bytes.isEmpty())
            return;
        const FrameAssembler::Result r = m_assembler.feed(fromAnsi(bytes));
        for (const Frame &f : r.frames)
            m_frames << f.word + u' ' + f.payload;
        if (r.fault != FrameAssembler::Fault::None)
            m_frames << QStringLiteral("FAULT %1").arg(int(r.fault));
    }

    QTcpSocket m_socket;
    FrameAssembler m_assembler;
    QStringList m_frames;
};

QString run(RawClient &client, const QString &line, bool *quit)
{
    const CommandArgs args(line);
    const QString cmd = args.word(0);
    if (cmd == QLatin1String("send") && args.count() >= 2) {
        const QString word = args.word(1);
        if (word.size() != WordLength)
            return QStringLiteral("ERR a command word has 8 characters");
        if (!client.send(BuildFrame(word, UnescapeLine(args.rest(2)))))
            return QStringLiteral("ERR the frame was not written");
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("frames"))
        return QStringLiteral("OK ") + EscapeLine(client.frames().join(u'\n'));
    if (cmd == QLatin1String("count"))
        return QStringLiteral("OK %1").arg(client.frames().size());
    if (cmd == QLatin1String("wait") || cmd == QLatin1String("wait-after")) {
        const bool after = cmd == QLatin1String("wait-after");
        bool fromOk = true;
        const int from = after ? args.word(1).toInt(&fromOk) : 0;
        QString text;
        double seconds = 0;
        if (!fromOk || !args.textAndSeconds(after ? 2 : 1, &text, &seconds))
            return QStringLiteral("ERR usage: wait <text> <seconds> | wait-after <n> <text> <seconds>");
        const int at = client.waitFor(UnescapeLine(text), from, seconds);
        if (at < 0)
            return QStringLiteral("ERR timed out%1; frames: %2")
                .arg(client.connected() ? QString() : QStringLiteral(" (disconnected)"),
                     EscapeLine(client.frames().mid(from).join(u'\n')));
        return QStringLiteral("OK ") + EscapeLine(client.frames().at(at));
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
    const QCommandLineOption connectTo("connect", "host to log on to", "address:port");
    const QCommandLineOption user("user", "user name", "name");
    const QCommandLineOption email("email", "e-mail address", "address");
    const QCommandLineOption wait("wait", "seconds for the logon", "seconds", "10");
    p.addOptions({connectTo, user, email, wait});
    if (!p.parse(app.arguments())) {
        answer(QStringLiteral("ERR ") + p.errorText());
        return 2;
    }
    const QString target = p.value(connectTo);
    const qsizetype colon = target.lastIndexOf(u':');
    bool portOk = false;
    const int port = colon > 0 ? target.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || port < 1 || port > 65535 || p.value(user).isEmpty() || p.value(email).isEmpty()) {
        answer(QStringLiteral("ERR usage: --connect <address>:<port> --user <name> --email <address>"));
        return 2;
    }
    const double seconds = qBound(1.0, p.value(wait).toDouble(), 30.0);

    RawClient client;
    QString error;
    if (!client.connectTo(target.left(colon), quint16(port), seconds, &error)) {
        answer(QStringLiteral("ERR ") + error);
        return 2;
    }
    SessionProfile me;
    me.UserName = p.value(user);
    me.Email = p.value(email);
    if (!client.send(BuildLogonFrame(me, false))) {
        answer(QStringLiteral("ERR the logon was not written"));
        return 2;
    }
    if (client.waitFor(QStringLiteral("'s System - Ready."), 0, seconds) < 0) {
        answer(QStringLiteral("ERR no ready line from the host; frames: ") + EscapeLine(client.frames().join(u'\n')));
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
        // One command at a time: a wait below must not let the notifier start the next one.
        input.setEnabled(false);
        while ((eol = pending.indexOf('\n')) >= 0) {
            QString line = QString::fromUtf8(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            const QString id = TakeCommandId(line);
            bool quit = false;
            const QString reply = run(client, line, &quit);
            answer(id.isEmpty() ? reply : id + u' ' + reply);
            if (quit) {
                QCoreApplication::quit();
                return;
            }
        }
        input.setEnabled(true);
    });
    answer(QStringLiteral("OK logged-on ") + me.UserName);
    return app.exec();
}
