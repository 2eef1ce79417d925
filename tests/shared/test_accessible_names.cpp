// Every text box of the shared windows is named for a screen reader by its caption.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "support/accessible_names.h"
#include "shared/ConForm.h"
#include "shared/FileDialog.h"
#include "shared/InitialForm.h"
#include "shared/InputForm.h"
#include "shared/LittleForm.h"
#include "shared/NoxFileForm.h"
#include "shared/PathForm.h"
#include "shared/SoundForm.h"
#include "shared/core/Globals.h"

using namespace nox;

// Each entry is a label and a function that builds one window. The mode variable is set inside
// that function, right before the constructor, because the same class is built several times with
// different modes and a value set earlier would be overwritten by another entry.
TEST(SharedWindowsAccessibility, EveryTextBoxIsNamedByItsCaption)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString savedBase = BaseFolder;
    // Points the program's base folder at an empty temporary one, with the trailing slash that
    // paths are built on, so the windows do not depend on files of a real installation.
    BaseFolder = dir.path() + "/";
    test::ExpectEveryTextBoxNamed({
        {"ConForm", [] { return new ConForm; }},
        {"frmform", [] { return new frmform; }},
        {"InputForm room name", [] { InputMode = 1; return new InputForm; }},
        {"InputForm connect", [] { InputMode = 3; return new InputForm; }},
        {"InputForm notes", [] { InputMode = 5; return new InputForm; }},
        {"InputForm surf", [] { InputMode = 9; return new InputForm; }},
        {"NoxFileForm viewers", [] { NoxFileFormMode = 0; return new NoxFileForm; }},
        {"NoxFileForm shorthand", [] { NoxFileFormMode = 1; return new NoxFileForm; }},
        {"InitialForm", [] { return new InitialForm; }},
        {"LittleForm", [] { return new LittleForm; }},
        {"PathForm", [] { return new PathForm; }},
        {"SoundForm", [] { return new SoundForm; }},
    });
    // These are globals of the whole test process, so later tests would otherwise inherit a
    // deleted folder and the last modes used here.
    BaseFolder = savedBase;
    InputMode = 0;
    NoxFileFormMode = 0;
}
