// The host setup dialog and the host window, driven offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "host/NoxCForm.h"
#include "host/SetupForm.h"
#include "host/core/HostConfig.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "host_net_support.h"
#include "platform/twips.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

// Gives each test a fresh temporary folder and freshly reset host settings, so that the setup
// dialog and the host window can be driven without a user. The settings are globals that the
// dialog, the config file and the host window share. The tests therefore change them through the
// dialog's fields, then compare the globals with the bytes of noxserve.cfg and with what
// ReadHostConfig brings back.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Paths are made by appending straight to BaseFolder, so it has to end in a slash.
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        SetDefaultHostSettings();
        // Set after the defaults, because SetDefaultHostSettings empties the welcome text.
        WelcomeText = "Welcome!";
    }
    void TearDown() override { BaseFolder.clear(); }
    // A file that can't be opened gives an empty array, so a config that was never saved fails the
    // comparison of its content.
    QByteArray cfgBytes() const
    {
        QFile f(BaseFolder + "nxcfiles/noxserve.cfg");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(HostWindowTest, SetupFormShowsTheSettings)
{
    HostPort = 2082;
    NameServerIP = "  10.0.0.7 ";
    SetupForm f;
    EXPECT_EQ(f.windowTitle(), "NoxConference Host Setup");
    EXPECT_EQ(f.TextPort->text(), "2082");
    EXPECT_EQ(f.TextNamePort->text(), "7");
    EXPECT_EQ(f.TextSendTime->text(), "30");
    EXPECT_EQ(f.TextMaxUsers->text(), "25");
    EXPECT_EQ(f.TextNameServer->text(), "localhost");
    EXPECT_EQ(f.TextIP->text(), "10.0.0.7");
    EXPECT_EQ(f.TextSendBuffer->text(), "2048");
    EXPECT_EQ(f.TextWelcome->toPlainText(), "Welcome!");
    EXPECT_EQ(f.Command1->text(), "&Close");
}

TEST_F(HostWindowTest, SetupFormBoundsAndSaves)
{
    // The strings are typed into the dialog and the exp values are what must come out. expPort and
    // expNamePort are looked for in the file, the others in the globals as soon as the dialog
    // closes.
    struct Case {
        const char *what;
        QString port, namePort, timeout, maxUsers, sendBuffer, nameServer;
        int expPort, expNamePort, expTimeout, expMax, expSendBuffer;
        QString expNameServer;
        bool restartMessage;
    };
    // In "corrected entries" ports 0 and -3 fall back to 2082 and 7, a timeout of 0 rises to 10, a
    // buffer of 100 rises to 512 and a blank name server becomes localhost. Both 1 and 50 users
    // end as 25, while 2 is accepted as typed.
    const Case cases[] = {
        {"as shown", "2082", "7", "30", "25", "2048", "localhost", 2082, 7, 30, 25, 2048,
         "localhost", false},
        {"corrected entries", "0", "-3", "0", "1", "100", "   ", 2082, 7, 10, 25, 512, "localhost", false},
        {"not numbers", "abc", "x", "y", "z", "w", "ns.example.org", 2082, 7, 10, 25, 512, "ns.example.org", false},
        {"limits", "2082", "7", "45", "50", "4096", " ns.example.org ", 2082, 7, 45, 25, 4096, "ns.example.org", false},
        {"new port", "3000", "7", "30", "2", "2048", "ns.example.org", 3000, 7, 30, 2, 2048, "ns.example.org", true},
        {"high port", "65535", "7", "30", "25", "2048", "ns.example.org", 65535, 7, 30, 25, 2048, "ns.example.org", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // ReadHostConfig at the end of a row loads that row's port. Without this reset the row
        // after "new port" would start with HostPort at 3000 and fail the check for 2082.
        SetDefaultHostSettings();
        // A new script for each row, so that calls() counts the boxes of that row only.
        MsgBoxScript script;
        SetupForm f;
        f.TextPort->setText(c.port);
        f.TextNamePort->setText(c.namePort);
        f.TextSendTime->setText(c.timeout);
        f.TextMaxUsers->setText(c.maxUsers);
        f.TextSendBuffer->setText(c.sendBuffer);
        f.TextNameServer->setText(c.nameServer);
        f.TextWelcome->setPlainText("Hi all\n\nHave fun");
        f.show();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // Memory and file differ on purpose here: after "new port" HostPort is still 2082, while
        // the file already holds 3000.
        EXPECT_EQ(HostPort, 2082) << "the new port waits for the next start";
        EXPECT_EQ(NameServerPort, 7);
        EXPECT_EQ(SendTimeout, c.expTimeout);
        EXPECT_EQ(MaxConnections, c.expMax);
        EXPECT_EQ(TransferSendBuffer, c.expSendBuffer);
        EXPECT_EQ(NameServerHost, c.expNameServer);
        // The text box separates lines with a bare line feed; the stored text has a carriage
        // return before each one.
        EXPECT_EQ(WelcomeText, "Hi all\r\n\r\nHave fun");
        EXPECT_EQ(script.calls().size(), c.restartMessage ? 1 : 0);
        if (c.restartMessage)
            EXPECT_EQ(script.calls()[0].text, "You'll need to restart NoxTalk for the port change to take effect.");
        const QByteArray file = cfgBytes();
        // The welcome text comes first and is closed by the separator line. The numbers follow on
        // lines of their own, each with a blank in front, so port 3000 is written as " 3000".
        EXPECT_TRUE(file.startsWith("Hi all\r\n\r\nHave fun\r\n~!~!\r\n 1\r\n " + QByteArray::number(c.expPort) + "\r\n "
                                    + QByteArray::number(c.expNamePort) + "\r\n"))
            << file.constData();
        // and the file reads back to what the dialog stored
        ReadHostConfig();
        EXPECT_EQ(HostPort, c.expPort);
        EXPECT_EQ(MaxConnections, c.expMax);
        EXPECT_EQ(WelcomeText, "Hi all\r\n\r\nHave fun");
    }
}

TEST_F(HostWindowTest, SetupFormShowsAPortChangeThatWaitsForTheRestart)
{
    HostPort = 2082;
    {
        // The inner block ends the first dialog and its script before the second pair is made.
        MsgBoxScript script;
        SetupForm f;
        f.TextPort->setText("3000");
        f.TextNamePort->setText("7007");
        f.show();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        ASSERT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(HostPort, 2082) << "this run keeps its port";
    // Opened again: the values that will apply; closing without a change keeps them.
    MsgBoxScript script;
    SetupForm again;
    // HostPort still holds 2082, so the dialog can't take this text from it. If it did, the second
    // close would save 2082 and the change to 3000 would be lost.
    EXPECT_EQ(again.TextPort->text(), "3000");
    EXPECT_EQ(again.TextNamePort->text(), "7007");
    again.show();
    QTest::mouseClick(again.Command1, Qt::LeftButton);
    ASSERT_EQ(again.result(), QDialog::Accepted);
    // Reading the file stands in for the next start, when the waiting ports come into force.
    ReadHostConfig();
    EXPECT_EQ(HostPort, 3000);
    EXPECT_EQ(NameServerPort, 7007);
}

TEST_F(HostWindowTest, SetupFormRefusesWhatTheFileCannotHold)
{
    struct Case {
        const char *what;
        QString welcome;
        QString port;
        QString namePort;
        QString message;
    };
    // The separator line ends the welcome text in the file, so a line holding nothing else would
    // cut the text short when it is read back. Blanks around it make no difference, as the second
    // row shows.
    const Case cases[] = {
        {"separator line", "Hello\n~!~!\nBye", "2082", "7", "The welcome message can't hold a line that is only \"~!~!\"."},
        {"separator alone", "  ~!~!  ", "2082", "7", "The welcome message can't hold a line that is only \"~!~!\"."},
        {"port past 65535", "Hi", "70000", "7", "Ports can be numbered from 1 to 65535."},
        {"name port past 65535", "Hi", "2082", "65536", "Ports can be numbered from 1 to 65535."},
        {"frame terminator", "Hello ~@~@ there", "2082", "7", "The welcome message can't hold \"~@~@\"."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetDefaultHostSettings();
        QFile::remove(BaseFolder + "nxcfiles/noxserve.cfg");
        MsgBoxScript script;
        SetupForm f;
        f.TextWelcome->setPlainText(c.welcome);
        f.TextPort->setText(c.port);
        f.TextNamePort->setText(c.namePort);
        f.show();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        ASSERT_EQ(script.calls().size(), 1);
        // Only the beginning is compared; the box may say more after it.
        EXPECT_TRUE(script.calls()[0].text.startsWith(c.message)) << script.calls()[0].text.toStdString();
        EXPECT_TRUE(f.isVisible()) << "the dialog stays open";
        // QDialog::Rejected is 0 too, so the result alone doesn't prove that the dialog is still
        // open; the visibility check does.
        EXPECT_EQ(f.result(), 0);
        EXPECT_FALSE(QFile::exists(BaseFolder + "nxcfiles/noxserve.cfg")) << "nothing is saved";
        EXPECT_EQ(WelcomeText, "");
        // Another click on Close would be refused again, so the dialog is ended by rejecting it.
        f.reject();
    }
    // The other words of a line may hold the separator.
    MsgBoxScript script;
    SetupForm f;
    f.TextWelcome->setPlainText("say ~!~! twice");
    f.show();
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(WelcomeText, "say ~!~! twice");
}

TEST_F(HostWindowTest, HostWindowLoadsHiddenAndShowsTheLog)
{
    NoxCForm form;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "NoxConference Host Window");
    EXPECT_FALSE(form.host().IPD1.isListening()) << "loading does not listen";
    EXPECT_TRUE(QFile::exists(BaseFolder + "nxcfiles/noxserve.cfg"));
    // Five group records of 220 bytes each make 1100.
    EXPECT_EQ(QFile(BaseFolder + "nxcfiles/groups.nxl").size(), 1100);
    QFile counter(BaseFolder + "messages/mcounter.nxl");
    ASSERT_TRUE(counter.open(QIODevice::ReadOnly));
    EXPECT_EQ(counter.readAll(), "0000000\r\n");
    EXPECT_EQ(WelcomeText, "Welcome!");
    EXPECT_EQ(form.Label1->text(), "");

    HostLog("Host Message:", "First line");
    // Tags have to show up as typed. Inserted as rich text they would vanish from the pane.
    HostLog("10.0.0.5", "<b>not markup</b>");
    EXPECT_TRUE(form.TextWindow->toPlainText().endsWith("] <b>not markup</b>"));
    EXPECT_TRUE(form.TextWindow->toPlainText().contains("Host Message: - - ["));
    // characterCount includes the closing paragraph mark, so the last cursor position is one less.
    // The cursor stays there after each new line.
    EXPECT_EQ(form.TextWindow->textCursor().position(), form.TextWindow->document()->characterCount() - 1);

    // past the limit the pane follows the cut
    for (int i = 0; i < 300; ++i)
        HostLog("Host Message:", QString(60, u'x'));
    // The loop logs 300 times 60 characters, 18000 even without the line prefixes, so the oldest
    // lines must have been dropped.
    EXPECT_LE(form.host().log().text().size(), 12000);
    // The log ends its lines with CR LF, the pane separates them with LF and has none after the
    // last. A log of "a", CR LF, "b", CR LF has 6 characters, 4 without the CRs, and the pane
    // shows 3.
    EXPECT_EQ(form.TextWindow->toPlainText().size(), QString(form.host().log().text()).remove(u'\r').size() - 1);
    EXPECT_FALSE(form.TextWindow->toPlainText().contains("First line"));

    form.show();
    EXPECT_TRUE(form.isVisible());
    form.resize(600, 400);
    // The new layout may arrive only with later events, so it is waited for. The result is ignored
    // because the next check reports the actual height.
    WaitUntil([&] { return form.TextWindow->height() == 400 - TwipsToPixelsY(1500); }, 2);
    EXPECT_EQ(form.TextWindow->height(), 400 - TwipsToPixelsY(1500));
    EXPECT_EQ(form.TextWindow->width(), 600 - TwipsToPixelsX(400));
    QTest::mouseClick(form.ComClose, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible()) << "Close only hides the window";
    EXPECT_FALSE(form.host().IPD1.isListening());
}

TEST_F(HostWindowTest, TheHostWindowsHostPlaysNotifyWhenItTurnsACallerAway)
{
    QFile wave(BaseFolder + "notify.wav");
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    wave.write("RIFF");
    wave.close();
    // SetSoundPlayer takes over the recorder. This plain pointer stays usable until the previous
    // player is put back at the end.
    auto *recording = new RecordingSoundPlayer;
    auto previous = SetSoundPlayer(std::unique_ptr<SoundPlayer>(recording));
    {
        // The form, and the host with it, goes away at the end of this block, before the recorder
        // is replaced.
        NoxCForm form;
        // Listening without the owner's client: a caller is told the system is down.
        // The host lives on its own thread: it is driven there.
        int port = 0;
        // The lambda writes to the local variable port, which is read right after, so the call has
        // to finish on the host's thread before it returns. Port 0 lets the system pick a free
        // one, which is known only once the host listens.
        form.service().call([&](ChatHost &h) {
            h.IPD1.setLocalAddress("127.0.0.1");
            h.IPD1.setLocalPort(0);
            h.IPD1.setListening(true);
            port = h.IPD1.localPort();
        });
        ASSERT_GT(port, 0);
        nox::test::RawClient caller(port);
        caller.send(nox::test::logonFrame(nox::test::profileOf("ann", "ann@x.org")));
        EXPECT_TRUE(caller.waitFor("Unfortunately, my system is down right now!"));
        // The sound is noted independently of the caller's receiving the text, so it may come a
        // little later.
        EXPECT_TRUE(WaitUntil([&] { return !recording->played.isEmpty(); }, 5));
        EXPECT_EQ(recording->played, QList<QString>{BaseFolder + "notify.wav"});
    }
    SetSoundPlayer(std::move(previous));
}
