// noxnamed under floods, each from several loopback addresses, with another peer's request timed
// while the flood runs: registrations hung up at once, password guessing, notes that fill a box or
// the store, idle connections that hold every place. Also the rights of the database files and
// addresses that differ only in case, in a new database and in one of the earlier layout.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "nameserver/core/Passwords.h"
#include "nameserver/noxnamed_support.h"

using namespace nox;
using namespace nox::test;

namespace {

// A reply of the server with its text (each shown reply ends its line), and a delivered note.
QString reply(const char *word, const QString &text)
{
    return BuildFrame(QLatin1String(word), text + QStringLiteral("\r\n"));
}
QString note(const QString &text)
{
    return BuildFrame(QStringLiteral("NOX_RMSG"), text);
}
QString from(int last)
{
    return QStringLiteral("127.0.0.%1").arg(last);
}
QByteArray registration(const QString &email, const QString &password)
{
    return RequestFrame(QStringLiteral("NOX_RADD"), email, password);
}
QByteArray lookUp(const QString &email)
{
    return RequestFrame(QStringLiteral("NOX_SADD"), QStringLiteral("z@example.org"), QString(), email);
}
const QString kNoNotes = reply("NOX_AMSG", QStringLiteral("0 Notes Found.")) +
                         reply("NOX_SADD", QStringLiteral("Messages Checked. IP Is --"));

// A plain socket from a loopback address, connected (within a second) or -1.
int connectFrom(quint16 port, const QString &address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
    if (ok && ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        ok = errno == EINPROGRESS && ::poll(&p, 1, 1000) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags);
    return fd;
}

// A request sent and the connection closed at once, without waiting for the reply.
void sendAndHangUp(quint16 port, const QString &address, const QByteArray &request)
{
    const int fd = connectFrom(port, address);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    ::close(fd);
}

struct TimedReply {
    QString text;
    double seconds = 0;
};
TimedReply timedRequest(quint16 port, const QByteArray &request, const QString &address)
{
    QElapsedTimer t;
    t.start();
    const RawReply r = RawRequest(port, request, address);
    return {r.text, t.elapsed() / 1000.0};
}

// Rows of a query on the database file, every column as text.
QList<QStringList> rows(const QString &file, const QString &sql)
{
    QList<QStringList> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i).toString();
                    out << row;
                }
            } else {
                out << QStringList{QStringLiteral("<query failed>")};
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return out;
}
bool run(const QString &file, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements)
            ok = ok && q.exec(sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    return ok;
}

class NoxnamedFloodTest : public NoxnamedTest {
protected:
    void registerAs(const QString &email, const QString &password, const QString &address = from(1))
    {
        const RawReply r = RawRequest(port(), registration(email, password), address);
        ASSERT_TRUE(r.text.contains(QStringLiteral("IP For You Is -") + address + u'-')) << r.text.toStdString();
    }
    int lines(const QString &text) { return int(server.log().count(text)); }
};

} // namespace

// ---- Registrations ----

TEST_F(NoxnamedFloodTest, RegistrationsHungUpAtOnceMakeNoAccountsAndDelayNoRealOne)
{
    startServer();
    // 480 registrations of new addresses, from eight addresses, each hung up right after sending.
    for (int i = 0; i < 480; ++i)
        sendAndHangUp(port(), from(2 + i % 8), registration(QStringLiteral("flood%1@example.org").arg(i), QStringLiteral("pw")));
    const TimedReply real = timedRequest(port(), registration(QStringLiteral("real@example.org"), QStringLiteral("realpw")), from(60));
    EXPECT_EQ(real.text, reply("NOX_RADD", QStringLiteral("Address Registered. IP For You Is -127.0.0.60- (real@example.org)")));
    EXPECT_LT(real.seconds, 4.0) << "answered while the flood's work drains";
    const TimedReply fetch = timedRequest(port(), FetchFrame(QStringLiteral("real@example.org"), QStringLiteral("realpw")), from(61));
    EXPECT_EQ(fetch.text, kNoNotes);
    EXPECT_LT(fetch.seconds, 4.0);
    ASSERT_TRUE(server.stop(10));
    const QList<QStringList> made = rows(database(), QStringLiteral("SELECT COUNT(*) FROM accounts WHERE email LIKE 'flood%'"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_LE(made[0][0].toInt(), 3) << "the work of clients that had left was dropped";
}

TEST_F(NoxnamedFloodTest, NewAccountsFromOneAddressAreLimitedButRenewalsAndOtherAddressesAreNot)
{
    startServer(); // ten new accounts from one address in an hour
    QStringList replies;
    for (int i = 0; i < 12; ++i)
        replies << RawRequest(port(), registration(QStringLiteral("user%1@example.org").arg(i), QStringLiteral("pw")), from(2)).text;
    const QString limited = reply("NOX_RADD", QStringLiteral("Registration Refused. Too Many New Accounts From This Address; Try Again Later."));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(replies[i], i < 10 ? reply("NOX_RADD", QStringLiteral("Address Registered. IP For You Is -127.0.0.2- (user%1@example.org)").arg(i))
                                     : limited)
            << i;
    }
    EXPECT_TRUE(RawRequest(port(), registration(QStringLiteral("user0@example.org"), QStringLiteral("pw")), from(2))
                    .text.contains(QStringLiteral("IP For You Is -127.0.0.2-")))
        << "an existing account is still renewed";
    EXPECT_TRUE(RawRequest(port(), registration(QStringLiteral("user11@example.org"), QStringLiteral("pw")), from(3))
                    .text.contains(QStringLiteral("IP For You Is -127.0.0.3-")))
        << "another address may still register";
    EXPECT_EQ(RawRequest(port(), lookUp(QStringLiteral("user10@example.org"))).text,
              reply("NOX_SADD", QStringLiteral("User user10@example.org Not Found.")));
}

TEST_F(NoxnamedFloodTest, PasswordChecksBeyondTheQueueAreToldTheServerIsBusy)
{
    startServer({QStringLiteral("--max-hashing"), QStringLiteral("2")});
    // Six registrations that wait for their replies, all sent before the first hash is done.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(OpenFrom(port(), from(2 + i / 2)));
        ASSERT_TRUE(clients.back());
    }
    for (int i = 0; i < 6; ++i) {
        clients[size_t(i)]->write(registration(QStringLiteral("q%1@example.org").arg(i), QStringLiteral("pw")));
        clients[size_t(i)]->flush();
    }
    int registered = 0, busy = 0;
    for (auto &c : clients) {
        const RawReply r = ReadToClose(*c, 5);
        EXPECT_TRUE(r.closedByServer);
        registered += r.text.contains(QStringLiteral("IP For You Is")) ? 1 : 0;
        busy += r.text == reply("NOX_RADD", QStringLiteral("Server Busy. Please Try Again In A Moment.")) ? 1 : 0;
    }
    EXPECT_EQ(registered + busy, 6);
    EXPECT_GE(registered, 2);
    EXPECT_GE(busy, 2);
    EXPECT_TRUE(RawRequest(port(), registration(QStringLiteral("later@example.org"), QStringLiteral("pw")), from(9))
                    .text.contains(QStringLiteral("IP For You Is")))
        << "served once the queue has room";
}

// ---- Password guessing ----

TEST_F(NoxnamedFloodTest, WrongPasswordsAreSlowedThenRefusedWithoutLockingTheOwnerOutElsewhere)
{
    startServer({QStringLiteral("--slow-after-failures"), QStringLiteral("2"), QStringLiteral("--failures-per-address"),
                 QStringLiteral("4"), QStringLiteral("--failures-per-account"), QStringLiteral("4"),
                 QStringLiteral("--lockout-seconds"), QStringLiteral("8")});
    registerAs(QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    registerAs(QStringLiteral("bob@example.org"), QStringLiteral("bobpw"));
    const QString wrong = reply("NOX_SADD", QStringLiteral("Notes Not Checked. Wrong Password."));
    const QString tooMany = reply("NOX_SADD", QStringLiteral("Notes Not Checked. Too Many Wrong Passwords; Try Again Later."));
    auto fetch = [&](const char *email, const char *password, int address) {
        return timedRequest(port(), FetchFrame(QLatin1String(email), QLatin1String(password)), from(address));
    };

    // One address guesses alice's password: the first two answers come at once, then later.
    struct Guess {
        double atLeast, below;
    };
    const Guess guesses[] = {{0, 0.9}, {0, 0.9}, {0.9, 3}, {1.9, 4}};
    for (const Guess &g : guesses) {
        const TimedReply r = fetch("alice@example.org", "guess", 2);
        EXPECT_EQ(r.text, wrong);
        EXPECT_GE(r.seconds, g.atLeast);
        EXPECT_LT(r.seconds, g.below);
    }
    // Now that address is refused without a check, even with the right password, for both words.
    TimedReply r = fetch("alice@example.org", "alicepw", 2);
    EXPECT_EQ(r.text, tooMany);
    EXPECT_LT(r.seconds, 0.9);
    EXPECT_EQ(RawRequest(port(), registration(QStringLiteral("alice@example.org"), QStringLiteral("alicepw")), from(2)).text,
              reply("NOX_RADD", QStringLiteral("Registration Refused. Too Many Wrong Passwords; Try Again Later.")));
    // The owner, elsewhere, still gets in.
    EXPECT_EQ(fetch("alice@example.org", "alicepw", 1).text, kNoNotes);

    // Guesses at bob from four addresses, one each: the account is now refused to those addresses.
    for (int a = 3; a <= 6; ++a)
        EXPECT_EQ(fetch("bob@example.org", "guess", a).text, wrong) << a;
    EXPECT_EQ(fetch("bob@example.org", "bobpw", 3).text, tooMany) << "an address that guessed at bob";
    EXPECT_EQ(fetch("bob@example.org", "bobpw", 7).text, kNoNotes) << "an address that did not";
    EXPECT_EQ(fetch("bob@example.org", "bobpw", 1).text, kNoNotes);

    // A while later the guessing address is checked again.
    QDeadlineTimer deadline(12000);
    QString later;
    while (!deadline.hasExpired() && (later = fetch("alice@example.org", "alicepw", 2).text) != kNoNotes)
        QThread::msleep(500);
    EXPECT_EQ(later, kNoNotes);
    EXPECT_FALSE(server.log().contains(QStringLiteral("alicepw")));
}

// ---- Notes ----

TEST_F(NoxnamedFloodTest, AFewAddressesCannotFillABoxAgainstAFriend)
{
    startServer(); // 100 notes may wait for one recipient
    registerAs(QStringLiteral("bob@example.org"), QStringLiteral("bobpw"));
    int left = 0;
    for (int a = 10; a < 44; ++a) {
        for (int i = 0; i < 3; ++i)
            left += RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("spam %1 %2").arg(a).arg(i)), from(a))
                        .text.contains(QStringLiteral("Note Left.")) ? 1 : 0;
    }
    EXPECT_LT(left, 100);
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("from a friend")), from(99)).text,
              reply("NOX_SADD", QStringLiteral("Note Left. IP Is -- For bob@example.org.")));
    EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QStringLiteral("spam again")), from(43)).text,
              reply("NOX_SADD", QStringLiteral("Note Not Left. Enough Of Your Notes Are Waiting For bob@example.org.")));
    const RawReply fetched = RawRequest(port(), FetchFrame(QStringLiteral("bob@example.org"), QStringLiteral("bobpw")));
    EXPECT_TRUE(fetched.text.contains(note(QStringLiteral("from a friend"))));
    EXPECT_TRUE(fetched.text.contains(reply("NOX_AMSG", QStringLiteral("%1 Notes Found.").arg(left + 1)))) << fetched.text.toStdString();
}

TEST_F(NoxnamedFloodTest, NotesAreBoundedBySizeSenderAndStore)
{
    const QString tooLong = reply("NOX_SADD", QStringLiteral("Note Not Left. The Note Is Too Long."));
    {
        SCOPED_TRACE("a note's size (4000 characters)");
        startServer();
        EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QString(4001, u'x'))).text, tooLong);
        EXPECT_EQ(RawRequest(port(), NoteFrame(QStringLiteral("bob@example.org"), QString(4000, u'x'))).text,
                  reply("NOX_SADD", QStringLiteral("Note Left. IP Is -- For bob@example.org.")));
        server.kill();
    }
    {
        SCOPED_TRACE("the notes one address has waiting for everyone");
        startServer({QStringLiteral("--notes-per-address"), QStringLiteral("4"), QStringLiteral("--notes-per-second"), QStringLiteral("100")});
        QStringList replies;
        for (int i = 0; i < 5; ++i)
            replies << RawRequest(port(), NoteFrame(QStringLiteral("r%1@example.org").arg(i), QStringLiteral("n")), from(2)).text;
        EXPECT_EQ(replies.mid(0, 4).filter(QStringLiteral("Note Left.")).size(), 4);
        EXPECT_EQ(replies[4], reply("NOX_SADD", QStringLiteral("Note Not Left. Too Many Of Your Notes Are Waiting; Try Again Later.")));
        EXPECT_TRUE(RawRequest(port(), NoteFrame(QStringLiteral("r4@example.org"), QStringLiteral("n")), from(3))
                        .text.contains(QStringLiteral("Note Left.")));
        server.kill();
    }
    {
        SCOPED_TRACE("the store");
        startServer({QStringLiteral("--max-store-mb"), QStringLiteral("1"), QStringLiteral("--notes-per-second"), QStringLiteral("1000"),
                     QStringLiteral("--notes-per-address"), QStringLiteral("1000")});
        const QString full = reply("NOX_SADD", QStringLiteral("Note Not Left. The Server Holds Too Many Notes; Try Again Later."));
        int left = 0;
        QString last;
        while (left < 600 && (last = RawRequest(port(), NoteFrame(QStringLiteral("s%1@example.org").arg(left), QString(3900, u'z')),
                                                from(2 + left % 20)).text) != full)
            ++left;
        EXPECT_EQ(last, full);
        EXPECT_GT(left, 100);
        EXPECT_LT(left, 300);
        EXPECT_EQ(RawRequest(port(), lookUp(QStringLiteral("nobody@example.org")), from(40)).text,
                  reply("NOX_SADD", QStringLiteral("User nobody@example.org Not Found.")))
            << "the server goes on answering";
        ASSERT_TRUE(server.stop());
        EXPECT_LE(QFileInfo(database()).size(), 2 * 1024 * 1024);
    }
}

TEST_F(NoxnamedFloodTest, NotesExpireAfter30Days)
{
    startServer();
    registerAs(QStringLiteral("bob@example.org"), QStringLiteral("bobpw"));
    ASSERT_TRUE(server.stop());
    // Left 31 and 29 days ago: for bob, and for an address nobody registered.
    ASSERT_TRUE(run(database(), {
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('bob@example.org', 'old', strftime('%s','now') - 31 * 86400)"),
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('bob@example.org', 'recent', strftime('%s','now') - 29 * 86400)"),
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('ghost@example.org', 'old', strftime('%s','now') - 31 * 86400)"),
    }));
    startServer();
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("bob@example.org"), QStringLiteral("bobpw"))).text,
              note(QStringLiteral("recent")) + reply("NOX_AMSG", QStringLiteral("1 Note Found.")) +
                  reply("NOX_SADD", QStringLiteral("Messages Checked. IP Is --")));
    EXPECT_TRUE(server.log().contains(QStringLiteral("EXPIRE - deleted 2 notes older than 30 days"))) << server.log().toStdString();
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(rows(database(), QStringLiteral("SELECT COUNT(*) FROM notes")), QList<QStringList>({{QStringLiteral("0")}}));
}

// ---- Connections ----

TEST_F(NoxnamedFloodTest, IdleConnectionsFromManyAddressesShutOutNoLookUpAndLogBriefly)
{
    startServer({QStringLiteral("--max-connections"), QStringLiteral("48")});
    registerAs(QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    const int logBefore = lines(QStringLiteral("\n"));
    // Sixteen addresses each try to hold eight idle connections, renewing every closed one.
    std::atomic<bool> stop{false};
    std::thread attack([&, p = port()] {
        std::vector<int> held(16 * 8, -1);
        while (!stop) {
            for (size_t i = 0; i < held.size() && !stop; ++i) {
                if (held[i] >= 0) {
                    pollfd pf{held[i], POLLIN, 0};
                    char byte;
                    if (::poll(&pf, 1, 0) == 0 || ::recv(held[i], &byte, 1, MSG_DONTWAIT) > 0)
                        continue;
                    ::close(held[i]);
                }
                held[i] = connectFrom(p, from(100 + int(i / 8)));
            }
            QThread::msleep(200);
        }
        for (int fd : held)
            if (fd >= 0)
                ::close(fd);
    });
    QThread::msleep(1000);
    int served = 0;
    for (int i = 0; i < 12; ++i) {
        const TimedReply r = timedRequest(port(), lookUp(QStringLiteral("alice@example.org")), from(200));
        served += r.text.contains(QStringLiteral("IP Is -127.0.0.1-")) && r.seconds < 3 ? 1 : 0;
        QThread::msleep(400);
    }
    stop = true;
    attack.join();
    EXPECT_EQ(served, 12);
    // Hundreds of connections were refused or closed; the log took only so many lines of them.
    const QString log = server.log();
    const int refusals = int(log.count(QStringLiteral(" CONNECT 127.0.0.1")) + log.count(QStringLiteral(" IDLE 127.0.0.1")));
    EXPECT_LE(refusals, 30) << log.toStdString();
    EXPECT_LE(lines(QStringLiteral("\n")) - logBefore, 12 + 30 + 2) << log.toStdString();
}

TEST_F(NoxnamedFloodTest, AConnectionWithoutARequestIsClosedWithinTwoSeconds)
{
    startServer(); // five seconds to take a reply, two to send the request
    std::unique_ptr<QTcpSocket> silent = OpenFrom(port(), from(2));
    ASSERT_TRUE(silent);
    QElapsedTimer t;
    t.start();
    const RawReply r = ReadToClose(*silent, 6);
    EXPECT_TRUE(r.closedByServer);
    EXPECT_LT(t.elapsed(), 3500);
    EXPECT_GE(t.elapsed(), 1500);
}

// ---- Files ----

TEST_F(NoxnamedFloodTest, TheDatabaseAndTheFoldersMadeForItAreTheOwnersOnly)
{
    const mode_t saved = ::umask(022);
    const QString folder = dir.path() + QStringLiteral("/made/for/it");
    const QString file = folder + QStringLiteral("/names.sqlite");
    QString error;
    const bool started = server.start(QStringLiteral("127.0.0.1:0"), file, {}, {}, &error);
    ::umask(saved);
    ASSERT_TRUE(started) << error.toStdString();
    registerAs(QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_TRUE(RawRequest(port(), NoteFrame(QStringLiteral("alice@example.org"), QStringLiteral("private"))).text.contains(
        QStringLiteral("Note Left.")));
    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // While it runs, so that the -wal and -shm files are there.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        EXPECT_EQ(mode(file + suffix), 0600) << (file + suffix).toStdString();
    for (const QString &made : {dir.path() + QStringLiteral("/made"), dir.path() + QStringLiteral("/made/for"), folder})
        EXPECT_EQ(mode(made), 0700) << made.toStdString();
}

// ---- Addresses without regard to case ----

TEST_F(NoxnamedFloodTest, AddressesThatDifferOnlyInCaseAreOneAccount)
{
    startServer();
    registerAs(QStringLiteral("ALICE@x.org"), QStringLiteral("alicepw"));
    EXPECT_EQ(RawRequest(port(), registration(QStringLiteral("alice@x.org"), QStringLiteral("otherpw")), from(2)).text,
              reply("NOX_RADD", QStringLiteral("Registration Refused. Wrong Password For alice@x.org.")));
    registerAs(QStringLiteral("Alice@X.org"), QStringLiteral("alicepw"), from(3));
    EXPECT_EQ(RawRequest(port(), lookUp(QStringLiteral("aLiCe@x.ORG"))).text,
              reply("NOX_SADD", QStringLiteral("User Found. IP Is -127.0.0.3- For aLiCe@x.ORG.")));
    for (const char *to : {"alice@X.ORG", "ALICE@x.org"})
        ASSERT_TRUE(RawRequest(port(), NoteFrame(QLatin1String(to), QLatin1String(to))).text.contains(QStringLiteral("Note Left.")));
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("alice@x.org"), QStringLiteral("alicepw"))).text,
              note(QStringLiteral("alice@X.ORG")) + note(QStringLiteral("ALICE@x.org")) +
                  reply("NOX_AMSG", QStringLiteral("2 Notes Found.")) + reply("NOX_SADD", QStringLiteral("Messages Checked. IP Is --")));
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(rows(database(), QStringLiteral("SELECT email, address FROM accounts")),
              QList<QStringList>({{QStringLiteral("ALICE@x.org"), QStringLiteral("127.0.0.3")}}))
        << "one account, in the form first registered";
}

TEST_F(NoxnamedFloodTest, ADatabaseOfTheEarlierLayoutKeepsItsAccountsAndNotes)
{
    // Written before addresses were compared without regard to case: two accounts for one address.
    const auto hash = [](const char *pw) { return QString::fromLatin1(nox::names::HashPassword(pw)); };
    ASSERT_TRUE(run(database(), {
        QStringLiteral("CREATE TABLE accounts (email TEXT PRIMARY KEY NOT NULL, password_hash TEXT NOT NULL,"
                       " address TEXT NOT NULL DEFAULT '', renewed INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, recipient TEXT NOT NULL,"
                       " body TEXT NOT NULL, left_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX notes_by_recipient ON notes (recipient, id)"),
        QStringLiteral("INSERT INTO accounts VALUES ('BOB@x.org', '%1', '10.0.0.1', strftime('%s','now'))").arg(hash("upperpw")),
        QStringLiteral("INSERT INTO accounts VALUES ('bob@x.org', '%1', '10.0.0.2', strftime('%s','now'))").arg(hash("lowerpw")),
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('BOB@x.org', 'for upper', strftime('%s','now'))"),
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('bob@x.org', 'for lower', strftime('%s','now'))"),
        QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES ('Carol@x.org', 'for carol', strftime('%s','now'))"),
    }));
    startServer();
    auto only = [](const char *text) {
        return note(QLatin1String(text)) + reply("NOX_AMSG", QStringLiteral("1 Note Found.")) +
               reply("NOX_SADD", QStringLiteral("Messages Checked. IP Is --"));
    };
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("bob@x.org"), QStringLiteral("lowerpw"))).text, only("for lower"));
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("BOB@x.org"), QStringLiteral("upperpw"))).text, only("for upper"));
    EXPECT_EQ(RawRequest(port(), lookUp(QStringLiteral("bob@x.org"))).text,
              reply("NOX_SADD", QStringLiteral("User Found. IP Is -10.0.0.2- For bob@x.org.")));
    registerAs(QStringLiteral("carol@x.org"), QStringLiteral("carolpw"));
    EXPECT_EQ(RawRequest(port(), FetchFrame(QStringLiteral("CAROL@x.org"), QStringLiteral("carolpw"))).text, only("for carol"));
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(rows(database(), QStringLiteral("SELECT email FROM accounts ORDER BY rowid")),
              QList<QStringList>({{QStringLiteral("BOB@x.org")}, {QStringLiteral("bob@x.org")}, {QStringLiteral("carol@x.org")}}));
}
