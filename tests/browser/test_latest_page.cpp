// The page of recent users as the program sees it: fetched by the browser's own HTTP code from a
// real noxnamed, drawn by WebSkiff offscreen, and its "noxtalk:" links followed from the connect
// prompt's "Who's Been On?" button. Also where the browser starts when nothing else is set.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "browser/PageView.h"
#include "browser/SurferForm.h"
#include "browser/core/BrowserSettings.h"
#include "browser/core/HttpFetch.h"
#include "fixtures/NoxnamedProcess.h"
#include "fixtures/NoxnamedRequests.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "support/surfer_support.h"

using namespace nox;
using namespace nox::test;
using namespace nox::testing;

namespace {

class LatestPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        BaseFolder = data.path() + u'/';
        ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("nxcfiles")));
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1:0"), data.path() + QStringLiteral("/names.sqlite"),
                                 {QStringLiteral("--web"), QStringLiteral("127.0.0.1:0")}, {}, &error))
            << error.toStdString();
        for (const QString &email : {QStringLiteral("me@example.org"), QStringLiteral("peer@example.org"),
                                     QStringLiteral("odd<b>&\"one@example.org")}) {
            const RawReply r = RawRequest(server.port(), RequestFrame(QStringLiteral("NOX_RADD"), email, QStringLiteral("pw")));
            ASSERT_TRUE(r.text.contains(QStringLiteral("IP For You Is"))) << r.text.toStdString();
        }
        HomeUrl = QStringLiteral("http://127.0.0.1:%1/latest.html").arg(server.webPort());
        OwnProfile.Email = QStringLiteral("me@example.org");
        sounds = new RecordingSoundPlayer;
        previousSound = SetSoundPlayer(std::unique_ptr<SoundPlayer>(sounds));
        LinksActive = 0;
        AddressToAdd.clear();
    }
    void TearDown() override
    {
        if (SurferForm *f = TheSurferForm())
            f->close();
        WaitUntil([] { return TheSurferForm() == nullptr; }, 2);
        SetSoundPlayer(std::move(previousSound));
        HomeUrl = savedHome;
        OpenBrowserHook = {};
        OwnProfile.Email.clear();
        AddressToAdd.clear();
        LinksActive = 0;
        SurferFormOpen = false;
        BaseFolder.clear();
        server.stop();
    }

    QTemporaryDir data;
    NoxnamedProcess server{QStringLiteral(NOX_NOXNAMED)};
    QString savedHome = HomeUrl;
    RecordingSoundPlayer *sounds = nullptr;
    std::unique_ptr<SoundPlayer> previousSound;
    MsgBoxScript boxes;
};

} // namespace

TEST(BrowserHomePage, IsThePageOfRecentUsersOnTheConfiguredNameServerUnlessSet)
{
    const QString savedHost = NameServerHost, savedIP = NameServerIP, savedHome = HomeUrl;
    NameServerHost = QStringLiteral("names.example.org");
    NameServerIP = QStringLiteral(" 10.1.2.3 ");
    HomeUrl.clear();
    EXPECT_EQ(HomePage(), QStringLiteral("http://10.1.2.3:8007/latest.html")) << "the address first, as the client tries it";
    NameServerIP = QStringLiteral("  ");
    EXPECT_EQ(HomePage(), QStringLiteral("http://names.example.org:8007/latest.html"));
    HomeUrl = QStringLiteral("  ");
    EXPECT_EQ(HomePage(), QStringLiteral("http://names.example.org:8007/latest.html")) << "blank is the default";
    HomeUrl = QStringLiteral(" http://intranet.example.org/start.html ");
    EXPECT_EQ(HomePage(), QStringLiteral("http://intranet.example.org/start.html"));
    NameServerHost = savedHost;
    NameServerIP = savedIP;
    HomeUrl = savedHome;
}

TEST_F(LatestPageTest, TheBrowsersFetchGetsThePageFromTheNameServer)
{
    HttpFetch fetch;
    std::optional<HttpFetch::Outcome> outcome;
    QObject::connect(&fetch, &HttpFetch::finished, &fetch, [&](HttpFetch::Outcome o) { outcome = o; });
    // By name, as the default page names the name server "localhost" on its own machine.
    fetch.start(SplitWebUrl(QStringLiteral("http://localhost:%1/latest.html").arg(server.webPort())), HttpFetch::Mode::Page);
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }, 10));
    EXPECT_EQ(*outcome, HttpFetch::Outcome::Done) << fetch.failureText().toStdString();
    EXPECT_TRUE(fetch.header().startsWith(QStringLiteral("HTTP/1.1 200 OK"))) << fetch.header().toStdString();
    const QString body = QString::fromLatin1(fetch.body());
    for (const char *link : {"<a href=\"noxtalk:me@example.org\">", "<a href=\"noxtalk:peer@example.org\">",
                             "<a href=\"noxtalk:odd&lt;b&gt;&amp;&quot;one@example.org\">"})
        EXPECT_TRUE(body.contains(QLatin1String(link))) << link << "\n" << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("127.0.0.1")));
}

TEST_F(LatestPageTest, WebSkiffDrawsTheListAndFollowsItsChatLinksAsThePromptNeedsThem)
{
    LinksActive = 1; // as the connect prompt opens it
    SurferForm *f = OpenSurferForm();
    ASSERT_TRUE(WaitPageDone(f)) << f->LabelStatus->text().toStdString();
    QPointer<SurferForm> form(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("[Latest NoxTalk Connections]"));
    const QString text = PageText(f);
    for (const char *shown : {"me@example.org", "peer@example.org", "odd<b>&\"one@example.org", "Latest NoxTalk Connections"})
        EXPECT_TRUE(text.contains(QLatin1String(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Sorry")));

    // The own address only beeps; the window stays.
    ASSERT_TRUE(ClickLink(f, QStringLiteral("noxtalk:me@example.org")));
    EXPECT_EQ(sounds->beeps, 1);
    EXPECT_TRUE(SurferFormOpen);
    EXPECT_TRUE(AddressToAdd.isEmpty());
    // An address that had to be escaped comes back as it was registered.
    ASSERT_TRUE(ClickLink(f, QStringLiteral("noxtalk:odd")));
    EXPECT_EQ(AddressToAdd, QStringLiteral("odd<b>&\"one@example.org"));
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }, 2));
}

TEST_F(LatestPageTest, WhosBeenOnFillsTheConnectPromptFromTheNameServersPage)
{
    std::unique_ptr<InputForm> prompt = OpenConnectPrompt({QStringLiteral("other@example.org"), QStringLiteral("peer@example.org")});
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(prompt->Label20->isEnabled());
    prompt->TextHostName->setCurrentIndex(prompt->TextHostName->findText(QStringLiteral("other@example.org")));
    // The own address first (a beep, the browser stays), then peer.
    ASSERT_TRUE(FollowFromWhosBeenOn(*prompt, {QStringLiteral("noxtalk:me@example.org"), QStringLiteral("noxtalk:peer@example.org")}));
    WaitUntil([&] { return prompt->TextHostName->currentText() == QLatin1String("peer@example.org"); }, 2);
    EXPECT_EQ(prompt->TextHostName->currentText(), QStringLiteral("peer@example.org"));
    EXPECT_EQ(sounds->beeps, 1) << "the own address beeped";
    CloseConnectPrompt(std::move(prompt));
}
