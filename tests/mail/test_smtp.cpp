// The SMTP control against an aiosmtpd sink on 127.0.0.1, and against a scripted server that
// knows only HELO.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "mail_servers.h"
#include "platform/core/smtpcontrol.h"

using namespace nox;
using namespace nox::test;

namespace {

// Starts a sink for each test and fills in a complete small message, so that a test sets only the
// fields it is about. The control is pointed at the sink's address after the start has succeeded.
class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(sink.start(&why)) << why.toStdString();
        smtp.Server = sink.server();
        smtp.SendTo = QStringLiteral("<bob@example.org>");
        smtp.MailFrom = QStringLiteral("<me@example.org>");
        smtp.MessageDate = QStringLiteral("Sat, 19 Dec 2026 13:21:24");
        // MessageDate carries no zone. The offset of 3600 seconds given here matches the +0100
        // expected at the end of the Date header.
        smtp.DateValue = QDateTime(QDate(2026, 12, 19), QTime(13, 21, 24), QTimeZone(3600));
        smtp.Subject = QStringLiteral("Test");
    }
    // Sends what the fields hold at this moment and returns success with the error text. Without a
    // sendDone signal in 15 seconds the result is false with "no answer".
    std::pair<bool, QString> send()
    {
        QSignalSpy done(&smtp, &SmtpControl::sendDone);
        smtp.send();
        if (!done.wait(15000))
            return {false, QStringLiteral("no answer")};
        return {done.first().at(0).toBool(), done.first().at(1).toString()};
    }
    SmtpSink sink;
    SmtpControl smtp;
};

} // namespace

TEST_F(SmtpTest, TheMessageArrivesWithItsDotsItsZoneAndNoLineOver998Octets)
{
    const QString longLine(2500, QLatin1Char('w'));
    smtp.Cc = QStringLiteral("carol@example.org,dave@example.org");
    smtp.OtherHeaders = QStringLiteral("From: Me<me@example.org>\r\nX-mailer: NoxConference 3.00 32-bit\r\n");
    smtp.MessageId = QStringLiteral("<fixed.1@example.org>");
    smtp.MessageText = QStringLiteral(".\r\n.starts with a dot\r\n") + longLine + QStringLiteral("\r\nlast\r\n");
    const auto [ok, error] = send();
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_TRUE(sink.waitFor(1));
    EXPECT_EQ(sink.envelope(1), QStringList({"me@example.org", "bob@example.org", "carol@example.org", "dave@example.org"}));
    const QByteArray m = sink.message(1);
    const qsizetype split = m.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QByteArray head = m.left(split + 2);
    EXPECT_EQ(head, QByteArray("Date: Sat, 19 Dec 2026 13:21:24 +0100\r\n"
                               "To: <bob@example.org>\r\n"
                               "Cc: carol@example.org,dave@example.org\r\n"
                               "Subject: Test\r\n"
                               "Message-ID: <fixed.1@example.org>\r\n"
                               "From: Me<me@example.org>\r\n"
                               "X-mailer: NoxConference 3.00 32-bit\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n"));
    const QList<QByteArray> body = m.mid(split + 4).split('\n');
    ASSERT_GE(body.size(), 6);
    EXPECT_EQ(body[0], ".\r");
    EXPECT_EQ(body[1], ".starts with a dot\r");
    EXPECT_EQ(body[2].size(), 998 + 1);
    EXPECT_EQ(body[3].size(), 998 + 1);
    EXPECT_EQ(body[4].size(), 2500 - 2 * 998 + 1);
    EXPECT_EQ(body[5], "last\r");
}

TEST_F(SmtpTest, TextBeyondAsciiGoesDeclaredAsUtf8WithEncodedWordsAndEachMessageHasItsOwnId)
{
    const QString text = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2014 ") + QString::fromUtf8("\xf0\x9f\x98\x80") + QStringLiteral("\r\n");
    smtp.Subject = QStringLiteral("Gr\u00fc\u00dfe");
    smtp.OtherHeaders = QStringLiteral("From: J\u00f6rg<me@example.org>\r\n");
    smtp.MessageText = text;
    auto [ok, error] = send();
    ASSERT_TRUE(ok) << error.toStdString();
    smtp.MessageText = QStringLiteral("plain\r\n");
    std::tie(ok, error) = send();
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_TRUE(sink.waitFor(2));
    const QByteArray m = sink.message(1);
    const qsizetype split = m.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QByteArray head = m.left(split + 2);
    EXPECT_TRUE(head.contains("\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nFrom: =?UTF-8?Q?J=C3=B6rg?= <me@example.org>\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"))
        << head.constData();
    EXPECT_EQ(m.mid(split + 4), text.toUtf8());
    QList<QByteArray> ids;
    for (int i = 1; i <= 2; ++i)
        for (const QByteArray &line : sink.message(i).split('\n'))
            if (line.startsWith("Message-ID: <") && line.endsWith("@example.org>\r"))
                ids << line;
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(SmtpTest, LineBreaksNeverReachACommandOrAHeader)
{
    // A line break in an address makes the send fail. In the subject it is replaced instead: CR
    // and LF each become a space, so "hi\r\nBcc" arrives as "hi  Bcc" within one header line.
    smtp.SendTo = QStringLiteral("<bob@example.org>\r\nRCPT TO:<victim@example.org>");
    auto [ok, error] = send();
    EXPECT_FALSE(ok);
    smtp.SendTo = QStringLiteral("<bob@example.org>");
    smtp.Subject = QStringLiteral("Re: hi\r\nBcc: victim@example.org");
    smtp.MessageText = QStringLiteral("body\r\n");
    std::tie(ok, error) = send();
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_TRUE(sink.waitFor(1));
    // The count of one shows that the refused first attempt delivered nothing.
    EXPECT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.envelope(1), QStringList({"me@example.org", "bob@example.org"}));
    EXPECT_TRUE(sink.message(1).contains("Subject: Re: hi  Bcc: victim@example.org\r\n"));
}

TEST(SmtpScripted, AServerWithoutEhloIsGreetedWithHelo)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QByteArray received, dataSeen;
    QTcpSocket *peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->write("220 old.example ready\r\n");
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            received += peer->readAll();
            while (received.contains('\n')) {
                const qsizetype nl = received.indexOf('\n');
                const QByteArray line = received.left(nl + 1);
                received.remove(0, nl + 1);
                static bool inData = false;
                if (inData) {
                    dataSeen += line;
                    if (line == ".\r\n") {
                        inData = false;
                        peer->write("250 taken\r\n");
                    }
                    continue;
                }
                if (line.startsWith("EHLO"))
                    peer->write("502 unknown command\r\n");
                else if (line.startsWith("DATA")) {
                    inData = true;
                    peer->write("354 go on\r\n");
                } else if (line.startsWith("QUIT"))
                    peer->write("221 bye\r\n");
                else
                    peer->write("250 ok\r\n");
            }
        });
    });
    SmtpControl smtp;
    QStringList sent;
    QObject::connect(&smtp, &SmtpControl::trail, [&](int d, const QString &t) {
        if (d == 0)
            sent << t.section(QLatin1Char(' '), 0, 0);
    });
    smtp.Server = QStringLiteral("127.0.0.1:") + QString::number(server.serverPort());
    smtp.SendTo = QStringLiteral("<bob@example.org>");
    smtp.MailFrom = QStringLiteral("<me@example.org>");
    smtp.MessageText = QStringLiteral("hi Gr\u00fc\u00dfe\r\n");
    QSignalSpy done(&smtp, &SmtpControl::sendDone);
    smtp.send();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    EXPECT_EQ(sent, QStringList({"EHLO", "HELO", "MAIL", "RCPT", "DATA", "(message", "QUIT"}));
    // A server that does not take 8-bit data gets the text quoted-printable.
    EXPECT_TRUE(dataSeen.contains("Content-Transfer-Encoding: quoted-printable\r\n\r\nhi Gr=C3=BC=C3=9Fe\r\n.\r\n")) << dataSeen.constData();
}
