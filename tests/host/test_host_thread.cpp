// The program's host on its own thread, with the owner's client and the windows on this one:
// what the host needs of this thread's objects it reads as they were noted here, and what this
// thread changes for the host it changes through the host's own thread. Run under ThreadSanitizer
// these tests show any read or write of the other thread's data without a lock or a carried call.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include "host_net_support.h"
#include "platform/core/credentials.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/ProfileFile.h"

namespace nox::test {

// The host asks whether the owner's client is in a call elsewhere: the client's socket lives on
// this thread, so the host reads what was noted at its connected and closed events.
TEST_F(HostNetTest, OnItsOwnThreadTheHostKnowsWhetherTheOwnerIsInACallElsewhere)
{
    ThreadedHost threaded(*this);
    ASSERT_NE(threaded.host().thread(), QThread::currentThread());
    ASSERT_TRUE(threaded.host().StartChatHost()) << messages.join(" | ").toStdString();

    QTcpServer elsewhere; // another user's host that the owner's client has called
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    own().setRemoteHost("127.0.0.1");
    own().setRemotePort(elsewhere.serverPort());
    own().setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return own().isEstablished(); }, 5));
    auto ann = rawLogsOn("ann");
    EXPECT_TRUE(ann->waitFor("Thanks for calling! I'm currently connected to 'friend@y.org'. Feel free to join us!"))
        << ann->received.toStdString();
    EXPECT_TRUE(ann->waitClosed());
    EXPECT_TRUE(threaded.log().contains("] Re-directed User ann. \r\n")) << threaded.log().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return status.contains("NoxTalk Host: User ann Attempted Connection. Re-directed.\r\n"); }, 5));

    // The call ends: the next caller is told the system is down.
    bool closed = false;
    QObject::connect(&own(), &IPPort::Disconnected, [&closed] { closed = true; });
    own().setConnected(false);
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 5));
    auto bob = rawLogsOn("bob");
    EXPECT_TRUE(bob->waitFor("Thanks for calling! Unfortunately, my system is down right now!")) << bob->received.toStdString();
    EXPECT_TRUE(bob->waitClosed());
    EXPECT_FALSE(bob->received.contains("currently connected"));
    EXPECT_TRUE(threaded.log().contains("] Told User bob System is down. \r\n")) << threaded.log().toStdString();
}

// The windows choose the address group while the host admits callers on its own thread: the
// group gate reads the group number and its members as the windows published them.
TEST_F(HostNetTest, OnItsOwnThreadTheGroupGateFollowsTheGroupTheWindowsChoose)
{
    struct RestoreBook {
        QList<AddressRecord> book = AddressBook;
        int16_t group = CurrentAddressGroup;
        ~RestoreBook() { PublishAddressGroup(group, book); }
    } restore;
    ThreadedHost threaded(*this);
    ASSERT_TRUE(threaded.host().StartChatHost()) << messages.join(" | ").toStdString();
    ownerLogsOn();

    AddressRecord member;
    member.Email = "friend@x.org";
    PublishAddressGroup(2, {member});
    auto stranger = rawLogsOn("ann", "ann@x.org");
    EXPECT_TRUE(stranger->waitFor("Sorry, Access Is Denied.")) << stranger->received.toStdString();
    EXPECT_TRUE(stranger->waitClosed());
    auto pal = rawLogsOn("pal", "friend@x.org");
    EXPECT_TRUE(pal->waitFor("'s System - Ready.")) << pal->received.toStdString();

    // The windows switch to another group that also holds pal while the host is still admitting
    // him: nothing orders the switch before or after his logon, and he passes either way (the
    // gate may read the group's file while the switch is half done).
    ASSERT_TRUE(WriteAddressGroup(3, {member}));
    auto palAgain = rawLogsOn("pal2", "friend@x.org");
    PublishAddressGroup(3, {member});
    EXPECT_TRUE(palAgain->waitFor("'s System - Ready.")) << palAgain->received.toStdString();

    // Back to the general group, switched to as the address book's group buttons do, before the
    // group is loaded: nobody is gated.
    CurrentAddressGroup = 0;
    auto again = rawLogsOn("ann", "ann@x.org");
    EXPECT_TRUE(again->waitFor("'s System - Ready.")) << again->received.toStdString();
    EXPECT_TRUE(threaded.log().contains("] Connection Refused. Not In Group")) << threaded.log().toStdString();
}

// The windows replace the own profile whole at every read of record 1 (the connect prompt, the
// address book, the profile dialog, the mail and FTP session choices) while the host greets and
// redirects callers on its own thread: the host reads the copy of it that the windows publish.
TEST_F(HostNetTest, OnItsOwnThreadTheHostNamesTheOwnerWhileTheWindowsRewriteTheProfile)
{
    MemoryCredentialStore store;
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
        p = profileOf("owner", "owner@x.org", "ownerPw1");
        p.Target = "friend@y.org";
    }, store));
    ThreadedHost threaded(*this);
    ASSERT_TRUE(threaded.host().StartChatHost()) << messages.join(" | ").toStdString();

    // Record 1 is read and written again and again meanwhile, its target switching between two
    // users as the connect prompt would.
    int rewrites = 0;
    QTimer rewriter;
    rewriter.setInterval(0);
    QObject::connect(&rewriter, &QTimer::timeout, [&] {
        ++rewrites;
        if (rewrites % 2)
            ReadOwnProfile(store);
        else
            UpdateOwnProfile([&](SessionProfile &p) { p.Target = rewrites % 4 ? "friend@y.org" : "pal@y.org"; }, store);
    });
    rewriter.start();

    // In a call elsewhere: callers are redirected to the user the owner has called.
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    own().setRemoteHost("127.0.0.1");
    own().setRemotePort(elsewhere.serverPort());
    own().setConnected(true);
    ASSERT_TRUE(WaitUntil([&] { return own().isEstablished(); }, 5));
    static const QRegularExpression redirect(
        "owner's System:\r\nThanks for calling! I'm currently connected to '(friend|pal)@y\\.org'\\. Feel free");
    for (const char *name : {"ann", "bea", "cid", "dot"}) {
        auto caller = rawLogsOn(name);
        EXPECT_TRUE(caller->waitClosed()) << name;
        EXPECT_TRUE(redirect.match(caller->received).hasMatch()) << caller->received.toStdString();
    }

    // Back on the own host: callers are greeted in the owner's name.
    bool closed = false;
    QObject::connect(&own(), &IPPort::Disconnected, [&closed] { closed = true; });
    own().setConnected(false);
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 5));
    ownerLogsOn();
    for (const char *name : {"eve", "fay", "gus", "hal"}) {
        auto caller = rawLogsOn(name);
        EXPECT_TRUE(caller->waitFor("owner's System - Ready.")) << caller->received.toStdString();
        EXPECT_TRUE(caller->received.contains("You're Connected To owner's System...")) << caller->received.toStdString();
    }
    rewriter.stop();
    EXPECT_GT(rewrites, 8);
}

} // namespace nox::test
