// Two copies of the program talking end to end, each in its own network namespace, with the
// name server noxnamed: the chat switch, a call that looks the other user up, chat lines both
// ways, hanging up, and a call to an address the name server does not know.
#include "e2e/NetnsHarness.h"

namespace nox::e2e {

namespace {

class ChatEndToEnd : public TwoCopiesTest {
protected:
    void SetUp() override
    {
        TwoCopiesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startAliceAndBob();
    }

    // Both chats on; alice calls bob through the name server.
    void aliceCallsBob()
    {
        const Answer onA = alice->send(QStringLiteral("chat on"));
        ASSERT_TRUE(onA.ok) << onA;
        const Answer onB = bob->send(QStringLiteral("chat on"));
        ASSERT_TRUE(onB.ok) << onB;
        ASSERT_TRUE(alice->send(QStringLiteral("book bob@b.nox.test bob")).ok);
        const Answer called = alice->send(QStringLiteral("call bob@b.nox.test"), 30);
        ASSERT_TRUE(called.ok) << called;
        // The look-up went to the name server, which knew bob's address from bob's registration.
        EXPECT_EQ(called.text, QStringLiteral("connected ") + address(Side::B));
    }

};

TEST_F(ChatEndToEnd, ChatSwitchRegistersEachCopyAtItsOwnAddress)
{
    ASSERT_TRUE(alice->send(QStringLiteral("chat on")).ok);
    ASSERT_TRUE(bob->send(QStringLiteral("chat on")).ok);
    EXPECT_EQ(nameServer().registeredAddress(QStringLiteral("alice@a.nox.test")), address(Side::A));
    EXPECT_EQ(nameServer().registeredAddress(QStringLiteral("bob@b.nox.test")), address(Side::B));
    const Answer state = alice->send(QStringLiteral("state"));
    EXPECT_TRUE(state.text.startsWith(QStringLiteral("host=on socket=on"))) << state;
    EXPECT_TRUE(state.text.contains(QStringLiteral("switch=C&hat_Off"))) << state;
}

TEST_F(ChatEndToEnd, LineTypedByTheCallerReachesBothPanesWithItsName)
{
    aliceCallsBob();
    if (HasFatalFailure())
        return;
    const Answer said = alice->send(QStringLiteral("say Hello from the other namespace"));
    ASSERT_TRUE(said.ok) << said;
    const Answer atBob = bob->send(QStringLiteral("wait-discussion Hello from the other namespace 10"));
    ASSERT_TRUE(atBob.ok) << atBob;
    EXPECT_TRUE(atBob.text.contains(QStringLiteral("alice: \r\nHello from the other namespace"))) << atBob;
    // The host relays to the sender too: the line comes back to alice's own pane.
    const Answer atAlice = alice->send(QStringLiteral("wait-discussion Hello from the other namespace 10"));
    ASSERT_TRUE(atAlice.ok) << atAlice;
    EXPECT_TRUE(atAlice.text.contains(QStringLiteral("alice: \r\nHello from the other namespace"))) << atAlice;

    // And the other way: bob answers on his own host, alice reads it.
    ASSERT_TRUE(bob->send(QStringLiteral("say Welcome, alice")).ok);
    const Answer reply = alice->send(QStringLiteral("wait-discussion Welcome, alice 10"));
    ASSERT_TRUE(reply.ok) << reply;
    EXPECT_TRUE(reply.text.contains(QStringLiteral("bob: \r\nWelcome, alice"))) << reply;
}

TEST_F(ChatEndToEnd, AfterHangingUpLinesStayOnTheOwnHost)
{
    aliceCallsBob();
    if (HasFatalFailure())
        return;
    const Answer hung = alice->send(QStringLiteral("hangup"), 30);
    ASSERT_TRUE(hung.ok) << hung;
    ASSERT_TRUE(alice->send(QStringLiteral("say only for my own host")).ok);
    ASSERT_TRUE(alice->send(QStringLiteral("wait-discussion only for my own host 10")).ok);
    // bob's host no longer has alice: the line must not arrive there. A line bob sends after it
    // marks the point by which it would have arrived.
    ASSERT_TRUE(bob->send(QStringLiteral("say marker")).ok);
    ASSERT_TRUE(bob->send(QStringLiteral("wait-discussion marker 10")).ok);
    const Answer atBob = bob->send(QStringLiteral("discussion"));
    EXPECT_FALSE(atBob.text.contains(QStringLiteral("only for my own host"))) << atBob;
}

TEST_F(ChatEndToEnd, CallToAnUnknownAddressEndsOnTheOwnHostWithTheNameServersAnswer)
{
    ASSERT_TRUE(alice->send(QStringLiteral("chat on")).ok);
    ASSERT_TRUE(alice->send(QStringLiteral("book nobody@nowhere.nox.test")).ok);
    const Answer called = alice->send(QStringLiteral("call nobody@nowhere.nox.test"), 30);
    EXPECT_FALSE(called.ok) << called;
    EXPECT_TRUE(alice->send(QStringLiteral("boxes")).text.contains(QStringLiteral("Can't Connect.  Address Wasn't Found.")));
    const Answer status = alice->send(QStringLiteral("wait-status User nobody@nowhere.nox.test Not Found. 5"));
    EXPECT_TRUE(status.ok) << status;
    const Answer state = alice->send(QStringLiteral("state"));
    EXPECT_TRUE(state.text.startsWith(QStringLiteral("host=on socket=on connect=&Connect_To_A_User..."))) << state;
    const QString log = nameServer().log();
    EXPECT_TRUE(log.contains(QStringLiteral("NOX_SADD ") + address(Side::A) + QStringLiteral(" not found"))) << log;
}

} // namespace

} // namespace nox::e2e
