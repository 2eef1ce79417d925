// The chat on the own host through the real main window: the switch, the logon, talking in plain
// and rich text, the reconnect after a lost connection, the caption and the shut-down.
#include "chatflow_support.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>

using namespace nox;
using namespace nox::test;

namespace {

// Whether the discussion shows `text` in bold somewhere.
bool shownBold(const RichTextBox *pane, const QString &text)
{
    const QTextDocument *doc = pane->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text().contains(text) && f.charFormat().fontWeight() >= QFont::Bold)
                return true;
        }
    return false;
}

} // namespace

TEST_F(ChatFlowTest, ChatSwitchStartsTheHostLogsOnTalksAndStops)
{
    EXPECT_EQ(form->Command5->text(), "Nox&Talk");
    chatOn();
    EXPECT_EQ(host().IPD1.localPort(), ownPort);
    EXPECT_EQ(form->Command5->text(), "C&hat Off");
    EXPECT_EQ(form->ComConnect->text(), "&Connect To A User...");
    EXPECT_TRUE(form->ComConnect->isEnabled());
    EXPECT_TRUE(WaitUntil([this] { return form->Label1->text() == "alice's System:"; }, 2)) << form->Label1->text().toStdString();
    EXPECT_TRUE(form->onOwnHost());
    // Both ends of the own chat connection have no-delay: a line does not wait for an acknowledgement.
    EXPECT_TRUE(form->IPPort1->noDelaySet());
    bool hostSide = false;
    service().call([&hostSide](ChatHost &h) {
        for (int k : h.loggedOn())
            hostSide = h.IPD1.noDelaySet(k);
    });
    EXPECT_TRUE(hostSide);
    // The host registered the own address at the name server.
    ASSERT_FALSE(nameServer.requests().isEmpty());
    EXPECT_EQ(nameServer.requests().first().word, "NOX_RADD");
    ASSERT_EQ(ownLogons(), 1);
    EXPECT_TRUE(form->windowTitle().startsWith("Elapsed: 00:0")) << form->windowTitle().toStdString();

    // " - Ready" in status lines while no logon is awaited acknowledges nothing.
    const QString label = form->Label1->text();
    // A user whose name carries the text joins; the status line shows it, the label stays.
    ChatConnected = 0;
    form->IPPort1_DataIn(BuildFrame("NOX_WHON", "eve's System - Ready. Has Joined NoxTalk.\r\n"), false);
    form->IPPort1_DataIn(BuildFrame("NOX_SYST", "mallory's System - Ready.\r\n"), false);
    EXPECT_TRUE(status().contains("NoxTalk: mallory's System - Ready."));
    EXPECT_EQ(ChatConnected, 0); // the logon was acknowledged already: no second acknowledgement
    EXPECT_EQ(form->Label1->text(), label);

    // A typed line comes back with the user's name.
    typeAndEnter("hello there");
    EXPECT_TRUE(WaitUntil([this] { return discussion().contains("alice: \r\nhello there"); }, 5)) << discussion().toStdString();
    EXPECT_EQ(form->TextToSend->Text(), "");

    // Rich text: the reminder once, then a bold line arrives bold.
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    EXPECT_EQ(NoxTextOn, -1);
    EXPECT_TRUE(form->Command7[0]->isVisible());
    EXPECT_EQ(count(discussion(), "NoxTalk: A Reminder..."), 1);
    QTest::keyClicks(form->TextToSend, "strong words");
    form->TextToSend->selectAll();
    QTest::mouseClick(form->Command7[0], Qt::LeftButton);
    QTest::keyClick(form->TextToSend, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([this] { return shownBold(form->TextReceive, "strong words"); }, 5)) << discussion().toStdString();
    EXPECT_TRUE(discussion().contains("alice: "));
    // Off and on again: no second reminder.
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    EXPECT_EQ(NoxTextOn, 0);
    EXPECT_FALSE(form->Command7[0]->isVisible());
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    EXPECT_EQ(count(discussion(), "NoxTalk: A Reminder..."), 1);

    // "C&hat Off" stops the host, and rich-text mode with it.
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    EXPECT_FALSE(host().IPD1.isListening());
    EXPECT_EQ(form->Command5->text(), "Nox&Talk");
    EXPECT_FALSE(form->ComConnect->isEnabled());
    EXPECT_EQ(NoxTextOn, 0);
    EXPECT_FALSE(form->IPPort1->isConnected());
    EXPECT_TRUE(status().contains("NoxTalk: Shutting Down Host..."));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(ownPort));
    EXPECT_FALSE(probe.waitForConnected(1000));
    // The own close does not bring a reconnect.
    Pause(0.8);
    EXPECT_FALSE(form->IPPort1->isConnected());
    EXPECT_FALSE(status().contains("Attempted Reconnection"));
}

TEST_F(ChatFlowTest, LostConnectionToOwnHostReconnectsAfterHalfASecond)
{
    chatOn();
    ASSERT_EQ(ownLogons(), 1);
    const int connects = count(status(), "NoxTalk: Connecting To alice@x.org...");
    QElapsedTimer clock;
    clock.start();
    service().closeConnection(host().loggedOn().first());
    ASSERT_TRUE(WaitUntil([this] { return status().contains("NoxTalk: Disconnected "); }, 3));
    EXPECT_EQ(form->windowTitle(), "[Not Connected]");
    ASSERT_TRUE(WaitUntil([&] { return count(status(), "NoxTalk: Connecting To alice@x.org...") == connects + 1; }, 3));
    EXPECT_GE(clock.elapsed(), 450);
    ASSERT_TRUE(WaitUntil([this] { return count(status(), "NoxTalk: alice's System - Ready.") == 2; }, 5)) << status().toStdString();
    EXPECT_EQ(ownLogons(), 1);
    EXPECT_TRUE(form->windowTitle().startsWith("Elapsed: "));
    // One reconnect only.
    Pause(0.6);
    EXPECT_EQ(count(status(), "NoxTalk: Connecting To alice@x.org..."), connects + 1);

    // Lost again while the host was stopped meanwhile: nothing happens.
    const int connects2 = count(status(), "NoxTalk: Connecting To");
    const int drops = count(status(), "NoxTalk: Disconnected ");
    service().closeConnection(host().loggedOn().first());
    service().call([](ChatHost &h) { h.IPD1.setListening(false); });
    ASSERT_TRUE(WaitUntil([&] { return count(status(), "NoxTalk: Disconnected ") == drops + 1; }, 3));
    Pause(1.0);
    EXPECT_EQ(count(status(), "NoxTalk: Connecting To"), connects2);
    EXPECT_FALSE(status().contains("Attempted Reconnection"));
    EXPECT_FALSE(form->IPPort1->isConnected());

    // Lost once more, and the window closes while the reconnect is due: the timer leaves the
    // closing window alone.
    service().call([](ChatHost &h) { h.IPD1.setListening(true); });
    form->Timer1->stop();
    ASSERT_TRUE(form->ConnectOwnHost());
    ASSERT_TRUE(WaitUntil([this] { return ownLogons() == 1; }, 5));
    service().closeConnection(host().loggedOn().first());
    ASSERT_TRUE(WaitUntil([this] { return form->Timer1->isActive(); }, 3));
    form->close();
    ASSERT_TRUE(WaitUntil([this] { return form.isNull(); }, 5));
    Pause(0.7);
    EXPECT_EQ(HostWindow(), nullptr);
}

TEST_F(ChatFlowTest, ElapsedCaptionAndTheShutDownMenu)
{
    chatOn();
    EXPECT_EQ(form->windowTitle(), "Elapsed: 00:00");
    EXPECT_EQ(form->Timer2->interval(), 30000);
    EXPECT_TRUE(form->Timer2->isActive());
    ConnectedSince = QDateTime::currentDateTime().addSecs(-(3 * 3600 + 7 * 60 + 5));
    form->UpdateElapsedCaption();
    EXPECT_EQ(form->windowTitle(), "Elapsed: 03:07");
    ConnectedSince = QDateTime::currentDateTime().addSecs(-(25 * 3600 + 60));
    form->UpdateElapsedCaption();
    EXPECT_EQ(form->windowTitle(), "Elapsed: 01:01"); // wraps after a day

    form->MenuAdvanceReset->trigger();
    EXPECT_FALSE(host().IPD1.isListening());
    EXPECT_TRUE(host().loggedOn().isEmpty());
    EXPECT_TRUE(host().log().text().contains("Shutting Down..."));
    EXPECT_TRUE(status().endsWith("NoxTalk: Ready.\r\n")) << status().toStdString();
    EXPECT_FALSE(form->ComConnect->isEnabled());
    EXPECT_TRUE(form->ComSM->isEnabled());
    EXPECT_FALSE(form->IPPort1->isSocketLayerOn());
    form->UpdateElapsedCaption();
    EXPECT_EQ(form->windowTitle(), "[Not Connected]");
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_FALSE(ConnectedSince.isValid());
    Pause(0.8);
    EXPECT_FALSE(form->IPPort1->isConnected());
    // The switch starts it all again.
    chatOn();
    EXPECT_EQ(ownLogons(), 1);
}
