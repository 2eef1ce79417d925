// The main window as the program builds it takes the users' and rooms' words, loads the ten room
// windows at start and unloads them and the profile window when it shuts down.
#include "wiring_support.h"

#include <QPlainTextEdit>

#include "chat/ProfileForm.h"

using namespace nox;
using namespace nox::testing;

namespace {
class WiringUsers : public WiringFixture {};
} // namespace

TEST_F(WiringUsers, UserListProfilesAndRoomsWorkFromTheStart)
{
    connectChat();
    feed("NOX_LIST", "alice~!1~!bob~!1~!");
    ASSERT_EQ(form->ListUsers->count(), 2);
    selectRows({1});
    EXPECT_TRUE(form->ComPage->isEnabled());
    EXPECT_TRUE(form->ComListUsers->isEnabled());

    QTest::mouseClick(form->ComListUsers, Qt::LeftButton);
    ASSERT_TRUE(host.waitFor("NOX_PROF"));
    feed("NOX_PROF", ProfileReplyFor("bob", "bob@y.org"));
    ASSERT_TRUE(ProfileWindowIfLoaded());
    EXPECT_TRUE(ProfileWindowIfLoaded()->Label1->toPlainText().contains("bob@y.org"));

    feed("NOX_PRAS", "100");
    EXPECT_EQ(RoomSlots[1], 100);
    ASSERT_TRUE(RoomWindowForNumber("100"));
    EXPECT_TRUE(RoomWindowForNumber("100")->isVisible());
}

TEST_F(WiringUsers, RoomWindowsAreLoadedAtStartAndGoWithTheProfileAtShutDown)
{
    EXPECT_EQ(loadedRoomWindows(), RoomWindowCount);
    for (int i = 1; i <= RoomWindowCount; ++i)
        EXPECT_EQ(RoomSlots[i], 0);
    EXPECT_FALSE(RoomWindow(1)->isVisible());
    ProfileWindow(); // loaded (hidden), as a profile reply would leave it

    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(loadedRoomWindows(), 0);
    EXPECT_FALSE(ProfileWindowIfLoaded());
}
