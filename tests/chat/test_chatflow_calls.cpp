// Calling another user's host from the own host: the look-up at the name server, the logon, the
// hang-up, and each way a call fails back to the own host.
#include "chatflow_support.h"

#include <QElapsedTimer>
#include <optional>

#include "chat/core/ChatCompose.h"
#include "host/RestrictForm.h"
#include "mail/AddressForm.h"

using namespace nox;
using namespace nox::test;

namespace {

// The logon fields a host received, in order (user name, password, e-mail, ...).
QStringList logonFields(const ForeignHost &h)
{
    for (const Frame &f : h.frames)
        if (f.word == "NOXLOGON")
            return SplitFields(f.payload);
    return {};
}

} // namespace

TEST_F(ChatFlowTest, CallLooksUpTheUserTalksAndHangsUp)
{
    ForeignHost bob(ForeignHost::Mode::Answer);
    // Chat off: a double click on a known address neither starts the chat nor calls.
    PickedAddress = "bob@y.org";
    form->TextReceive_DblClick();
    Pause(0.2);
    EXPECT_FALSE(host().IPD1.isListening());

    chatOn();
    routeCallsTo(bob);
    answerPrompt("bob@y.org");
    QTest::mouseClick(form->ComConnect, Qt::LeftButton);

    EXPECT_EQ(form->ComConnect->text(), "&Disconnect") << status().toStdString();
    EXPECT_FALSE(form->onOwnHost());
    EXPECT_EQ(OwnProfile.Target, "bob@y.org");
    EXPECT_TRUE(status().contains("NoxTalk: Looking Up User..."));
    EXPECT_TRUE(status().contains("NoxTalk: Connecting To bob@y.org..."));
    EXPECT_TRUE(status().contains("NoxTalk: bob's System - Ready."));
    EXPECT_EQ(form->Label1->text(), "bob's System:");
    EXPECT_EQ(PeerAddress, "127.0.0.1");
    bool lookedUp = false;
    for (const auto &r : nameServer.requests())
        lookedUp = lookedUp || (r.word == "NOX_SADD" && r.fields.value(5) == "bob@y.org");
    EXPECT_TRUE(lookedUp);
    EXPECT_EQ(ownLogons(), 0); // the own client left its host for the call

    // Another user's host gets the logon without the password (the own host gets it).
    const QStringList fields = logonFields(bob);
    ASSERT_GE(fields.size(), 17) << bob.received.toStdString();
    EXPECT_EQ(fields[0], "alice");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "alice@x.org");
    EXPECT_FALSE(bob.received.contains("pw1"));
    EXPECT_EQ(bob.received.count("NOXLOGON"), 1);

    typeAndEnter("hi bob");
    EXPECT_TRUE(WaitUntil([this] { return discussion().contains("alice: \r\nhi bob"); }, 5));

    // Hanging up returns to the own host.
    const int ready = readyLines();
    QTest::mouseClick(form->ComConnect, Qt::LeftButton);
    EXPECT_TRUE(status().contains("NoxTalk: Disconnecting..."));
    EXPECT_EQ(form->ComConnect->text(), "&Connect To A User...");
    EXPECT_FALSE(form->Timer1->isActive()); // the client's own close arms no reconnect
    EXPECT_TRUE(WaitUntil([&] { return bob.closedByPeer; }, 3));
    EXPECT_TRUE(WaitUntil([&] { return readyLines() == ready + 1; }, 5)) << status().toStdString();
    EXPECT_EQ(ownLogons(), 1);
    EXPECT_TRUE(form->onOwnHost());
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();

    // From the own host a double click on the known address calls that user (the prompt comes).
    bob.closedByPeer = false;
    answerPrompt("bob@y.org");
    PickedAddress = "bob@y.org";
    form->TextReceive_DblClick();
    EXPECT_EQ(form->ComConnect->text(), "&Disconnect");
    // On another user's host the connect button would hang up: the double click only beeps.
    form->TextReceive_DblClick();
    Pause(0.2);
    EXPECT_EQ(form->ComConnect->text(), "&Disconnect");
    EXPECT_FALSE(bob.closedByPeer);
    // An unknown address calls nobody; the address book offers to add it.
    PickedAddress = "stranger@q.org";
    const int lookUps = int(nameServer.requests().size());
    QString offered;
    QTimer::singleShot(50, [&offered] {
        if (AddressForm *book = TheAddressForm()) {
            offered = book->TextHostName->text();
            book->Command1->click();
        }
    });
    form->TextSystem_DblClick();
    EXPECT_EQ(offered, "stranger@q.org");
    EXPECT_EQ(int(nameServer.requests().size()), lookUps);
}

TEST_F(ChatFlowTest, FailedCallsEndOnTheOwnHost)
{
    using Mode = ForeignHost::Mode;
    struct Case {
        const char *name;
        QString picked;                                  // address picked in the prompt
        bool cancel = false;                             // Cancel in the prompt
        std::optional<Mode> peer;                        // the called host, if one listens
        std::function<void(SessionProfile &)> profile;   // a change before the call
        int16_t timeout = 3;                             // SendTimeout for the call
        QStringList messages;                            // the message boxes, in order
        QString statusLine;                              // a line the status pane shows
        bool lookUp = true;                              // whether the name server is asked
        qint64 atLeastMs = 0, atMostMs = 8000;
    };
    const Case cases[] = {
        {"cancelled prompt", "bob@y.org", true, std::nullopt, nullptr, 3, {}, "", false},
        {"blank target", "", false, std::nullopt, nullptr, 3,
         {"Can't Connect.  There's No Host Name Entered In Your Session Profile!"}, "", false},
        {"blank user name", "bob@y.org", false, std::nullopt, [](SessionProfile &p) { p.UserName.clear(); }, 3,
         {"Can't Connect.  There's No User Name Entered In Your Session Profile!"}, "", false},
        {"blank password", "bob@y.org", false, std::nullopt, [](SessionProfile &p) { p.Password.clear(); }, 3,
         {"Can't Connect.  There's No Password Entered In Your Session Profile!"}, "", false},
        {"unknown user", "carol@z.org", false, std::nullopt, nullptr, 3,
         {"Can't Connect.  Address Wasn't Found."}, "NoxTalk: Looking Up User..."},
        {"nobody listens", "bob@y.org", false, std::nullopt, nullptr, 3, {},
         "NoxTalk: Couldn't Connect. User Is Not Available."},
        {"no ready line", "bob@y.org", false, Mode::Silent, nullptr, 1, {"Connection Timed Out."}, "", true, 900},
        {"forged ready texts", "bob@y.org", false, Mode::Forge, nullptr, 1, {"Connection Timed Out."},
         "NoxTalk: Profile For User x's System - Ready. Not Found.", true, 900},
        // A wait to its end (10 s) would be plain to see.
        {"dropped during the logon", "bob@y.org", false, Mode::DropOnLogon, nullptr, 10,
         {"Can't Connect.  The Host Closed The Connection."}, "NoxTalk: Sorry, Access Is Denied.", true, 0, 5000},
    };
    AddressRecord bob, carol;
    bob.Email = "bob@y.org";
    carol.Email = "carol@z.org";
    ASSERT_TRUE(WriteAddressGroup(0, {bob, carol}));
    chatOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ForeignHost> peer;
        if (c.peer) {
            peer = std::make_unique<ForeignHost>(*c.peer);
            callPort = peer->port();
        } else {
            QTcpServer closed; // a port where nothing listens
            closed.listen(QHostAddress::LocalHost, 0);
            callPort = closed.serverPort();
        }
        if (c.profile) {
            ASSERT_TRUE(UpdateOwnProfile(c.profile));
            Credentials().remove("alice");
            ReadOwnProfile();
        }
        SendTimeout = c.timeout;
        boxes->clear();
        // (A blank user name logs on to the own host under that blank name.)
        auto readyReplies = [this] { return count(status(), "'s System - Ready.\r\n"); };
        const int ready = readyReplies();
        const int ownConnects = count(status(), "NoxTalk: Connecting To alice@x.org...");
        const int lookUps = int(nameServer.requests().size());
        answerPrompt(c.picked, !c.cancel);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form->ComConnect, Qt::LeftButton);
        const qint64 took = clock.elapsed();

        EXPECT_EQ(boxTexts(), c.messages);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LE(took, c.atMostMs);
        EXPECT_EQ(int(nameServer.requests().size()) > lookUps, c.lookUp);
        if (!c.statusLine.isEmpty()) {
            EXPECT_TRUE(status().contains(c.statusLine)) << status().toStdString();
        }
        if (peer) {
            EXPECT_EQ(peer->received.count("NOXLOGON"), 1);
            EXPECT_FALSE(peer->received.contains("pw1"));
        }
        // Back on the own host, by one own logon (none after a cancel), and nothing more.
        const int expectedConnects = c.cancel ? 0 : 1;
        EXPECT_TRUE(WaitUntil([&] { return readyReplies() == ready + expectedConnects; }, 5)) << status().toStdString();
        EXPECT_EQ(form->ComConnect->text(), "&Connect To A User...");
        EXPECT_TRUE(form->ComConnect->isEnabled());
        EXPECT_TRUE(form->isEnabled());
        if (QString(c.name) == "dropped during the logon")
            Pause(1.0); // a reconnect armed by the drop would show by now
        EXPECT_EQ(count(status(), "NoxTalk: Connecting To alice@x.org..."), ownConnects + expectedConnects);
        EXPECT_EQ(ownLogons(), 1);
        EXPECT_TRUE(form->onOwnHost());

        ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
            p.UserName = "alice";
            p.Password = "pw1";
        }));
    }
}

TEST(ChatLogonFrame, PasswordOnlyForTheOwnHost)
{
    SessionProfile p;
    p.UserName = " alice ";
    p.Password = "pw1";
    p.Email = "alice@x.org";
    p.ProfileVisible = -1;
    p.Marker = "M";
    const QString own = BuildLogonFrame(p, true);
    EXPECT_TRUE(own.startsWith("NOXPHONE1.1:NOXLOGON~!alice~!pw1~!alice@x.org~!"));
    EXPECT_TRUE(own.endsWith("~!-1~!~!M~!~@~@"));
    const QString other = BuildLogonFrame(p, false);
    EXPECT_TRUE(other.startsWith("NOXPHONE1.1:NOXLOGON~!alice~!~!alice@x.org~!"));
    EXPECT_EQ(SplitFields(other.mid(22, other.size() - 26)).size(), 17);
}
