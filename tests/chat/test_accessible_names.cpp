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
