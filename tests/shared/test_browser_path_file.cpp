/*
 * Checks the round trip of nxefiles/browpath.nxl through BrowserKind and BrowserPath: a missing
 * file is created and gives an empty path, and 01/usr/bin/firefox splits into kind 1 and the path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/core/BrowserPathFile.h"
#include "shared/core/Globals.h"

using namespace nox;

TEST(BrowserPathFile, ReadsKindAndPathAndWritesThemBack)
{
    QTemporaryDir dir;
    // File names are appended directly, so the folder must end in a slash.
    BaseFolder = dir.path() + "/";
    QDir().mkpath(BaseFolder + "nxefiles");
    ReadBrowserPathFile();
    EXPECT_TRUE(QFile::exists(BaseFolder + "nxefiles/browpath.nxl"));
    EXPECT_EQ(BrowserPath, "");

    QFile f(BaseFolder + "nxefiles/browpath.nxl");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("01/usr/bin/firefox\r\n");
    f.close();
    ReadBrowserPathFile();
    EXPECT_EQ(BrowserKind, 1);
    EXPECT_EQ(BrowserPath, "/usr/bin/firefox");

    BrowserKind = 2;
    BrowserPath = "/opt/x y/browser";
    ASSERT_TRUE(WriteBrowserPathFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("02/opt/x y/browser\r\n"));
    BaseFolder.clear();
}
