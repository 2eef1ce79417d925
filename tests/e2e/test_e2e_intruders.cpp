// Two copies end to end with a third party in the way of a file transfer: one who races the
// sender to the receiver's data port, and one logged on to the same host who sends transfer words
// in the pair's names. Either way the file arrives unchanged from the real sender.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "e2e/NetnsHarness.h"

namespace nox::e2e {

namespace {

constexpr int kDataPort = 2088;

class IntruderEndToEnd : public TwoCopiesTest {
protected:
    void SetUp() override
    {
        TwoCopiesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startAliceAndBob();
        for (LineProcess *p : {alice, bob})
            ASSERT_TRUE(p->send(QStringLiteral("chat on")).ok);
        ASSERT_TRUE(alice->send(QStringLiteral("book bob@b.nox.test bob")).ok);
        const Answer called = alice->send(QStringLiteral("call bob@b.nox.test"), 30);
        ASSERT_TRUE(called.ok) << called;
        for (auto [p, other] : {std::pair{alice, "bob"}, std::pair{bob, "alice"}}) {
            const Answer seen = p->send(QStringLiteral("wait-user %1 5").arg(QLatin1String(other)));
            ASSERT_TRUE(seen.ok) << seen;
        }
        ASSERT_TRUE(QDir().mkpath(workFolder() + QStringLiteral("/outbox")));
    }

    void TearDown() override
    {
        if (racer) {
            racer->kill();
            racer->waitForFinished(3000);
            racer.reset();
        }
        TwoCopiesTest::TearDown();
    }

    QString outboxPath(const QString &name) const { return workFolder() + QStringLiteral("/outbox/") + name; }
    QString receivedPath(const QString &name) const { return dataFolder(QStringLiteral("bob")) + QStringLiteral("download/") + name; }

    QByteArray makeFile(const QString &name, qint64 size)
    {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator gen(23);
        for (qint64 i = 0; i < size; ++i)
            data[i] = char(gen.bounded(256));
        QFile f(outboxPath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == size);
        return data;
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // From bob's own namespace (so from an address that is not alice's), keeps connecting to bob's
    // data port and writing junk into every connection it gets, for at most a minute.
    void startRacer()
    {
        racer = std::make_unique<QProcess>();
        const QString loop = QStringLiteral("while :; do printf 'JUNK%.0s' $(seq 1 64) | "
                                            "socat -u - TCP:%1:%2,connect-timeout=1 2>/dev/null; sleep 0.05; done")
                                 .arg(address(Side::B))
                                 .arg(kDataPort);
        racer->start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), netns(Side::B),
                                            QStringLiteral("timeout"), QStringLiteral("60"), QStringLiteral("sh"),
                                            QStringLiteral("-c"), loop});
        ASSERT_TRUE(racer->waitForStarted(3000));
    }

    // alice offers the file to bob and bob is asked.
    void offer(const QString &name)
    {
        const Answer offered = alice->send(QStringLiteral("offer %1 bob").arg(outboxPath(name)));
        ASSERT_TRUE(offered.ok) << offered;
        const Answer asked = bob->send(QStringLiteral("offer-prompt 15"), 20);
        ASSERT_TRUE(asked.ok) << asked;
    }

    // bob accepts; the file must arrive as alice has it, and alice must see it confirmed.
    void acceptAndCheck(const QString &name, const QByteArray &data)
    {
        const Answer accepted = bob->send(QStringLiteral("accept-file"), 20);
        ASSERT_TRUE(accepted.ok) << accepted;
        const Answer arrived = bob->send(QStringLiteral("wait-file %1 %2 30").arg(receivedPath(name)).arg(data.size()), 35);
        ASSERT_TRUE(arrived.ok) << arrived << "\nbob: " << bob->send(QStringLiteral("status")).text.right(800)
                                << "\nalice: " << alice->send(QStringLiteral("discussion")).text.right(800);
        EXPECT_TRUE(contents(receivedPath(name)) == data) << "the received file differs from the sent one";
        const Answer done =
            alice->poll(QStringLiteral("discussion"), QStringLiteral("Transfer of '%1' Succeeded.").arg(outboxPath(name)), 20);
        EXPECT_TRUE(done.ok) << done;
    }

    std::unique_ptr<QProcess> racer;
};

} // namespace

TEST_F(IntruderEndToEnd, AThirdPartyRacingTheDataPortIsTurnedAwayAndTheRealFileArrives)
{
    const QByteArray data = makeFile(QStringLiteral("raced.bin"), 200000);
    startRacer();
    offer(QStringLiteral("raced.bin"));
    acceptAndCheck(QStringLiteral("raced.bin"), data);
    const Answer refused =
        bob->poll(QStringLiteral("status"), QStringLiteral("NoxFile: Data Connection From %1 Refused.").arg(address(Side::B)), 5);
    EXPECT_TRUE(refused.ok) << "the racer got to the port: " << refused;
}

TEST_F(IntruderEndToEnd, SpoofedTransferWordsFromAThirdUserChangeNothing)
{
    LineProcess *eve = startRawClient(Side::A, QStringLiteral("eve"), QStringLiteral("eve@a.nox.test"), address(Side::B));
    ASSERT_NE(eve, nullptr);
    ASSERT_TRUE(alice->send(QStringLiteral("wait-user eve 10")).ok);
    const QByteArray data = makeFile(QStringLiteral("spoofed.bin"), 50000);
    offer(QStringLiteral("spoofed.bin"));

    // eve answers alice's offer, aborts it on both sides and claims its end, before bob says yes.
    for (const char *frame : {"NOX_OFIL alice~!OK~!", "NOX_AFIL alice~!", "NOX_AFIL bob~!", "NOX_EFIL alice~!50000~!",
                              "NOX_SFIL bob~!eve~!evil.exe~!4~!"}) {
        const Answer sent = eve->send(QStringLiteral("send ") + QLatin1String(frame));
        ASSERT_TRUE(sent.ok) << frame << ": " << sent;
    }
    const Answer noted = eve->send(QStringLiteral("send NOX_LIST "));
    ASSERT_TRUE(noted.ok) << noted;
    ASSERT_TRUE(eve->send(QStringLiteral("wait NOX_LIST 5")).ok);
    const Answer aliceView = alice->send(QStringLiteral("status"));
    EXPECT_FALSE(aliceView.text.contains(QStringLiteral("Transfer Aborted!"))) << aliceView;

    acceptAndCheck(QStringLiteral("spoofed.bin"), data);
    EXPECT_FALSE(QFile::exists(receivedPath(QStringLiteral("evil.exe"))));
    const Answer bobView = bob->send(QStringLiteral("status"));
    EXPECT_FALSE(bobView.text.contains(QStringLiteral("Transfer Aborted!"))) << bobView;
}

} // namespace nox::e2e
