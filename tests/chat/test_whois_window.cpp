// The whois window driven offscreen against the scripted whois server.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include "chat/WhoForm.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "whois_test_support.h"

using namespace nox;
using nox::test::ScriptedWhoisServer;

namespace {

// Puts a recording sound player in place for each test, so that beeps can be counted, and sees to
// it that no window is left for the next test.
class WhoFormTest : public nox::test::WhoisFixture {
protected:
    void SetUp() override
    {
        WhoisFixture::SetUp();
        auto player = std::make_unique<RecordingSoundPlayer>();
        // Ownership moves to SetSoundPlayer on the next line, so this plain pointer is good only
        // until TearDown puts the previous player back.
        sound = player.get();
        previousPlayer = SetSoundPlayer(std::move(player));
    }
    void TearDown() override
    {
        // The window goes first, while the base fixture is still set up. A running look-up is
        // waited for, because the window refuses to close during one.
        if (QPointer<WhoForm> f = TheWhoForm()) {
            // f turns null when the window is deleted, which can happen while events are handled
            // here, so it is tested before each use.
            WaitUntil([&] { return !f || !f->isLookingUp(); }, 10);
            if (f)
                f->close();
            WaitUntil([&] { return !f; }, 2);
        }
        SetSoundPlayer(std::move(previousPlayer));
        WhoisFixture::TearDown();
    }
    // The answer has arrived and the server has closed.
    bool answered(WhoForm *f)
    {
        // Both conditions are needed: the last text can be shown before the server has seen the
        // connection close.
        return WaitUntil([&] { return f->responseText().endsWith(shownAnswer) && server.openConnections() == 0; }, 5);
    }

    RecordingSoundPlayer *sound = nullptr;
    std::unique_ptr<SoundPlayer> previousPlayer;
};

} // namespace

TEST_F(WhoFormTest, AHandedDomainIsLookedUpOnTheFirstActivation)
{
    resolver->addresses.insert("example.org", "192.0.2.10");
    // Has to be set before the window opens, as it is read and emptied at load. The blanks around
    // it are trimmed.
    MailToAddress = "  example.org ";
    QPointer<WhoForm> f = OpenWhoForm();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), "NoxWhois");
    EXPECT_EQ(WhoFormOpen, 1);
    EXPECT_EQ(MailToAddress, QString()) << "taken over at load";
    EXPECT_EQ(f->tDomain->text(), "example.org");
    ASSERT_TRUE(answered(f)) << f->responseText().toStdString();
    EXPECT_EQ(f->responseText(), "Connecting to 127.0.0.1...   Connected.  Waiting for data...\r\n\r\n" + shownAnswer);
    // The text widget gives its lines back with "\n" alone, so each "\r\n" is mapped first; a
    // stray carriage return would appear as an additional line.
    EXPECT_EQ(f->tResponse->toPlainText(),
              QString(f->responseText()).replace("\r\n", "\n")) << "one line each, no stray line breaks";
    EXPECT_EQ(f->TextIP->text(), "192.0.2.10");
    EXPECT_EQ(server.received().value(0), QByteArray("example.org\r\n"));
    // Waited for, since the move back to the top may come after the last text has been added.
    ASSERT_TRUE(WaitUntil([&] { return f->tResponse->textCursor().position() == 0; }, 2))
        << "the answer is shown from its first line";
    EXPECT_TRUE(f->bLookUp->isEnabled());
    EXPECT_TRUE(f->ComClose->isEnabled());

    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    // Closing also deletes the window, which the QPointer shows by turning null.
    ASSERT_TRUE(WaitUntil([&] { return !f; }, 2));
    EXPECT_EQ(WhoFormOpen, 0);
}

TEST_F(WhoFormTest, SearchOnAnAddressPutsTheHostNameIntoTheEntry)
{
    resolver->names.insert("192.0.2.7", "host7.example.org");
    QPointer<WhoForm> f = OpenWhoForm();
    f->tDomain->setText("192.0.2.7");
    QTest::mouseClick(f->bLookUp, Qt::LeftButton);
    ASSERT_TRUE(answered(f));
    // The host name replaces what was typed, while the address goes to TextIP, so neither is lost.
    EXPECT_EQ(f->tDomain->text(), "host7.example.org");
    EXPECT_EQ(f->TextIP->text(), "192.0.2.7");
    EXPECT_EQ(server.received().value(0), QByteArray("host7.example.org\r\n"));
}

TEST_F(WhoFormTest, AnEmptyEntryOnlyBeeps)
{
    QPointer<WhoForm> f = OpenWhoForm();
    f->tDomain->setText("   ");
    QTest::mouseClick(f->bLookUp, Qt::LeftButton);
    // Exactly one beep, so opening the window made no sound of its own.
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_EQ(f->responseText(), QString());
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST_F(WhoFormTest, AFailedHandedLookUpIsNotRepeatedWhenTheWindowIsActivatedAgain)
{
    // In place before the window opens, because the look-up that starts by itself ends in a
    // message box, which is recorded here.
    MsgBoxScript boxes;
    MailToAddress = "192.0.2.99"; // no name for it
    QPointer<WhoForm> f = OpenWhoForm();
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls().size() == 1; }, 3));
    EXPECT_EQ(boxes.calls().first().text, "Couldn't resolve IP into Domain Name.");
    // The box is recorded while the look-up is still finishing, so its end needs a wait of its
    // own.
    ASSERT_TRUE(WaitUntil([&] { return !f->isLookingUp(); }, 2));
    // The failure comes before any connection, so not even the connecting text is shown.
    EXPECT_EQ(f->responseText(), QString());
    // The message box's return (and any later return to the window) activates it again.
    QWidget other;
    // Another window takes the activation, so that activating f again is a real change and not a
    // call without effect.
    other.show();
    other.activateWindow();
    f->activateWindow();
    // Here the wait is meant to run out: a second look-up would bring up a second box within the
    // 0.8 seconds.
    EXPECT_FALSE(WaitUntil([&] { return boxes.calls().size() > 1; }, 0.8));
    EXPECT_EQ(resolver->asked.size(), 1);
    EXPECT_TRUE(f->bLookUp->isEnabled());
    EXPECT_TRUE(f->ComClose->isEnabled());
}

TEST_F(WhoFormTest, TheWindowStaysWhileALookUpRuns)
{
    resolver->silent.append("slow.example");
    WhoisClient::Timings t = WhoisClient::CurrentTimings();
    // A try of 1 second against a silent resolver keeps the look-up running well past the 200 ms
    // at which the timer below fires.
    t.resolveTrySeconds = 1.0;
    WhoisClient::SetTimings(t);
    QPointer<WhoForm> f = OpenWhoForm();
    f->tDomain->setText("slow.example");
    bool refused = false, disabled = false;
    // Set up before the click, which returns only after the look-up; the callback runs from the
    // event loop inside it. With f as context it is dropped if the window goes.
    QTimer::singleShot(200, f, [&] {
        disabled = !f->bLookUp->isEnabled() && !f->ComClose->isEnabled();
        // Both ways of closing must report failure while the look-up runs.
        refused = !f->close() && !CloseWhoForm();
    });
    QTest::mouseClick(f->bLookUp, Qt::LeftButton);
    ASSERT_TRUE(f);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(answered(f));
    // The same call that was refused before succeeds once the look-up is over.
    EXPECT_TRUE(CloseWhoForm());
    EXPECT_TRUE(WaitUntil([&] { return !f; }, 2));
    EXPECT_EQ(WhoFormOpen, 0);
}

TEST_F(WhoFormTest, AConnectionThatFailsIsShownInTheResponse)
{
    MsgBoxScript boxes;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port was free a moment ago and has no listener after close, so the connection is
    // refused.
    WhoisPort = closed.serverPort();
    closed.close();
    QPointer<WhoForm> f = OpenWhoForm();
    f->tDomain->setText("example.org");
    QTest::mouseClick(f->bLookUp, Qt::LeftButton);
    // Checked without a wait: the failure is known before the click returns.
    EXPECT_TRUE(f->responseText().contains("Connection failed: ")) << f->responseText().toStdString();
    EXPECT_TRUE(boxes.calls().isEmpty()) << "a refusal is no time-out";
    EXPECT_TRUE(f->bLookUp->isEnabled());
}
