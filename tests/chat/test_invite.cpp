// The invitation and file-offer prompt: the wording, one request at a time, the answers, the
// offer's time limit, self-invitations and offered names cut to bare file names.
#include "users_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTcpServer>
#include <QTimer>

#include "chat/TransferForm.h"
#include "chat/core/PeerTransfer.h"
#include "chat/core/UserRooms.h"
#include "shared/FileDialog.h"
#include "shared/SoundEvents.h"

using namespace nox;
using namespace nox::testing;

namespace {

// Fixture for prompts raised by messages from the host. feed() plays an incoming message, and the
// answers are read from what the host side received.
class InviteTest : public UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        // The offer text groups its digits by the default locale. US English gives 1,234,567, so
        // the expected texts don't depend on the machine; TearDown puts the C locale back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        connectChat();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        UsersFixture::TearDown();
    }

    // The prompt's question while it is shown, "" when none is.
    QString question() const
    {
        QueryForm *q = OpenQueryWindow();
        return q ? q->LabelQuery->text() : QString();
    }

    // Answers the next file dialog with a name in the download folder (or cancels).
    void answerFileDialog(const QString &name)
    {
        // With form as its parent the timer is deleted along with the window, should the dialog
        // never appear.
        auto *timer = new QTimer(form);
        timer->setInterval(20);
        // name is captured by value because this function has long returned when the timer fires.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, name] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dlg = qobject_cast<frmform *>(w);
                if (!dlg || !dlg->isVisible())
                    continue;
                // Stopped before the click, so that it can't answer a later dialog as well.
                timer->stop();
                timer->deleteLater();
                // The suggested name is saved before it is overwritten, as the tests check it too.
                proposed = dlg->txtFileName->text();
                if (name.isEmpty()) {
                    dlg->cmdCancel->click();
                } else {
                    dlg->txtFileName->setText(name);
                    dlg->cmdOk->click();
                }
                return;
            }
        });
        timer->start();
    }

    QString proposed;
};

} // namespace

// The inviter and the user's own name are left out of the list, wherever the own name stands and
// even with blanks around it. For ann, bob, alice, carol, dave the rest is bob, carol, dave:
// commas between them, And before the last.
TEST(InvitationWording, Table)
{
    const QString head = "NoxTalk:\r\n\r\nann Is Requesting A Private Talk With You";
    struct Case {
        QStringList names; // inviter first
        QString tail;
    } cases[] = {
        {{"ann", "alice"}, "..."},
        {{"ann", "alice", "bob"}, " That Also Includes bob..."},
        {{"ann", "bob", "alice"}, " That Also Includes bob..."},
        {{"ann", "alice", "bob", "carol"}, " That Also Includes bob And carol..."},
        {{"ann", "bob", "carol", "alice"}, " That Also Includes bob And carol..."}, // own name last
        {{"ann", "bob", "alice", "carol", "dave"}, " That Also Includes bob, carol And dave..."},
        {{"ann", "bob", "carol", "dave", " alice "}, " That Also Includes bob, carol And dave..."},
        {{"ann", "alice", "   "}, "..."}, // a blank field of the host's list
    };
    for (const Case &c : cases)
        EXPECT_EQ(InvitationText(c.names, "alice"), head + c.tail) << c.names.join(",").toStdString();
}

TEST(FileOfferWording, GroupedSizeAndBareName)
{
    EXPECT_EQ(FileOfferText("bob", "a.zip", 1234567), "bob wants to upload the file 'a.zip' (1,234,567 bytes) to your system...");
    EXPECT_EQ(FileOfferText("bob", "a.zip", 999), "bob wants to upload the file 'a.zip' (999 bytes) to your system...");
    // The fields are the receiver, the offerer, the file name and the size. Backslashes count as
    // separators here on every platform, so only x.exe is left of the path.
    const FileOffer o = ParseFileOffer("alice~!bob~!..\\..\\x.exe~!42~!");
    EXPECT_EQ(o.offerer, "bob");
    EXPECT_EQ(o.size, 42);
    EXPECT_EQ(o.bareName, "x.exe");
}

TEST_F(InviteTest, AcceptOpensTheRoomWithoutTheEnterSoundAndAnswers)
{
    // Events are numbered from 1, so the table needs 11 entries for 10 sounds and entry 0 stays
    // empty.
    SoundTable = QStringList(11);
    for (int e = 1; e <= 10; ++e)
        SoundTable[e] = path(QStringLiteral("event%1.wav").arg(e));
    // The length 16 is given because the header contains zero bytes, at which a plain C string
    // would end. Only this one sound file is written.
    ASSERT_TRUE(writeBytes(SoundTable[SoundRoomRequest], QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));

    // The payload starts with the room number, followed by the inviter and then the invited users,
    // with the own name among them.
    feed("NOX_PQRY", "100~!bob~!alice~!carol~!");
    EXPECT_EQ(PromptBusy, 1);
    EXPECT_EQ(question(), "NoxTalk:\r\n\r\nbob Is Requesting A Private Talk With You That Also Includes carol...");
    QueryForm *q = OpenQueryWindow();
    ASSERT_TRUE(q);
    // The question contains names sent by others. As plain text, any markup in them is shown
    // literally and not rendered.
    EXPECT_EQ(q->LabelQuery->textFormat(), Qt::PlainText);
    EXPECT_EQ(q->windowTitle(), "NoxConference");
    EXPECT_TRUE(sounds->played.contains(SoundTable[SoundRoomRequest]));

    // Other rooms' messages meanwhile do not change which room is answered.
    feed("NOX_PTXT", "dave~!77~!hi");
    // Cleared so that the later check sees only sounds played from the acceptance on.
    sounds->played.clear();
    QTest::mouseClick(q->ComAccept, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PRES"));
    // The answer repeats the room number from the invitation. If it followed the latest message
    // instead, room 77 would be answered here.
    EXPECT_EQ(host.payloads("NOX_PRES"), QStringList{"100~!Accept~!bob"});
    EXPECT_EQ(PromptBusy, 0);
    EXPECT_FALSE(OpenQueryWindow());
    ASSERT_TRUE(RoomWindow(1)->isVisible());
    EXPECT_EQ(RoomWindow(1)->windowTitle(), "NoxTalk Room #100");
    // The accepted room takes the first free slot, and slot and window share the index.
    EXPECT_EQ(RoomSlots[1], 100);
    EXPECT_FALSE(sounds->played.contains(SoundTable[SoundEnterRoom]));
    EXPECT_TRUE(Inviter.isEmpty());
}

// A missing file and an unreadable one are told apart: the first gives one beep, the second three.
// In neither case is anything counted as played, and the prompt appears all the same.
TEST_F(InviteTest, AnInvitationWhoseSoundCannotPlayBeepsThreeTimes)
{
    SoundTable = QStringList(11);
    SoundTable[SoundRoomRequest] = path("request.wav");
    const struct {
        const char *what;
        QByteArray file; // empty: no file
        int beeps;
    } cases[] = {{"no file: the system's sound", {}, 1}, {"not a wave", "garbage", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed in each round, so the case with empty bytes really runs without one.
        QFile::remove(SoundTable[SoundRoomRequest]);
        if (!c.file.isEmpty())
            ASSERT_TRUE(writeBytes(SoundTable[SoundRoomRequest], c.file));
        sounds->beeps = 0;
        sounds->played.clear();
        feed("NOX_PQRY", "100~!bob~!alice~!");
        ASSERT_TRUE(OpenQueryWindow());
        EXPECT_EQ(sounds->beeps, c.beeps);
        EXPECT_TRUE(sounds->played.isEmpty());
        QTest::mouseClick(OpenQueryWindow()->ComDecline, Qt::LeftButton);
        // The next round's invitation would be dropped while this prompt is still open.
        ASSERT_TRUE(WaitUntil([] { return !OpenQueryWindow(); }, 3));
    }
}

// Declining names the room of the invitation, 99, and not room 77, whose message came in between.
// No slot is taken.
TEST_F(InviteTest, DeclineAnswersForTheInvitationsRoom)
{
    feed("NOX_PQRY", "99~!bob~!alice~!");
    EXPECT_TRUE(question().endsWith(" Is Requesting A Private Talk With You..."));
    feed("NOX_PTXT", "dave~!77~!hi");
    QTest::mouseClick(OpenQueryWindow()->ComDecline, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PRES"));
    EXPECT_EQ(host.payloads("NOX_PRES"), QStringList{"99~!Decline~!bob"});
    EXPECT_EQ(PromptBusy, 0);
    EXPECT_EQ(RoomSlots[1], 0);
}

TEST_F(InviteTest, OnePromptAtATime)
{
    feed("NOX_PQRY", "100~!bob~!alice~!");
    const QString first = question();
    // Both kinds of request share one gate, so an open invitation blocks a second invitation and a
    // file offer alike. They aren't kept for later: after the decline the next question is the new
    // one for room 98.
    feed("NOX_PQRY", "99~!carol~!alice~!");
    feed("NOX_QFIL", "alice~!dave~!a.txt~!10~!");
    EXPECT_EQ(question(), first); // dropped, never shown
    OpenQueryWindow()->ComDecline_Click();
    feed("NOX_PQRY", "98~!carol~!alice~!");
    EXPECT_TRUE(question().contains("carol Is Requesting"));

    // Closing the question by its close box declines, so the next one can be asked.
    OpenQueryWindow()->close();
    // Two answers are awaited, one for room 100 from the button and one for room 98 from the close
    // box.
    ASSERT_TRUE(host.waitFor("NOX_PRES", 2));
    EXPECT_EQ(host.payloads("NOX_PRES").last(), "98~!Decline~!carol");
    EXPECT_EQ(PromptBusy, 0);
}

// SelfInvite marks that the host will send the user's own invitation back. It is raised when the
// user invites only himself and used up by that one message. Were it to stay set, the next real
// invitation would vanish unasked.
TEST_F(InviteTest, SelfInvitationIsNotAskedAndSwallowsNothing)
{
    feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    selectRows({0});
    form->ComPrivacy_Click();
    ASSERT_TRUE(host.waitFor("NOX_PRIV"));
    EXPECT_EQ(host.payloads("NOX_PRIV"), QStringList{"alice~!"});
    EXPECT_EQ(SelfInvite, 1);
    // The host opens the room and sends the invitation back: no prompt for it.
    feed("NOX_PRAS", "100");
    feed("NOX_PQRY", "100~!alice~!alice~!");
    EXPECT_FALSE(OpenQueryWindow());
    EXPECT_EQ(PromptBusy, 0);
    EXPECT_EQ(SelfInvite, 0);
    EXPECT_TRUE(RoomWindow(1)->isVisible());

    // Inviting one other user sends no invitation back; the next real one is still asked.
    selectRows({1});
    form->ComPrivacy_Click();
    ASSERT_TRUE(host.waitFor("NOX_PRIV", 2));
    // Inviting bob must leave the flag at 0, or carol's invitation below would be taken for the
    // returned one.
    EXPECT_EQ(SelfInvite, 0);
    feed("NOX_PQRY", "99~!carol~!alice~!");
    EXPECT_TRUE(question().contains("carol Is Requesting"));
}

TEST_F(InviteTest, AcceptWithAllWindowsInUseSaysSo)
{
    // Rooms 100 down to 91 fill all ten windows.
    for (int i = 1; i <= 10; ++i)
        feed("NOX_PRAS", QString::number(101 - i));
    feed("NOX_PQRY", "50~!bob~!alice~!");
    OpenQueryWindow()->ComAccept_Click();
    EXPECT_TRUE(status().contains("NoxTalk: MAXIMUM ALREADY REACHED.\r\n"));
    // The prompt gate opens again although the acceptance failed; otherwise no further request
    // could be asked.
    EXPECT_EQ(PromptBusy, 0);
    // A missing answer can't be waited for, so a late one is given a moment to arrive before the
    // list is checked.
    Pause(0.1);
    EXPECT_TRUE(host.payloads("NOX_PRES").isEmpty());
}

TEST_F(InviteTest, UnansweredOfferClosesByItselfAndTheNextIsAsked)
{
    // The time limit is shortened so that the test doesn't have to sit through the normal one.
    OfferPromptSeconds = 0.2;
    feed("NOX_QFIL", "alice~!bob~!big.zip~!1234567~!");
    EXPECT_EQ(question(), "bob wants to upload the file 'big.zip' (1,234,567 bytes) to your system...");
    EXPECT_EQ(OfferingUser, "bob");
    EXPECT_TRUE(WaitUntil([] { return PromptBusy == 0; }, 3));
    EXPECT_FALSE(OpenQueryWindow());
    Pause(0.1);
    EXPECT_TRUE(host.payloads("NOX_OFIL").isEmpty()); // no answer is sent

    // An invitation has no time limit.
    feed("NOX_PQRY", "100~!carol~!alice~!");
    // Twice the offer's limit has passed, so a timer applied to invitations by mistake would have
    // closed this one.
    Pause(0.4);
    EXPECT_TRUE(OpenQueryWindow());
    OpenQueryWindow()->ComDecline_Click();

    feed("NOX_QFIL", "alice~!carol~!next.txt~!5~!");
    EXPECT_TRUE(question().startsWith("carol wants to upload the file 'next.txt'"));
    OpenQueryWindow()->ComDecline_Click();
    ASSERT_TRUE(host.waitFor("NOX_OFIL"));
    // The only answer is carol's, which also confirms that bob's expired offer never sent one.
    EXPECT_EQ(host.payloads("NOX_OFIL"), QStringList{"carol~!NO"});
    EXPECT_EQ(QueryFormMode, -1);
}

TEST_F(InviteTest, OfferedNamesAreCutToABareName)
{
    PeerTransfer *t = TheTransfer();
    feed("NOX_QFIL", "alice~!bob~!../../.bashrc~!2048~!");
    EXPECT_EQ(OfferedFileName, ".bashrc");
    EXPECT_EQ(question(), "bob wants to upload the file '.bashrc' (2,048 bytes) to your system...");

    answerFileDialog("kept.txt");
    // Accepting looks up the offerer, and this helper feeds the reply back in as an arrival. It
    // has to exist before the click, which runs through the look-up and the file dialog.
    OffererLookUpAnswer lookUp(host, [this](const QString &w, const QString &p) { feed(w, p); }, "bob");
    OpenQueryWindow()->ComAccept_Click();
    // The dialog suggests the bare name. The user's choice, kept.txt, changes only where the file
    // is saved; the offer itself keeps the name bob sent, by which his transfer is recognised.
    EXPECT_EQ(proposed, ".bashrc");
    ASSERT_TRUE(host.waitFor("NOX_OFIL"));
    EXPECT_EQ(host.payloads("NOX_OFIL"), QStringList{"bob~!OK"});
    // The transfer waits for exactly this file from bob, saved where the user chose.
    EXPECT_TRUE(t->acceptedOffer().valid);
    EXPECT_EQ(t->acceptedOffer().bareName, ".bashrc");
    EXPECT_EQ(t->acceptedOffer().size, 2048);
    EXPECT_EQ(t->acceptedOffer().offerer, "bob");
    EXPECT_TRUE(t->acceptedTarget().endsWith("download/kept.txt"));
    EXPECT_EQ(PromptBusy, 0);

    feed("NOX_QFIL", "alice~!bob~!C:\\Windows\\evil.exe~!1~!");
    EXPECT_EQ(OfferedFileName, "evil.exe");
    answerFileDialog(QString()); // cancelled: refused
    OpenQueryWindow()->ComAccept_Click();
    ASSERT_TRUE(host.waitFor("NOX_OFIL", 2));
    EXPECT_EQ(host.payloads("NOX_OFIL").last(), "bob~!NO");
    EXPECT_EQ(t->acceptedOffer().bareName, ".bashrc"); // the refused offer replaced nothing

    // A name that cannot be saved at all is refused without a question.
    feed("NOX_QFIL", "alice~!bob~!..~!10~!");
    EXPECT_FALSE(OpenQueryWindow());
    ASSERT_TRUE(host.waitFor("NOX_OFIL", 3));
    EXPECT_EQ(host.payloads("NOX_OFIL").last(), "bob~!NO");
    EXPECT_EQ(PromptBusy, 0);
}

TEST_F(InviteTest, SketchesLandInTheDownloadFolderAndBusyTransfersRefuse)
{
    PeerTransfer *t = TheTransfer();
    // Port 0 lets the system pick a free port. The probe is closed again so that the transfer can
    // listen on the same number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    TransferListenAddress = "127.0.0.1";
    TransferPort = port;

    feed("NOX_QFIL", "alice~!bob~!noxpic.bmp~!3000~!");
    OffererLookUpAnswer lookUp(host, [this](const QString &w, const QString &p) { feed(w, p); }, "bob");
    // No file dialog is answered here: a sketch named noxpic.bmp is saved straight into the
    // download folder without asking.
    OpenQueryWindow()->ComAccept_Click();
    ASSERT_TRUE(host.waitFor("NOX_OFIL"));
    EXPECT_EQ(host.payloads("NOX_OFIL"), QStringList{"bob~!OK"});
    EXPECT_EQ(t->acceptedTarget(), BaseFolder + "download/noxpic.bmp");

    // bob starts: this copy now receives, and another offer is refused unasked.
    feed("NOX_SFIL", "alice~!bob~!noxpic.bmp~!3000~!");
    ASSERT_TRUE(t->TransferActive());
    EXPECT_EQ(TransferActive, 1);
    // While a transfer is running an offer gets its NO without a prompt, unlike an offer that
    // meets an open prompt, which is dropped without an answer.
    feed("NOX_QFIL", "alice~!carol~!a.txt~!1~!");
    EXPECT_FALSE(OpenQueryWindow());
    EXPECT_EQ(PromptBusy, 0);
    ASSERT_TRUE(host.waitFor("NOX_OFIL", 2));
    EXPECT_EQ(host.payloads("NOX_OFIL").last(), "carol~!NO");
    EXPECT_EQ(host.payloads("NOX_OFIL").size(), 2);

    // The transfer may take a moment to wind down, so its end is awaited before the shared address
    // and port are put back for the other tests.
    t->Cancel();
    EXPECT_TRUE(WaitUntil([t] { return !t->TransferActive(); }, 3));
    TransferListenAddress.clear();
    TransferPort = 2088;
}
