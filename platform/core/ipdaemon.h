#pragma once
// The listening socket control: a TCP listener (IPv4 only) whose accepted connections are numbered
// 1..maxConnections() (32 by default), lowest free number first. A connection that finds every
// number taken is closed at once, without events.
//
// Events are Qt signals delivered as posted (queued) calls on the GUI thread, so they also arrive
// while a handler waits in nox::WaitUntil. Per connection: Connected(n), DataIn(n) in arrival
// order, Disconnected(n). A connection number is free for reuse only after its Disconnected event
// has been delivered, so a handler always sees the close of n before a new connection n.
//
// Errors are thrown as nox::ControlError; handing data over never blocks (see IPPort): above
// sendCap() unsent bytes per connection it throws WouldBlock (25036) after taking what fits.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "platform/core/controlerror.h"

class QTcpServer;
class QTcpSocket;

namespace nox {

class IPDaemon : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultMaxConnections = 32;
    static constexpr int DefaultSendPieceSize = 8192;
    static constexpr qint64 DefaultSendCap = 64 * 1024;

    explicit IPDaemon(QObject *parent = nullptr);
    ~IPDaemon() override; // aborts every connection and stops listening, without events

    void setSocketLayerOn(bool on) { socketLayerOn_ = on; }
    bool isSocketLayerOn() const { return socketLayerOn_; }
    QString statusText() const; // never contains "not initialized"

    // Local address to listen on: "" (every IPv4 interface, the default) or a dotted address;
    // tests use "127.0.0.1".
    void setLocalAddress(const QString &dotted) { localAddress_ = dotted; }
    QString localAddress() const { return localAddress_; }
    // The port to listen on; 0 picks a free port, which localPort() reads back once listening.
    void setLocalPort(int port);
    int localPort() const;

    // true: listen (throws AddressInUse / AccessDenied / InvalidArgument with the system's text when
    // the port cannot be used); false: stop listening (open connections stay).
    void setListening(bool on);
    bool isListening() const;

    int maxConnections() const { return maxConnections_; }
    void setMaxConnections(int n); // 1..32

    // Connection n (1..maxConnections()); out-of-range numbers read as closed.
    bool isConnected(int n) const;
    // false closes n gracefully (pending data still goes out) and raises Disconnected(n, 0, "OK");
    // true is ignored (connections are opened by peers).
    void setConnected(int n, bool on);
    // Dotted IPv4 address / port of the peer of n ("" / 0 when n is not open).
    QString remoteHost(int n) const;
    int remotePort(int n) const;
    // The own address as seen on connection n ("" when n is not open).
    QString localAddressOf(int n) const;

    // Throws NotConnected when n is not open, WouldBlock after taking charactersAccepted(n).
    void setDataToSend(int n, const QString &text);
    void sendBytes(int n, const QByteArray &bytes);
    int charactersAccepted(int n) const;
    // Hands the whole of `bytes` to connection n without the would-block cap: for a caller that
    // keeps its own bound and deadlines on what stays unsent. Throws NotConnected when n is not open.
    void queueBytes(int n, const QByteArray &bytes);
    // Bytes handed over to n that the system has not taken yet (0 when not open).
    qint64 unsentBytes(int n) const;
    qint64 sendRoom(int n) const; // bytes that can be handed over now (0 when not open)

    int sendPieceSize() const { return sendPieceSize_; }
    void setSendPieceSize(int size);
    qint64 sendCap() const { return sendCap_; }
    void setSendCap(qint64 bytes);
    // Receive buffer size of accepted sockets (the transfer listener sets it); 0 = system default.
    void setReceiveSize(int bytes);
    int receiveSize() const { return receiveSize_; }

    // Accept-data of n: while false no DataIn(n) is raised and arriving bytes stay in the socket;
    // true again delivers them (as a posted call).
    void setAcceptData(int n, bool on);
    bool acceptData(int n) const;

    // The two options callers set around listening and closing: accepted; keep-alive is applied
    // to accepted sockets.
    void setLinger(bool on) { linger_ = on; }
    void setKeepAlive(bool on);
    // No-delay (TCP_NODELAY) on accepted sockets, the open ones included: small frames go out at
    // once instead of waiting for the peer's delayed acknowledgement.
    void setNoDelay(bool on);
    // Raw data: arrivals come as BytesIn(n, bytes) instead of DataIn(n, text), for a reader that
    // keeps the bytes as they are (the peer-transfer receiver).
    void setRawData(bool on) { rawData_ = on; }
    bool noDelaySet(int n) const; // read from connection n's system socket

    // Number of open connections (for tests and the host's user count).
    int connectionCount() const;

signals:
    void Connected(int n, int code, const QString &description);
    void DataIn(int n, const QString &text, bool endOfLine);
    void Disconnected(int n, int code, const QString &description);
    void ReadyToSend(int n);
    void BytesIn(int n, const QByteArray &bytes);

private:
    struct Slot {
        QPointer<QTcpSocket> socket;
        bool used = false;         // number taken (until its Disconnected event is delivered)
        bool open = false;         // connection readable as open
        bool acceptData = true;
        bool drainScheduled = false;
        bool closePending = false; // peer closed; Disconnected waits for the data before it
        int closeCode = 0;
        QString closeText;
        int accepted = 0;
        bool blocked = false;      // the last hand-over hit the cap; ReadyToSend when room returns
        quint64 gen = 0;
    };
    void onNewConnection();
    void scheduleDrain(int n);
    void drain(int n, quint64 gen);
    void onPeerClosed(int n, quint64 gen);
    void deliverClose(int n, quint64 gen);
    void retire(QTcpSocket *s, bool graceful);
    Slot *slot(int n);
    const Slot *slot(int n) const;

    bool socketLayerOn_ = false;
    QString localAddress_;
    int localPort_ = 0;
    int maxConnections_ = DefaultMaxConnections;
    int sendPieceSize_ = DefaultSendPieceSize;
    qint64 sendCap_ = DefaultSendCap;
    int receiveSize_ = 0;
    bool linger_ = false;
    bool keepAlive_ = false;
    bool noDelay_ = false;
    bool rawData_ = false;
    quint64 nextGen_ = 0;
    QTcpServer *server_ = nullptr;
    QVector<Slot> slots_; // index 0 unused
};

} // namespace nox
