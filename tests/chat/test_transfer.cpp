// The peer file transfer between two endpoints on 127.0.0.1: the offer, the answer, the data,
// the confirmation, cancelling from either side, and a receiver that does not trust its peer.
#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <QTcpSocket>

#include "platform/core/ansi.h"
#include "platform/msgbox.h"
#include "shared/core/ViewerTable.h"
#include "transfer_support.h"

using namespace nox;
using namespace nox::test;

namespace {

// A raw peer on the receiver's data port.
struct RawData {
    QTcpSocket socket;
    // Set from the disconnected signal, which Qt emits just for a connection that had been made. A
    // refused attempt leaves this false, so a test that accepts either outcome has to look at the
    // socket's state as well.
    bool closed = false;
    explicit RawData(int port, const QString &from = QString())
    {
        // The lambda holds this object's address, so a RawData has to stay where it was built.
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // The source address is fixed once the connection starts, so the bind has to come first.
        // Port 0 lets the system choose a free source port.
        if (!from.isEmpty())
            socket.bind(QHostAddress(from), 0);
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    bool connected() { return WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 3); }
    void send(const QByteArray &b)
    {
        socket.write(b);
        socket.flush();
    }
};

// A port that takes connections and never reads from them: the system completes each connection
// and keeps what fits in its small buffers; after that the sender's socket stays full.
struct DeafListener {
    int fd = -1;
    int port = 0;
    DeafListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096; // inherited by the connections it takes
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~DeafListener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Blocks for up to 500 ms and drops the connection again on return. Use it where nothing should be
// listening: a probe that succeeds would itself count as a connection to the receiver.
bool canConnect(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(500);
}

} // namespace

// ---- Helpers of the protocol ----

TEST(TransferHelpers, ReceivedNamesAreCutToBareFileNames)
{
    // Both kinds of slash separate folders, whatever the platform, and the part behind the last
    // one is kept. If that part is empty, a dot name or holds a control character, the result is
    // the empty string: "x/.." is first cut to ".." and then dropped.
    struct Case {
        const char *offered;
        const char *bare;
    } cases[] = {
        {"report.txt", "report.txt"},      {"../../etc/passwd", "passwd"}, {"..\\..\\boot.ini", "boot.ini"},
        {"a/b\\c.doc", "c.doc"},          {"..", ""},                     {".", ""},
        {"dir/", ""},                     {"", ""},                       {"x/..", ""},
        {"bad\nname", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BareTransferName(QString::fromUtf8(c.offered)), QString::fromUtf8(c.bare)) << c.offered;
}

TEST(TransferHelpers, OfferFieldsSizesAndTexts)
{
    // The fields are recipient, offerer, name and size, each closed by "~!". The offered name is
    // kept unchanged beside its bare form, because the start word is later compared with the
    // offered text.
    const FileOffer big = ParseFileOffer("Bob~!Ann~!../movie.mkv~!5000000000~!");
    EXPECT_TRUE(big.valid);
    EXPECT_EQ(big.offerer, "Ann");
    EXPECT_EQ(big.fileName, "../movie.mkv");
    EXPECT_EQ(big.bareName, "movie.mkv");
    EXPECT_EQ(big.size, 5000000000LL); // past 32 bits
    // Three ways to be invalid: a size of zero, a name of which nothing is left after cutting, and
    // a missing size field.
    EXPECT_FALSE(ParseFileOffer("Bob~!Ann~!x.txt~!0~!").valid);
    EXPECT_FALSE(ParseFileOffer("Bob~!Ann~!..~!10~!").valid);
    EXPECT_FALSE(ParseFileOffer("Bob~!Ann~!x.txt~!").valid);

    EXPECT_EQ(TransferPercentText(3000000000LL, 6000000000LL), "50%");
    // The percentage is cut off, not rounded: one byte short of 6000000000 is 99.99..., shown as
    // 99%. So 100% appears only when all bytes are there.
    EXPECT_EQ(TransferPercentText(6000000000LL - 1, 6000000000LL), "99%");
    EXPECT_EQ(TransferPercentText(1, 3), "33%");
    EXPECT_EQ(GroupThousands(1234567), "1,234,567");
    EXPECT_EQ(GroupThousands(999), "999");
    EXPECT_EQ(GroupThousands(5000000000LL), "5,000,000,000");

    EXPECT_TRUE(IsSketchName("noxpic.bmp"));
    // The match covers the whole name and respects case, and it is made on the text as offered. A
    // folder in front is enough to fail it.
    EXPECT_FALSE(IsSketchName("NOXPIC.BMP"));
    EXPECT_FALSE(IsSketchName("my noxpic.bmp"));
    EXPECT_FALSE(IsSketchName("../noxpic.bmp"));
}

// ---- Whole transfers ----

TEST_F(TransferPair, FileArrivesByteIdenticalForEveryPieceBoundary)
{
    // Shorter than a piece (remainder only), exactly one piece (loop only), many pieces and a rest.
    for (qint64 size : {qint64(1), qint64(2048), qint64(300001)}) {
        SCOPED_TRACE(size);
        discussion.clear();
        fromA.clear();
        fromB.clear();
        const QByteArray data = randomBytes(size, quint32(size));
        const QString path = makeFile("data.bin", data);
        const QString target = acceptInto("data.bin");
        QFile::remove(target);

        A->SendFile({"Bob"}, path);

        EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5))
            << status.join("|").toStdString() << messagesA.join("|").toStdString() << B->bytesWritten();
        EXPECT_TRUE(readFile(target) == data);
        EXPECT_FALSE(QFile::exists(downloadPath("downfile.nxl"))); // no spare copy once the file is saved
        EXPECT_TRUE(discussionHas("Transfer of '" + path + "' Succeeded."));
        EXPECT_TRUE(discussionHas("The file 'data.bin' (" + GroupThousands(size) + " bytes) has been saved as '" +
                                  target + "."));
        EXPECT_EQ(wordsFrom(fromA), QStringList({"NOX_PROF", "NOX_QFIL", "NOX_SFIL"}));
        EXPECT_EQ(fromA[1].payload, "Bob~!Ann~!data.bin~!" + QString::number(size) + "~!");
        // The receiver asks for the offerer's profile (his data address) before it says yes.
        ASSERT_EQ(wordsFrom(fromB), QStringList({"NOX_PROF", "NOX_OFIL", "NOX_EFIL"}));
        EXPECT_EQ(fromB[0].payload, "Ann");
        EXPECT_EQ(fromB[2].payload, "Ann~!" + QString::number(size) + "~!");
        EXPECT_EQ(senderLookedUp, "ann@example.invalid");
        EXPECT_EQ(lookedUpEmail, "bob@example.invalid");
        EXPECT_FALSE(A->TransferActive());
        EXPECT_EQ(B->listeningPort(), 0);
        EXPECT_TRUE(B->IncomingFileTarget().isEmpty()); // used once
        EXPECT_TRUE(messagesA.isEmpty()) << messagesA.join("|").toStdString();
    }
}

TEST_F(TransferPair, ASenderThatMustWaitForTheSocketStillDeliversEverything)
{
    A->dataSocket().setSendCap(1500); // less than a piece: every piece meets would-block
    const QByteArray data = randomBytes(100000);
    const QString path = makeFile("slow.bin", data);
    const QString target = acceptInto("slow.bin");
    A->SendFile({"Bob"}, path);
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5));
    // A cap of 1500 leaves 548 bytes of a 2048-byte piece unsent. Losing or repeating that rest
    // would shift everything behind it, which the byte comparison catches.
    EXPECT_TRUE(readFile(target) == data);
}

TEST_F(TransferPair, DeclinedOfferIsReportedAndNothingListens)
{
    // An empty target path is the prompt's way of saying no.
    prompt = [](const FileOffer &) { return QString(); };
    const QString path = makeFile("doc.txt", "hello");
    A->SendFile({"Bob"}, path);
    EXPECT_TRUE(discussionHas("Request For Permission To Transfer File Was Refused."));
    // A refusal is answered at once. The profile request, which comes first when an offer is
    // accepted, is not made here.
    EXPECT_EQ(fromB.size(), 1);
    EXPECT_EQ(fromB[0].payload, "Ann~!NO");
    EXPECT_EQ(wordsFrom(fromA), QStringList({"NOX_PROF", "NOX_QFIL"}));
    EXPECT_FALSE(A->TransferActive());
    EXPECT_FALSE(canConnect(port));
}

TEST_F(TransferPair, SecondRecipientIsServedAfterTheFirstRefuses)
{
    int asked = 0;
    const QString target = downloadPath("two.txt");
    // The counter makes the prompt refuse the first offer with an empty path and accept the
    // second.
    prompt = [&](const FileOffer &o) { return ++asked == 1 ? QString() : target; };
    const QString path = makeFile("two.txt", "second time lucky");
    // The same user named twice stands for two recipients. A refusal ends only that entry, and
    // SendFile goes on to the next one in its list.
    A->SendFile({"Bob", "Bob"}, path);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(discussionHas("Was Refused."));
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5));
    EXPECT_EQ(readFile(target), QByteArray("second time lucky"));
}

TEST_F(TransferPair, SenderCancelMidwayAndBothEndsRecover)
{
    // Four megabytes are far more than the 256 KB at which the cancel comes, so the transfer is
    // cut off in the middle.
    const QByteArray data = randomBytes(4 * 1024 * 1024);
    const QString path = makeFile("big.bin", data);
    const QString target = acceptInto("big.bin");
    A->hooks().drawProgress = [this](qint64 done, qint64) {
        // Progress may be drawn again after the cancel. The check of the abort flag keeps Cancel
        // to a single call.
        if (done > 256 * 1024 && A->TransferAbort() == 0)
            A->Cancel();
    };
    A->SendFile({"Bob"}, path);
    EXPECT_TRUE(discussionHas("Transfer of '" + path + "' Failed."));
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5));
    EXPECT_TRUE(discussionHas("Transfer of 'big.bin' failed."));
    // Data is collected in the temporary file and copied to the target after the last byte, so a
    // broken transfer leaves no partial target behind.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(B->listeningPort(), 0);

    // Both take the next transfer.
    A->hooks().drawProgress = {};
    discussion.clear();
    const QByteArray small = randomBytes(5000);
    const QString path2 = makeFile("after.bin", small);
    const QString target2 = acceptInto("after.bin");
    A->SendFile({"Bob"}, path2);
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5));
    EXPECT_TRUE(readFile(target2) == small);
}

TEST_F(TransferPair, ReceiverCancelMidwayStopsTheSender)
{
    const QByteArray data = randomBytes(4 * 1024 * 1024);
    const QString path = makeFile("big.bin", data);
    acceptInto("big.bin");
    // The receiver works while the sender is still inside SendFile, so this cancel reaches a
    // sender that is busy writing. That is also why both ends can be checked below without
    // waiting.
    B->hooks().drawProgress = [this](qint64 done, qint64) {
        if (done > 128 * 1024 && B->TransferAbort() == 0)
            B->Cancel();
    };
    A->SendFile({"Bob"}, path);
    EXPECT_TRUE(discussionHas("Transfer of '" + path + "' Failed."));
    EXPECT_TRUE(discussionHas("Transfer of 'big.bin' failed."));
    EXPECT_FALSE(A->TransferActive());
    EXPECT_FALSE(B->TransferActive());
    // The abort word is how the receiver tells the sender that it stopped.
    EXPECT_TRUE(wordsFrom(fromB).contains("NOX_AFIL"));
}

// A receiver that stops reading leaves the sender's data socket full. Cancel ends that send at
// once, and so does the program's exit, which tells the receiver; neither waits out the piece's
// deadline (8 x SendTimeout) nor shows "File Transfer Timed Out.".
TEST_F(TransferPair, CancelOrExitStopsASendThatTheReceiverNoLongerReads)
{
    struct Case {
        const char *name;
        bool exit;
    };
    const QString path = makeFile("huge.bin", QByteArray(64 * 1024 * 1024, 'x'));
    for (const Case c : {Case{"Cancel", false}, Case{"File > Exit", true}}) {
        SCOPED_TRACE(c.name);
        DeafListener stalled;
        ASSERT_GT(stalled.port, 0);
        A->settings().remotePort = stalled.port;
        acceptInto("huge.bin");
        fromA.clear();
        messagesA.clear();
        discussion.clear();
        // Once the data flows, the small buffers fill in far less than a second.
        QElapsedTimer sinceStop;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            sinceStop.start();
            if (c.exit)
                A->AbandonForExit();
            else
                A->Cancel();
        });
        A->hooks().setLabel1 = [&](const QString &text) {
            if (text.startsWith("Transferring"))
                stop.start(1500);
        };
        A->SendFile({"Bob"}, path);
        A->hooks().setLabel1 = {};
        ASSERT_TRUE(sinceStop.isValid()) << messagesA.join("|").toStdString();
        EXPECT_LT(sinceStop.elapsed(), 3000);
        EXPECT_TRUE(messagesA.isEmpty()) << messagesA.join("|").toStdString();
        EXPECT_TRUE(discussionHas("Transfer of '" + path + "' Failed."));
        EXPECT_EQ(wordsFrom(fromA).count("NOX_AFIL"), 1) << wordsFrom(fromA).join(" ").toStdString();
        EXPECT_FALSE(A->TransferActive());
        EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5)); // told by the abort word
    }
}

// File > Exit while a file comes in: the sender is told, nothing is saved and the temporary file
// with the part received goes; no box asks anything.
TEST_F(TransferPair, ExitDuringAReceiveAbandonsItAndRemovesTheTemporaryFile)
{
    const QString target = downloadPath("part.bin");
    startReceivingDirectly("Ann", "part.bin", 1000, target);
    RawData data(port);
    ASSERT_TRUE(data.connected());
    data.send(QByteArray(400, 'y'));
    ASSERT_TRUE(WaitUntil([&] { return B->bytesWritten() == 400; }, 3));
    ASSERT_TRUE(QFile::exists(downloadPath("downfile.nxl")));
    B->AbandonForExit();
    EXPECT_FALSE(B->TransferActive());
    EXPECT_EQ(B->listeningPort(), 0);
    EXPECT_FALSE(QFile::exists(downloadPath("downfile.nxl")));
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_FALSE(fromB.isEmpty());
    EXPECT_EQ(fromB.last().word, "NOX_AFIL");
    EXPECT_EQ(fromB.last().payload, "Ann~!");
    EXPECT_TRUE(discussionHas("Transfer of 'part.bin' failed."));
    EXPECT_TRUE(messagesB.isEmpty()) << messagesB.join("|").toStdString();
}

TEST_F(TransferPair, CancelDuringTheOfferWaitEndsWithoutBanner)
{
    prompt = {}; // B never answers
    const QString path = makeFile("wait.txt", "x");
    // The timer fires only if SendFile keeps handling events while it waits for the answer. A wait
    // that blocked the thread would never see this cancel.
    QTimer::singleShot(100, B.get(), [this] { A->Cancel(); });
    QElapsedTimer clock;
    clock.start();
    A->SendFile({"Bob"}, path);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(discussion.isEmpty());
    // The abort word withdraws the open offer. No start word was sent, so there is no transfer
    // whose failure could be announced, and the discussion stays empty.
    EXPECT_EQ(wordsFrom(fromA), QStringList({"NOX_PROF", "NOX_QFIL", "NOX_AFIL"}));
}

// ---- A sender that fails after its start word tells the receiver ----

TEST_F(TransferPair, SenderThatCannotConnectSendsAbortAndTheReceiverStops)
{
    A->settings().remotePort = freeTransferPort(); // B listens elsewhere: refused
    const QString path = makeFile("lost.txt", "data");
    acceptInto("lost.txt");
    A->SendFile({"Bob"}, path);
    // ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(messagesA.size(), 1);
    EXPECT_EQ(messagesA[0], "Sorry, The File Transfer Connection To Bob Could Not Be Established. The User's "
                            "System May Be Down.");
    // The start word has already made the receiver open its port. Without the abort word it would
    // stay open until the idle limit ran out.
    EXPECT_TRUE(wordsFrom(fromA).contains("NOX_AFIL"));
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_FALSE(canConnect(port));
    EXPECT_TRUE(discussionHas("Transfer of 'lost.txt' failed."));
}

TEST_F(TransferPair, FailedLookUpSendsAbort)
{
    // The hook reports a failure by the text it returns, and that text is shown to the user
    // unchanged. No address is filled in.
    A->hooks().lookUpAddress = [](const QString &, QString *) { return QStringLiteral("User Not Found."); };
    const QString path = makeFile("lost.txt", "data");
    acceptInto("lost.txt");
    A->SendFile({"Bob"}, path);
    EXPECT_EQ(messagesA, QStringList({"User Not Found."}));
    // The look-up comes after the start word, so its failure has to be followed by an abort as
    // well.
    EXPECT_EQ(wordsFrom(fromA).last(), "NOX_AFIL");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
}

TEST_F(TransferPair, OnlyTheRequestedUsersProfileAddressesTheTransfer)
{
    // The host's reply names somebody else: it is not taken, and the request times out.
    profileReply = [](const QString &) { return QStringLiteral("Carol~!~!carol@example.invalid~!"); };
    const QString path = makeFile("p.txt", "data");
    A->SendFile({"Bob"}, path);
    EXPECT_EQ(messagesA, QStringList({"Couldn't Get User's Address."}));
    // The profile is asked for before the offer is made. When that step fails the recipient has
    // heard nothing yet, and no abort word is needed.
    EXPECT_EQ(wordsFrom(fromA), QStringList({"NOX_PROF"}));
    // Even a reply that names the right user is turned down once the request has ended.
    EXPECT_FALSE(A->HandleProfileReply("Bob~!~!bob@example.invalid~!")); // nobody waits now
}

TEST_F(TransferPair, EmptyFileIsRefused)
{
    const QString path = makeFile("empty.txt", "");
    A->SendFile({"Bob"}, path);
    // Checked before anything is sent. A receiver would treat an offer of size 0 as invalid
    // anyway.
    EXPECT_EQ(messagesA, QStringList({"Invalid File. Zero Length!"}));
    EXPECT_FALSE(A->TransferActive());
}

TEST_F(TransferPair, NoSecondTransferInsideARunningOne)
{
    const QByteArray data = randomBytes(2 * 1024 * 1024);
    const QString path = makeFile("big.bin", data);
    const QString target = acceptInto("big.bin");
    bool triedInside = false;
    // The hook is called from within the running SendFile, so the calls below arrive while both
    // ends are in the middle of a transfer.
    A->hooks().drawProgress = [&](qint64, qint64) {
        if (triedInside)
            return;
        // Set before the nested calls, so that progress drawn during one of them cannot start them
        // a second time.
        triedInside = true;
        // A second send from the sending side, and a new offer and start on either side.
        A->SendFile({"Bob"}, path);
        // True means that the offer was turned away. Each payload names the endpoint it is given
        // to, Ann for the sender and Bob for the receiver, so being busy is what is tested and not
        // a wrong recipient.
        EXPECT_TRUE(A->RefuseOfferWhileBusy("Ann~!Carol~!x.txt~!5~!"));
        EXPECT_FALSE(A->HandleStartFile("Ann~!Carol~!x.txt~!5~!"));
        EXPECT_TRUE(B->RefuseOfferWhileBusy("Bob~!Carol~!x.txt~!5~!"));
        EXPECT_FALSE(B->AcceptOffer(ParseFileOffer("Bob~!Carol~!x.txt~!5~!"), downloadPath("x.txt")));
    };
    A->SendFile({"Bob"}, path);
    EXPECT_TRUE(triedInside);
    EXPECT_TRUE(messagesA.contains("A File Transfer Is Already In Progress."));
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 5));
    // The rejected attempts must not have disturbed the file that was under way.
    EXPECT_TRUE(readFile(target) == data);
}

// ---- A receiver that does not trust its peer ----

TEST_F(TransferPair, StartWordIsTakenOnlyForTheAcceptedOfferAndOnce)
{
    const QString target = downloadPath("a.txt");
    // Nothing accepted: an unsolicited start opens nothing.
    EXPECT_FALSE(B->HandleStartFile("Bob~!Mallory~!a.txt~!4~!"));
    EXPECT_FALSE(canConnect(port));

    // Accepting directly, without a prompt, sends the yes and remembers the offer. The port stays
    // closed until the matching start word arrives.
    ASSERT_TRUE(B->AcceptOffer(ParseFileOffer("Bob~!Ann~!a.txt~!4~!"), target));
    EXPECT_EQ(fromB.last().payload, "Ann~!OK");
    // Each text departs from the accepted offer in one field: another offerer, another name,
    // another size, no size. None of them may use up the acceptance, since the correct word still
    // has to work afterwards.
    for (const char *wrong : {"Bob~!Mallory~!a.txt~!4~!", "Bob~!Ann~!b.txt~!4~!", "Bob~!Ann~!a.txt~!5~!",
                              "Bob~!Ann~!a.txt~!"}) {
        EXPECT_FALSE(B->HandleStartFile(QString::fromUtf8(wrong))) << wrong;
        EXPECT_FALSE(canConnect(port)) << wrong;
    }
    EXPECT_TRUE(B->HandleStartFile("Bob~!Ann~!a.txt~!4~!"));
    EXPECT_GT(B->listeningPort(), 0);
    EXPECT_FALSE(B->HandleStartFile("Bob~!Ann~!a.txt~!4~!")); // once

    B->Cancel();
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    // Ending the transfer does not bring the acceptance back. Another file needs a new offer and a
    // new yes.
    EXPECT_FALSE(B->HandleStartFile("Bob~!Ann~!a.txt~!4~!")); // still used up
    EXPECT_FALSE(B->acceptedOffer().valid);
}

TEST_F(TransferPair, OnlyTheFirstDataConnectionIsWrittenAndNothingPastTheSize)
{
    const QString target = downloadPath("first.bin");
    startReceivingDirectly("Ann", "first.bin", 10, target);
    RawData first(port);
    ASSERT_TRUE(first.connected());
    WaitUntil([] { return false; }, 0.1);
    EXPECT_EQ(B->listeningPort(), 0); // the port closed behind the first connection
    RawData second(port);
    WaitUntil([&] { return second.closed || second.socket.state() == QAbstractSocket::UnconnectedState; }, 2);
    second.send("XXXXXXXXXXXXXXXXXXXX");
    first.send("0123456789-and-more-than-announced");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_EQ(readFile(target), QByteArray("0123456789"));
    EXPECT_FALSE(QFile::exists(downloadPath("downfile.nxl")));
    EXPECT_EQ(fromB.last().word, "NOX_EFIL");
    EXPECT_EQ(fromB.last().payload, "Ann~!10~!");
}

TEST_F(TransferPair, OnlyTheOfferersAddressMayDeliverTheFile)
{
    const QString target = downloadPath("raced.bin");
    // Has to be set before the offer is accepted, because the look-up takes place then and the
    // result decides who may connect.
    senderAddress = "127.0.0.3"; // where the name server says Ann is
    startReceivingDirectly("Ann", "raced.bin", 10, target);
    EXPECT_EQ(senderLookedUp, "ann@example.invalid") << "Ann's profile gave the address to look up";
    for (const QString from : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(from.toStdString());
        RawData stranger(port, from);
        // A stranger is let in at the socket level and then disconnected, which is why the closed
        // flag is the thing to wait for.
        EXPECT_TRUE(WaitUntil([&] { return stranger.closed; }, 3)) << "a stranger is turned away";
        stranger.send("XXXXXXXXXX");
    }
    EXPECT_TRUE(B->TransferActive()) << "the sender is still awaited";
    // Unlike the sender's own connection, a refused one must not close the port. Otherwise any
    // stranger who came first could keep the real sender out.
    EXPECT_GT(B->listeningPort(), 0);
    RawData sender(port, "127.0.0.3");
    ASSERT_TRUE(sender.connected());
    sender.send("0123456789");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_EQ(readFile(target), QByteArray("0123456789"));
    EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](const QString &l) {
        return l == "NoxFile: Data Connection From 127.0.0.2 Refused. It Is Not Ann's Address.\r\n";
    }));
}

TEST_F(TransferPair, AnOfferWhoseSendersAddressCannotBeFoundIsDeclined)
{
    // Accepting includes finding the offerer's address. If that fails there is nobody the data
    // could be taken from, so the yes becomes a no: the user sees the reason and the offerer gets
    // the ordinary refusal.
    B->hooks().lookUpAddress = [](const QString &, QString *) { return QString("Can't Connect.  Address Wasn't Found."); };
    EXPECT_FALSE(B->AcceptOffer(ParseFileOffer("Bob~!Ann~!a.txt~!4~!"), downloadPath("a.txt")));
    EXPECT_EQ(messagesB, QStringList{"Can't Connect.  Address Wasn't Found."});
    ASSERT_FALSE(fromB.isEmpty());
    EXPECT_EQ(fromB.last().word, "NOX_OFIL");
    EXPECT_EQ(fromB.last().payload, "Ann~!NO");
    EXPECT_FALSE(B->acceptedOffer().valid);

    // Here the step before the look-up fails. The wait for the profile runs out by itself, and the
    // outcome is again a refused offer.
    profileReply = nullptr; // nobody answers the profile request
    EXPECT_FALSE(B->AcceptOffer(ParseFileOffer("Bob~!Ann~!a.txt~!4~!"), downloadPath("a.txt")));
    EXPECT_EQ(messagesB.last(), "Couldn't Get User's Address.");
}

TEST_F(TransferPair, OneByteShortIsNotConfirmed)
{
    const QString target = downloadPath("short.bin");
    startReceivingDirectly("Ann", "short.bin", 10, target);
    {
        RawData peer(port);
        ASSERT_TRUE(peer.connected());
        // Nine of the ten announced bytes.
        peer.send("012345678");
        // Closing only after all nine bytes are written makes sure that the missing tenth byte
        // causes the failure, and not data lost on the way.
        WaitUntil([&] { return B->bytesWritten() == 9; }, 2);
        // Nine written bytes must not count as confirmed while the connection is still open
        // either.
        EXPECT_EQ(B->TransferConfirmed(), 0);
        peer.socket.disconnectFromHost();
        WaitUntil([&] { return peer.socket.state() == QAbstractSocket::UnconnectedState; }, 2);
    }
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(discussionHas("Transfer of 'short.bin' failed."));
    EXPECT_FALSE(wordsFrom(fromB).contains("NOX_EFIL"));
}

TEST_F(TransferPair, ReceiverGivesUpAfterItsIdleLimit)
{
    // Set before the transfer starts, so that its wait already runs with the short limit.
    B->settings().idleSeconds = 0.3;
    // Nobody connects at all.
    startReceivingDirectly("Ann", "idle.bin", 100, downloadPath("idle.bin"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    // The lower bound shows that the receiver really waited and did not fail at once. It is 250 ms
    // for a limit of 300 ms to leave room for coarse timers.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(fromB.last().word, "NOX_AFIL");
    EXPECT_FALSE(canConnect(port));

    // A peer that stalls after some data.
    startReceivingDirectly("Ann", "stall.bin", 100, downloadPath("stall.bin"));
    RawData peer(port);
    ASSERT_TRUE(peer.connected());
    // Four of 100 bytes, then silence on an open connection. The limit has to end this case as
    // well, not just the wait for someone to connect.
    peer.send("half");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_EQ(fromB.last().word, "NOX_AFIL");
    EXPECT_TRUE(discussionHas("Transfer of 'stall.bin' failed."));

    // And the next offer is asked again.
    EXPECT_FALSE(B->RefuseOfferWhileBusy("Bob~!Ann~!next.txt~!3~!"));
}

TEST_F(TransferPair, HostileNameNeverLeavesTheChosenTarget)
{
    // The receiver names its files by the bare name; the offered text is compared as offered.
    const QString target = downloadPath("passwd");
    prompt = [&](const FileOffer &o) {
        // The prompt is shown the cut name, so the folders in the offer never reach the choice of
        // a target.
        EXPECT_EQ(o.bareName, "passwd");
        return target;
    };
    // The size of 4 matches the four bytes of "root" sent below. The same text serves as offer and
    // as start word, because the two have to agree.
    const QString payload = "Bob~!Ann~!../../passwd~!4~!";
    // Puts the offer on the wire by hand. SendFile takes a real file, while this offer needs a
    // name with folders in it.
    routeFromA(BuildFrame("NOX_QFIL", payload));
    // The acceptance is completed only after the offerer's profile and address are known, so the
    // start word has to wait for it.
    ASSERT_TRUE(WaitUntil([&] { return B->acceptedOffer().valid; }, 2));
    ASSERT_TRUE(B->HandleStartFile(payload));
    EXPECT_EQ(B->IncomingFilePath(), "passwd");
    RawData peer(port);
    ASSERT_TRUE(peer.connected());
    peer.send("root");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_EQ(readFile(target), QByteArray("root"));
    EXPECT_FALSE(QFile::exists(BaseFolder + "../passwd"));
    EXPECT_TRUE(discussionHas("The file 'passwd' (4 bytes)"));
}

TEST_F(TransferPair, FailedCopySaysSoInsteadOfSuccess)
{
    // The folder does not exist. The data arrives completely in the temporary file and only the
    // copy to the target fails.
    const QString target = BaseFolder + "no-such-folder/x.bin";
    startReceivingDirectly("Ann", "x.bin", 3, target);
    RawData peer(port);
    ASSERT_TRUE(peer.connected());
    peer.send("abc");
    EXPECT_TRUE(WaitUntil([&] { return !B->TransferActive(); }, 3));
    EXPECT_FALSE(discussionHas("has been saved as"));
    EXPECT_TRUE(discussionHas("The file 'x.bin' was received but could not be saved as '" + target + "'"));
}

TEST_F(TransferPair, AnswerOnlyCountsWhileAnOfferWaits)
{
    // An answer without the "~!" between name and verdict is malformed and throws, even when no
    // offer is waiting.
    EXPECT_THROW(A->HandleFileAnswer("no separator"), std::exception);
    A->HandleFileAnswer("Ann~!OK"); // nobody asked
    // A stray yes must leave no trace, or the next offer could take it for its own answer.
    EXPECT_EQ(FileOfferAnswer, 0);
    EXPECT_EQ(DirectoryReply, 0); // the name server's flag is never touched
}

// ---- The received file's viewer ----

class TransferViewer : public TransferPair {
protected:
    MsgBoxScript boxes; // the question before a received file is opened
    QString script, argsOut;
    void SetUp() override
    {
        TransferPair::SetUp();
        script = outside.path() + "/viewer.sh";
        argsOut = outside.path() + "/args.txt";
        // The script writes the number of its arguments and then the first one, each on its own
        // line. A file name passed as a whole gives "1" and the path; a name split at its blanks
        // would give a higher number.
        writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + argsOut + "'\n").toUtf8());
        // A newly written file is not executable, and the viewer could not be started without
        // this.
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        // An entry holds the command, a bar and the extension it serves.
        ViewerTable = {ViewerEntry{script + " | .txt", QString()}};
        // The count is kept beside the table and has to be changed together with it.
        ViewerCount = 1;
    }
    void TearDown() override
    {
        // Both are program-wide. Left filled, they would make later tests start a script that
        // belongs to this fixture.
        ViewerTable.clear();
        ViewerCount = 0;
        TransferPair::TearDown();
    }
};

TEST_F(TransferViewer, ViewerGetsTheSavedFileAsOneArgument)
{
    // Blanks, a semicolon and a tilde all mean something to a shell. The name survives only if it
    // is handed over as a single argument without being interpreted.
    const QString target = downloadPath("my notes; rm -rf ~.txt");
    writeFile(target, "hi");
    // The reply has to be in place before the call, which asks its question while it runs.
    boxes.answer(MsgResult::Yes);
    OpenReceivedFile("my notes; rm -rf ~.txt", target);
    // The viewer is a process of its own, and its output file exists before it is complete.
    // Waiting for two line ends avoids reading it half written.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(argsOut) && readFile(argsOut).count('\n') >= 2; }, 5));
    EXPECT_EQ(QString::fromUtf8(readFile(argsOut)), "1\n" + target + "\n");
    EXPECT_EQ(ViewerCommand, script + " \"" + target + "\"");
}

TEST_F(TransferViewer, NameWithEmptyExtensionStartsNoViewer)
{
    // A dot at the end gives an empty extension, and the second call has none at all. Neither may
    // match the .txt entry.
    const QString target = downloadPath("notes.");
    writeFile(target, "hi");
    OpenReceivedFile("notes.", target);
    EXPECT_TRUE(ViewerCommand.isEmpty());
    OpenReceivedFile("notes", target);
    EXPECT_TRUE(ViewerCommand.isEmpty());
    // Gives a viewer that was started by mistake time to leave its output file, so that the check
    // below means something.
    WaitUntil([] { return false; }, 0.2);
    EXPECT_FALSE(QFile::exists(argsOut));
}

TEST_F(TransferViewer, ReceivedTextFileOpensInItsViewer)
{
    const QString target = acceptInto("readme.txt");
    // Connects the real opening routine to the receiver, so the question follows from the transfer
    // itself.
    B->hooks().openReceivedFile = OpenReceivedFile;
    boxes.answer(MsgResult::Yes);
    A->SendFile({"Bob"}, makeFile("readme.txt", "read me"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(argsOut) && readFile(argsOut).count('\n') >= 2; }, 5));
    EXPECT_EQ(QString::fromUtf8(readFile(argsOut)), "1\n" + target + "\n");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "Open the received file '" + target + "' with " + script + "?");
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::YesNo);
}

TEST_F(TransferViewer, AReceivedFileIsNotOpenedWithoutTheUsersWord)
{
    const QString target = acceptInto("readme.txt");
    B->hooks().openReceivedFile = OpenReceivedFile;
    boxes.answer(MsgResult::No);
    A->SendFile({"Bob"}, makeFile("readme.txt", "read me"));
    // The question comes after the file has been saved, so once it was asked the target can be
    // read.
    ASSERT_TRUE(WaitUntil([&] { return !boxes.calls().isEmpty(); }, 10));
    EXPECT_EQ(readFile(target), "read me") << "the file is saved all the same";
    WaitUntil([] { return false; }, 0.3);
    EXPECT_FALSE(QFile::exists(argsOut)) << "no viewer without a yes";
    EXPECT_TRUE(ViewerCommand.isEmpty());
}

// ---- The offer prompt's file-name rules ----

TEST_F(TransferPair, OverwritingAnExistingFileIsAsked)
{
    const FileOffer offer = ParseFileOffer("Bob~!Ann~!old.txt~!3~!");
    const QString existing = downloadPath("old.txt");
    // The folder may not exist yet, and the file below cannot be written without it.
    QDir().mkpath(BaseFolder + "download");
    writeFile(existing, "keep me");
    {
        // Each block has its own script, so the recorded questions start from none and no reply
        // carries over.
        MsgBoxScript boxes;
        boxes.answer(MsgResult::No);
        // Saying no to overwriting gives an empty path, which counts as declining the offer.
        EXPECT_EQ(ChooseOfferTarget(offer, [&] { return existing; }), "");
        ASSERT_EQ(boxes.calls().size(), 1);
        EXPECT_EQ(boxes.calls()[0].text, existing + " already exists.  Overwrite it?");
        EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::YesNo);
    }
    {
        MsgBoxScript boxes;
        boxes.answer(MsgResult::Yes);
        EXPECT_EQ(ChooseOfferTarget(offer, [&] { return existing; }), existing);
    }
    {
        MsgBoxScript boxes; // a new file: no question
        EXPECT_EQ(ChooseOfferTarget(offer, [&] { return downloadPath("new.txt"); }), downloadPath("new.txt"));
        EXPECT_TRUE(boxes.calls().isEmpty());
    }
    // Even after a yes the old file is untouched: choosing a target writes nothing.
    EXPECT_EQ(readFile(existing), QByteArray("keep me"));
}

TEST_F(TransferPair, OnlyTheExactSketchNameSkipsTheSaveDialog)
{
    bool asked = false;
    // Stands in for the save dialog. It records that it was called and returns the empty path of a
    // cancelled dialog.
    auto ask = [&] {
        asked = true;
        return QString();
    };
    EXPECT_EQ(ChooseOfferTarget(ParseFileOffer("Bob~!Ann~!noxpic.bmp~!3~!"), ask), downloadPath("noxpic.bmp"));
    EXPECT_FALSE(asked);
    // Near misses: another case, a folder in front, and the name inside a longer one. The second
    // has the bare name noxpic.bmp, so it shows that the offered text decides.
    for (const char *name : {"NOXPIC.BMP", "../noxpic.bmp", "my noxpic.bmp.exe"}) {
        asked = false;
        EXPECT_EQ(ChooseOfferTarget(ParseFileOffer(QString("Bob~!Ann~!%1~!3~!").arg(name)), ask), "") << name;
        EXPECT_TRUE(asked) << name;
    }
}

TEST_F(TransferPair, ProgramEndpointKeepsTheSharedFlag)
{
    // The shared flag follows the one endpoint registered here. Other endpoints keep their state
    // to themselves.
    SetTheTransfer(B.get());
    EXPECT_EQ(TheTransfer(), B.get());
    startReceivingDirectly("Ann", "flag.bin", 5, downloadPath("flag.bin"));
    EXPECT_EQ(nox::TransferActive, 1);
    EXPECT_EQ(A->TransferActive(), false); // another endpoint does not touch it
    B->Cancel();
    EXPECT_TRUE(WaitUntil([] { return nox::TransferActive == 0; }, 3));
    // The endpoint belongs to the fixture, so the program-wide pointer must be cleared before it
    // is destroyed.
    SetTheTransfer(nullptr);
}
