#pragma once
// What the mail protocol controls share: one TCP connection to "server" or "server:port", lines
// ended by CR LF in both directions, single-byte text, a time-out on every reply, a cap on the
// length of one line, and the protocol trail (direction 0 sent, 1 received, 2 information).
//
// Nothing here waits: the connection and every reply arrive as socket events, and the protocol
// classes move their step machine on from there.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QTcpSocket;

namespace nox {

class LineClient : public QObject {
    Q_OBJECT
public:
    // The longest line taken from a server; a longer one fails the action.
    static constexpr qsizetype LineCap = 1 << 20;

    explicit LineClient(quint16 defaultPort, QObject *parent = nullptr);
    ~LineClient() override;

    // Seconds a reply may take before the action fails.
    void setTimeoutSeconds(int seconds) { timeoutSeconds_ = qMax(1, seconds); }
    int timeoutSeconds() const { return timeoutSeconds_; }

    // Splits "name" or "name:port"; false for an empty name or a port that is not 1..65535.
    static bool SplitServer(const QString &text, quint16 defaultPort, QString &host, quint16 &port);
    // The rule of the mail and FTP windows for a server box ("name" or "name:port"): an IPv4
    // address, a dotted host name of at least 4 characters, or a name without a dot that the
    // system resolves (such as "localhost" or a name in /etc/hosts).
    static bool IsServerAddress(const QString &text);
    // True when text holds a CR, LF or NUL (never allowed in a command argument).
    static bool HasLineBreak(const QString &text);
    // The text with every CR, LF and NUL replaced by a blank: a value that goes into one line.
    static QString OneLine(const QString &text);

    bool isConnected() const;

    // Name look-ups: tests install their own; the system's resolver otherwise. done("") = none.
    using Resolver = std::function<void(const QString &name, QObject *context, std::function<void(const QString &)> done)>;
    static void SetResolver(Resolver resolver);

signals:
    void trail(int direction, const QString &text);

protected:
    // Opens the connection; onConnected or failed follows.
    void open(const QString &server);
    void sendLine(const QByteArray &line, const QString &trailText);
    void sendRaw(const QByteArray &bytes);
    void closeConnection();
    void armTimeout();
    void stopTimeout();

    virtual void onConnected() = 0;
    virtual void onLine(const QByteArray &line) = 0; // without its CR LF
    virtual void onFailure(const QString &text) = 0;
    virtual void onClosed() {}

private:
    void readLines();

    QTcpSocket *socket_ = nullptr;
    QTimer timer_;
    QByteArray buffer_;
    quint16 defaultPort_;
    int timeoutSeconds_ = 60;
    quint16 port_ = 0;
    bool closing_ = false;
    int generation_ = 0;
};

} // namespace nox
