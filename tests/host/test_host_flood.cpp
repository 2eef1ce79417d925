// The host, on its own thread as in the program, under floods from scripted peers on 127.0.0.x:
// one user writing thousands of lines in one send, callers from many addresses holding
// connections without logging on. Whatever the attack, the others stay on and another peer's
// line is still served within a few seconds.
#include "host_net_support.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "host/core/HostRules.h"
#include "host/core/LogonSlots.h"
#include "wire/core/FrameAssembler.h"

namespace nox::test {
namespace {

const QString kReady = " - Ready";

// Every frame in `text`, cut without a size cap.
QList<Frame> framesOf(const QString &text)
{
    FrameAssembler a(FrameAssembler::Options{1 << 30, false, 0, true});
    return a.feed(text).frames;
}

// The flood lines ("f<number>|...") that reached a reader, as numbers, in order.
QList<int> floodLines(const QString &text, const QString &sender)
{
    QList<int> out;
    const QString head = sender + ": \r\nf";
    for (const Frame &f : framesOf(text))
        if (f.word == "NOX_TEXT" && f.payload.startsWith(head))
            out << f.payload.mid(head.size(), f.payload.indexOf(u'|') - head.size()).toInt();
    return out;
}

bool isZeroToN(const QList<int> &lines, int n)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i) != i)
            return false;
    return lines.size() == n;
}

// `lines` chat frames of about 245 characters each, in one text.
QString floodText(int lines)
{
    const QString filler(230, QLatin1Char('z'));
    QString out;
    out.reserve(qsizetype(lines) * 260);
    for (int i = 0; i < lines; ++i)
        out += BuildFrame("NOX_TEXT", "f" + QString::number(i) + "|" + filler);
    return out;
}

class FloodTest : public HostNetTest {
public:
    void SetUp() override
    {
        HostNetTest::SetUp();
        threaded = std::make_unique<ThreadedHost>(*this);
    }
    void TearDown() override
    {
        peers.clear();
        threaded.reset();
        HostNetTest::TearDown();
    }
    ChatHost &h() { return threaded->host(); }
    QString hostLog() { return threaded->log(); }
    void startHost() { ASSERT_TRUE(h().StartChatHost()) << messages.join(" | ").toStdString(); }
    RawClient &join(const QString &name, const QString &bind)
    {
        peers.push_back(rawLogsOn(name, QString(), bind));
        EXPECT_TRUE(peers.back()->waitFor(kReady)) << name.toStdString();
        return *peers.back();
    }
    // A peer says a line and `reader` hears it within a few seconds: the host still serves others.
    void servedPromptly(RawClient &from, const QString &fromName, RawClient &reader, const QString &marker)
    {
        from.send(BuildFrame("NOX_TEXT", marker));
        EXPECT_TRUE(reader.waitFor(fromName + ": \r\n" + marker, 5)) << "another peer's line waited";
    }
    std::unique_ptr<ThreadedHost> threaded;
    std::vector<std::unique_ptr<RawClient>> peers;
};

} // namespace

// One user writes 20,000 lines (4.9 MB) in one send. The bystander, the owner's client and the
// flooder's own socket read as they come; nobody is cut off, another peer's line is served while
// the flood runs, and what reaches each reader is the flood in order.
TEST_F(FloodTest, AFloodOfLinesInOneSendPushesNobodyOff)
{
    startHost();
    ownerLogsOn();
    RawClient &flooder = join("flo", "127.0.0.2");
    RawClient &bystander = join("ben", "127.0.0.3");
    RawClient &carl = join("carl", "127.0.0.4");

    const int lines = 20000;
    flooder.send(floodText(lines));
    // While the flood is on its way, carl's line reaches ben promptly.
    ASSERT_TRUE(WaitUntil([&] { return bystander.received.contains("flo: \r\nf100|"); }, 10));
    servedPromptly(carl, "carl", bystander, "still here");

    WaitUntil([&] { return floodLines(bystander.received, "flo").size() == lines || flooder.closed; }, 90);
    Pause(0.5);
    EXPECT_FALSE(bystander.closed) << hostLog().right(2000).toStdString();
    EXPECT_TRUE(own().isEstablished()) << "the owner's client lost its connection";
    EXPECT_FALSE(hostLog().contains("Too much unsent data")) << hostLog().right(2000).toStdString();
    const QList<int> got = floodLines(bystander.received, "flo");
    EXPECT_TRUE(isZeroToN(got, int(got.size()))) << "in order, nothing skipped";
    if (!flooder.closed) {
        EXPECT_EQ(got.size(), lines);
        EXPECT_TRUE(WaitUntil([&] { return floodLines(ownReceived, "flo").size() == lines; }, 30));
    } else {
        EXPECT_TRUE(hostLog().contains("127.0.0.2 - - [")) << hostLog().right(2000).toStdString();
        EXPECT_TRUE(hostLog().contains("] Flooding. Connection Closed. "));
    }
    servedPromptly(carl, "carl", bystander, "after the flood");
}

// A burst that fits what the host keeps for a reader (16,000 lines) is relayed whole and in order,
// and its sender stays.
TEST_F(FloodTest, ABurstThatFitsIsRelayedWholeAndInOrder)
{
    startHost();
    ownerLogsOn();
    RawClient &sender = join("flo", "127.0.0.2");
    RawClient &bystander = join("ben", "127.0.0.3");
    const int lines = 16000;
    sender.send(floodText(lines));
    ASSERT_TRUE(WaitUntil([&] { return floodLines(bystander.received, "flo").size() == lines; }, 60))
        << floodLines(bystander.received, "flo").size();
    EXPECT_TRUE(isZeroToN(floodLines(bystander.received, "flo"), lines));
    EXPECT_TRUE(WaitUntil([&] { return floodLines(sender.received, "flo").size() == lines; }, 30));
    EXPECT_TRUE(isZeroToN(floodLines(sender.received, "flo"), lines));
    EXPECT_TRUE(WaitUntil([&] { return floodLines(ownReceived, "flo").size() == lines; }, 30));
    EXPECT_FALSE(sender.closed);
    EXPECT_FALSE(hostLog().contains("Flooding")) << hostLog().right(2000).toStdString();
}

// A reader that takes its lines slowly but steadily: the flood waits for him, not he for it; the
// sender that keeps flooding faster than he reads is the one that is closed, with its log line.
TEST_F(FloodTest, ASenderThatKeepsFloodingIsTheOneClosed)
{
    ChangeHostSettings([] { SendTimeout = 2; }); // held back for 2 s at a stretch is a flood
    startHost();
    ownerLogsOn();
    RawClient &flooder = join("flo", "127.0.0.2");
    RawClient &carl = join("carl", "127.0.0.4");

    // ben's socket has a small window and reads 2 KB every 50 ms.
    QTcpSocket ben;
    ben.bind(QHostAddress("127.0.0.3"), 0);
    ben.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    ben.setReadBufferSize(4096);
    ben.connectToHost(QHostAddress::LocalHost, quint16(HostPort));
    ASSERT_TRUE(ben.waitForConnected(5000));
    ben.write(toAnsi(logonFrame(profileOf("ben", "ben@x.org"))));
    QString benReceived;
    bool benClosed = false;
    QObject::connect(&ben, &QTcpSocket::disconnected, [&] { benClosed = true; });
    QTimer slowReader;
    QObject::connect(&slowReader, &QTimer::timeout, [&] { benReceived += fromAnsi(ben.read(2048)); });
    slowReader.start(50);
    ASSERT_TRUE(WaitUntil([&] { return benReceived.contains(kReady); }, 5));

    flooder.send(floodText(20000));
    ASSERT_TRUE(flooder.waitClosed(30)) << hostLog().right(2000).toStdString();
    EXPECT_TRUE(hostLog().contains("127.0.0.2 - - [")) << hostLog().right(2000).toStdString();
    EXPECT_TRUE(hostLog().contains("] Flooding. Connection Closed. ")) << hostLog().right(2000).toStdString();
    EXPECT_FALSE(hostLog().contains("Send Failed")) << hostLog().right(2000).toStdString();

    // ben reads on, now at full speed, and is still there: he gets the flood's part in order, the
    // flooder's leaving, and carl's next line.
    slowReader.stop();
    QObject::connect(&ben, &QTcpSocket::readyRead, [&] { benReceived += fromAnsi(ben.readAll()); });
    benReceived += fromAnsi(ben.readAll());
    carl.send(BuildFrame("NOX_TEXT", "after the flood"));
    EXPECT_TRUE(WaitUntil([&] { return benReceived.contains("carl: \r\nafter the flood"); }, 20));
    EXPECT_FALSE(benClosed);
    EXPECT_TRUE(benReceived.contains("flo Has Left NoxTalk."));
    const QList<int> got = floodLines(benReceived, "flo");
    EXPECT_GT(got.size(), 0);
    EXPECT_TRUE(isZeroToN(got, int(got.size())));
    EXPECT_TRUE(own().isEstablished());
}

// Seven, then nine addresses each keep four connections open that never log on, renewing each
// one the host closes. A real caller from another address is admitted every time, and so is the
// owner's own client.
TEST_F(FloodTest, CallersThatNeverLogOnTakeNoUsersPlace)
{
    startHost();
    for (int addresses : {7, 9}) {
        SCOPED_TRACE(addresses);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        auto open = [&](int a) {
            auto s = std::make_unique<QTcpSocket>();
            QTcpSocket *raw = s.get();
            s->bind(QHostAddress(QString("127.0.0.%1").arg(10 + a)), 0);
            s->connectToHost(QHostAddress::LocalHost, quint16(HostPort));
            idle.push_back(std::move(s));
            return raw;
        };
        int renewals = 0;
        QObject guard; // no renewal outlives this round
        std::function<void(int)> keep = [&](int a) {
            QTcpSocket *s = open(a);
            QObject::connect(s, &QTcpSocket::disconnected, &guard, [&, a] {
                if (renewals < 20000) { // bounded
                    ++renewals;
                    QTimer::singleShot(20, &guard, [&, a] { keep(a); });
                }
            });
        };
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < 4; ++i)
                keep(a);
        Pause(1.0);

        if (addresses == 7)
            ownerLogsOn();
        int admitted = 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto caller = rawLogsOn("real", "real@x.org", "127.0.0.200");
            if (caller->waitFor(kReady, 5))
                ++admitted;
            else
                ADD_FAILURE() << "attempt " << attempt << ": " << caller->received.toStdString();
            caller->socket.disconnectFromHost();
            WaitUntil([&] { return threaded->service().loggedOn().size() == 1; }, 5);
        }
        EXPECT_EQ(admitted, 10);
        EXPECT_FALSE(hostLog().contains("Maximum Number Of Connections"));
        renewals = 20000;
        for (auto &s : idle)
            s->disconnect();
        idle.clear();
    }
}

// Frames the host builds from a peer's text stay within what a client takes in: an over-long
// room name is cut, the rooms list holds what fits, and a line that no client could take is not
// passed on (the host goes on serving).
TEST_F(FloodTest, FramesBuiltFromAPeersTextFitAClient)
{
    startHost();
    ownerLogsOn();
    RawClient &ann = join("ann", "127.0.0.2");
    RawClient &bob = join("bob", "127.0.0.3");
    ann.send(BuildFrame("NOX_PRIV", "bob~!"));
    ASSERT_TRUE(ann.waitFor("NOX_PRAS~!100~@~@"));
    const QString longName(15000, QLatin1Char('n'));
    ann.send(BuildFrame("NOX_PNAM", "100~!" + longName + "~!"));
    ASSERT_TRUE(ann.waitFor("Has Named The Room '"));
    ann.send(BuildFrame("NOX_PLIS", ""));
    ASSERT_TRUE(ann.waitFor("NOX_PLIS~!"));
    ann.send(BuildFrame("NOX_TEXT", QString(15990, QLatin1Char('t'))));
    ann.send(BuildFrame("NOX_PROF", QString(16000, QLatin1Char('p'))));
    ann.send(BuildFrame("NOX_PTXT", "100~!" + QString(15990, QLatin1Char('r'))));
    servedPromptly(ann, "ann", bob, "fits");
    ASSERT_TRUE(ann.waitFor("ann: \r\nfits"));

    for (RawClient *c : {&ann, &bob}) {
        for (const Frame &f : framesOf(c->received)) {
            const QString frame = BuildFrame(f.word, f.payload);
            EXPECT_LE(frame.size(), ReceiverFrameCap) << f.word.toStdString();
        }
    }
    const QString named = "Room #100~!" + longName.left(RoomNameCap) + "~!ann~!";
    EXPECT_TRUE(ann.received.contains("NOX_PLIS~!" + named + "~@~@")) << "the room, its name cut";
    EXPECT_TRUE(ann.received.contains("Has Named The Room '" + longName.left(RoomNameCap) + "'."));
}

// Which callers still at the gates make room when one more opens.
TEST(LogonSlotsTest, TheOldestOfTheBusiestAddressGivesWayAndABurstOfCallersIsKept)
{
    struct Opened {
        int connection;
        QString address;
        qint64 ageMs;
    };
    struct Case {
        const char *what;
        QList<Opened> waiting; // oldest first; the last is the one that just opened
        int freeSlots;
        QList<int> closed;
    };
    const qint64 old = LogonSlots::LogonGraceMs + 1000;
    QList<Opened> distinct;
    for (int k = 1; k <= 31; ++k)
        distinct << Opened{k, QString("10.0.1.%1").arg(k), 0};
    const QList<Case> cases = {
        {"a fifth from one address: its oldest goes",
         {{1, "a", old}, {2, "a", old}, {3, "a", 10}, {4, "a", 5}, {5, "a", 0}}, 10, {1}},
        {"past their grace, no more than InAll in all: the busiest address's oldest first",
         {{1, "b", old}, {2, "a", old}, {3, "a", old}, {4, "c", old}, {5, "a", old}, {6, "b", old}, {7, "d", old},
          {8, "e", old}, {9, "f", old}, {10, "g", 0}},
         10, {2}},
        {"callers still in their grace stay, however many", {{1, "a", 0}, {2, "b", 0}, {3, "c", 0}, {4, "d", 0},
          {5, "e", 0}, {6, "f", 0}, {7, "g", 0}, {8, "h", 0}, {9, "i", 0}, {10, "j", 0}}, 5, {}},
        {"a burst from as many addresses may fill every number", distinct, 0, {}},
        {"no number free: one of an address holding several goes", {{1, "a", 0}, {2, "b", 10}, {3, "b", 5}, {4, "c", 0}},
         0, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogonSlots waiting;
        for (const Opened &o : c.waiting)
            waiting.opened(o.connection, o.address, o.ageMs);
        EXPECT_EQ(waiting.toClose(c.waiting.last().connection, c.freeSlots), c.closed);
    }
}

} // namespace nox::test
