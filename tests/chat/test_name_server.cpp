// The name-server client against the scripted name server on 127.0.0.1.
#include <QTimer>
#include <gtest/gtest.h>

#include "fixtures/ScriptedNameServer.h"
#include "chat/core/NameServerClient.h"
#include "wire/core/SocketSender.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;
using nox::test::ScriptedNameServer;

namespace {

class NameServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        saved = {SendTimeout, NameServerIP, NameServerHost, NameServerPort};
        SendTimeout = 1;
        NameServerIP = QStringLiteral("127.0.0.1");
        NameServerHost = QStringLiteral("no-such-host.invalid");
        NameServerPort = server.port();
        OwnProfile = SessionProfile{};
        OwnProfile.UserName = QStringLiteral("alice");
        OwnProfile.Email = QStringLiteral("alice@example.org ");
        OwnProfile.City = QStringLiteral("Bern");
        OwnProfile.Country = QStringLiteral("CH");
        OwnProfile.Interests = QStringLiteral("chess");
        OwnProfile.Password = QStringLiteral("s3cret");
        OwnProfile.Marker = QStringLiteral("MARK000001");
        NotesList = QStringList(1);
        LookedUpAddress.clear();
        OwnIPAddress.clear();
        NoteMode = 0;
        SetStatusSink([this](const QString &s) { status << s; });
        client.setPointerHook([this](bool busy) { pointer << busy; });
        client.setShowNotesHook([this] { ++notesShown; });
    }
    void TearDown() override
    {
        SetStatusSink({});
        SendTimeout = saved.timeout;
        NameServerIP = saved.ip;
        NameServerHost = saved.host;
        NameServerPort = saved.port;
        OwnProfile = SessionProfile{};
    }
    bool statusMentions(const QString &text) const
    {
        for (const QString &s : status)
            if (s.contains(text))
                return true;
        return false;
    }

    struct Saved { int16_t timeout; QString ip, host; int32_t port; } saved{};
    ScriptedNameServer server;
    IPPort socket;
    NameServerClient client{&socket};
    QStringList status;
    QList<bool> pointer;
    int notesShown = 0;
};

} // namespace

TEST_F(NameServerTest, RegistrationSendsTheProfileFieldsAndTakesTheOwnAddress)
{
    server.setReportedAddress(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("10.1.2.3"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &r = server.requests().first();
    EXPECT_EQ(r.word, QStringLiteral("NOX_RADD"));
    EXPECT_EQ(r.fields, QStringList({"alice", "alice@example.org", "Bern", "CH", "chess", "", "s3cret", "MARK000001"}));
    EXPECT_EQ(r.rest, QString());
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: Address Registered. IP For alice@example.org Is -10.1.2.3-")}));
    EXPECT_EQ(DirectoryReply, 0) << "the flags are idle after a request";
    EXPECT_EQ(NameServerConnected, 0);
    EXPECT_FALSE(pointer.isEmpty());
    EXPECT_FALSE(pointer.last());
}

TEST_F(NameServerTest, LookUpFindsAnAddressOrReportsNotFound)
{
    server.setAddress(QStringLiteral("bob@example.org"), QStringLiteral("192.168.7.9"));
    OwnProfile.Target = QStringLiteral("bob@example.org");
    QString text;
    SetNameServerClient(&client);
    DirectoryRequest(text, 0);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(LookedUpAddress, QStringLiteral("192.168.7.9"));
    EXPECT_EQ(server.requests().last().word, QStringLiteral("NOX_SADD"));
    EXPECT_EQ(server.requests().last().fields.value(5), QStringLiteral("bob@example.org"));

    OwnProfile.Target = QStringLiteral("carol@example.org");
    DirectoryRequest(text, 0);
    EXPECT_EQ(text, QStringLiteral("Can't Connect.  Address Wasn't Found."));
    EXPECT_EQ(LookedUpAddress, QStringLiteral("192.168.7.9")) << "kept from the last look-up";
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: User carol@example.org Not Found."));
    EXPECT_EQ(server.connectionsAccepted(), 2) << "one connection per request";
    SetNameServerClient(nullptr);
}

TEST_F(NameServerTest, EmptyAddressSettingFallsThroughToTheHostName)
{
    NameServerIP.clear();
    NameServerHost = QStringLiteral("localhost");
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_EQ(OwnIPAddress, QStringLiteral("127.0.0.1"));
}

TEST_F(NameServerTest, NotesAreLeftAndFetched)
{
    NoteRecipient = QStringLiteral("bob@example.org");
    const QString note = QStringLiteral("To: bob@example.org\r\nFrom: alice@example.org\r\nSubject: hi\r\n\r\nline one\r\nline two");
    EXPECT_EQ(client.DirectoryRequest(note, 1), QString());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().word, QStringLiteral("NOX_LMSG"));
    EXPECT_EQ(server.requests().first().fields.value(8), QStringLiteral("bob@example.org"));
    EXPECT_EQ(server.requests().first().rest, note) << "the note ends the frame, without a separator";
    EXPECT_EQ(server.notesFor(QStringLiteral("bob@example.org")), QStringList({note}));

    server.addNote(QStringLiteral("alice@example.org"), QStringLiteral("first note"));
    server.addNote(QStringLiteral("alice@example.org"), QStringLiteral("second note"));
    status.clear();
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QString());
    EXPECT_EQ(server.requests().last().word, QStringLiteral("NOX_RMSG"));
    EXPECT_EQ(server.requests().last().rest, QString());
    EXPECT_EQ(server.requests().last().fields.value(8), QStringLiteral("alice@example.org"));
    EXPECT_EQ(NotesList, QStringList({QString(), QStringLiteral("first note"), QStringLiteral("second note")}));
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: 2")})) << "the count shows, \"Messages Checked\" does not";
    EXPECT_EQ(NoteMode, 2);
    EXPECT_EQ(notesShown, 1);

    // No notes: the count shows and no window opens.
    status.clear();
    NoteMode = 0;
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QString());
    EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: 0")}));
    EXPECT_EQ(notesShown, 1);
    EXPECT_EQ(NoteMode, 0);
}

TEST_F(NameServerTest, SilentRefusingAndUnreachableServersGiveTheirTexts)
{
    server.setMode(ScriptedNameServer::Mode::Silent);
    EXPECT_EQ(client.RegisterAddress(), QString()) << "sent, whatever the reply";
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Timed Out Waiting For Connection"));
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
    NameServerIP.clear();
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Can't Connect.  Couldn't Reach Name Server."));
    EXPECT_FALSE(pointer.last());
}

TEST_F(NameServerTest, AnEchoOfTheRequestIsNegativeAndNeverShown)
{
    server.setMode(ScriptedNameServer::Mode::Echo);
    OwnProfile.Target = QStringLiteral("bob@example.org");
    EXPECT_EQ(client.DirectoryRequest(QString(), 0), QStringLiteral("Can't Connect.  Address Wasn't Found."));
    EXPECT_FALSE(statusMentions(QStringLiteral("s3cret")));
    EXPECT_EQ(client.RegisterAddress(), QString());
    EXPECT_FALSE(statusMentions(QStringLiteral("s3cret")));
    EXPECT_EQ(client.DirectoryRequest(QString(), 2), QStringLiteral("Can't Connect.  Address Wasn't Found."));
    EXPECT_EQ(NotesList.size(), 1) << "an echoed notes request is not a note";
    EXPECT_TRUE(status.isEmpty());
}

TEST_F(NameServerTest, ASecondRequestWaitsForTheRunningOne)
{
    server.setAddress(QStringLiteral("bob@example.org"), QStringLiteral("10.0.0.2"));
    OwnProfile.Target = QStringLiteral("bob@example.org");
    QString second = QStringLiteral("unset");
    bool firstDone = false;
    bool secondStartedBeforeFirstEnded = false;
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(client.isBusy());
        second = client.DirectoryRequest(QString(), 0);
        secondStartedBeforeFirstEnded = !firstDone;
    });
    EXPECT_EQ(client.RegisterAddress(), QString());
    firstDone = true;
    ASSERT_TRUE(WaitUntil([&] { return second != QLatin1String("unset"); }, 10));
    EXPECT_TRUE(secondStartedBeforeFirstEnded) << "the nested request ran inside the first one's wait";
    EXPECT_EQ(second, QString());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].word, QStringLiteral("NOX_RADD"));
    EXPECT_EQ(server.requests()[1].word, QStringLiteral("NOX_SADD"));
    EXPECT_EQ(LookedUpAddress, QStringLiteral("10.0.0.2"));
}

TEST_F(NameServerTest, RepliesOnTheSocketAndCheckNotesWithoutTheChat)
{
    // Frames with other words are ignored; the reply after them still counts.
    client.HandleNameServerReply(QStringLiteral("Registered, IP For x without hyphens"), 0);
    EXPECT_EQ(DirectoryReply, -1);
    EXPECT_EQ(OwnIPAddress, QString()) << "no address between two hyphens: unchanged, still positive";
    DirectoryReply = 0;
    client.IPPort2_DataIn(QStringLiteral("NOXPHONE1.1:NOX_TEXT~!x~@~@NOXPHONE1.1:NOX_AMSG~!none~@~@"), false);
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: none"));
    EXPECT_EQ(notesShown, 0);
    client.HandleNameServerReply(QStringLiteral("IP Is -10.9.8.7- Messages Checked"), 1);
    EXPECT_EQ(LookedUpAddress, QStringLiteral("10.9.8.7"));
    EXPECT_EQ(status.last(), QStringLiteral("NoxTalk: none"));
    DirectoryReply = 0;

    QString refused;
    SetChatSocket(nullptr);
    SetNameServerClient(&client);
    CheckNotes([&](const QString &t) { refused = t; });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The Chat Host Must Be Started In Order To Check Notes.")));
    EXPECT_TRUE(server.requests().isEmpty());
    SetNameServerClient(nullptr);
}
