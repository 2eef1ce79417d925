// The name-server client: every working road against the real noxnamed on 127.0.0.1 (behind a
// tap that records what the client sent), and the failures only a scripted name server gives
// (silence, refusal, an echo of the request) against that one.
#include <QTimer>
#include <gtest/gtest.h>

#include "fixtures/NameServerSettings.h"
#include "fixtures/NoxnamedRequests.h"
#include "fixtures/ScriptedNameServer.h"
#include "fixtures/TappedNoxnamed.h"
#include "chat/core/NameServerClient.h"
#include "chat/core/ChatSender.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;
using nox::test::SavedNameServerSettings;
using nox::test::ScriptedNameServer;
using nox::test::TappedNoxnamed;

namespace {

// Runs one NameServerClient over one socket and compares what its caller sees (the returned text,
// the global address and note variables, status lines, the busy pointer) with what the server
// received. A derived fixture starts its server first and then calls prepare, which needs the port
// and puts the globals into a known state. Tests then call the client directly, or through the
// free functions after installing it with SetNameServerClient. An empty returned text means that
// the request counts as done; other texts are for the user. Since settings, profile and results
// are process-wide, a test that installs its client takes it out again at its end.
const QString kAlice = QStringLiteral("alice@example.org");
const QString kBob = QStringLiteral("bob@example.org");

// The client and the own profile, pointed at the name server a derived fixture starts.
class NameServerClientTest : public ::testing::Test {
protected:
    // Call it only once the server is listening, because the port comes from there. The host name
    // lies under .invalid, a domain reserved never to resolve, so a test that succeeds has used
    // the numeric address unless it changes the settings itself.
    void prepare(int port, int16_t timeout)
    {
        SavedNameServerSettings::pointAt(port, timeout, QStringLiteral("no-such-host.invalid"));
        OwnProfile = SessionProfile{};
        OwnProfile.UserName = QStringLiteral("alice");
        // The trailing blank is deliberate: the registration test expects the address on the wire
        // without it.
        OwnProfile.Email = kAlice + u' ';
        OwnProfile.City = QStringLiteral("Bern");
        OwnProfile.Country = QStringLiteral("CH");
        OwnProfile.Interests = QStringLiteral("chess");
        OwnProfile.Password = QStringLiteral("s3cret");
        OwnProfile.Marker = QStringLiteral("MARK000001");
        // One empty entry, not an empty list: index 0 is a placeholder and fetched notes start at
        // index 1.
        NotesList = QStringList(1);
        LookedUpAddress.clear();
        OwnIPAddress.clear();
        NoteMode = 0;
        // The sink is global but the lambda holds this fixture, so TearDown has to clear it. The
        // two hooks below belong to the client, which is itself a member.
        SetStatusSink([this](const QString &s) { status << s; });
        client.setPointerHook([this](bool busy) { pointer << busy; });
        client.setShowNotesHook([this] { ++notesShown; });
    }
    // Drops the sink before the list it writes to is destroyed, and clears the profile so that the
    // password and target don't reach the next test.
    void TearDown() override
    {
        SetStatusSink({});
        OwnProfile = SessionProfile{};
    }
    // Looks for a part of the text in every line gathered so far, which suits the checks that
    // something was not shown at any time.
    bool statusMentions(const QString &text) const
    {
        for (const QString &s : status)
            if (s.contains(text))
                return true;
        return false;
    }

    // As a member it exists before SetUp changes the settings and is destroyed only after TearDown
    // has run.
    SavedNameServerSettings savedSettings;
    IPPort socket;
    // Keeps a pointer to the socket, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    NameServerClient client{&socket};
    QStringList status;
    // Every busy change in order; a last value of false means the pointer was put back.
    QList<bool> pointer;
    int notesShown = 0;
};

// The real name server. Registration hashes the password, which takes a moment: a time-out of a
// few seconds keeps a loaded machine from reading as a silent server.
class NameServerTest : public NameServerClientTest {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        prepare(server.port(), 3);
    }
    TappedNoxnamed server;
};

// The scripted name server, for the failures the real one does not give.
class NameServerFailureTest : public NameServerClientTest {
protected:
    // The time-out is one second here because the silent server makes a request wait it out in
    // full.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        prepare(server.port(), 1);
    }
    ScriptedNameServer server;
};

} // namespace

TEST_F(NameServerTest, RegistrationSendsTheProfileFieldsAndTakesTheOwnAddress)
{
    // The server sees the client at another address than the client's own, as behind address
    // translation: the own address is the one the reply names.
    server.setSeenFrom(QStringLiteral("127.0.0.5"));
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("127.0.0.5"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &r = server.requests().first();
    EXPECT_EQ(r.word, QStringLiteral("NOX_RADD"));
    EXPECT_EQ(r.fields, QStringList({"alice", "alice@example.org", "Bern", "CH", "chess", "", "s3cret", "MARK000001"}));
    EXPECT_EQ(r.rest, QString());
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: Address Registered. IP For You Is -127.0.0.5- (alice@example.org)\r\n")}));
    EXPECT_EQ(DirectoryReply, 0) << "the flags are idle after a request";
    EXPECT_EQ(NameServerConnected, 0);
    EXPECT_FALSE(pointer.isEmpty());
    EXPECT_FALSE(pointer.last());
}

TEST_F(NameServerTest, LookUpFindsAnAddressOrReportsNotFound)
{
    ASSERT_TRUE(server.registerAddress(kBob, QStringLiteral("bobpw"), QStringLiteral("127.0.0.9")).contains(QStringLiteral("IP For")));
    OwnProfile.Target = QStringLiteral("bob@example.org");
    QString text;
    SetNameServerClient(&client);
    DirectoryRequest(text, 0);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(LookedUpAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(server.requests().last().word, QStringLiteral("NOX_SADD"));
    EXPECT_EQ(server.requests().last().fields.value(5), QStringLiteral("bob@example.org"));

    OwnProfile.Target = QStringLiteral("carol@example.org");
    DirectoryRequest(text, 0);
    EXPECT_EQ(text, QStringLiteral("Can't Connect.  Address Wasn't Found."));
    EXPECT_EQ(LookedUpAddress, QStringLiteral("127.0.0.9")) << "kept from the last look-up";
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: User Found. IP Is -127.0.0.9- For bob@example.org.\r\n"),
                                   QStringLiteral("NoxTalk: User carol@example.org Not Found.\r\n")}));
    EXPECT_EQ(server.connectionsAccepted(), 2) << "one connection per request";
    SetNameServerClient(nullptr);
}

// With no numeric address the client has to resolve the host name, so the unusable name set by
// prepare is replaced with one that resolves to this machine. The reply then names the loopback
// address as the own one.
TEST_F(NameServerTest, EmptyAddressSettingFallsThroughToTheHostName)
{
    NameServerIP.clear();
    NameServerHost = QStringLiteral("localhost");
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("127.0.0.1"));
}

TEST_F(NameServerTest, NotesAreLeftAndFetched)
{
    // Alice's first registration gives her account its password; bob has an account of his own.
    ASSERT_EQ(client.RegisterAddress(), QString());
    ASSERT_TRUE(server.registerAddress(kBob, QStringLiteral("bobpw"), QStringLiteral("127.0.0.2")).contains(QStringLiteral("IP For")));
    status.clear();

    NoteRecipient = QStringLiteral("bob@example.org");
    const QString note = QStringLiteral("To: bob@example.org\r\nFrom: alice@example.org\r\nSubject: hi\r\n\r\nline one\r\nline two");
    EXPECT_EQ(client.DirectoryRequest(note, 1), QString());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].word, QStringLiteral("NOX_LMSG"));
    EXPECT_EQ(server.requests()[1].fields.value(8), QStringLiteral("bob@example.org"));
    EXPECT_EQ(server.requests()[1].rest, note) << "the note ends the frame, without a separator";
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: Note Left. IP Is -- For bob@example.org.\r\n")}));
    EXPECT_EQ(server.fetchNotes(kBob, QStringLiteral("bobpw")), QStringList({note})) << "stored for bob as sent";

    // Someone else leaves alice two notes.
    for (const QString &text : {QStringLiteral("first note"), QStringLiteral("second note")}) {
        const nox::test::RawReply left = nox::test::RawRequest(server.serverPort(), nox::test::NoteFrame(kAlice, text),
                                                               QStringLiteral("127.0.0.3"));
        ASSERT_TRUE(left.text.contains(QStringLiteral("Note Left."))) << left.text.toStdString();
    }
    status.clear();
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QString());
    EXPECT_EQ(server.requests().last().word, QStringLiteral("NOX_RMSG"));
    EXPECT_EQ(server.requests().last().rest, QString());
    EXPECT_EQ(server.requests().last().fields.value(8), QStringLiteral("alice@example.org"));
    EXPECT_EQ(NotesList, QStringList({QString(), QStringLiteral("first note"), QStringLiteral("second note")}));
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: 2 Notes Found.\r\n")})) << "the count shows, \"Messages Checked\" does not";
    EXPECT_EQ(NoteMode, 2);
    EXPECT_EQ(notesShown, 1);

    // No notes: the count shows and no window opens.
    status.clear();
    NoteMode = 0;
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QString());
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: 0 Notes Found.\r\n")}));
    EXPECT_EQ(notesShown, 1);
    EXPECT_EQ(NoteMode, 0);
}

// Shows that surplus notes are dropped from the end and that one socket serves several requests,
// each on a fresh connection.
TEST_F(NameServerFailureTest, NotesAreBoundedAndTheConnectionClosesAfterEachRequest)
{
    // A server that sends more notes than the client keeps (the real one never holds that many).
    for (int i = 0; i < NameServerClient::MaxNotes + 50; ++i)
        server.addNote(QStringLiteral("alice@example.org"), QStringLiteral("note %1").arg(i));
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QString());
    // One more than the limit because of the placeholder at index 0. With a limit of 10, notes 0
    // to 59 would be sent, 0 to 9 kept, and the list would hold 11 entries.
    EXPECT_EQ(NotesList.size(), NameServerClient::MaxNotes + 1);
    EXPECT_EQ(NotesList.last(), QStringLiteral("note %1").arg(NameServerClient::MaxNotes - 1));
    EXPECT_FALSE(socket.isConnected()) << "the connection does not stay open after its request";

    // The second request goes out on the socket that has just closed, so it also shows that the
    // client can connect again.
    server.setAddress(QStringLiteral("bob@example.org"), QStringLiteral("192.0.2.7"));
    OwnProfile.Target = QStringLiteral("bob@example.org");
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QString());
    EXPECT_FALSE(socket.isConnected());
}

// Takes the client through the ways a connection can fail, in order: no reply, connection refused,
// address not resolved, host name not resolved. Registration and look-up are checked separately
// because their texts differ.
TEST_F(NameServerFailureTest, SilentRefusingAndUnreachableServersGiveTheirTexts)
{
    server.setMode(ScriptedNameServer::Mode::Silent);
    // Registration counts as done once it is sent, so silence still gives an empty text; the
    // look-up needs an answer and reports the time-out.
    EXPECT_EQ(client.RegisterAddress(), QString()) << "sent, whatever the reply";
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Timed Out Waiting For Connection"));
    // Both requests did arrive, so the time-out came from the missing reply and not from a failed
    // connection.
    EXPECT_EQ(server.requests().size(), 2);

    server.setMode(ScriptedNameServer::Mode::Refusing);
    EXPECT_EQ(client.RegisterAddress(),
              QStringLiteral("Can't Connect.  Check Name Server Info In Host Setup And/Or Try Again."));
    EXPECT_EQ(client.DirectoryRequest(QString(), 0),
              QStringLiteral("Can't Connect.  Check 'Name Server' DNS/IP In Host Setup And/Or Try Again."));

    // An address that does not resolve (255.255.255.255) and a host name that does not either.
    NameServerIP = QStringLiteral("no-such-ip.invalid");
    EXPECT_EQ(client.RegisterAddress(),
              QStringLiteral("Can't Connect.  Couldn't Reach Name Server.  Try Connecting Again..."));
    // With the address empty the client turns to the host name, here the .invalid one from
    // prepare.
    NameServerIP.clear();
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Can't Connect.  Couldn't Reach Name Server."));
    EXPECT_FALSE(pointer.last());
}

// The request carries the password, so a server that sends it straight back must not get it into a
// status line. Look-up and fetch report a failure, while registration returns an empty text as it
// does with a silent server.
TEST_F(NameServerFailureTest, AnEchoOfTheRequestIsNegativeAndNeverShown)
{
    server.setMode(ScriptedNameServer::Mode::Echo);
    OwnProfile.Target = QStringLiteral("bob@example.org");
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Can't Connect.  Address Wasn't Found."));
    EXPECT_FALSE(statusMentions(QStringLiteral("s3cret")));
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_FALSE(statusMentions(QStringLiteral("s3cret")));
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QStringLiteral("Can't Connect.  Address Wasn't Found."));
    // The single entry is the placeholder from prepare.
    EXPECT_EQ(NotesList.size(), 1) << "an echoed notes request is not a note";
    EXPECT_TRUE(status.isEmpty());
}

// Requests wait inside an event loop, so a timer or a click can start another one on the same
// client. The nested call must neither mix its frame into the running request nor be refused.
TEST_F(NameServerTest, ASecondRequestWaitsForTheRunningOne)
{
    ASSERT_TRUE(server.registerAddress(kBob, QStringLiteral("bobpw"), QStringLiteral("127.0.0.2")).contains(QStringLiteral("IP For")));
    OwnProfile.Target = QStringLiteral("bob@example.org");
    // A marker that is neither the empty success text nor one of the failure texts, so the wait
    // below can tell that the nested call has returned.
    QString second = QStringLiteral("unset");
    bool firstDone = false;
    bool secondStartedBeforeFirstEnded = false;
    // Fires from within RegisterAddress, whose wait lets events through. The server needs a moment
    // to hash the password, so the registration is meant to be still running after 100 ms.
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(client.isBusy());
        second = client.DirectoryRequest(QString(), 0);
        // Read after the nested call has returned: the outer call lies beneath it on the stack and
        // cannot return first, so firstDone is still false.
        secondStartedBeforeFirstEnded = !firstDone;
    });
    EXPECT_EQ(client.RegisterAddress(), QString());
    firstDone = true;
    ASSERT_TRUE(WaitUntil([&] { return second != QLatin1String("unset"); }, 10));
    EXPECT_TRUE(secondStartedBeforeFirstEnded) << "the nested request ran inside the first one's wait";
    EXPECT_EQ(second, QString());
    // The order of arrival shows the queueing: the registration was sent first and the look-up
    // followed.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].word, QStringLiteral("NOX_RADD"));
    EXPECT_EQ(server.requests()[1].word, QStringLiteral("NOX_SADD"));
    EXPECT_EQ(LookedUpAddress, QStringLiteral("127.0.0.2"));
}

// Feeds replies straight into the client without a connection, then checks that fetching notes is
// refused while no chat socket is set.
TEST_F(NameServerTest, RepliesOnTheSocketAndCheckNotesWithoutTheChat)
{
    // Frames with other words are ignored; the reply after them still counts.
    client.HandleNameServerReply(QStringLiteral("Registered, IP For x without hyphens"), 0);
    // The reply flag has three states: 0 is idle and -1 is a positive answer. It is set back by
    // hand here because no request is running to do so.
    EXPECT_EQ(DirectoryReply, -1);
    EXPECT_EQ(OwnIPAddress, QString()) << "no address between two hyphens: unchanged, still positive";
    DirectoryReply = 0;
    // Two frames in one piece of data: the text frame is skipped, and the content of the second,
    // "none", becomes the status line.
    client.IPPort2_DataIn(QStringLiteral("NOXPHONE1.1:NOX_TEXT~!x~@~@NOXPHONE1.1:NOX_AMSG~!none~@~@"), false);
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: none"));
    EXPECT_EQ(notesShown, 0);
    // The address between the hyphens is taken, but "Messages Checked" adds no status line, so the
    // last one is still "none".
    client.HandleNameServerReply(QStringLiteral("IP Is -10.9.8.7- Messages Checked"), 1);
    EXPECT_EQ(LookedUpAddress, QStringLiteral("10.9.8.7"));
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: none"));
    DirectoryReply = 0;

    QString refused;
    SetChatSocket(nullptr);
    SetNameServerClient(&client);
    // The refusal arrives through the callback before CheckNotes returns, so it can be read on the
    // next line.
    CheckNotes([&](const QString &t) { refused = t; });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The Chat Host Must Be Started In Order To Check Notes.")));
    EXPECT_TRUE(server.requests().isEmpty());
    SetNameServerClient(nullptr);
}
