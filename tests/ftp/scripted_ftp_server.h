#pragma once
// A scripted FTP server for listings no real server writes (names that climb out of the folder):
// it answers the logon, PWD, CWD, TYPE, PASV, LIST with the given lines, RETR with a few bytes for
// any name (and records the names asked for), NOOP and QUIT. On 127.0.0.1, a free port. A RETR of
// "stall.bin" starts and then sends nothing, keeping the data connection open. With floodLines set,
// LIST sends that many made-up file lines as fast as the client takes them (an "endless" listing),
// answering 426 when the client closes the data connection first.
#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace nox::test {

class ScriptedFtpServer : public QObject {
public:
    explicit ScriptedFtpServer(QStringList listing) : m_listing(std::move(listing))
    {
        m_control.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_control, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_control.nextPendingConnection();
            s->setParent(this);
            s->write(greeting);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onCommand(s); });
        });
    }
    quint16 port() const { return m_control.serverPort(); }
    QString hostText() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    QStringList retrieved; // names asked for with RETR
    QStringList commands;  // every command line received, in order
    QByteArray greeting = "220 scripted\r\n";
    qint64 floodLines = 0;
    qint64 floodSent = 0; // lines of the flood written so far

private:
    void onCommand(QTcpSocket *s)
    {
        m_buffer += s->readAll();
        qsizetype nl;
        while ((nl = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 2);
            const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
            const QByteArray arg = line.indexOf(' ') < 0 ? QByteArray() : line.mid(line.indexOf(' ') + 1);
            commands.append(QString::fromLatin1(line));
            if (verb == "USER")
                s->write("331 password\r\n");
            else if (verb == "PASS")
                s->write("230 in\r\n");
            else if (verb == "TYPE" || verb == "NOOP")
                s->write("200 ok\r\n");
            else if (verb == "ABOR") {
                // As a real server: the broken-off transfer's own answer first, then ABOR's.
                s->write(m_floodOpen ? "426 broken off\r\n226 abort done\r\n" : "225 no transfer to abort\r\n");
                m_floodOpen = false;
            }
            else if (verb == "LIST" && floodLines > 0) {
                s->write("150 here comes a listing\r\n");
                sendFlood(s);
            }
            else if (verb == "PWD")
                s->write("257 \"/\" is here\r\n");
            else if (verb == "CWD")
                s->write("250 ok\r\n");
            else if (verb == "PASV") {
                m_data.close();
                m_data.listen(QHostAddress::LocalHost, 0);
                const quint16 p = m_data.serverPort();
                s->write("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ","
                         + QByteArray::number(p % 256) + ")\r\n");
            } else if (verb == "LIST" || verb == "RETR") {
                QByteArray payload;
                if (verb == "LIST") {
                    for (const QString &l : m_listing)
                        payload += l.toLatin1() + "\r\n";
                } else {
                    retrieved.append(QString::fromLatin1(arg));
                    payload = "hostile bytes";
                    if (arg == "stall.bin") {
                        s->write("150 here (100 bytes)\r\n");
                        continue;
                    }
                }
                s->write("150 here (" + QByteArray::number(payload.size()) + " bytes)\r\n");
                sendData(s, payload);
            } else if (verb == "QUIT") {
                s->write("221 bye\r\n");
                s->disconnectFromHost();
            } else {
                s->write("502 no\r\n");
            }
        }
    }
    void sendData(QTcpSocket *control, const QByteArray &payload)
    {
        auto go = [this, control, payload] {
            QTcpSocket *d = m_data.nextPendingConnection();
            if (!d)
                return;
            d->setParent(this);
            d->write(payload);
            d->disconnectFromHost();
            QObject::connect(d, &QTcpSocket::disconnected, control, [control] { control->write("226 done\r\n"); });
            if (d->state() == QAbstractSocket::UnconnectedState)
                control->write("226 done\r\n");
        };
        if (m_data.hasPendingConnections())
            go();
        else
            QObject::connect(&m_data, &QTcpServer::newConnection, this, go, Qt::SingleShotConnection);
    }

    void sendFlood(QTcpSocket *control)
    {
        auto go = [this, control] {
            QTcpSocket *d = m_data.nextPendingConnection();
            if (!d)
                return;
            d->setParent(this);
            floodSent = 0;
            m_floodOpen = true;
            auto pump = [this, d] {
                while (d->state() == QAbstractSocket::ConnectedState && d->bytesToWrite() < 256 * 1024
                       && floodSent < floodLines) {
                    QByteArray chunk;
                    for (int i = 0; i < 1000 && floodSent < floodLines; ++i, ++floodSent)
                        chunk += "-rw-r--r--    1 0        0              13 Dec 26 14:00 file"
                                 + QByteArray::number(floodSent) + ".txt\r\n";
                    d->write(chunk);
                }
                if (floodSent >= floodLines && d->state() == QAbstractSocket::ConnectedState)
                    d->disconnectFromHost();
            };
            QObject::connect(d, &QTcpSocket::bytesWritten, d, pump);
            QObject::connect(d, &QTcpSocket::disconnected, control, [this, control] {
                if (!m_floodOpen)
                    return;
                m_floodOpen = false;
                control->write(floodSent >= floodLines ? "226 done\r\n" : "426 broken off\r\n");
            });
            pump();
        };
        if (m_data.hasPendingConnections())
            go();
        else
            QObject::connect(&m_data, &QTcpServer::newConnection, this, go, Qt::SingleShotConnection);
    }

    bool m_floodOpen = false;
    QTcpServer m_control;
    QTcpServer m_data;
    QByteArray m_buffer;
    QStringList m_listing;
};

} // namespace nox::test
