// noxnamed at the frame level: exact replies, the recorded address, the password's secrecy, notes
// kept when their reply does not arrive, and the bounds that keep one client from stopping the
// server answering another.
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nameserver/noxnamed_support.h"

using namespace nox;
using namespace nox::test;

namespace {

// A reply frame as the server sends it: each text the client shows as it is ends with its own
// line end; a note ("NOX_RMSG") travels exactly as it was left.
QString frame(const char *word, const QString &payload)
{
    const QLatin1String w(word);
    return BuildFrame(w, w == QLatin1String("NOX_RMSG") ? payload : payload + QStringLiteral("\r\n"));
}

const QString kAlice = QStringLiteral("alice@example.org");

// Unlike the client tests, this fixture starts no server by itself, since tests need different
// options. A test calls startServer() first and then, where it needs her, registerAlice();
// otherClientServed() can succeed only after both, because it looks for alice at 127.0.0.1.
class NoxnamedRequestTest : public NoxnamedTest {
protected:
    // alice registered from 127.0.0.1.
    void registerAlice()
    {
        const RawReply r = RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"),
                                                           QStringLiteral("alicepw")));
        ASSERT_TRUE(r.text.contains(QStringLiteral("IP For You Is -127.0.0.1-"))) << r.text.toStdString();
    }
    // A look-up of alice from another client (127.0.0.9), answered in full.
    bool otherClientServed()
    {
        const RawReply r = RawRequest(port(), RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("zed@example.org"),
                                                           QString(), QStringLiteral("alice@example.org")),
                                      QStringLiteral("127.0.0.9"));
        // Both the answer and the server's closing of the connection are asked for; a reply on a
        // connection left hanging does not count.
        return r.closedByServer && r.text.contains(QStringLiteral("IP Is -127.0.0.1-"));
    }
};

} // namespace

TEST_F(NoxnamedRequestTest, EachRequestGetsItsExactReply)
{
    startServer();
    registerAlice();
    struct Case {
        const char *name;
        QByteArray request;
        QString reply;
    };
    // The rows run in order against one server and share its database. Alice gets no note here,
    // hence her "0 Notes Found."; jean-luc gets one but has no account, hence the refused fetch.
    // In the row with the success words the reply repeats the target in lower case, so a search
    // for "IP Is -" does not find an address in it.
    const Case cases[] = {
        {"registration without an e-mail address", RequestFrame(QStringLiteral("NOX_RADD"), QString(), QStringLiteral("pw")),
         frame("NOX_RADD", QStringLiteral("Registration Refused. No E-mail Address Given."))},
        {"registration without a password", RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("new@example.org"), QString()),
         frame("NOX_RADD", QStringLiteral("Registration Refused. No Password Given."))},
        {"registration again with the same password",
         RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw")),
         frame("NOX_RADD", QStringLiteral("Address Registered. IP For You Is -127.0.0.1- (alice@example.org)"))},
        {"look-up of a hyphenated address: the address stands between the first two hyphens",
         RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"), QString(), QStringLiteral("alice@example.org")),
         frame("NOX_SADD", QStringLiteral("User Found. IP Is -127.0.0.1- For alice@example.org."))},
        {"look-up whose target holds the success words",
         RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"), QString(), QStringLiteral("IP Is -6.6.6.6-")),
         frame("NOX_SADD", QStringLiteral("User ip is -6.6.6.6- Not Found."))},
        {"note without a recipient", NoteFrame(QString(), QStringLiteral("text")),
         frame("NOX_SADD", QStringLiteral("Note Not Left. No Recipient Given."))},
        {"note", NoteFrame(QStringLiteral("jean-luc@example.org"), QStringLiteral("hello")),
         frame("NOX_SADD", QStringLiteral("Note Left. IP Is -- For jean-luc@example.org."))},
        {"fetch for an address without an account", FetchFrame(QStringLiteral("jean-luc@example.org"), QStringLiteral("pw")),
         frame("NOX_SADD", QStringLiteral("Notes Not Checked. This Address Is Not Registered."))},
        {"fetch with the password", FetchFrame(QStringLiteral("alice@example.org"), QStringLiteral("alicepw")),
         frame("NOX_AMSG", QStringLiteral("0 Notes Found.")) + frame("NOX_SADD", QStringLiteral("Messages Checked. IP Is --"))},
        {"unknown word", RequestFrame(QStringLiteral("NOX_TEXT"), QStringLiteral("a@b.c"), QStringLiteral("pw")),
         frame("NOX_SADD", QStringLiteral("Request Refused. Unknown Request."))},
        {"not the protocol", QByteArray("GET / HTTP/1.0\r\n\r\n"), QString()},
        {"a word that would start a log line of its own", RequestFrame(QStringLiteral("NOX\r\nFAK"), QStringLiteral("a@b.c"), QString()),
         frame("NOX_SADD", QStringLiteral("Request Refused. Unknown Request."))},
    };
    for (const Case &c : cases) {
        // A new connection for each row, as the server closes after its reply. Input that is not
        // the protocol at all is closed with no text.
        const RawReply r = RawRequest(port(), c.request);
        EXPECT_EQ(r.text, c.reply) << c.name;
        EXPECT_TRUE(r.closedByServer) << c.name;
    }
    // After all the odd requests above, an ordinary one must still be answered.
    EXPECT_TRUE(otherClientServed());
    EXPECT_TRUE(server.log().contains(QStringLiteral(" NOX_TEXT 127.0.0.1 refused: unknown word\n")));
    // The word sent was "NOX", a line break and "FAK". Written raw, it would put "FAK" at the
    // start of a line and so let a client forge log entries.
    EXPECT_FALSE(server.log().contains(QStringLiteral("\nFAK"))) << server.log().toStdString();
}

TEST_F(NoxnamedRequestTest, TheAddressRecordedIsTheConnectionsOwn)
{
    startServer();
    // Every field that could carry an address names another one.
    const QStringList fields = {QStringLiteral("10.9.8.7"), QStringLiteral("carol@example.org"), QStringLiteral("10.9.8.7"),
                                QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.7"),
                                QStringLiteral("carolpw"), QStringLiteral("10.9.8.7")};
    // The replacement puts one more address between hyphens right before the end mark, the form in
    // which the server's own replies carry an address.
    const RawReply r = RawRequest(port(), toAnsi(BuildFieldsFrame(QStringLiteral("NOX_RADD"), fields) .replace(
                                                 QStringLiteral("~@~@"), QStringLiteral("-10.9.8.7-~@~@"))),
                                  QStringLiteral("127.0.0.3"));
    EXPECT_EQ(r.text, frame("NOX_RADD", QStringLiteral("Address Registered. IP For You Is -127.0.0.3- (carol@example.org)")));
    const RawReply found = RawRequest(port(), RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"),
                                                           QString(), QStringLiteral("carol@example.org")));
    EXPECT_TRUE(found.text.contains(QStringLiteral("IP Is -127.0.0.3-"))) << found.text.toStdString();
}

TEST_F(NoxnamedRequestTest, ThePasswordReachesNoLogReplyOrDatabase)
{
    startServer();
    // Unusual enough that a match in a log or database file would not be chance.
    const QString secret = QStringLiteral("Zq8#pw77");
    QString replies;
    // Registration and fetch are each sent with the right password and with a wrong one, then a
    // look-up that carries the password too. The wrong one is the secret plus "x", so a single
    // search for the secret finds either of them.
    for (const QByteArray &request :
         {RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("p@example.org"), secret),
          RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("p@example.org"), secret + u'x'),
          FetchFrame(QStringLiteral("p@example.org"), secret), FetchFrame(QStringLiteral("p@example.org"), secret + u'x'),
          RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("p@example.org"), secret, QStringLiteral("p@example.org"))})
        replies += RawRequest(port(), request).text;
    // These two make sure that requests were both accepted and refused; without them the searches
    // below could pass because nothing had happened.
    EXPECT_TRUE(replies.contains(QStringLiteral("IP For You Is"))) << replies.toStdString();
    EXPECT_TRUE(replies.contains(QStringLiteral("Wrong Password"))) << replies.toStdString();
    // Stopped before the files are read, so that they are no longer being written.
    ASSERT_TRUE(server.stop());
    EXPECT_FALSE(replies.contains(secret));
    EXPECT_FALSE(server.log().contains(secret)) << server.log().toStdString();
    EXPECT_TRUE(server.log().contains(QStringLiteral("NOX_RADD 127.0.0.1 refused: wrong password")));
    // SQLite's write-ahead log can hold pages not yet moved into the main file, so it is searched
    // too. It may be missing after an orderly stop, in which case it is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(database() + suffix);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(toAnsi(secret))) << "in " << (database() + suffix).toStdString();
        if (suffix.isEmpty()) {
            // Asked of the main file only. It also shows that the account really is in the bytes
            // just searched.
            EXPECT_TRUE(bytes.contains("$argon2id$")) << "stored as a salted slow hash";
        }
    }
}

TEST_F(NoxnamedRequestTest, NotesWhoseReplyWasNotTakenStayForTheNextFetch)
{
    startServer({QStringLiteral("--max-note"), QStringLiteral("6100")}); // notes longer than the client's
    registerAlice();
    // Enough notes that the reply cannot fit into a small receive buffer.
    const QString body = QString(6000, u'n');
    for (int i = 0; i < 6; ++i) {
        const RawReply left = RawRequest(port(), NoteFrame(QStringLiteral("alice@example.org"), body + QString::number(i)),
                                         QStringLiteral("127.0.0.%1").arg(10 + i));
        ASSERT_TRUE(left.text.contains(QStringLiteral("Note Left."))) << left.text.toStdString();
    }
    // A client that asks for the notes, takes only the first bytes and drops the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 2048;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const QByteArray fetch = FetchFrame(QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(::send(fd, fetch.constData(), size_t(fetch.size()), 0), fetch.size());
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the reply began";
    char first[64];
    EXPECT_GT(::recv(fd, first, sizeof first, 0), 0);
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    EXPECT_TRUE(server.waitForLog(QStringLiteral("NOX_RMSG 127.0.0.1 dropped: 6 notes kept"), 5)) << server.log().toStdString();

    const RawReply again = RawRequest(port(), FetchFrame(QStringLiteral("alice@example.org"), QStringLiteral("alicepw")));
    QString expected;
    for (int i = 0; i < 6; ++i)
        expected += frame("NOX_RMSG", body + QString::number(i));
    expected += frame("NOX_AMSG", QStringLiteral("6 Notes Found.")) + frame("NOX_SADD", QStringLiteral("Messages Checked. IP Is --"));
    EXPECT_EQ(again.text, expected);
    EXPECT_TRUE(server.waitForLog(QStringLiteral("delivered 6 notes"), 5));
}

TEST_F(NoxnamedRequestTest, AHugeFrameIsRefusedWhileAnotherClientIsServed)
{
    startServer();
    registerAlice();
    // Never terminated, far past the cap.
    std::unique_ptr<QTcpSocket> flood = OpenFrom(port(), QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(flood);
    // With no "~@~@" the frame never completes, so the server has to refuse by the amount received
    // and cannot wait for the end.
    flood->write(toAnsi(ProtocolTag + QStringLiteral("NOX_LMSG~!") + QString(40000, u'x')));
    flood->waitForBytesWritten(3000);
    const RawReply r = ReadToClose(*flood);
    // The refusal must still reach a client that has sent far more than the server accepts.
    EXPECT_EQ(r.text, frame("NOX_SADD", QStringLiteral("Request Refused. Request Too Large.")));
    EXPECT_TRUE(r.closedByServer);
    // A complete frame past the cap, in one piece.
    const RawReply whole = RawRequest(port(), NoteFrame(QStringLiteral("alice@example.org"), QString(17000, u'y')),
                                      QStringLiteral("127.0.0.2"));
    // This frame does have its end mark, so the size has to be checked for complete frames as
    // well, not just for those still growing.
    EXPECT_EQ(whole.text, frame("NOX_SADD", QStringLiteral("Request Refused. Request Too Large.")));
    EXPECT_TRUE(otherClientServed());
    // Alice was the recipient of the oversized note, so an empty mailbox shows that it was not
    // kept, not even cut short.
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("alice@example.org"), QStringLiteral("alicepw"))).text,
              frame("NOX_AMSG", QStringLiteral("0 Notes Found.")) + frame("NOX_SADD", QStringLiteral("Messages Checked. IP Is --")))
        << "nothing of the refused frames was stored";
}

TEST_F(NoxnamedRequestTest, AnUnfinishedFrameIsClosedAfterTheIdleTime)
{
    // One second instead of the default, to keep the test short.
    startServer({QStringLiteral("--idle-seconds"), QStringLiteral("1")});
    registerAlice();
    std::unique_ptr<QTcpSocket> slow = OpenFrom(port(), QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(slow);
    // Starts like a proper look-up but lacks the end mark, so the server goes on waiting for the
    // rest.
    slow->write(toAnsi(ProtocolTag + QStringLiteral("NOX_SADD~!never")));
    slow->waitForBytesWritten(3000);
    EXPECT_TRUE(otherClientServed()) << "served while the other frame hangs";
    const RawReply r = ReadToClose(*slow, 4);
    EXPECT_TRUE(r.closedByServer);
    // An unfinished request gets no reply text; the reason for closing is found in the log alone.
    EXPECT_EQ(r.text, QString());
    EXPECT_TRUE(server.log().contains(QStringLiteral("IDLE 127.0.0.2 closed: no complete request in time"))) << server.log().toStdString();
}

TEST_F(NoxnamedRequestTest, ConnectionsBeyondTheBoundsAreClosedAtOnce)
{
    struct Case {
        const char *name;
        QStringList options;
        bool otherServedMeanwhile; // the bound is per address: another address goes on being served
    };
    const Case cases[] = {
        {"per address", {QStringLiteral("--max-per-address"), QStringLiteral("3")}, true},
        {"in all", {QStringLiteral("--max-connections"), QStringLiteral("3"), QStringLiteral("--idle-seconds"), QStringLiteral("1")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts a new server on the same database. Alice then exists already in the
        // second round, and registering her again with the same password gives the same success
        // text.
        startServer(c.options);
        registerAlice();
        // The sockets are kept here because a connection that went out of scope would close and
        // give its place back.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(OpenFrom(port(), QStringLiteral("127.0.0.2")));
            ASSERT_TRUE(held.back());
        }
        std::unique_ptr<QTcpSocket> extra = OpenFrom(port(), QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(extra);
        // The request is complete and valid, so a close without an answer cannot be put down to
        // what was sent.
        extra->write(RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"), QString(), kAlice));
        const RawReply refused = ReadToClose(*extra, 3);
        EXPECT_TRUE(refused.closedByServer);
        EXPECT_EQ(refused.text, QString());
        if (c.otherServedMeanwhile) {
            EXPECT_TRUE(otherClientServed());
        } else {
            // Once the idle ones are closed, others are served again.
            for (auto &h : held)
                EXPECT_TRUE(ReadToClose(*h, 4).closedByServer);
            EXPECT_TRUE(otherClientServed());
        }
        // A connection closed for idleness is logged as IDLE, so this line shows that the extra
        // one was turned away by a bound.
        EXPECT_TRUE(server.log().contains(QStringLiteral("CONNECT 127.0.0.2 refused:"))) << server.log().toStdString();
        held.clear();
        // Ends this round's server, so that the next round can start one with its own options.
        server.kill();
    }
}

TEST_F(NoxnamedRequestTest, NoteFloodsAndFullMailboxesAreRefused)
{
    // Two bounds at once: two notes a second from one sending address, and three notes waiting for
    // one recipient. The steps below use changing senders and recipients so that each refusal has
    // a single cause.
    startServer({QStringLiteral("--notes-per-second"), QStringLiteral("2"), QStringLiteral("--max-waiting-notes"), QStringLiteral("3")});
    registerAlice();
    const QString tooFast = frame("NOX_SADD", QStringLiteral("Note Not Left. Too Many Notes At Once; Try Again In A Moment."));
    const QString left = frame("NOX_SADD", QStringLiteral("Note Left. IP Is -- For bob@example.org."));
    QStringList fromOne;
    for (int i = 0; i < 3; ++i)
        fromOne << RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("n%1").arg(i)),
                              QStringLiteral("127.0.0.2")).text;
    // n0 and n1 are stored and n2 is the third within the second, so bob now has two notes
    // waiting.
    EXPECT_EQ(fromOne, QStringList({left, left, tooFast}));
    // This is bob's third note and fills his mailbox. It would be refused if the rejected n2 had
    // been counted as waiting.
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("other")), QStringLiteral("127.0.0.3")).text,
              left)
        << "another address still leaves its note";
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("one more")), QStringLiteral("127.0.0.4")).text,
              frame("NOX_SADD", QStringLiteral("Note Not Left. Too Many Notes Are Waiting For bob@example.org.")));
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("alice@example.org"), QStringLiteral("hi")), QStringLiteral("127.0.0.4")).text,
              frame("NOX_SADD", QStringLiteral("Note Left. IP Is -- For alice@example.org.")))
        << "another recipient still gets notes";
    QThread::msleep(1100);
    // Sent to carol because bob's mailbox is still full and would refuse the note for the other
    // reason.
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("carol@example.org"), QStringLiteral("later")), QStringLiteral("127.0.0.2")).text,
              frame("NOX_SADD", QStringLiteral("Note Left. IP Is -- For carol@example.org.")))
        << "a second later the first address may leave notes again";
}
