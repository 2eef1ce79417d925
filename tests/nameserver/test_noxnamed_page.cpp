// noxnamed's page of recent users over HTTP: what it lists and in which order, what it never
// shows, the answers to other requests, and the connection bounds it shares with the name server.
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include "nameserver/core/NameStore.h"
#include "nameserver/noxnamed_support.h"

using namespace nox;
using namespace nox::test;

namespace {

class NoxnamedPageTest : public NoxnamedTest {
protected:
    void startWithPage(const QStringList &options = {})
    {
        startServer(QStringList{QStringLiteral("--web"), QStringLiteral("127.0.0.1:0")} + options);
        if (!HasFatalFailure())
            ASSERT_NE(server.webPort(), 0) << server.log().toStdString();
    }
    // Accounts written straight into the database before the server starts: address, password
    // hash and registration time as a test needs them.
    void addAccount(const QString &email, qint64 secondsAgo, const QString &address = QStringLiteral("10.20.30.40"))
    {
        addAccountAt(email, QDateTime::currentSecsSinceEpoch() - secondsAgo, address);
    }
    void addAccountAt(const QString &email, qint64 when, const QString &address = QStringLiteral("10.20.30.40"))
    {
        names::NameStore store;
        ASSERT_TRUE(store.open(database())) << store.lastError().toStdString();
        ASSERT_TRUE(store.createAccount(email, QByteArrayLiteral("$argon2id$secret-hash"), address, when))
            << store.lastError().toStdString();
    }
    RawReply get(const QString &path, const QString &method = QStringLiteral("GET"))
    {
        return RawRequest(server.webPort(), (method + u' ' + path + QStringLiteral(" HTTP/1.0\r\nHost: names\r\n\r\n")).toLatin1());
    }
    // The addresses the page links to, in page order.
    static QStringList linked(const QString &page)
    {
        static const QRegularExpression link(QStringLiteral("<a href=\"noxtalk:([^\"]*)\">"));
        QStringList out;
        for (const QRegularExpressionMatch &m : link.globalMatch(page))
            out << m.captured(1);
        return out;
    }
};

} // namespace

TEST_F(NoxnamedPageTest, ListsTheLast24HoursNewestFirstAtMost100)
{
    addAccount(QStringLiteral("yesterday@example.org"), 24 * 3600 + 60);
    // Half a minute into the last whole minute, so the minute shown cannot change under the test.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 newest = now - now % 60 - 30;
    for (int i = 0; i < 102; ++i) // user0 the newest
        addAccountAt(QStringLiteral("user%1@example.org").arg(i), newest - 60 * i);
    startWithPage();
    const RawReply r = get(QStringLiteral("/latest.html"));
    ASSERT_TRUE(r.text.startsWith(QStringLiteral("HTTP/1.1 200 OK\r\n"))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("\r\nContent-Type: text/html"))) << r.text.toStdString();
    EXPECT_TRUE(r.closedByServer) << "one request, then the close";
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected << QStringLiteral("user%1@example.org").arg(i);
    EXPECT_EQ(linked(r.text), expected);
    EXPECT_TRUE(r.text.contains(QStringLiteral("<a href=\"noxtalk:user0@example.org\">user0@example.org</a> - ") +
                                QDateTime::fromSecsSinceEpoch(newest, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                                QStringLiteral(" UTC")))
        << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QStringLiteral("yesterday@example.org")));
    EXPECT_TRUE(server.log().contains(QStringLiteral("WEB 127.0.0.1 page of 100 recent users"))) << server.log().toStdString();
}

TEST_F(NoxnamedPageTest, ShowsNoAddressPasswordOrNoteAndEscapesWhatRegistrantsChose)
{
    addAccount(QStringLiteral("a<b>\"c&d@example.org"), 5);
    startWithPage();
    // A real registration and a note: neither the password nor the note nor an address shows.
    ASSERT_TRUE(RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("bob@example.org"), QStringLiteral("bobsecret")))
                    .text.contains(QStringLiteral("IP For You Is -127.0.0.1-")));
    ASSERT_TRUE(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("the note text")))
                    .text.contains(QStringLiteral("Note Left.")));
    const RawReply r = get(QStringLiteral("/latest.html"));
    EXPECT_EQ(linked(r.text), QStringList({QStringLiteral("bob@example.org"), QStringLiteral("a&lt;b&gt;&quot;c&amp;d@example.org")}));
    EXPECT_TRUE(r.text.contains(QStringLiteral(">a&lt;b&gt;&quot;c&amp;d@example.org</a>"))) << r.text.toStdString();
    for (const char *secret : {"127.0.0.1", "10.20.30.40", "bobsecret", "argon2", "the note text", "<b>"})
        EXPECT_FALSE(r.text.contains(QLatin1String(secret))) << secret;
}

TEST_F(NoxnamedPageTest, OtherPathsAndMethodsAreRefused)
{
    startWithPage({QStringLiteral("--idle-seconds"), QStringLiteral("1")});
    struct Case {
        const char *name;
        QString method;
        QString path;
        QString status;
    };
    const Case cases[] = {
        {"the page", QStringLiteral("GET"), QStringLiteral("/latest.html"), QStringLiteral("HTTP/1.1 200 OK")},
        {"the page with a query", QStringLiteral("GET"), QStringLiteral("/latest.html?x=1"), QStringLiteral("HTTP/1.1 200 OK")},
        {"the root", QStringLiteral("GET"), QStringLiteral("/"), QStringLiteral("HTTP/1.1 404 Not Found")},
        {"another file", QStringLiteral("GET"), QStringLiteral("/names.sqlite"), QStringLiteral("HTTP/1.1 404 Not Found")},
        {"a way out of the folder", QStringLiteral("GET"), QStringLiteral("/../latest.html"), QStringLiteral("HTTP/1.1 404 Not Found")},
        {"another method", QStringLiteral("POST"), QStringLiteral("/latest.html"), QStringLiteral("HTTP/1.1 405 Method Not Allowed")},
    };
    for (const Case &c : cases) {
        const RawReply r = get(c.path, c.method);
        EXPECT_TRUE(r.text.startsWith(c.status + QStringLiteral("\r\n"))) << c.name << ": " << r.text.toStdString();
    }
    // Something that is no HTTP at all gets no page.
    EXPECT_FALSE(RawRequest(server.webPort(), toAnsi(BuildFrame(QStringLiteral("NOX_SADD"), QStringLiteral("x"))))
                     .text.contains(QStringLiteral("noxtalk:")));
    EXPECT_TRUE(RawRequest(port(), RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"), QString(),
                                                QStringLiteral("nobody@example.org")))
                    .text.contains(QStringLiteral("Not Found."))) << "the name server answers as before";
}

TEST_F(NoxnamedPageTest, TheNameServersConnectionBoundsHoldForThePage)
{
    startWithPage({QStringLiteral("--max-per-address"), QStringLiteral("3"), QStringLiteral("--idle-seconds"), QStringLiteral("1"),
                   QStringLiteral("--max-frame"), QStringLiteral("2000")});
    // Three connections from one address that send nothing take all its places ...
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(OpenFrom(server.webPort(), QStringLiteral("127.0.0.6")));
        ASSERT_TRUE(held.back());
    }
    // ... so a fourth from it is closed at once, unanswered, while another address is served.
    std::unique_ptr<QTcpSocket> fourth = OpenFrom(server.webPort(), QStringLiteral("127.0.0.6"));
    ASSERT_TRUE(fourth);
    fourth->write("GET /latest.html HTTP/1.0\r\n\r\n");
    const RawReply refused = ReadToClose(*fourth, 3);
    EXPECT_TRUE(refused.closedByServer);
    EXPECT_EQ(refused.text, QString());
    EXPECT_TRUE(server.log().contains(QStringLiteral("WEB 127.0.0.6 refused: 3 connections open from this address")))
        << server.log().toStdString();
    EXPECT_TRUE(RawRequest(server.webPort(), "GET /latest.html HTTP/1.0\r\n\r\n", QStringLiteral("127.0.0.7"))
                    .text.startsWith(QStringLiteral("HTTP/1.1 200 OK")));

    // The silent ones are closed after the idle time, which gives the address its places back.
    for (auto &s : held) {
        const RawReply r = ReadToClose(*s, 3);
        EXPECT_TRUE(r.closedByServer);
        EXPECT_EQ(r.text, QString());
    }
    EXPECT_TRUE(RawRequest(server.webPort(), "GET /latest.html HTTP/1.0\r\n\r\n", QStringLiteral("127.0.0.6"))
                    .text.startsWith(QStringLiteral("HTTP/1.1 200 OK")));

    // A request past the size bound is cut off unanswered.
    std::unique_ptr<QTcpSocket> huge = OpenFrom(server.webPort(), QStringLiteral("127.0.0.8"));
    ASSERT_TRUE(huge);
    huge->write("GET /latest.html HTTP/1.0\r\nX-Filler: " + QByteArray(5000, 'x') + "\r\n\r\n");
    const RawReply cut = ReadToClose(*huge, 3);
    EXPECT_TRUE(cut.closedByServer);
    EXPECT_FALSE(cut.text.contains(QStringLiteral("200 OK"))) << cut.text.toStdString();
}

TEST_F(NoxnamedPageTest, ThePageCanBeTurnedOffAndAPlaceNamedForItMustBeHad)
{
    startServer({QStringLiteral("--web"), QStringLiteral("off")});
    EXPECT_EQ(server.webPort(), 0);
    EXPECT_FALSE(server.log().contains(QStringLiteral("page of recent users"))) << server.log().toStdString();
    server.stop();

    // Named explicitly, a place that cannot be had stops the start with the reason, as does a
    // place that is none.
    startWithPage();
    struct Case {
        QString web;
        int exitCode;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(server.webPort()), 1,
         QStringLiteral("cannot serve the page on 127.0.0.1:%1").arg(server.webPort())},
        {QStringLiteral("nowhere"), 2, QStringLiteral("--web wants an IPv4 address and a port")},
        {QStringLiteral("127.0.0.1"), 2, QStringLiteral("--web wants an IPv4 address and a port")},
        {QStringLiteral("::1:8007"), 2, QStringLiteral("--web wants an IPv4 address and a port")},
        {QStringLiteral("127.0.0.1:70000"), 2, QStringLiteral("--web wants an IPv4 address and a port")},
    };
    for (const Case &c : cases) {
        QProcess other;
        other.start(QStringLiteral(NOX_NOXNAMED), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                                                   dir.path() + QStringLiteral("/other.sqlite"), QStringLiteral("--web"), c.web});
        ASSERT_TRUE(other.waitForFinished(5000)) << c.web.toStdString();
        const QString said = QString::fromLocal8Bit(other.readAllStandardError());
        EXPECT_EQ(other.exitCode(), c.exitCode) << c.web.toStdString() << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(c.message)) << c.web.toStdString() << ": " << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("listening on"))) << c.web.toStdString();
    }
}
