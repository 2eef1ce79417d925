// The project's own name-server client against the real noxnamed: registration, look-up, notes,
// passwords, and what survives a restart or a killed server.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <csignal>

#include "chat/core/NameServerClient.h"
#include "fixtures/NameServerSettings.h"
#include "nameserver/noxnamed_support.h"
#include "platform/core/ipport.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;
using namespace nox::test;

namespace {

// Each test gets its own server and temporary database, and talks to them through the client's
// globals. as() fills OwnProfile with the user who speaks, the request helpers set what the
// request needs and call the client, and the answers come back in LookedUpAddress, NotesList and
// the status texts. OwnProfile stays as it was between requests, so a test calls as() again only
// when the user or the password changes.
class NoxnamedClientTest : public NoxnamedTest {
protected:
    // The server has to run before the settings are pointed at it, because its port is known only
    // once it has started.
    void SetUp() override
    {
        // An ASSERT inside startServer() returns from that function only, so the failure has to be
        // asked for here; otherwise the setup would go on with a server that never started.
        startServer();
        if (HasFatalFailure())
            return;
        SavedNameServerSettings::pointAt(port(), 3, QStringLiteral("no-such-host.invalid"));
        // One empty element is the list's empty state: element 0 is unused and notes start at 1.
        NotesList = QStringList(1);
        LookedUpAddress.clear();
        OwnIPAddress.clear();
        NoteMode = 0;
        // The sink writes into a member of this fixture, so it must not outlive it; TearDown()
        // takes it out again.
        SetStatusSink([this](const QString &s) { status << s; });
    }
    void TearDown() override
    {
        // Done before the fixture is destroyed, as a later status text would otherwise be appended
        // to a list that is gone.
        SetStatusSink({});
        OwnProfile = SessionProfile{};
        NotesList = QStringList(1);
        NoteRecipient.clear();
    }
    // The own profile of the user the next request speaks for.
    static void as(const QString &user, const QString &email, const QString &password)
    {
        // Starting from a blank profile keeps the Target of an earlier look-up from travelling
        // along with the next user's requests.
        OwnProfile = SessionProfile{};
        OwnProfile.UserName = user;
        OwnProfile.Email = email;
        OwnProfile.Password = password;
        OwnProfile.Marker = QStringLiteral("MARK000001");
    }
    // Gives back either the address found or the client's failure text, so one comparison covers
    // both outcomes. The target goes in through the own profile, not as an argument.
    QString lookUp(const QString &email)
    {
        OwnProfile.Target = email;
        // Without this an address left by an earlier look-up could pass for the answer to this
        // one.
        LookedUpAddress.clear();
        // The second argument picks the request: 0 looks up, 1 leaves a note, 2 fetches notes.
        const QString failure = client.DirectoryRequest(QString(), 0);
        return failure.isEmpty() ? LookedUpAddress : failure;
    }
    // Empty when the client reports no failure. The recipient is passed through the global
    // NoteRecipient, only the text as an argument.
    QString leaveNote(const QString &recipient, const QString &note)
    {
        NoteRecipient = recipient;
        return client.DirectoryRequest(note, 1);
    }
    // The notes a fetch brings (NotesList without its unused element 0), or the failure text.
    QStringList fetchNotes()
    {
        // Notes of an earlier fetch are dropped first, so that a second fetch that brings nothing
        // really yields an empty list.
        NotesList = QStringList(1);
        const QString failure = client.DirectoryRequest(QString(), 2);
        // A failure comes back as a list of one text, which is why refused fetches are compared
        // with a list holding just kNotFound.
        if (!failure.isEmpty())
            return {failure};
        return NotesList.mid(1);
    }

    SavedNameServerSettings savedSettings;
    // Declared ahead of the client, which is given its address: members are destroyed in reverse
    // order, so the socket outlives its user.
    IPPort socket;
    NameServerClient client{&socket};
    QStringList status;
};

// The client gives this same text for an unknown address and for a refused fetch; the server's
// actual reason has to be read from the status texts.
const QString kNotFound = QStringLiteral("Can't Connect.  Address Wasn't Found.");

} // namespace

TEST_F(NoxnamedClientTest, ClientRegistersLooksUpLeavesANoteAndFetchesIt)
{
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("127.0.0.1"));
    as(QStringLiteral("bob"), QStringLiteral("bob@example.org"), QStringLiteral("bobpw"));
    ASSERT_EQ(client.RegisterAddress(), QString());

    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(lookUp(QStringLiteral("carol@example.org")), kNotFound);
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: User carol@example.org Not Found.\r\n"));

    const QString note = QStringLiteral("To: alice@example.org\r\nFrom: bob@example.org\r\nSubject: hi\r\n\r\nline one\r\nline ~! two");
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), note), QString());
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), QStringLiteral("second")), QString());

    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    status.clear();
    EXPECT_EQ(fetchNotes(), QStringList({note, QStringLiteral("second")})) << "every note, in order, unchanged";
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: 2 Notes Found.\r\n")})) << "the count shows, the closing reply does not";
    EXPECT_EQ(NoteMode, 2);
    EXPECT_EQ(fetchNotes(), QStringList()) << "delivered notes are gone";
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: 0 Notes Found.\r\n"));

    const QString log = server.log();
    for (const char *line : {"NOX_RADD 127.0.0.1 registered a new account", "NOX_SADD 127.0.0.1 found",
                             "NOX_SADD 127.0.0.1 not found", "NOX_LMSG 127.0.0.1 note left",
                             "NOX_RMSG 127.0.0.1 delivered 2 notes", "NOX_RMSG 127.0.0.1 delivered 0 notes"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
}

TEST_F(NoxnamedClientTest, AnotherPasswordCannotTakeTheAddressOrReadTheNotes)
{
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), QStringLiteral("for alice only")), QString());

    // Someone else, from another address, with alice's e-mail address and his own password.
    const RawReply taken = RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"),
                                                           QStringLiteral("mallory")),
                                      QStringLiteral("127.0.0.2"));
    EXPECT_EQ(taken.text, QStringLiteral("NOXPHONE1.1:NOX_RADD~!Registration Refused. Wrong Password For alice@example.org.\r\n~@~@"));
    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.1")) << "the address did not move";

    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("mallory"));
    EXPECT_EQ(fetchNotes(), QStringList({kNotFound}));
    EXPECT_TRUE(status.contains(QStringLiteral("NoxTalk: Notes Not Checked. Wrong Password.\r\n"))) << status.join(u'|').toStdString();
    EXPECT_EQ(client.RegisterAddress(), QString()) << "the registration's result is empty whatever the reply";
    EXPECT_TRUE(status.last().startsWith(QStringLiteral("NoxTalk: Registration Refused. Wrong Password"))) << status.last().toStdString();

    // The refused fetch deleted nothing; the owner still gets the note, and can move his address.
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    EXPECT_EQ(fetchNotes(), QStringList({QStringLiteral("for alice only")}));
    const RawReply moved = RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"),
                                                           QStringLiteral("alicepw")),
                                      QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(moved.text.contains(QStringLiteral("IP For You Is -127.0.0.2-"))) << moved.text.toStdString();
    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(server.log().contains(QStringLiteral("mallory")));
}

TEST_F(NoxnamedClientTest, NotesOfAnUnregisteredAddressAreNotHandedOut)
{
    // A note may be left before its recipient has an account; it waits under the address until
    // somebody registers it.
    EXPECT_EQ(leaveNote(QStringLiteral("dora@example.org"), QStringLiteral("waiting for dora")), QString());
    as(QStringLiteral("dora"), QStringLiteral("dora@example.org"), QStringLiteral("anything"));
    EXPECT_EQ(fetchNotes(), QStringList({kNotFound}));
    // Her first registration sets the password; with it the note comes.
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(fetchNotes(), QStringList({QStringLiteral("waiting for dora")}));
}

TEST_F(NoxnamedClientTest, RegistrationsAndNotesSurviveARestartAndAKill)
{
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), QStringLiteral("before the kill")), QString());
    server.kill(); // straight after the answers: no chance to tidy up
    // The same database is opened again, but port 0 asks for any free port, so the client's
    // NameServerPort has to follow after each restart.
    startServer();
    NameServerPort = port();
    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), QStringLiteral("before the stop")), QString());

    EXPECT_TRUE(server.stop(5, SIGINT)) << server.log().toStdString();
    EXPECT_TRUE(server.log().contains(QStringLiteral("noxnamed: stopped")));
    startServer();
    NameServerPort = port();
    // One note was stored before the kill and one before the orderly stop; both arrive, in the
    // order they were left. The own profile is still alice's.
    EXPECT_EQ(fetchNotes(), QStringList({QStringLiteral("before the kill"), QStringLiteral("before the stop")}));
    // The password survived as well.
    const RawReply refused = RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"),
                                                             QStringLiteral("other")));
    // "IP For" stands in the reply to a successful registration, so its absence shows the refusal.
    EXPECT_FALSE(refused.text.contains(QStringLiteral("IP For"))) << refused.text.toStdString();
}

TEST_F(NoxnamedClientTest, AnAddressNotRenewedFor30DaysIsNoLongerReportedButTheAccountStays)
{
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(client.RegisterAddress(), QString());
    // The server is stopped while the test changes its database directly.
    ASSERT_TRUE(server.stop());
    // The two ages lie one day on either side of the 30-day limit.
    for (const auto &[days, found] : {std::pair{29, true}, std::pair{31, false}}) {
        {
            // The inner block ends the life of the query and the connection object before
            // removeDatabase(), which Qt requires to be called with no open use of that
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("age"));
            db.setDatabaseName(database());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // Instead of waiting, the renewal time is set back: for 31 days that is 31 * 86400 =
            // 2678400 seconds, past the limit of 2592000; for 29 days it is 2505600, still within
            // it.
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE accounts SET renewed = strftime('%s','now') - %1 * 86400").arg(days)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("age"));
        startServer();
        NameServerPort = port();
        EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), found ? QStringLiteral("127.0.0.1") : kNotFound) << days;
        ASSERT_TRUE(server.stop());
    }
    // The account is still 31 days old from the last round, so this checks an expired address
    // whose password must hold.
    startServer();
    NameServerPort = port();
    const RawReply refused = RawRequest(port(), RequestFrame(QStringLiteral("NOX_RADD"), QStringLiteral("alice@example.org"),
                                                             QStringLiteral("newcomer")));
    EXPECT_FALSE(refused.text.contains(QStringLiteral("IP For"))) << "the password stays with the account";
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.1")) << "renewed by its owner";
}

TEST_F(NoxnamedClientTest, EveryReplyShownInTheStatusPaneIsALineOfItsOwn)
{
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    ASSERT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("127.0.0.1")) << "the address between the hyphens, without the line end";
    as(QStringLiteral("bob"), QStringLiteral("bob@example.org"), QStringLiteral("bobpw"));
    EXPECT_EQ(lookUp(QStringLiteral("alice@example.org")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(lookUp(QStringLiteral("carol@example.org")), kNotFound);
    const QString note = QStringLiteral("first line\r\nlast line");
    EXPECT_EQ(leaveNote(QStringLiteral("alice@example.org"), note), QString());
    as(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("alicepw"));
    EXPECT_EQ(fetchNotes(), QStringList({note})) << "the note's frame still parses, the note unchanged";
    EXPECT_EQ(NoteMode, 2) << "the count still reads as a number";

    // The pane shows the texts one after the other, as they come.
    EXPECT_EQ(status.join(QString()), QStringLiteral("NoxTalk: Address Registered. IP For You Is -127.0.0.1- (alice@example.org)\r\n"
                                                     "NoxTalk: User Found. IP Is -127.0.0.1- For alice@example.org.\r\n"
                                                     "NoxTalk: User carol@example.org Not Found.\r\n"
                                                     "NoxTalk: Note Left. IP Is -- For alice@example.org.\r\n"
                                                     "NoxTalk: 1 Note Found.\r\n"));
}
