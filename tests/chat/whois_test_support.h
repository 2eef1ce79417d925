#pragma once
// Shared by the whois tests: a scripted host resolver (no look-up leaves the machine) and a
// fixture that points the whois settings at a scripted whois server on 127.0.0.1 with short waits.
#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <QTimer>

#include "chat/core/WhoisClient.h"
#include "fixtures/ScriptedWhoisServer.h"
#include "shared/core/Globals.h"

namespace nox::test {

class ScriptedResolver : public HostResolver {
public:
    // Known names and addresses; anything else is answered "" (not found), unless it is silent.
    QHash<QString, QString> addresses; // name -> address
    QHash<QString, QString> names;     // address -> name
    QStringList silent;                // never answered
    QStringList asked;                 // every look-up, "name:" or "addr:" + the text

    void addressOf(const QString &name, QObject *context, std::function<void(const QString &)> done) override
    {
        asked.append(QStringLiteral("name:") + name);
        if (silent.contains(name))
            return;
        const QString a = addresses.value(name);
        QTimer::singleShot(0, context, [done, a] { done(a); });
    }
    void nameOf(const QString &address, QObject *context, std::function<void(const QString &)> done) override
    {
        asked.append(QStringLiteral("addr:") + address);
        if (silent.contains(address))
            return;
        const QString n = names.value(address);
        QTimer::singleShot(0, context, [done, n] { done(n); });
    }
};

class WhoisFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        saved = {WhoisServer, WhoisPort, WhoisIdleSeconds, SendTimeout};
        WhoisServer = QStringLiteral("127.0.0.1");
        WhoisPort = server.port();
        WhoisIdleSeconds = 30;
        SendTimeout = 1;
        savedTimings = WhoisClient::CurrentTimings();
        WhoisClient::Timings t;
        t.resolveTrySeconds = 0.3;
        t.resolveTries = 3;
        t.connectTrySeconds = 2.0;
        t.connectTries = 3;
        t.settleSeconds = 0.0;
        WhoisClient::SetTimings(t);
        resolver = std::make_shared<ScriptedResolver>();
        previousResolver = SetHostResolver(resolver);
        server.setAnswer(answer);
    }
    void TearDown() override
    {
        SetHostResolver(previousResolver);
        WhoisClient::SetTimings(savedTimings);
        WhoisServer = saved.server;
        WhoisPort = saved.port;
        WhoisIdleSeconds = saved.idle;
        SendTimeout = saved.timeout;
        MailToAddress.clear();
    }

    // Three CR LF lines, an empty one, and a last line without a line end.
    const QByteArray answer = QByteArrayLiteral(
        "Domain Name: EXAMPLE.ORG\r\nRegistrar: Nox Registry\r\n\r\n>>> Last update: 2024-03-05 <<<");
    const QString shownAnswer = QStringLiteral(
        "Domain Name: EXAMPLE.ORG\r\nRegistrar: Nox Registry\r\n\r\n>>> Last update: 2024-03-05 <<<\r\n");

    struct Saved {
        QString server;
        int32_t port;
        int16_t idle, timeout;
    } saved{};
    WhoisClient::Timings savedTimings;
    ScriptedWhoisServer server;
    std::shared_ptr<ScriptedResolver> resolver;
    std::shared_ptr<HostResolver> previousResolver;
};

} // namespace nox::test
