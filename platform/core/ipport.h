#pragma once
// The client socket control: one outgoing TCP connection (IPv4 only) with the properties and events
// the chat client, the name-server client, the transfer window, whois and the browser rely on.
//
// Events are Qt signals, always delivered as posted (queued) calls on the GUI thread, never from
// inside the setter that caused them; so they also arrive while a handler waits in nox::WaitUntil.
// Order per connection: Connected, then DataIn (in arrival order), then Disconnected.
//
// Errors from actions are thrown as nox::ControlError. Handing data over never blocks: the socket
// keeps at most sendCap() unsent bytes; data past that is refused with WouldBlock (25036) after the
// part that fits has been taken (charactersAccepted() says how much).
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/core/controlerror.h"

class QTcpSocket;

class QHostInfo;

namespace nox {

// The first IPv4 address of a finished name look-up in dotted form; "" when it found none.
QString FirstIPv4Address(const QHostInfo &info);

class IPPort : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultSendPieceSize = 8192;
    static constexpr qint64 DefaultSendCap = 64 * 1024;

    explicit IPPort(QObject *parent = nullptr);
    ~IPPort() override; // aborts an open connection without events

    // Socket-layer switch: a plain switch on Linux (the system's sockets are always there).
    void setSocketLayerOn(bool on) { socketLayerOn_ = on; }
    bool isSocketLayerOn() const { return socketLayerOn_; }
    // Never contains "not initialized": TCP is always usable here.
    QString statusText() const;

    // The own machine as a dotted IPv4 address usable as a remote host: the first non-loopback
    // IPv4 address of an interface that is up, else "127.0.0.1".
    static QString localHost();

    // Remote host: a dotted IPv4 address (taken as is) or a host name (resolved in the background).
    // Read-back: the dotted address; "0.0.0.0" while a name resolves; "255.255.255.255" when it
    // could not be resolved to an IPv4 address; "" when nothing was set. Throws InvalidArgument for
    // text that is neither (blanks, control characters) and AlreadyConnected while connected.
    void setRemoteHost(const QString &host);
    QString remoteHost() const;
    void setRemotePort(int port) { remotePort_ = port; }
    int remotePort() const { return remotePort_; }

    // true: opens a connection to remoteHost():remotePort() (waits for a pending resolution);
    // raises Connected(0, "OK") or Connected(code, failure text). false: closes gracefully (data
    // handed over before still goes out) and raises Disconnected(0, "OK"); nothing when already
    // closed. Throws InvalidArgument when no host or port is set, AlreadyConnected when opening an
    // open socket.
    void setConnected(bool on);
    // true from setConnected(true) until the connection closes (either side) or the attempt fails.
    bool isConnected() const;
    // true only once the connection is established (Connected(0, "OK") posted).
    bool isEstablished() const;

    // Hands text over (Windows-1252, one byte per character). Throws NotConnected when no
    // connection is established, WouldBlock when only charactersAccepted() characters were taken.
    void setDataToSend(const QString &text);
    void sendBytes(const QByteArray &bytes); // the same for raw bytes
    int charactersAccepted() const { return accepted_; }

    // The largest string callers hand over at once (positive).
    int sendPieceSize() const { return sendPieceSize_; }
    void setSendPieceSize(int size);

    // Cap on unsent bytes held by the socket; tests lower it to force WouldBlock.
    qint64 sendCap() const { return sendCap_; }
    void setSendCap(qint64 bytes);
    // Bytes that can be handed over now without WouldBlock (0 when closed).
    qint64 sendRoom() const;

    // End-of-line: when not empty, DataIn delivers one line at a time without the end-of-line text
    // and with the flag true; a last unterminated piece comes with the flag false when the
    // connection closes. Empty: data arrives as received, flag false.
    // A line longer than LineCap bytes is delivered in pieces of LineCap (flag false).
    void setEndOfLine(const QString &eol) { eol_ = eol.toLatin1(); }
    static constexpr qsizetype LineCap = 64 * 1024;
    QString endOfLine() const { return QString::fromLatin1(eol_); }

    // The option callers turn off before every open and close: accepted, no effect.
    void setLinger(bool on) { linger_ = on; }

    // No-delay (TCP_NODELAY) on this socket's connections: small frames go out at once instead of
    // waiting for the peer's delayed acknowledgement. Applies to an open connection too.
    void setNoDelay(bool on);
    // Whether the established connection has no-delay on (read from the system's socket).
    bool noDelaySet() const;
    // Addresses of an established connection (dotted IPv4; "" when closed).
    QString localAddress() const;
    int localPort() const;
    QString peerAddress() const;

signals:
    void Connected(int code, const QString &description);
    void DataIn(const QString &text, bool endOfLine);
    void Disconnected(int code, const QString &description);
    void ReadyToSend();

private:
    void startConnect();
    void onSocketConnected(quint64 gen);
    void onSocketError(quint64 gen);
    void onSocketDisconnected(quint64 gen);
    void scheduleDrain(quint64 gen);
    void drain(quint64 gen);
    void deliver(const QByteArray &bytes, bool final);
    void finishClosed(quint64 gen, int code, const QString &text);
    void retire(QTcpSocket *s, bool graceful);

    bool socketLayerOn_ = false;
    QString remoteHostText_;
    QString resolved_;            // dotted, "0.0.0.0" or "255.255.255.255"
    int lookupId_ = -1;
    quint64 lookupGen_ = 0;
    int remotePort_ = 0;
    int sendPieceSize_ = DefaultSendPieceSize;
    qint64 sendCap_ = DefaultSendCap;
    int accepted_ = 0;
    QByteArray eol_;
    QByteArray lineBuffer_;
    qsizetype lineScanFrom_ = 0; // where the search for the next end of line goes on
    bool linger_ = false;
    bool noDelay_ = false;

    QPointer<QTcpSocket> socket_;
    quint64 gen_ = 0;             // bumps with every open and close; stale posted calls drop out
    bool opening_ = false;        // setConnected(true) while resolving or connecting
    bool established_ = false;
    bool waitingForLookup_ = false;
    bool drainScheduled_ = false;
    bool blocked_ = false;        // the last hand-over hit the cap; ReadyToSend when room returns
};

} // namespace nox
