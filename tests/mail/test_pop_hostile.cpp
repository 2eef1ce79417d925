// The retrieval against a hostile POP server, scripted here because no real server behaves so:
// one that streams a message without end, one that never answers the logon.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "mail/core/MailRetrieval.h"
#include "mail/core/MailSettings.h"
#include "mail_test_support.h"
#include "platform/core/popcontrol.h"

using namespace nox;
using namespace nox::test;

namespace {

// Answers the logon and the listing for one message that claims `listed` bytes; RETR and TOP
// stream header and body lines for as long as the client reads. Records the commands received.
class EndlessPop : public QObject {
public:
    explicit EndlessPop(qint64 listed) : listed_(listed)
    {
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server_.nextPendingConnection();
            s->write("+OK hostile ready\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                if (streaming_ && s->bytesToWrite() < 256 * 1024)
                    pump(s);
            });
        });
    }
    QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort()); }
    QStringList commands;
    qint64 streamed = 0;

private:
    void onRead(QTcpSocket *s)
    {
        while (s->canReadLine()) {
            const QByteArray line = s->readLine().trimmed();
            commands << QString::fromLatin1(line.left(4));
            if (line.startsWith("STAT"))
                s->write("+OK 1 " + QByteArray::number(listed_) + "\r\n");
            else if (line.startsWith("LIST"))
                s->write("+OK\r\n1 " + QByteArray::number(listed_) + "\r\n.\r\n");
            else if (line.startsWith("CAPA"))
                s->write("+OK\r\nUSER\r\n.\r\n");
            else if (line.startsWith("RETR") || line.startsWith("TOP")) {
                s->write("+OK here it comes\r\nFrom: x@example.org\r\nSubject: endless\r\n\r\n");
                streaming_ = true;
                pump(s);
            } else
                s->write("+OK\r\n");
        }
    }
    void pump(QTcpSocket *s)
    {
        const QByteArray chunk = QByteArray(1000, 'x') + "\r\n";
        for (int i = 0; i < 128; ++i) {
            s->write(chunk);
            streamed += chunk.size();
        }
    }
    QTcpServer server_;
    qint64 listed_;
    bool streaming_ = false;
};

// A plain POP server of two small messages that offers no PIPELINING: it notes every command
// that came before the answer to the one before it.
class OneAtATimePop : public QObject {
public:
    OneAtATimePop()
    {
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server_.nextPendingConnection();
            s->write("+OK ready\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                bool first = true;
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    if (!first)
                        early << QString::fromLatin1(line);
                    first = false;
                    commands << QString::fromLatin1(line);
                    answer(s, line);
                }
            });
        });
    }
    QString server() const { return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort()); }
    QStringList commands, early;

private:
    void answer(QTcpSocket *s, const QByteArray &line)
    {
        const QByteArray m1 = "Subject: one\r\n\r\nfirst\r\n", m2 = "Subject: two\r\n\r\nsecond\r\n";
        if (line.startsWith("STAT"))
            s->write("+OK 2 " + QByteArray::number(m1.size() + m2.size()) + "\r\n");
        else if (line.startsWith("LIST"))
            s->write("+OK\r\n1 " + QByteArray::number(m1.size()) + "\r\n2 " + QByteArray::number(m2.size()) + "\r\n.\r\n");
        else if (line.startsWith("CAPA"))
            s->write("+OK\r\nUSER\r\nTOP\r\n.\r\n");
        else if (line == "RETR 1")
            s->write("+OK\r\n" + m1 + ".\r\n");
        else if (line == "RETR 2")
            s->write("+OK\r\n" + m2 + ".\r\n");
        else if (line.startsWith("QUIT")) {
            s->write("+OK bye\r\n");
            s->disconnectFromHost();
        } else
            s->write("+OK\r\n");
    }
    QTcpServer server_;
};

class HostilePopTest : public MailFolderFixture {
protected:
    void SetUp() override
    {
        MailFolderFixture::SetUp();
        saved_ = MailMessageLimit;
        MailMessageLimit = 2 * 1024 * 1024;
        MailRetrieval::SetSettleSeconds(0.05);
    }
    void TearDown() override
    {
        MailMessageLimit = saved_;
        MailRetrieval::SetSettleSeconds(1.0);
        MailFolderFixture::TearDown();
    }
    std::pair<MailRetrieval::Outcome, QString> waitFor(MailRetrieval &r)
    {
        QSignalSpy done(&r, &MailRetrieval::finished);
        EXPECT_TRUE(done.wait(30000));
        if (done.isEmpty())
            return {MailRetrieval::Outcome::Done, QString()};
        return {done.first().at(0).value<MailRetrieval::Outcome>(), done.first().at(1).toString()};
    }
    qint64 bytesUnder(const QString &folder)
    {
        qint64 n = 0;
        for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
            n += f.size();
        return n;
    }
    qint64 saved_ = 0;
};

} // namespace

TEST_F(HostilePopTest, AnEndlessMessageIsCutOffAtTheBoundLeftOnTheServerAndNothingIsFiled)
{
    struct Case {
        const char *name;
        bool deleteOnServer;
        qint64 listed; // what the server's listing claims
    } cases[] = {
        {"headers only, listed small", false, 100},
        {"whole and delete, listed small", true, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EndlessPop hostile(c.listed);
        PopControl pop;
        MailRetrieval r(&pop);
        QStringList told;
        QObject::connect(&r, &MailRetrieval::messageFailed, [&](const QString &t) { told << t; });
        r.getMail(QStringLiteral("alice"), QStringLiteral("pw"), hostile.server(), c.deleteOnServer);
        const auto [outcome, error] = waitFor(r);
        EXPECT_EQ(outcome, MailRetrieval::Outcome::Failed);
        EXPECT_TRUE(error.contains(QLatin1String("larger than the limit of 2097152 bytes"))) << error.toStdString();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first(), error);
        EXPECT_FALSE(hostile.commands.contains(QStringLiteral("DELE")));
        EXPECT_TRUE(ReadIndex(FolderPath(QStringLiteral("new"))).isEmpty());
        EXPECT_TRUE(ReadIndex(FolderPath(QStringLiteral("folder"))).isEmpty());
        EXPECT_LT(bytesUnder(FolderPath(QStringLiteral("new"))), 4096);
        EXPECT_EQ(r.movedCount(), 0);
        EXPECT_EQ(r.headers().size(), 1); // entry 0 only: the message is not listed
    }
}

TEST_F(HostilePopTest, AMessageListedLargerThanTheBoundIsNotFetchedWhenDeletingOnTheServer)
{
    EndlessPop hostile(MailMessageLimit + 1);
    PopControl pop;
    MailRetrieval r(&pop);
    r.getMail(QStringLiteral("alice"), QStringLiteral("pw"), hostile.server(), true);
    const auto [outcome, error] = waitFor(r);
    EXPECT_EQ(outcome, MailRetrieval::Outcome::Done);
    ASSERT_EQ(r.failures().size(), 1);
    EXPECT_TRUE(r.failures().first().contains(QLatin1String("it was left on the server"))) << r.failures().first().toStdString();
    EXPECT_FALSE(hostile.commands.contains(QStringLiteral("RETR")));
    EXPECT_FALSE(hostile.commands.contains(QStringLiteral("DELE")));
    EXPECT_EQ(hostile.streamed, 0);
}

TEST_F(HostilePopTest, AServerWithoutPipeliningGetsOneCommandAtATimeAndEveryMessageIsFiled)
{
    OneAtATimePop plain;
    PopControl pop;
    MailRetrieval r(&pop);
    r.getMail(QStringLiteral("alice"), QStringLiteral("pw"), plain.server(), true);
    const auto [outcome, error] = waitFor(r);
    ASSERT_EQ(outcome, MailRetrieval::Outcome::Done) << error.toStdString();
    EXPECT_EQ(plain.commands, QStringList({"USER alice", "PASS pw", "STAT", "LIST", "CAPA", "RETR 1", "DELE 1", "RETR 2",
                                           "DELE 2", "QUIT"}));
    EXPECT_TRUE(plain.early.isEmpty()) << plain.early.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.movedCount(), 2);
    const QList<MailHeaderRecord> main = ReadIndex(FolderPath(QStringLiteral("folder")));
    ASSERT_EQ(main.size(), 2);
    EXPECT_EQ(main[0].Subject, QStringLiteral("one"));
    EXPECT_EQ(main[1].Subject, QStringLiteral("two"));
}
