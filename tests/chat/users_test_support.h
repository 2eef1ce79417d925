#pragma once
// The main window offscreen with its user, room and prompt handlers plugged in, its chat socket
// connected to a recording stand-in for the host on 127.0.0.1. Tests feed the host's frames to
// the window's receiver directly and read back the frames the window wrote.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <QTest>

#include "chat/NoxForm.h"
#include "chat/QueryForm.h"
#include "chat/RoomForm.h"
#include "chat/ServiceForm.h"
#include "chat/CurrentForm.h"
#include "chat/ProfileForm.h"
#include "chat/core/ChatClient.h"
#include "chat/core/PeerTransfer.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "noxform_test_support.h"
#include "platform/core/ansi.h"
#include "shared/InputForm.h"
#include "shared/ToolHooks.h"

namespace nox::testing {

// Accepts the chat socket's connection and records every frame written to it.
class RecordingHost : public QObject {
public:
    RecordingHost()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                socket = s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    for (const Frame &f : assembler.feed(fromAnsi(s->readAll())).frames)
                        frames.append(f);
                });
            }
        });
    }
    int port() const { return server.serverPort(); }
    // The frames of one word, as "word~!payload" would read: only the payloads.
    QStringList payloads(const QString &word) const
    {
        QStringList out;
        for (const Frame &f : frames)
            if (f.word == word)
                out << f.payload;
        return out;
    }
    bool waitFor(const QString &word, int count = 1)
    {
        return WaitUntil([&] { return payloads(word).size() >= count; }, 3);
    }

    QTcpServer server;
    QPointer<QTcpSocket> socket;
    FrameAssembler assembler;
    QList<Frame> frames;
};

// The receiver of a file looks its offerer up before it accepts: while this lives, the host's
// profile reply for him is fed (through `feed`) as soon as it is asked for, and the name-server
// look-up gives `address`.
class OffererLookUpAnswer {
public:
    OffererLookUpAnswer(RecordingHost &host, std::function<void(const QString &, const QString &)> feed,
                        const QString &offerer, const QString &address = QStringLiteral("127.0.0.1"))
        : m_transfer(TheTransfer()), m_saved(TheTransfer()->hooks().lookUpAddress)
    {
        m_transfer->hooks().lookUpAddress = [address](const QString &, QString *out) {
            *out = address;
            return QString();
        };
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &host, feed, offerer] {
            if (!host.payloads(QStringLiteral("NOX_PROF")).contains(offerer))
                return;
            m_timer.stop();
            feed(QStringLiteral("NOX_PROF"),
                 offerer + QStringLiteral("~!~!") + offerer + QStringLiteral("@y.org~!~!~!~!~!~!~!~!~!~!~!~!1~!~!"));
        });
        m_timer.start();
    }
    ~OffererLookUpAnswer()
    {
        if (m_transfer)
            m_transfer->hooks().lookUpAddress = m_saved;
    }

private:
    QPointer<PeerTransfer> m_transfer;
    std::function<QString(const QString &, QString *)> m_saved;
    QTimer m_timer;
};

class UsersFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeCompleteProfile(); // user "alice"
        OpenComposerHook = {};
        NoxForm::OwnBrowserPageHook = {};
        ProfileForMail = 0;
        ProfileMailUser.clear();
        ProfileForTransfer = 0;
        ProfileTransferUser.clear();
        MailToAddress.clear();
        SelfInvite = 0;
        PromptBusy = 0;
        TransferActive = 0;
        QueryFormMode = 0;
        OfferPromptSeconds = 60;
        RingerOn = 1;
        NotifySound = 1;
        SoundsEnabled = 1;
        for (auto &r : ConnectionTable)
            r = SessionProfile{};
        start();
        ASSERT_TRUE(form);
        form->Users_Setup();
        form->Users_Setup(); // a second call changes nothing
        ASSERT_EQ(Trim(OwnProfile.UserName), QStringLiteral("alice"));
    }

    void TearDown() override
    {
        UnloadRoomWindows();
        UnloadProfileWindow();
        PromptBusy = 0;
        TransferActive = 0;
        OfferPromptSeconds = 60;
        for (auto &r : ConnectionTable)
            r = SessionProfile{};
        MainWindowFixture::TearDown();
    }

    // Connects the chat socket to the recording host.
    void connectChat()
    {
        form->IPPort1->setRemotePort(host.port());
        form->IPPort1->setRemoteHost(QStringLiteral("127.0.0.1"));
        form->IPPort1->setConnected(true);
        ASSERT_TRUE(WaitUntil([this] { return form->IPPort1->isEstablished() && host.socket; }, 3));
    }


    // A frame from the host, as the chat socket would deliver it.
    void feed(const QString &word, const QString &payload)
    {
        form->chatClient().receive(BuildFrame(word, payload));
    }

    // Selects exactly these rows of the user list (as a user's click would).
    void selectRows(const QList<int> &rows)
    {
        form->ListUsers->clearSelection();
        for (int r : rows)
            form->ListUsers->item(r)->setSelected(true);
        if (!rows.isEmpty())
            form->ListUsers->setCurrentRow(rows.first(), QItemSelectionModel::NoUpdate);
    }

    QStringList itemTexts() const
    {
        QStringList out;
        for (int i = 0; i < form->ListUsers->count(); ++i)
            out << form->ListUsers->item(i)->text();
        return out;
    }

    QString status() const { return form->statusText(); }

    RecordingHost host;
};

} // namespace nox::testing
