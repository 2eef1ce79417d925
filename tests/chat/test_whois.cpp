// The whois look-up against a scripted whois server on 127.0.0.1, through a scripted resolver.
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "chat/core/WhoisClient.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "whois_test_support.h"

using namespace nox;
using nox::test::ScriptedWhoisServer;

namespace {

// What the window would show, built from the client's signals.
struct Shown {
    explicit Shown(WhoisClient &c)
    {
        // responseSet replaces the text and responseAppended adds to it, so response ends up as
        // the whole text of the window.
        QObject::connect(&c, &WhoisClient::responseSet, &c, [this](const QString &t) { response = t; });
        QObject::connect(&c, &WhoisClient::responseAppended, &c, [this](const QString &t) { response += t; });
        QObject::connect(&c, &WhoisClient::domainReplaced, &c, [this](const QString &t) { domain = t; });
        QObject::connect(&c, &WhoisClient::addressFound, &c, [this](const QString &t) { address = t; });
        QObject::connect(&c, &WhoisClient::answerEnded, &c, [this] { ++ended; });
    }
    QString response, domain, address;
    // A count and not a flag, so that one answer's end can be told from the end of an earlier one.
    int ended = 0;
};

class WhoisTest : public nox::test::WhoisFixture {
protected:
    // Runs a look-up and waits for the server to close the connection.
    WhoisClient::Outcome lookUpAndWait(const QString &entry)
    {
        // Taken before LookUp, which may already handle events: an end that arrives during the
        // call still counts. With 2 answers ended before, the wait is for a third.
        const int endedBefore = shown.ended;
        const WhoisClient::Outcome o = client.LookUp(entry);
        // The other outcomes send no query, so no answer would end and the wait would run its full
        // 5 seconds.
        if (o == WhoisClient::Outcome::Sent) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one.
            EXPECT_TRUE(WaitUntil([&] { return shown.ended > endedBefore; }, 5)) << "the answer ends";
        }
        return o;
    }

    // The order of these members matters: client takes the socket's address and shown connects to
    // client, so each must be built before the next.
    IPPort socket;
    WhoisClient client{&socket};
    Shown shown{client};
};

} // namespace

TEST_F(WhoisTest, AnswerLinesLoseTheirCarriageReturnAndTheLastLineIsKept)
{
    resolver->addresses.insert("example.org", "192.0.2.10");
    EXPECT_EQ(lookUpAndWait("example.org"), WhoisClient::Outcome::Sent);
    EXPECT_EQ(shown.response, "Connecting to 127.0.0.1...   Connected.  Waiting for data...\r\n\r\n" + shownAnswer);
    // A doubled carriage return would mean that a line kept its own before the line end was added.
    EXPECT_FALSE(shown.response.contains("\r\r"));
    EXPECT_EQ(shown.address, "192.0.2.10");
    EXPECT_EQ(client.queriedName(), "example.org");
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received().first(), QByteArray("example.org\r\n"));
    EXPECT_FALSE(client.isRunning());
}

TEST_F(WhoisTest, TheQueryCarriesNoControlCharacters)
{
    // Control characters are removed, not replaced by a blank, so "example.org\r\nhelp" becomes
    // the single line "example.orghelp" and cannot start a second query line. Of an escape
    // sequence only the escape itself goes; the printable "[2J" stays.
    struct Case {
        QString entry;
        QByteArray sent;
    };
    const Case cases[] = {
        {"  example.org  ", "example.org\r\n"},
        {"exam\tple.org\r\n", "example.org\r\n"},
        {"example.org\r\nhelp", "example.orghelp\r\n"},
        {QString("ex") + QChar(0) + "ample.org" + QChar(0x7f), "example.org\r\n"},
        {QString(QChar(0x1b)) + "[2Jexample.org" + QChar(0x85), "[2Jexample.org\r\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(lookUpAndWait(c.entry), WhoisClient::Outcome::Sent) << c.entry.toStdString();
        // ASSERT, because last() below needs a query to be there; n also checks that each entry
        // sent exactly one.
        ASSERT_EQ(server.received().size(), ++n);
        EXPECT_EQ(server.received().last(), c.sent) << c.entry.toStdString();
        // chopped(2) leaves out the closing "\r\n". The cast to uchar keeps bytes from 0x80 up
        // from comparing as negative where char is signed.
        for (char b : server.received().last().chopped(2))
            EXPECT_GE(uchar(b), 0x20);
    }

    // Nothing left once the control characters are gone: no look-up at all.
    EXPECT_EQ(client.LookUp(QString("\r\n\t ") + QChar(0)), WhoisClient::Outcome::EmptyEntry);
    // Both counts still stand at 5, one for each case above, so the blank entry reached neither
    // the resolver nor the server.
    EXPECT_EQ(server.connectionsAccepted(), n);
    EXPECT_EQ(resolver->asked.size(), n);
}

TEST_F(WhoisTest, ADottedAddressIsQueriedByItsHostName)
{
    resolver->names.insert("192.0.2.7", "host7.example.org");
    EXPECT_EQ(lookUpAndWait(" 192.0.2.7 "), WhoisClient::Outcome::Sent);
    EXPECT_EQ(shown.domain, "host7.example.org");
    EXPECT_EQ(shown.address, "192.0.2.7");
    EXPECT_EQ(server.received().value(0), QByteArray("host7.example.org\r\n"));
    // One reverse look-up and nothing more: the name found is not resolved back, as the address is
    // already known.
    EXPECT_EQ(resolver->asked, QStringList({"addr:192.0.2.7"}));

    // Any character other than a digit or "." makes it a name.
    for (const QString &name : {QString("1-2.example"), QString("192.0.2.7a")}) {
        // Emptied on each round so that the checks below see this name's question only and not the
        // host name found earlier.
        resolver->asked.clear();
        shown.domain.clear();
        EXPECT_EQ(lookUpAndWait(name), WhoisClient::Outcome::Sent);
        EXPECT_EQ(resolver->asked, QStringList({"name:" + name}));
        EXPECT_EQ(shown.domain, QString()) << "a name is queried as entered";
        EXPECT_EQ(server.received().last(), (name + "\r\n").toLatin1());
    }
}

TEST_F(WhoisTest, AnAddressWithoutANameIsNotQueried)
{
    // A definite "no name" ends at once; a resolver that never answers is given three bounded tries.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.LookUp("192.0.2.99"), WhoisClient::Outcome::AddressWithoutName);
    // Well below the time of even one full try, so a definite answer is seen not to be waited out
    // or repeated.
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_EQ(resolver->asked.size(), 1);

    resolver->silent.append("192.0.2.98");
    resolver->asked.clear();
    clock.restart();
    EXPECT_EQ(client.LookUp("192.0.2.98"), WhoisClient::Outcome::AddressWithoutName);
    // Three tries in at least 850 ms means about 283 ms or more for each, so the tries are real
    // waits and not three quick calls.
    EXPECT_GE(clock.elapsed(), 850);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(resolver->asked.size(), 3);
    // Covers both look-ups: without a host name there is nothing to send, so no connection is
    // made.
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_FALSE(client.isRunning());
}

TEST_F(WhoisTest, ANameThatDoesNotResolveInTimeIsStillQueried)
{
    // Unlike an address without a name, an unresolved name can still be sent, since the query
    // holds the name itself. Only the address stays empty.
    resolver->silent.append("slow.example");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lookUpAndWait("slow.example"), WhoisClient::Outcome::Sent);
    EXPECT_GE(clock.elapsed(), 280) << "a real wait for the name";
    EXPECT_EQ(shown.address, QString());
    EXPECT_EQ(server.received().value(0), QByteArray("slow.example\r\n"));
}

TEST_F(WhoisTest, TheServerSettingMayBeAName)
{
    WhoisServer = "localhost"; // resolved from the hosts file
    EXPECT_EQ(lookUpAndWait("example.org"), WhoisClient::Outcome::Sent);
    EXPECT_TRUE(shown.response.endsWith(shownAnswer));
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(WhoisTest, ASilentServerIsGivenUpAfterTheIdleTime)
{
    server.setMode(ScriptedWhoisServer::Mode::Silent);
    // This value also appears in the message checked below.
    WhoisIdleSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.LookUp("example.org"), WhoisClient::Outcome::Sent);
    // LookUp is finished at this point, so the idle time is watched from the event loop, which
    // WaitUntil keeps running.
    EXPECT_FALSE(client.isRunning()) << "the look-up returns once the query is out";
    // Giving up also emits answerEnded, so whoever waits for the end is released even without an
    // answer.
    ASSERT_TRUE(WaitUntil([&] { return shown.ended > 0; }, 5));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_TRUE(shown.response.contains("sent nothing for 1 seconds")) << shown.response.toStdString();
    // The server notices the close only after the client has made it, hence a wait and not a
    // direct check.
    EXPECT_TRUE(WaitUntil([&] { return server.openConnections() == 0; }, 3)) << "the connection is closed";
    EXPECT_EQ(server.received().value(0), QByteArray("example.org\r\n"));
}

TEST_F(WhoisTest, ARefusedConnectionIsShownAndNotCalledATimeOut)
{
    // Port 0 lets the system pick a free port. Once the listener is closed nothing answers there,
    // so the connection is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    WhoisPort = closed.serverPort();
    closed.close();
    EXPECT_EQ(client.LookUp("example.org"), WhoisClient::Outcome::ConnectFailed);
    // Only the start is compared, because the reason that follows can differ between systems.
    EXPECT_TRUE(shown.response.startsWith("Connecting to 127.0.0.1...   Connection failed: ")) << shown.response.toStdString();
    EXPECT_FALSE(client.isRunning());
}

TEST_F(WhoisTest, AnEndlessAnswerIsCutOff)
{
    // Short lines, and one endless line without any line end: both stop at the cap.
    const struct {
        const char *what;
        // The first line is 101 bytes with its line end; the second is 1 MiB with none, so a limit
        // applied only at line ends would not stop it.
        QByteArray line;
    } cases[] = {{"lines", QByteArray(99, 'x') + "\r\n"}, {"no line end", QByteArray(1 << 20, 'y')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied so that the size checks measure this round's text alone.
        shown.response.clear();
        QByteArray big;
        // Built up to at least three times the limit, so an answer shown in full would clearly
        // fail the upper bound below.
        while (big.size() < 3 * WhoisClient::AnswerLimit)
            big += c.line;
        server.setAnswer(big);
        EXPECT_EQ(lookUpAndWait("example.org"), WhoisClient::Outcome::Sent);
        // The text may pass the limit by one line still being gathered, at most LineCap, plus 1000
        // characters for the connecting text and the closing notice.
        EXPECT_LT(shown.response.size(), WhoisClient::AnswerLimit + IPPort::LineCap + 1000);
        EXPECT_GT(shown.response.size(), WhoisClient::AnswerLimit / 2) << "what came is shown up to the cap";
        EXPECT_TRUE(shown.response.contains("not shown: it is too long"));
    }
}
