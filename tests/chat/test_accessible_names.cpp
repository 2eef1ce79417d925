// Every text box of the chat's windows is named for a screen reader by its caption (or, for a
// pane without one, by its own accessible name).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "chat/CurrentForm.h"
#include "chat/MsgForm.h"
#include "chat/ProfileForm.h"
#include "chat/QueryForm.h"
#include "chat/RoomForm.h"
#include "chat/ServiceForm.h"
#include "chat/TransferForm.h"
#include "chat/WhoForm.h"
#include "chat/core/PeerTransfer.h"
#include "noxform_test_support.h"
#include "support/accessible_names.h"

using namespace nox;

namespace {
class ChatWindowsAccessibility : public nox::testing::MainWindowFixture {};
} // namespace

TEST_F(ChatWindowsAccessibility, EveryTextBoxIsNamedByItsCaption)
{
    start();
    ASSERT_TRUE(form);
    EXPECT_EQ(test::TextBoxesWithoutAName(form), QStringList()) << "NoxForm";
    EXPECT_EQ(test::LabelsNamedOverTheirWords(form), QStringList()) << "NoxForm";

    PeerTransfer transfer;
    test::ExpectEveryTextBoxNamed({
        {"CurrentForm", [] { return new CurrentForm; }},
        {"MsgForm", [] { return new MsgForm; }},
        {"ProfileForm", [] { return new ProfileForm; }},
        {"QueryForm", [] { return new QueryForm; }},
        {"RoomForm", [] { return new RoomForm(1); }},
        {"ServiceForm", [] { return new ServiceForm; }},
        {"FtpForm", [&transfer] { return new FtpForm(&transfer); }},
        {"WhoForm", [] { return new WhoForm; }},
    });
}

// Labels whose words change are read out by those words, not by a fixed name over them.
TEST_F(ChatWindowsAccessibility, TheJoinedSystemAndTheProfileAreReadOutByTheirWords)
{
    start();
    ASSERT_TRUE(form);
    form->Label1->setText(QStringLiteral("alice's System:"));
    EXPECT_EQ(test::AccessibleText(form->Label1), QStringLiteral("alice's System:"));
    EXPECT_EQ(test::LabelsNamedOverTheirWords(form), QStringList());

    std::unique_ptr<ProfileForm> profile(new ProfileForm);
    profile->setAttribute(Qt::WA_DeleteOnClose, false);
    SessionProfile p;
    p.UserName = QStringLiteral("alice");
    p.City = QStringLiteral("Lyon");
    p.Email = QStringLiteral("alice@example.org");
    profile->showProfile(p);
    // The box keeps its name, which says what it is; what it says is the profile.
    EXPECT_EQ(test::AccessibleText(profile->Label1), QStringLiteral("Profile"));
    const QString said = test::AccessibleText(profile->Label1, QAccessible::Description);
    EXPECT_EQ(said, profile->Label1->toPlainText());
    EXPECT_TRUE(said.contains(QStringLiteral("alice@example.org")));
}
