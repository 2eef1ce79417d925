#pragma once
// Test support for the host over real sockets on 127.0.0.1: a raw TCP peer, the owner's own client
// (the program's client socket), and a fixture that loads and
// starts a host on a free high port, registering at the real name server (noxnamed, behind a tap
// that records the requests).
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

#include "wire/core/ChatFrame.h"
#include "chat/core/NameServerClient.h"
#include "fixtures/NameServerSettings.h"
#include "fixtures/TappedNoxnamed.h"
#include "host/core/AccessLists.h"
#include "host/core/ChatHost.h"
#include "host/core/HostService.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/core/wait.h"
#include "shared/core/ProfileFile.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"
#include "shared/core/SessionProfile.h"

namespace nox::test {

inline int freePort()
{
    // Port 0 lets the system choose a free port. The probe stops listening when the function
    // returns, which leaves the number free for the host to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline SessionProfile profileOf(const QString &name, const QString &email, const QString &password = "s3cretPw")
{
    SessionProfile p;
    p.UserName = name;
    p.Email = email;
    p.Password = password;
    p.City = "Oslo";
    p.Interests = "chess";
    return p;
}

inline QString logonFrame(const SessionProfile &p)
{
    return BuildFrame("NOXLOGON", ProfileFieldText(p, true));
}

// A peer speaking raw bytes.
class RawClient {
public:
    explicit RawClient(int port, const QString &bindAddress = "127.0.0.1")
    {
        // Text is only ever appended, so waitFor also succeeds at once on something that came
        // earlier. To wait for a repeat, compare count before and after.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += fromAnsi(socket.readAll()); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.bind(QHostAddress(bindAddress), 0);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { failed = true; });
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // An error ends the wait early instead of using up the five seconds. The constructor
        // reports nothing, so a test that depends on the link asks connected().
        WaitUntil([this] { return failed || socket.state() == QAbstractSocket::ConnectedState; }, 5);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QString &text)
    {
        socket.write(toAnsi(text));
        socket.flush();
    }
    bool waitFor(const QString &text, double seconds = 5)
    {
        return WaitUntil([&] { return received.contains(text); }, seconds);
    }
    bool waitClosed(double seconds = 5)
    {
        return WaitUntil([&] { return closed; }, seconds);
    }
    int count(const QString &text) const { return int(received.count(text)); }

    QTcpSocket socket;
    QString received;
    bool closed = false;
    bool failed = false;
};

class HostNetTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString nameServerError;
        ASSERT_TRUE(nameServerPeer.start(&nameServerError)) << nameServerError.toStdString();
        BaseFolder = dir.path() + "/";
        savedGroup = CurrentAddressGroup;
        OwnProfile = profileOf("owner", "owner@x.org", "ownerPw1");
        OwnProfile.Target = "friend@y.org";
        PublishOwnProfile();
        SetDiscussionSink([this](const QString &t) { discussion += t; });
        SetStatusSink([this](const QString &t) { status += t; });

        host = std::make_unique<ChatHost>();
        host->Form_Load();
        CurrentAddressGroup = 0;
        HostPort = freePort();
        SavedNameServerSettings::pointAt(nameServerPeer.port(), 5);
        MaxConnections = 25;
        host->IPD1.setLocalAddress("127.0.0.1");
        ChatHost::Hooks hooks;
        hooks.messageBox = [this](const QString &t) { messages.append(t); };
        host->setHooks(hooks);

        nameServer = std::make_unique<NameServerClient>(&nsSocket);
        SetNameServerClient(nameServer.get());
        ownSocket = std::make_unique<IPPort>();
        ownReceived.clear();
        host->setOwnerClient(ownSocket.get());
        QObject::connect(ownSocket.get(), &IPPort::DataIn, [this](const QString &t, bool) { ownReceived += t; });
    }

    void TearDown() override
    {
        // The global pointer is cleared while the client still exists; the client itself goes
        // later, with the fixture's members.
        SetNameServerClient(nullptr);
        // The host was given a bare pointer to the owner's socket, so it goes before the socket
        // does.
        host.reset();
        ownSocket.reset();
        // Both sinks capture this fixture and would write into a destroyed object if they stayed
        // set.
        SetDiscussionSink({});
        SetStatusSink({});
        DenyList.clear();
        CurrentAddressGroup = savedGroup;
        BaseFolder.clear();
    }

    void start()
    {
        ASSERT_TRUE(host->StartChatHost()) << messages.join(" | ").toStdString();
    }

    // The owner's own chat client logs on to this host.
    void ownerLogsOn()
    {
        own().setRemoteHost("127.0.0.1");
        own().setRemotePort(HostPort);
        own().setConnected(true);
        // The log-on frame is sent only once the connection stands. A failed assertion leaves this
        // helper alone; the calling test runs on.
        ASSERT_TRUE(WaitUntil([this] { return own().isEstablished(); }, 5));
        own().setDataToSend(logonFrame(OwnProfile));
        ASSERT_TRUE(WaitUntil([this] { return ownReceived.contains("owner's System - Ready."); }, 5)) << ownReceived.toStdString();
    }

    std::unique_ptr<RawClient> rawLogsOn(const QString &name, const QString &email = QString(),
                                         const QString &bind = "127.0.0.1")
    {
        auto c = std::make_unique<RawClient>(HostPort, bind);
        c->send(logonFrame(profileOf(name, email.isEmpty() ? name + "@x.org" : email)));
        return c;
    }

    QString log() { return host->log().text(); }

    QTemporaryDir dir;
    int16_t savedGroup = 0;
    SavedNameServerSettings savedNameServerSettings;
    TappedNoxnamed nameServerPeer;
    // Declared before the client that uses it, so that it is destroyed after it.
    IPPort nsSocket;
    std::unique_ptr<NameServerClient> nameServer;
    std::unique_ptr<IPPort> ownSocket;
    IPPort &own() { return *ownSocket; }
    QString ownReceived;
    std::unique_ptr<ChatHost> host;
    QStringList messages;
    QString discussion;
    QString status;
};

// The program's host service for this run's settings and sockets; it ends with the test.
class ThreadedHost {
public:
    explicit ThreadedHost(HostNetTest &t) : m_service(LoadHostService())
    {
        // Loading read the settings file: this run's settings again, where the host reads them.
        const int port = freePort();
        const int nameServerPort = t.nameServerPeer.port();
        ChangeHostSettings([&] {
            HostPort = port;
            SendTimeout = 30;
            NameServerIP = "127.0.0.1";
            NameServerPort = nameServerPort;
            MaxConnections = 25;
        });
        QStringList *messages = &t.messages;
        // Plain pointers are taken here so that the call below captures them by value and needs no
        // reference to the fixture.
        IPPort *own = t.ownSocket.get();
        m_service->call([messages, own](ChatHost &h) {
            h.IPD1.setLocalAddress("127.0.0.1");
            ChatHost::Hooks hooks;
            hooks.messageBox = [messages](const QString &text) {
                // The test reads the list on the main thread, so the append is handed over to that
                // thread.
                RunOnMainThread([messages, text] { messages->append(text); });
            };
            h.setHooks(hooks);
            h.setOwnerClient(own);
        });
    }
    // Declare the object inside the test body: it then ends before TearDown destroys the owner's
    // socket, which the host still points to.
    ~ThreadedHost() { EndHostService(); }

    HostService &service() { return *m_service; }
    ChatHost &host() { return m_service->host(); }
    QString log() { return host().log().text(); }

private:
    HostService *m_service;
};

} // namespace nox::test
