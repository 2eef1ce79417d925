#pragma once
// Test support for the chat flow through the real main window, offscreen: a data folder of its
// own, the real name server (noxnamed, behind a tap that records the requests), the own host on a
// free high port of 127.0.0.1, and a scripted "other user's host" (a raw server speaking the chat
// frame) for calls.
//
// Two copies of the program meet at the same host port on different addresses. Here every peer
// lives on 127.0.0.1, so the other user's host listens on a port of its own: when the status pane
// announces the call ("Connecting To bob@..."), the fixture points HostPort (the port a call
// connects to) at that host, and when it announces the own logon ("Connecting To alice@...") it
// points it back at the own host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "chat/NoxForm.h"
#include "foreign_host.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "fixtures/NameServerSettings.h"
#include "fixtures/TappedNoxnamed.h"
#include "host/NoxCForm.h"
#include "host/core/ChatHost.h"
#include "platform/core/ansi.h"
#include "platform/core/credentials.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/InputForm.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox::test {

inline int freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class ChatFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        QDir().mkpath(BaseFolder + "nxcfiles");
        savedStore = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
        QString nameServerError;
        ASSERT_TRUE(nameServer.start(&nameServerError)) << nameServerError.toStdString();
        ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
            p.UserName = "alice";
            p.Email = "alice@x.org";
            p.Password = "pw1";
            p.City = "Oslo";
        }));
        // The address book's general group knows bob.
        AddressRecord bob;
        bob.Email = "bob@y.org";
        bob.UserName = "bob";
        ASSERT_TRUE(WriteAddressGroup(0, {bob}));
        LoadAddressGroup(0); // the group in memory, as the last window to load it left it
        // bob's copy has registered its address.
        ASSERT_TRUE(nameServer.registerAddress("bob@y.org", "bobpw", "127.0.0.1").contains("IP For"));

        MainWindowActivated = false;
        MainWindowClosing = false;
        NoxTextOn = 0;
        NoxTextNoticeShown = false;
        CurrentAddressGroup = 0;
        ShorthandTable.clear();
        ShorthandCount = 0;
        previousEnd = SetEndProgramHook([] {});
        boxes = std::make_unique<MsgBoxScript>();

        form = new NoxForm;
        form->show();
        if (!MainWindowActivated)
            form->Form_Activate();
        ASSERT_TRUE(HostWindow());

        // The host settings as the host window read them, pointed at this test's peers.
        ownPort = freeLocalPort();
        HostPort = ownPort;
        SavedNameServerSettings::pointAt(nameServer.port(), 3);
        service().call([](ChatHost &h) { h.IPD1.setLocalAddress("127.0.0.1"); });
        form->chatConnection().setOwnHostAddress("127.0.0.1");
        form->StatusLineHook = [this](const QString &line) {
            if (callPort != 0 && line.startsWith(QLatin1String("NoxTalk: Connecting To bob@")))
                HostPort = callPort;
            else if (line.startsWith(QLatin1String("NoxTalk: Connecting To alice@")))
                HostPort = ownPort;
        };
    }

    void TearDown() override
    {
        if (form) {
            form->close();
            WaitUntil([this] { return form.isNull(); }, 5);
        }
        delete form.data();
        UnloadHostWindow();
        boxes.reset();
        SetEndProgramHook(previousEnd);
        SetCredentialStore(std::move(savedStore));
        BaseFolder.clear();
        MainWindowClosing = false;
        MainWindowActivated = false;
        NoxTextOn = 0;
        SetBusy(false);
    }

    ChatHost &host() { return HostWindow()->host(); }
    // The host runs on its own thread: what changes it goes there.
    HostService &service() { return HostWindow()->service(); }
    QString status() const { return form->statusText(); }
    QString discussion() const { return form->TextReceive->Text(); }
    int count(const QString &hay, const QString &needle) const { return int(hay.count(needle)); }

    // Turns the chat on with the switch and waits for the own host's ready line.
    void chatOn()
    {
        const int before = readyLines();
        QTest::mouseClick(form->Command5, Qt::LeftButton);
        ASSERT_TRUE(host().IPD1.isListening());
        ASSERT_TRUE(WaitUntil([&] { return readyLines() > before; }, 5)) << status().toStdString();
    }

    int readyLines() const { return count(status(), "NoxTalk: alice's System - Ready."); }

    // Calls go to `foreign` from now on (see the file's comment).
    void routeCallsTo(ForeignHost &foreign) { callPort = foreign.port(); }

    // Answers the next connect prompt with an address of the list ("" = none picked), or cancels.
    void answerPrompt(const QString &address, bool ok = true)
    {
        auto *timer = new QTimer(form);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, address, ok] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *prompt = qobject_cast<InputForm *>(w);
                if (!prompt || !prompt->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                prompt->TextHostName->setCurrentIndex(prompt->TextHostName->findText(address));
                if (ok)
                    prompt->ComOkay->click();
                else
                    prompt->Command1->click();
                return;
            }
        });
        timer->start();
    }

    // Types a line into the composing pane and presses Enter.
    void typeAndEnter(const QString &text)
    {
        QTest::keyClicks(form->TextToSend, text);
        QTest::keyClick(form->TextToSend, Qt::Key_Return);
    }

    QStringList boxTexts() const
    {
        QStringList out;
        for (const MsgBoxCall &c : boxes->calls())
            out << c.text;
        return out;
    }

    // The own host's logged-on connections.
    int ownLogons() { return int(host().loggedOn().size()); }

    QTemporaryDir dir;
    std::unique_ptr<CredentialStore> savedStore;
    SavedNameServerSettings savedNameServerSettings;
    TappedNoxnamed nameServer;
    std::unique_ptr<MsgBoxScript> boxes;
    std::function<void()> previousEnd;
    QPointer<NoxForm> form;
    int ownPort = 0;
    int callPort = 0;
};

} // namespace nox::test
