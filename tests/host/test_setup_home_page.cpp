// The browser's home page in the host setup: shown and changed beside the name-server settings,
// kept in a file of its own so that noxserve.cfg stays exactly as every reader of it expects, and
// read back when the host window loads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "browser/core/BrowserSettings.h"
#include "host/NoxCForm.h"
#include "host/SetupForm.h"
#include "host/core/HostConfig.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"

using namespace nox;

namespace {

class SetupHomePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        SetDefaultHostSettings();
        WelcomeText = "Welcome!";
        HomeUrl.clear();
    }
    void TearDown() override
    {
        HomeUrl = savedHome;
        SetDefaultHostSettings();
        BaseFolder.clear();
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the dialog, lets the user type into the two boxes, and presses "&Close".
    static void closeWith(const QString &nameServer, const QString &homePage)
    {
        MsgBoxScript boxes;
        SetupForm f;
        f.show();
        f.TextNameServer->setText(nameServer);
        f.TextHomePage->clear();
        QTest::keyClicks(f.TextHomePage, homePage);
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    QTemporaryDir dir;
    QString savedHome = HomeUrl;
};

} // namespace

TEST_F(SetupHomePageTest, TheFieldIsNamedByItsCaptionAndShowsTheDefaultForTheNameServer)
{
    NameServerHost = "names.example.org";
    SetupForm f;
    ASSERT_TRUE(f.TextHomePage);
    QLabel *caption = nullptr;
    for (QLabel *l : f.findChildren<QLabel *>())
        if (l->buddy() == f.TextHomePage)
            caption = l;
    ASSERT_TRUE(caption) << "the box's caption is its buddy";
    EXPECT_EQ(caption->text(), "WebSkiff Home Page:");
    EXPECT_EQ(f.TextHomePage->text(), "") << "empty: the default";
    EXPECT_EQ(f.TextHomePage->placeholderText(), "http://names.example.org:8007/latest.html");
    f.TextNameServer->setText("other.example.org");
    EXPECT_EQ(f.TextHomePage->placeholderText(), "http://other.example.org:8007/latest.html")
        << "the hint follows the name server as typed";
    f.TextIP->setText("10.1.2.3");
    EXPECT_EQ(f.TextHomePage->placeholderText(), "http://10.1.2.3:8007/latest.html") << "by its address when one is set";
}

TEST_F(SetupHomePageTest, ClosingSavesThePageBesideTheHostSettingsWhichKeepTheirLayout)
{
    // What noxserve.cfg holds when the home page plays no part.
    closeWith("names.example.org", "");
    const QByteArray hostFile = bytes(HostConfigPath());
    ASSERT_FALSE(hostFile.isEmpty());
    EXPECT_EQ(HomeUrl, "");
    EXPECT_EQ(HomePage(), "http://names.example.org:8007/latest.html");

    closeWith("names.example.org", "  http://intranet.example.org/start.html ");
    EXPECT_EQ(HomeUrl, "http://intranet.example.org/start.html");
    EXPECT_EQ(HomePage(), "http://intranet.example.org/start.html");
    EXPECT_EQ(bytes(HostConfigPath()), hostFile) << "noxserve.cfg is unchanged, line for line";
    EXPECT_EQ(bytes(BaseFolder + "nxcfiles/homepage.cfg"), "http://intranet.example.org/start.html\r\n");

    // The next start reads it back when the host window loads.
    HomeUrl.clear();
    {
        NoxCForm host;
        EXPECT_EQ(HomeUrl, "http://intranet.example.org/start.html");
        SetupForm f;
        EXPECT_EQ(f.TextHomePage->text(), "http://intranet.example.org/start.html");
    }

    // Emptied again, the page follows the name server once more.
    closeWith("names.example.org", "");
    EXPECT_EQ(bytes(BaseFolder + "nxcfiles/homepage.cfg"), "\r\n");
    HomeUrl = "left over";
    ReadBrowserSettings();
    EXPECT_EQ(HomeUrl, "");
    EXPECT_EQ(HomePage(), "http://names.example.org:8007/latest.html");
    QFile::remove(BaseFolder + "nxcfiles/homepage.cfg");
    HomeUrl = "left over";
    ReadBrowserSettings();
    EXPECT_EQ(HomeUrl, "") << "no file: the default";
}
