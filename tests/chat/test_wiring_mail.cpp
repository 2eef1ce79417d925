// The chat reaches the mail windows: the Email button's profile reply opens the composer for the
// user's address, and the Tools menu opens the mail window, which the main window then closes at
// shut-down with the other tool windows.
#include "users_test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "mail/EmailForm.h"
#include "mail/MailWindows.h"
#include "mail/MessageForm.h"
#include "shared/ToolHooks.h"
#include "shared/core/SessionProfile.h"

using namespace nox;
using namespace nox::testing;

namespace {

class MailWiringTest : public UsersFixture {
protected:
    void TearDown() override
    {
        for (QWidget *w : {static_cast<QWidget *>(MessageFormWindow()), static_cast<QWidget *>(EmailFormWindow())})
            delete w;
        UsersFixture::TearDown();
    }
};

} // namespace

TEST_F(MailWiringTest, TheEmailButtonOpensTheComposerForTheUsersAddress)
{
    ASSERT_TRUE(OpenComposerHook);
    connectChat();
    feed("NOX_LIST", "alice~!1~!bob~!1~!");
    selectRows({1});
    ASSERT_TRUE(form->ComEmail->isEnabled());
    QTest::mouseClick(form->ComEmail, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PROF"));
    SessionProfile bob;
    bob.UserName = QStringLiteral("bob");
    bob.Email = QStringLiteral(" bob@y.org ");
    // What an earlier opener left behind does not reach this mail.
    MailSubjectHandOff = QStringLiteral("Re: older");
    OriginalMessageText = QStringLiteral("older text");
    feed("NOX_PROF", ProfileFieldText(bob, false));
    MessageForm *composer = MessageFormWindow();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->TextTo->text(), "bob@y.org");
    EXPECT_EQ(composer->TextSubject->text(), "");
    EXPECT_TRUE(OriginalMessageText.isEmpty());
    EXPECT_FALSE(composer->TextTo->isHidden());
    EXPECT_TRUE(MailToAddress.isEmpty());
    EXPECT_EQ(form->toolWindow(ToolWindow::MailComposer), composer);
}

TEST_F(MailWiringTest, TheToolsMenuOpensTheMailWindowAndTheShutDownClosesIt)
{
    ASSERT_TRUE(form->MenuSystemEmail->isEnabled());
    form->MenuSystemEmail->trigger();
    EmailForm *mail = EmailFormWindow();
    ASSERT_TRUE(mail);
    EXPECT_TRUE(EmailFormOpen);
    EXPECT_EQ(form->toolWindow(ToolWindow::Mail), mail);
    QPointer<EmailForm> guard(mail);
    bool cancel = true;
    form->Form_Unload(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_FALSE(EmailFormOpen);
}
