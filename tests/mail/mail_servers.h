#pragma once
// The real servers the mail tests talk to, each started on 127.0.0.1 at a free port in a
// temporary folder of its own and stopped by its process id:
//  - dovecot serving POP3 from a Maildir for one passwd-file user;
//  - an aiosmtpd sink that keeps every message it is given.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace nox::test {

class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();
    bool start(QString *why = nullptr);
    void stop();

    quint16 port() const { return port_; }
    QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
    static QString user() { return QStringLiteral("alice"); }
    static QString password() { return QStringLiteral("s3cret-pw"); }

    // Adds a message to the Maildir's new/ folder (file names sort in the order added).
    QString addMessage(const QByteArray &message);
    // The messages left in the mailbox (new/ and cur/).
    QStringList messageFiles() const;
    QString maildir() const;
    QString log() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    int added_ = 0;
};

class SmtpSink {
public:
    SmtpSink();
    ~SmtpSink();
    bool start(QString *why = nullptr);
    void stop();
    quint16 port() const { return port_; }
    QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }

    // Waits up to seconds for at least n messages.
    bool waitFor(int n, double seconds = 10);
    int count() const;
    QByteArray message(int i) const;       // 1-based: the content as received
    QStringList envelope(int i) const;     // sender, then recipients

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// A free TCP port on 127.0.0.1 (bound and released).
quint16 FreePort();

} // namespace nox::test
