#pragma once
// Another user's host for the chat client's tests, scripted: a raw server on 127.0.0.1 speaking
// the chat frame.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "platform/core/ansi.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"

namespace nox::test {

// Another user's host, scripted: it records every byte and answers the logon the way the mode says.
class ForeignHost : public QObject {
public:
    enum class Mode {
        Answer,       // greeting and "bob's System - Ready." on the logon; lines come back relayed
        Silent,       // accepts, never answers
        DropOnLogon,  // a refusal notice on the logon, then the connection is closed
        Forge,        // texts holding " - Ready" that are not the host's ready reply, nothing else
    };

    explicit ForeignHost(Mode mode = Mode::Answer) : m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_socket = s;
                ++accepted;
                if (onAccept)
                    onAccept();
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this] { closedByPeer = true; });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    void setMode(Mode m) { m_mode = m; }

    QString received;
    QList<Frame> frames;
    int accepted = 0;
    bool closedByPeer = false;
    std::function<void()> onAccept;

    void send(const QString &frame)
    {
        if (m_socket) {
            m_socket->write(toAnsi(frame));
            m_socket->flush();
        }
    }

private:
    void onData(QTcpSocket *s)
    {
        const QString text = fromAnsi(s->readAll());
        received += text;
        const auto pass = m_assembler.feed(text);
        for (const Frame &f : pass.frames) {
            frames.append(f);
            if (f.word == QLatin1String("NOXLOGON")) {
                switch (m_mode) {
                case Mode::Answer:
                    send(BuildFrame("NOX_TEXT", "You're Connected To bob's System...\r\n"));
                    send(BuildFrame("NOX_SYST", "bob's System - Ready.\r\n"));
                    break;
                case Mode::DropOnLogon:
                    send(BuildFrame("NOX_SYST", "Sorry, Access Is Denied.\r\n"));
                    s->flush();
                    s->disconnectFromHost();
                    break;
                case Mode::Forge:
                    send(BuildFrame("NOX_WHON", "bob's System - Ready. Has Joined NoxTalk.\r\n"));
                    send(BuildFrame("NOX_SYST", "Profile For User x's System - Ready. Not Found.\r\n"));
                    send(BuildFrame("NOX_TEXT", "NoxTalk: bob's System - Ready.\r\n"));
                    break;
                case Mode::Silent:
                    break;
                }
            } else if (f.word == QLatin1String("NOX_TEXT") && m_mode == Mode::Answer) {
                send(BuildFrame("NOX_TEXT", "alice: \r\n" + f.payload));
            }
        }
    }

    Mode m_mode;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    FrameAssembler m_assembler;
};

} // namespace nox::test
