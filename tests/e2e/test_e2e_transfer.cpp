// Two copies end to end on one host: a file sent directly from one copy to the other (accepted,
// declined, cancelled half-way), the main window's picture and a sketch drawn on the sketch pad sent
// to the other user's picture area, and a note left on the scripted name server and read by the
// other user.
//
// The sending copy is busy inside its NoxFile handler while it sends, so the tests ask it with
// commands that answer at once (LineProcess::poll) instead of letting it wait itself.
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "e2e/NetnsHarness.h"

namespace nox::e2e {

namespace {

class TransferEndToEnd : public TwoCopiesTest {
protected:
    void SetUp() override
    {
        TwoCopiesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startAliceAndBob();
        ASSERT_TRUE(alice->send(QStringLiteral("chat on")).ok);
        ASSERT_TRUE(bob->send(QStringLiteral("chat on")).ok);
        ASSERT_TRUE(alice->send(QStringLiteral("book bob@b.nox.test bob")).ok);
        const Answer called = alice->send(QStringLiteral("call bob@b.nox.test"), 30);
        ASSERT_TRUE(called.ok) << called;
        const Answer listA = alice->send(QStringLiteral("wait-user bob 5"));
        ASSERT_TRUE(listA.ok) << listA;
        const Answer listB = bob->send(QStringLiteral("wait-user alice 5"));
        ASSERT_TRUE(listB.ok) << listB;
        outbox = workFolder() + QStringLiteral("/outbox/");
        ASSERT_TRUE(QDir().mkpath(outbox));
    }

    void TearDown() override
    {
        if (shaped)
            RunTool(QStringLiteral("tc"), {"-n", netns(Side::A), "qdisc", "del", "dev", "nox-a", "root"});
        TwoCopiesTest::TearDown();
    }

    // A file of the size in the outbox whose bytes run through every value (random order).
    QByteArray makeFile(const QString &name, qint64 size, quint32 seed = 7)
    {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator gen(seed);
        for (qint64 i = 0; i < size; ++i)
            data[i] = char(i < 256 ? i : gen.bounded(256));
        QFile f(outbox + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return data;
    }

    QString downloadFolder() const { return dataFolder(QStringLiteral("bob")) + QStringLiteral("download/"); }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // alice offers the file to bob; the question bob is asked.
    Answer offerToBob(const QString &name)
    {
        const Answer offered = alice->send(QStringLiteral("offer %1 bob").arg(outbox + name));
        EXPECT_TRUE(offered.ok) << offered;
        return bob->send(QStringLiteral("offer-prompt 15"), 20);
    }

    // alice's sender is done (its handler returned) and no transfer runs on either side.
    void bothIdle()
    {
        const Answer a = alice->poll(QStringLiteral("transfer"), QStringLiteral("active=0 sending=0"), 20);
        EXPECT_TRUE(a.ok) << a;
        const Answer b = bob->poll(QStringLiteral("transfer"), QStringLiteral("active=0"), 20);
        EXPECT_TRUE(b.ok) << b;
    }

    // Sends the file and checks that it arrives unchanged.
    void sendAndCheck(const QString &name, const QByteArray &data)
    {
        const Answer asked = offerToBob(name);
        ASSERT_TRUE(asked.ok) << asked;
        const Answer accepted = bob->send(QStringLiteral("accept-file"), 20);
        ASSERT_TRUE(accepted.ok) << accepted;
        EXPECT_EQ(accepted.text, downloadFolder() + name);
        const Answer arrived = bob->send(QStringLiteral("wait-file %1 %2 30").arg(downloadFolder() + name).arg(data.size()), 35);
        ASSERT_TRUE(arrived.ok) << arrived << "\n" << diagnosis();
        EXPECT_TRUE(contents(downloadFolder() + name) == data) << "the received file differs";
        const Answer done = alice->poll(QStringLiteral("discussion"), QStringLiteral("Transfer of '%1' Succeeded.").arg(outbox + name), 20);
        EXPECT_TRUE(done.ok) << done;
        bothIdle();
    }

    // Both sides' view, for a failure message.
    QString diagnosis()
    {
        QString out;
        for (LineProcess *p : {alice, bob}) {
            out += p->name() + QStringLiteral(": ") + p->send(QStringLiteral("transfer")).text + u'\n';
            out += QStringLiteral("  status: ") + p->send(QStringLiteral("status")).text.right(600) + u'\n';
            out += QStringLiteral("  discussion: ") + p->send(QStringLiteral("discussion")).text.right(600) + u'\n';
            out += QStringLiteral("  boxes: ") + p->send(QStringLiteral("boxes")).text + u'\n';
            out += QStringLiteral("  received: ") + p->send(QStringLiteral("received")).text.right(400) + u'\n';
        }
        return out;
    }

    // alice's side of the link carries `rate`; she sends bob a file of the size, bob accepts, and
    // this returns once 256 KiB of it have arrived.
    void startShapedTransfer(const QString &name, qint64 size, const QString &rate)
    {
        const ToolResult shape = RunTool(QStringLiteral("tc"), {"-n", netns(Side::A), "qdisc", "add", "dev", "nox-a", "root",
                                                                "tbf", "rate", rate, "burst", "32kb", "latency", "400ms"});
        ASSERT_TRUE(shape.ok()) << shape.output.toStdString();
        shaped = true;
        makeFile(name, size);
        const Answer asked = offerToBob(name);
        ASSERT_TRUE(asked.ok) << asked;
        ASSERT_TRUE(bob->send(QStringLiteral("accept-file"), 20).ok);
        static const QRegularExpression writtenField(QStringLiteral("written=(\\d+)"));
        QDeadlineTimer deadline(20000);
        qint64 written = 0;
        while (written < 256 * 1024 && !deadline.hasExpired()) {
            written = writtenField.match(bob->send(QStringLiteral("transfer")).text).captured(1).toLongLong();
            if (written < 256 * 1024)
                ::usleep(20 * 1000);
        }
        ASSERT_GE(written, 256 * 1024) << "no data arrived\n" << diagnosis();
    }

    QString outbox;
    bool shaped = false;
};

TEST_F(TransferEndToEnd, AcceptedFileArrivesByteIdenticalInTheDownloadFolder)
{
    const QByteArray data = makeFile(QStringLiteral("report.bin"), 300000);
    const Answer asked = offerToBob(QStringLiteral("report.bin"));
    ASSERT_TRUE(asked.ok) << asked;
    EXPECT_TRUE(asked.text.contains(QStringLiteral("alice wants to upload the file 'report.bin' (300,000 bytes) to your system...")))
        << asked;
    const Answer accepted = bob->send(QStringLiteral("accept-file"), 20);
    ASSERT_TRUE(accepted.ok) << accepted;
    const QString target = downloadFolder() + QStringLiteral("report.bin");
    EXPECT_EQ(accepted.text, target);
    const Answer arrived = bob->send(QStringLiteral("wait-file %1 300000 30").arg(target), 35);
    ASSERT_TRUE(arrived.ok) << arrived << "\n" << diagnosis();
    EXPECT_TRUE(contents(target) == data) << "the received file differs";
    const Answer saved = bob->send(QStringLiteral("wait-discussion has been saved as 10"));
    EXPECT_TRUE(saved.ok) << saved;
    EXPECT_TRUE(saved.text.contains(QStringLiteral("The file 'report.bin' (300,000 bytes) has been saved as '") + target + u'.'))
        << saved;
    const Answer done = alice->poll(QStringLiteral("discussion"), QStringLiteral("' Succeeded."), 20);
    EXPECT_TRUE(done.ok) << done;
    bothIdle();
}

TEST_F(TransferEndToEnd, DeclinedOfferIsReportedToTheSenderAndNothingArrives)
{
    makeFile(QStringLiteral("unwanted.txt"), 1000);
    const Answer asked = offerToBob(QStringLiteral("unwanted.txt"));
    ASSERT_TRUE(asked.ok) << asked;
    ASSERT_TRUE(bob->send(QStringLiteral("decline-file")).ok);
    const Answer refused = alice->poll(QStringLiteral("discussion"),
                                       QStringLiteral("Request For Permission To Transfer File Was Refused."), 20);
    EXPECT_TRUE(refused.ok) << refused;
    bothIdle();
    EXPECT_FALSE(QFile::exists(downloadFolder() + QStringLiteral("unwanted.txt")));
    // A declined offer leaves both ready for the next one.
    sendAndCheck(QStringLiteral("wanted.txt"), makeFile(QStringLiteral("wanted.txt"), 5000, 11));
}

TEST_F(TransferEndToEnd, SenderCancelsHalfWayAndBothEndsTakeTheNextTransfer)
{
    // alice's side of the link carries 16 Mbit/s, so the 8 MiB file takes seconds: time to cancel,
    // once some data came, long before the end.
    ASSERT_NO_FATAL_FAILURE(startShapedTransfer(QStringLiteral("big.bin"), 8 * 1024 * 1024, QStringLiteral("16mbit")));
    const Answer cancelled = alice->send(QStringLiteral("transfer-cancel"));
    ASSERT_TRUE(cancelled.ok) << cancelled;

    const Answer senderBanner = alice->poll(QStringLiteral("discussion"), QStringLiteral("big.bin' Failed."), 20);
    EXPECT_TRUE(senderBanner.ok) << senderBanner;
    const Answer receiverBanner = bob->send(QStringLiteral("wait-discussion Transfer of 'big.bin' failed. 20"), 25);
    EXPECT_TRUE(receiverBanner.ok) << receiverBanner;
    const Answer aborted = bob->send(QStringLiteral("wait-status NoxTalk: Transfer Aborted! 10"));
    EXPECT_TRUE(aborted.ok) << aborted;
    bothIdle();
    EXPECT_FALSE(QFile::exists(downloadFolder() + QStringLiteral("big.bin"))) << "a cancelled file was saved";

    // Full speed again; the next transfer works on both ends.
    RunTool(QStringLiteral("tc"), {"-n", netns(Side::A), "qdisc", "del", "dev", "nox-a", "root"});
    shaped = false;
    sendAndCheck(QStringLiteral("after.bin"), makeFile(QStringLiteral("after.bin"), 40000, 3));
}

// File > Exit in the middle of a transfer over a slow link, where the sender's socket stays full:
// the program that exits ends within a few seconds, whichever side it is on, and the other side
// learns of it at once.
class TransferExitEndToEnd : public TransferEndToEnd {
protected:
    // alice sends a file that the link would carry for half a minute; once bob has some of it,
    // File > Exit is chosen on one side, whose program must then end by itself, without error,
    // within a few seconds.
    void exitMidTransfer(LineProcess *side)
    {
        ASSERT_NO_FATAL_FAILURE(startShapedTransfer(QStringLiteral("slow.bin"), 32 * 1024 * 1024, QStringLiteral("8mbit")));
        ASSERT_TRUE(side->send(QStringLiteral("exit")).ok);
        const std::optional<int> ended = side->waitForEnd(5);
        ASSERT_TRUE(ended.has_value()) << side->name() << "'s program did not end within 5 seconds";
        EXPECT_EQ(*ended, 0);
    }

    QString temporaryFile() const { return downloadFolder() + QStringLiteral("downfile.nxl"); }
};

TEST_F(TransferExitEndToEnd, ExitWhileSendingEndsTheProgramAndTellsTheReceiver)
{
    ASSERT_NO_FATAL_FAILURE(exitMidTransfer(alice));

    // bob is told (not left to give up after his idle limit) and keeps nothing of the file.
    const Answer aborted = bob->send(QStringLiteral("wait-status NoxTalk: Transfer Aborted! 10"), 15);
    EXPECT_TRUE(aborted.ok) << aborted;
    const Answer banner = bob->send(QStringLiteral("wait-discussion Transfer of 'slow.bin' failed. 10"), 15);
    EXPECT_TRUE(banner.ok) << banner;
    const Answer idle = bob->poll(QStringLiteral("transfer"), QStringLiteral("active=0"), 10);
    EXPECT_TRUE(idle.ok) << idle;
    EXPECT_FALSE(QFile::exists(downloadFolder() + QStringLiteral("slow.bin")));
    EXPECT_FALSE(QFile::exists(temporaryFile()));
}

TEST_F(TransferExitEndToEnd, ExitWhileReceivingEndsTheProgramAndLeavesNoTemporaryFile)
{
    ASSERT_NO_FATAL_FAILURE(exitMidTransfer(bob));
    EXPECT_FALSE(QFile::exists(temporaryFile())) << "the abandoned file's data stayed behind";
    EXPECT_FALSE(QFile::exists(downloadFolder() + QStringLiteral("slow.bin")));

    // alice's send stops at once: she is told, her socket is not left to time out.
    const Answer failed = alice->poll(QStringLiteral("discussion"), QStringLiteral("slow.bin' Failed."), 15);
    EXPECT_TRUE(failed.ok) << failed;
    const Answer idle = alice->poll(QStringLiteral("transfer"), QStringLiteral("active=0 sending=0"), 10);
    EXPECT_TRUE(idle.ok) << idle;
}

TEST_F(TransferEndToEnd, PictureInTheMainWindowReachesTheOtherUsersPictureArea)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 200));
    {
        QPainter p(&image);
        p.fillRect(8, 8, 24, 16, QColor(250, 220, 10));
        p.fillRect(40, 20, 16, 20, QColor(200, 30, 40));
    }
    const QString path = outbox + QStringLiteral("sketch.bmp");
    ASSERT_TRUE(image.save(path, "BMP"));
    const Answer placed = alice->send(QStringLiteral("picture-load %1").arg(path));
    ASSERT_TRUE(placed.ok) << placed;
    EXPECT_EQ(placed.text, alice->send(QStringLiteral("picture-file %1").arg(path)).text);
    EXPECT_TRUE(placed.text.startsWith(QStringLiteral("64x48 "))) << placed;
    const Answer before = bob->send(QStringLiteral("picture"));
    EXPECT_NE(before.text, placed.text);

    ASSERT_TRUE(alice->send(QStringLiteral("picture-send bob")).ok);
    const Answer asked = bob->send(QStringLiteral("offer-prompt 15"), 20);
    ASSERT_TRUE(asked.ok) << asked;
    EXPECT_TRUE(asked.text.contains(QStringLiteral("alice wants to upload the file 'noxpic.bmp'"))) << asked;
    // The sketch is taken without a save dialog, into the download folder.
    const Answer accepted = bob->send(QStringLiteral("accept-file"), 20);
    ASSERT_TRUE(accepted.ok) << accepted;
    EXPECT_EQ(accepted.text, downloadFolder() + QStringLiteral("noxpic.bmp"));
    const Answer shown = bob->poll(QStringLiteral("picture"), placed.text, 30);
    EXPECT_TRUE(shown.ok) << shown << " (want " << placed.text.toStdString() << ")";
    const Answer done = alice->poll(QStringLiteral("discussion"), QStringLiteral("noxpic.bmp' Succeeded."), 20);
    EXPECT_TRUE(done.ok) << done;
    bothIdle();
}

TEST_F(TransferEndToEnd, SketchDrawnOnTheSketchPadShowsInTheOtherUsersPictureArea)
{
    const Answer before = bob->send(QStringLiteral("picture"));
    // "&NoxPic", then on the pad a filled rectangle (red outline, yellow inside) and "&Send".
    ASSERT_TRUE(alice->send(QStringLiteral("sketch-send bob FilledRect 12 14 10 8 60 40")).ok);
    const Answer asked = bob->send(QStringLiteral("offer-prompt 15"), 20);
    ASSERT_TRUE(asked.ok) << asked;
    EXPECT_TRUE(asked.text.contains(QStringLiteral("alice wants to upload the file 'noxpic.bmp'"))) << asked;
    const Answer accepted = bob->send(QStringLiteral("accept-file"), 20);
    ASSERT_TRUE(accepted.ok) << accepted;

    const Answer sent = alice->poll(QStringLiteral("sketch"), QString(), 10);
    ASSERT_TRUE(sent.ok) << sent;
    EXPECT_NE(sent.text, before.text) << "nothing was drawn";
    const Answer shown = bob->poll(QStringLiteral("picture"), sent.text, 30);
    EXPECT_TRUE(shown.ok) << shown << " (want " << sent.text.toStdString() << ")";
    const Answer done = alice->poll(QStringLiteral("discussion"), QStringLiteral("noxpic.bmp' Succeeded."), 20);
    EXPECT_TRUE(done.ok) << done;
    // "Display" is not ticked when sending: alice's picture area keeps its picture.
    EXPECT_NE(alice->send(QStringLiteral("picture")).text, sent.text);
    bothIdle();
}

TEST_F(TransferEndToEnd, NoteLeftOnTheNameServerIsReadByTheOtherUser)
{
    const Answer left = alice->send(QStringLiteral("note bob@b.nox.test Lunch | See you at noon, by the harbour."), 30);
    ASSERT_TRUE(left.ok) << left;
    const QStringList waiting = nameServer().waitingNotes(QStringLiteral("bob@b.nox.test"));
    ASSERT_EQ(waiting.size(), 1) << waiting.join(u'|');
    EXPECT_TRUE(waiting.first().startsWith(QStringLiteral("To: bob@b.nox.test\r\nFrom: alice@a.nox.test\r\nTime: "))) << waiting.first();
    EXPECT_TRUE(waiting.first().endsWith(QStringLiteral("\r\nSubject: Lunch\r\n\r\nSee you at noon, by the harbour."))) << waiting.first();

    const Answer read = bob->send(QStringLiteral("check-notes 15"), 20);
    ASSERT_TRUE(read.ok) << read;
    EXPECT_TRUE(read.text.startsWith(QStringLiteral("You Have 1 Note...\n"))) << read;
    for (const char *part : {"Note 1 of 1:", "To: bob@b.nox.test", "From: alice@a.nox.test", "Subject: Lunch",
                             "See you at noon, by the harbour."})
        EXPECT_TRUE(read.text.contains(QLatin1String(part))) << part << " in " << read;
    // Delivered notes leave the server; the reader keeps them in his note log.
    // They are deleted once bob's side has acknowledged the whole reply.
    QDeadlineTimer gone(5000);
    while (!nameServer().waitingNotes(QStringLiteral("bob@b.nox.test")).isEmpty() && !gone.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(nameServer().waitingNotes(QStringLiteral("bob@b.nox.test")), QStringList());
    const QByteArray log = contents(dataFolder(QStringLiteral("bob")) + QStringLiteral("notelog.nxl"));
    EXPECT_TRUE(log.startsWith(QByteArray(26, '*') + "\r\nTo: bob@b.nox.test\r\n")) << log.left(80).toStdString();
    EXPECT_TRUE(log.contains("See you at noon, by the harbour.\r\n\r\n")) << log.toStdString();
    EXPECT_TRUE(bob->send(QStringLiteral("note-close")).ok);
}

} // namespace

} // namespace nox::e2e
