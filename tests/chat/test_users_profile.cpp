// Profile requests and replies: the profile window, the mail and transfer redirects, and that a
// reply is only taken for the user it was asked for.
#include "users_test_support.h"
#include "wiring_support.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "chat/core/PeerTransfer.h"
#include "shared/core/SessionProfile.h"

using namespace nox;
using namespace nox::testing;

namespace {

// A host's profile reply: the 16 fields in the logon order, each followed by "~!".
QString profileReply(const QString &user, const QString &email, const QString &city, const QString &country,
                     const QString &interests)
{
    SessionProfile p;
    p.UserName = user;
    p.Email = email;
    p.City = city;
    p.Country = country;
    p.Interests = interests;
    p.FirstName = "First";
    p.Company = "Hidden Company";
    return ProfileFieldText(p, false);
}

class ProfileTest : public UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        connectChat();
        feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
        selectRows({1});
    }
};

} // namespace

TEST_F(ProfileTest, ProfileWindowShowsTheRequestedUsersFiveLines)
{
    QTest::mouseClick(form->ComListUsers, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PROF"));
    EXPECT_EQ(host.payloads("NOX_PROF"), QStringList{"bob"});

    feed("NOX_PROF", profileReply("bob", "bob@y.org", "Bergen", "Norway", "<b>chess</b> & go"));
    ProfileForm *w = ProfileWindowIfLoaded();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "User Profile");
    EXPECT_TRUE(ProfileWindowOpen);
    // Plain text as received (markup is not interpreted), values after column 13.
    EXPECT_EQ(w->Label1->toPlainText().replace("\n", "\r\n"),
              "Name       : bob\r\nCity       : Bergen\r\nCountry    : Norway\r\nE-Mail     : bob@y.org\r\n\r\n"
              "Interests  : <b>chess</b> & go\r\n");
    EXPECT_FALSE(w->Label1->toPlainText().contains("Hidden Company"));
    EXPECT_FALSE(IsBusy());
    // The address book and whois are there.
    EXPECT_TRUE(w->Command2->isEnabled());
    EXPECT_TRUE(w->Command3->isEnabled());

    w->close();
    EXPECT_TRUE(WaitUntil([] { return !ProfileWindowOpen; }, 2));
}

TEST_F(ProfileTest, AReplyForAnotherUserIsIgnored)
{
    form->ComListUsers_Click();
    ASSERT_TRUE(host.waitFor("NOX_PROF"));
    feed("NOX_PROF", profileReply("carol", "carol@z.org", "Oslo", "Norway", "x"));
    EXPECT_TRUE(!ProfileWindowIfLoaded() || !ProfileWindowIfLoaded()->isVisible());
    EXPECT_FALSE(IsBusy());

    feed("NOX_PROF", profileReply("bob", "bob@y.org", "Bergen", "Norway", "x"));
    ASSERT_TRUE(ProfileWindowIfLoaded());
    EXPECT_EQ(ProfileWindowIfLoaded()->shownEmail(), "bob@y.org");

    // Answered once: a second, unasked reply for him changes nothing.
    feed("NOX_PROF", profileReply("bob", "other@y.org", "Bergen", "Norway", "x"));
    EXPECT_EQ(ProfileWindowIfLoaded()->shownEmail(), "bob@y.org");
}

TEST_F(ProfileTest, EmailTakesOnlyTheAskedUsersReply)
{
    int composerOpened = 0;
    QString recipient;
    OpenComposerHook = [&] {
        ++composerOpened;
        recipient = MailToAddress;
    };
    selectRows({1});
    ASSERT_TRUE(form->ComEmail->isEnabled());
    QTest::mouseClick(form->ComEmail, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PROF"));
    EXPECT_EQ(ProfileForMail, 1);

    // bob was not found; a later profile of carol must not become the mail's recipient.
    selectRows({2});
    form->ComListUsers_Click();
    ASSERT_TRUE(host.waitFor("NOX_PROF", 2));
    feed("NOX_PROF", profileReply("carol", "carol@z.org", "Oslo", "Norway", "x"));
    EXPECT_EQ(composerOpened, 0);
    EXPECT_EQ(ProfileForMail, 1);
    ASSERT_TRUE(ProfileWindowIfLoaded());
    EXPECT_EQ(ProfileWindowIfLoaded()->shownEmail(), "carol@z.org");

    feed("NOX_PROF", profileReply("bob", "  bob@y.org  ", "Bergen", "Norway", "x"));
    EXPECT_EQ(composerOpened, 1);
    EXPECT_EQ(recipient, "bob@y.org");
    EXPECT_EQ(ProfileForMail, 0);
}

TEST_F(ProfileTest, TransferRedirectMatchesTheRecipient)
{
    // The transfer's sender asks for bob's profile: carol's reply is neither taken for the transfer
    // nor shown; bob's is taken by the transfer and not shown either.
    StepRunner steps(form);
    bool sent = false;
    int waitState = -1, afterCarol = -1;
    QString waitUser;
    bool carolShown = true;
    steps.then([] { return true; }, [&] {
        TheTransfer()->SendFile({"bob"}, BaseFolder + "missing.txt");
        sent = true;
    });
    steps.then([&] { return host.payloads("NOX_PROF").size() == 1; }, [&] {
        waitState = ProfileForTransfer;
        waitUser = ProfileTransferUser;
        feed("NOX_PROF", profileReply("carol", "carol@z.org", "Oslo", "Norway", "x"));
        afterCarol = ProfileForTransfer;
        carolShown = ProfileWindowIfLoaded() && ProfileWindowIfLoaded()->isVisible();
        feed("NOX_PROF", profileReply("bob", "bob@y.org", "Bergen", "Norway", "x"));
    });
    ASSERT_TRUE(WaitUntil([&] { return sent; }, 5));
    EXPECT_EQ(host.payloads("NOX_PROF"), QStringList{"bob"});
    EXPECT_EQ(waitState, 1);
    EXPECT_EQ(waitUser, "bob");
    EXPECT_EQ(afterCarol, 1);
    EXPECT_FALSE(carolShown);
    EXPECT_FALSE(ProfileWindowIfLoaded() && ProfileWindowIfLoaded()->isVisible());
    // bob's address was taken: the sender went on to the file, which does not exist.
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "Invalid File. Zero Length!");
    EXPECT_EQ(ProfileForTransfer, 0);
    EXPECT_TRUE(ProfileTransferUser.isEmpty());
}

TEST_F(ProfileTest, NothingIsAskedWithoutAConnection)
{
    form->IPPort1->setConnected(false);
    ASSERT_TRUE(WaitUntil([this] { return !form->IPPort1->isEstablished(); }, 2));
    OpenComposerHook = [] {};
    form->ComListUsers_Click();
    form->ComEmail_Click();
    EXPECT_EQ(ProfileForMail, 0);
    Pause(0.1);
    EXPECT_TRUE(host.payloads("NOX_PROF").isEmpty());
}

TEST(ProfileWords, WordAtTheCaret)
{
    const QString text = "E-Mail     : bob@y.org\r\nWeb: <http://example.org/x>.";
    EXPECT_EQ(WordAt(text, 15), "bob@y.org");
    EXPECT_EQ(WordAt(text, 22), "bob@y.org"); // right after the word
    EXPECT_EQ(WordAt(text, 36), "http://example.org/x");
    EXPECT_EQ(WordAt(text, 11), "");
    EXPECT_EQ(WordAt("", 0), "");
}
