// Every text box of the host's windows is named for a screen reader by its caption.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "host/NoxCForm.h"
#include "host/RestrictForm.h"
#include "host/SetupForm.h"
#include "shared/core/Globals.h"
#include "support/accessible_names.h"

using namespace nox;

TEST(HostWindowsAccessibility, EveryTextBoxIsNamedByItsCaption)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BaseFolder = dir.path() + "/";
    QDir().mkpath(BaseFolder + "nxcfiles");
    test::ExpectEveryTextBoxNamed({
        {"NoxCForm", [] { return new NoxCForm; }},
        {"RestrictForm", [] { return new RestrictForm; }},
        {"SetupForm", [] { return new SetupForm; }},
    });
    BaseFolder.clear();
}
