// Peer-transfer benchmark driver: the two ends of a transfer in two processes.
//
//   nox_transfer_bench receive <data-port> <control-port> <folder>
//       the receiving copy: accepts the first offer into <folder>/received.bin, prints
//       "RESULT receive <ok|failed> <bytes>" when the transfer is over and exits
//   nox_transfer_bench send <data-port> <control-port> <file> [piece-size]
//       the sending copy: offers <file>, sends it, prints
//       "RESULT send <seconds> <bytes> <confirmed>" (seconds from the data connection to the
//       receiver's confirmation) and exits
//
// The chat frames that the chat host would relay travel over a plain TCP connection between
// the two processes (the control port, served by the receiver), which also answers the sender's
// profile request the way a host does. Everything runs on 127.0.0.1.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#include "wire/core/ChatFrame.h"
#include "chat/core/PeerTransfer.h"
#include "platform/core/ansi.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

// Frames in, one handler call per complete frame (control frames hold no terminator inside).
struct FrameLink {
    QTcpSocket *socket = nullptr;
    QString buffer;
    // Must be set before the first bytes are read: a complete frame that arrives without a handler
    // is taken out of the buffer and lost.
    std::function<void(const QString &word, const QString &payload)> onFrame;

    // The read handler keeps a pointer to this link, so the link has to stay at the same address
    // for as long as the socket can signal.
    void attach(QTcpSocket *s)
    {
        socket = s;
        QObject::connect(s, &QTcpSocket::readyRead, [this] {
            buffer += fromAnsi(socket->readAll());
            // TCP keeps no frame borders: one read may bring several frames or half of one. The
            // loop hands on all the complete ones and leaves the tail in the buffer for the next
            // read.
            for (qsizetype end; (end = buffer.indexOf(FrameTerminator)) >= 0;) {
                const QString frame = buffer.left(end);
                // The 4 is the length of the frame terminator. The frame is removed before the
                // handler runs, so the handler finds the buffer already past it.
                buffer.remove(0, end + 4);
                // The 2 covers the separator between word and payload. A frame of exactly this
                // length gives an empty payload, and a shorter one is dropped without a word.
                if (frame.size() >= TagLength + WordLength + 2 && onFrame)
                    onFrame(frame.mid(TagLength, WordLength), frame.mid(TagLength + WordLength + 2));
            }
        });
    }
    // Without an attached socket the frame is dropped, as for the receiver before the sender has
    // connected. The flush starts the write at once instead of leaving it to the event loop.
    void send(const QString &frame)
    {
        if (socket) {
            socket->write(toAnsi(frame));
            socket->flush();
        }
    }
};

// The payload of the host's answer to a profile request for `name`: his fields, e-mail third.
QString hostProfile(const QString &name)
{
    return name + "~!~!" + name.toLower() + "@bench.invalid~!";
}

// Keeps standard output to the READY and RESULT lines, which a calling script can parse;
// discussion text goes to standard error.
void quiet()
{
    SetStatusSink([](const QString &) {});
    SetDiscussionSink([](const QString &t) { std::fprintf(stderr, "%s", qPrintable(t)); });
}

int receive(int dataPort, int controlPort, const QString &folder)
{
    quiet();
    BaseFolder = QDir(folder).absolutePath() + "/";
    PeerTransfer b;
    b.settings().listenPort = dataPort;
    b.settings().listenAddress = QStringLiteral("127.0.0.1");
    b.settings().ownUserName = QStringLiteral("Bob");
    QTcpServer control;
    if (!control.listen(QHostAddress::LocalHost, quint16(controlPort))) {
        std::fprintf(stderr, "cannot listen on %d\n", controlPort);
        return 1;
    }
    FrameLink link;
    // The receiver checks the data's sender: after Accept it asks the host for the offerer's
    // profile and the name server for that address. This process stands in for the host, so it
    // answers that request itself, and the name server's answer is 127.0.0.1, where the sender is.
    b.hooks().sendFrame = [&](const QString &f) {
        if (f.mid(TagLength, WordLength) == QLatin1String("NOX_PROF")) {
            const qsizetype start = TagLength + WordLength + 2;
            const QString payload = hostProfile(f.mid(start, f.size() - start - FrameTerminator.size()));
            QMetaObject::invokeMethod(&b, [&b, payload] { b.HandleProfileReply(payload); }, Qt::QueuedConnection);
            return;
        }
        link.send(f);
    };
    b.hooks().lookUpAddress = [](const QString &, QString *address) {
        *address = QStringLiteral("127.0.0.1");
        return QString();
    };
    b.hooks().messageBox = [](const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); };
    link.onFrame = [&](const QString &word, const QString &payload) {
        if (word == QLatin1String("NOX_PROF"))
            link.send(BuildFrame(QStringLiteral("NOX_PROF"), hostProfile(payload)));
        else if (word == QLatin1String("NOX_QFIL"))
            b.AcceptOffer(ParseFileOffer(payload), BaseFolder + QStringLiteral("received.bin"));
        else if (word == QLatin1String("NOX_SFIL"))
            b.HandleStartFile(payload);
        else if (word == QLatin1String("NOX_AFIL"))
            b.HandleAbortFile(payload);
    };
    QObject::connect(&control, &QTcpServer::newConnection, [&] { link.attach(control.nextPendingConnection()); });
    QObject::connect(&b, &PeerTransfer::receiveFinished, [&](bool saved) {
        std::printf("RESULT receive %s %lld\n", saved ? "ok" : "failed",
                    (long long)QFileInfo(BaseFolder + "received.bin").size());
        std::fflush(stdout);
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// No exec() is called: the result is printed as soon as SendFile returns, so the receiver's frames
// and the finished signal have to be handled while SendFile runs.
int send(int dataPort, int controlPort, const QString &file, int piece)
{
    quiet();
    BaseFolder = QDir::tempPath() + "/";
    SendTimeout = 30;
    // The bounds keep the value within int16_t: 100 becomes 512, 65536 becomes 32767, and an
    // argument that is no number arrives as 0 and also becomes 512.
    TransferSendBuffer = int16_t(qBound(512, piece, 32767));
    PeerTransfer a;
    a.settings().remotePort = dataPort;
    a.settings().ownUserName = QStringLiteral("Ann");
    a.settings().startPauseSeconds = 0;
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, quint16(controlPort));
    if (!control.waitForConnected(5000)) {
        std::fprintf(stderr, "no control connection\n");
        return 1;
    }
    FrameLink link;
    link.attach(&control);
    QElapsedTimer clock;
    // Stays -1, and is printed as -1.000, when no end frame arrives or the clock never started.
    double seconds = -1;
    a.hooks().sendFrame = [&](const QString &f) { link.send(f); };
    // The user name is ignored: every lookup gives the loopback address, where the receiver
    // listens.
    a.hooks().lookUpAddress = [](const QString &, QString *address) {
        *address = QStringLiteral("127.0.0.1");
        return QString();
    };
    a.hooks().nameServerBusy = [] { return false; };
    a.hooks().messageBox = [](const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); };
    // The label's text is what starts the clock, so this depends on PeerTransfer's wording. If the
    // label no longer began with "Transferring", the run would still work but report no time.
    a.hooks().setLabel1 = [&](const QString &t) {
        if (t.startsWith(QLatin1String("Transferring")))
            clock.start();
    };
    link.onFrame = [&](const QString &word, const QString &payload) {
        if (word == QLatin1String("NOX_PROF"))
            a.HandleProfileReply(payload);
        else if (word == QLatin1String("NOX_OFIL"))
            a.HandleFileAnswer(payload);
        else if (word == QLatin1String("NOX_EFIL")) {
            // The time is taken before HandleEndFile so that its work is not counted, and only the
            // first end frame sets it.
            if (clock.isValid() && seconds < 0)
                seconds = clock.nsecsElapsed() / 1e9;
            a.HandleEndFile(payload);
        } else if (word == QLatin1String("NOX_AFIL"))
            a.HandleAbortFile(payload);
    };
    // Remains false if sendFinished never fires, which gives "no" and exit code 2.
    bool confirmed = false;
    QObject::connect(&a, &PeerTransfer::sendFinished, [&](const QString &, bool ok) { confirmed = ok; });
    a.SendFile({QStringLiteral("Bob")}, QFileInfo(file).absoluteFilePath());
    std::printf("RESULT send %.3f %lld %s\n", seconds, (long long)QFileInfo(file).size(), confirmed ? "yes" : "no");
    std::fflush(stdout);
    return confirmed ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Ports that are no numbers become 0. The folder, or for send the file, must be given, else
    // the usage text is printed.
    if (args.size() >= 5 && args[1] == QLatin1String("receive"))
        return receive(args[2].toInt(), args[3].toInt(), args[4]);
    if (args.size() >= 5 && args[1] == QLatin1String("send"))
        return send(args[2].toInt(), args[3].toInt(), args[4], args.size() > 5 ? args[5].toInt() : 2048);
    std::fprintf(stderr, "usage: nox_transfer_bench receive <data-port> <control-port> <folder>\n"
                         "       nox_transfer_bench send <data-port> <control-port> <file> [piece-size]\n");
    return 2;
}
