#pragma once
// The name-server tests run the real noxnamed on 127.0.0.1 (a free port) with a database in a
// temporary folder. Raw connections can come from other loopback addresses (127.0.0.2, ...), so
// that the per-address bounds can be seen to hold one client back while another is served.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

#include "fixtures/NoxnamedProcess.h"
#include "platform/core/ansi.h"
#include "wire/core/ChatFrame.h"

namespace nox::test {

// A request frame as the client builds it: the eight profile fields, then what the word adds.
inline QByteArray RequestFrame(const QString &word, const QString &email, const QString &password,
                               const QString &target = QString(), const QString &after = QString())
{
    const QStringList fields = {QStringLiteral("user"), email, QString(), QString(), QString(), target, password,
                                QStringLiteral("MARK000001")};
    return toAnsi(BuildFrame(word, fields.join(FieldSeparator) + FieldSeparator + after));
}
inline QByteArray NoteFrame(const QString &recipient, const QString &text, const QString &from = QStringLiteral("x@y.test"))
{
    return RequestFrame(QStringLiteral("NOX_LMSG"), from, QStringLiteral("pw"), QString(), recipient + FieldSeparator + text);
}
inline QByteArray FetchFrame(const QString &email, const QString &password)
{
    return RequestFrame(QStringLiteral("NOX_RMSG"), email, password, QString(), email + FieldSeparator);
}

// A connection from a chosen loopback address.
inline std::unique_ptr<QTcpSocket> OpenFrom(quint16 port, const QString &from = QStringLiteral("127.0.0.1"))
{
    auto s = std::make_unique<QTcpSocket>();
    if (!s->bind(QHostAddress(from)))
        return nullptr;
    s->connectToHost(QHostAddress::LocalHost, port);
    if (!s->waitForConnected(3000))
        return nullptr;
    return s;
}

// Reads until the server closes the connection or the seconds pass.
struct RawReply {
    QString text;
    bool closedByServer = false;
};
inline RawReply ReadToClose(QTcpSocket &s, double seconds = 5)
{
    RawReply r;
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!deadline.hasExpired()) {
        if (s.bytesAvailable() == 0 && s.state() != QAbstractSocket::ConnectedState) {
            r.closedByServer = true;
            break;
        }
        if (s.bytesAvailable() == 0)
            s.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 100))));
        r.text += fromAnsi(s.readAll());
    }
    return r;
}

// One request on a fresh connection from `from`: the whole reply, up to the server's close.
inline RawReply RawRequest(quint16 port, const QByteArray &frame, const QString &from = QStringLiteral("127.0.0.1"))
{
    std::unique_ptr<QTcpSocket> s = OpenFrom(port, from);
    if (!s)
        return {QStringLiteral("<no connection>"), false};
    s->write(frame);
    s->waitForBytesWritten(3000);
    return ReadToClose(*s);
}

// The fixture: a running noxnamed with the options a test asks for.
class NoxnamedTest : public ::testing::Test {
protected:
    void startServer(const QStringList &options = {})
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1:0"), database(), options, {}, &error)) << error.toStdString();
    }
    QString database() const { return dir.path() + QStringLiteral("/names.sqlite"); }
    quint16 port() const { return server.port(); }

    QTemporaryDir dir;
    NoxnamedProcess server{QStringLiteral(NOX_NOXNAMED)};
};

} // namespace nox::test
