// The fetch behind a web page's "ftp:" link, as the server sees it.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftp/core/FtpLinkDownload.h"
#include "ftp_servers.h"
#include "platform/core/wait.h"
#include "scripted_ftp_server.h"

using namespace nox;
using namespace nox::test;

// Runs FtpLinkDownload against the scripted server and checks both ends of the fetch: the finished
// signal and the saved file on one side, the recorded command lines on the other. The handler is
// connected before start is called, and WaitUntil then runs until it has set its flag.
TEST(FtpLinkFetch, AnonymousWithTheEmailAddressIntoTheFolderThenTheFile)
{
    ScriptedFtpServer server({});
    QTemporaryDir local;
    FtpLinkDownload link;
    bool ended = false, ok = false;
    QString text;
    QObject::connect(&link, &FtpLinkDownload::finished, [&](bool o, const QString &t) {
        ended = true;
        ok = o;
        text = t;
    });
    const QString target = local.filePath(QStringLiteral("saved.txt"));
    link.start(server.hostText(), QStringLiteral("/pub/docs/file.txt"), target, QStringLiteral("me@example.org"));
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 10));
    EXPECT_TRUE(ok) << text.toStdString();
    EXPECT_EQ(ReadFile(target), QByteArray("hostile bytes"));
    const QStringList want = {QStringLiteral("USER anonymous"), QStringLiteral("PASS me@example.org"),
                              QStringLiteral("TYPE I"),         QStringLiteral("PWD"),
                              QStringLiteral("CWD /pub/docs/"), QStringLiteral("PWD"),
                              QStringLiteral("PASV"),           QStringLiteral("RETR file.txt"),
                              QStringLiteral("QUIT")};
    // The finished signal can come before the server has read the last line, so the test waits for
    // the ninth command, QUIT, before comparing the lists.
    ASSERT_TRUE(WaitUntil([&] { return server.commands.size() >= want.size(); }, 5));
    EXPECT_EQ(server.commands, want);
}

TEST(FtpLinkFetch, ALinkWithoutABareFileNameFetchesNothing)
{
    ScriptedFtpServer server({});
    QTemporaryDir local;
    for (const char *path : {"/pub/", "/pub/..", "/pub/a\\b.txt"}) {
        FtpLinkDownload link;
        // Starts as true, so that only a finished signal carrying false can satisfy the check
        // below.
        bool ended = false, ok = true;
        QObject::connect(&link, &FtpLinkDownload::finished, [&](bool o, const QString &) {
            ended = true;
            ok = o;
        });
        link.start(server.hostText(), QString::fromLatin1(path), local.filePath(QStringLiteral("x")), QStringLiteral("a@b.c"));
        ASSERT_TRUE(WaitUntil([&] { return ended; }, 5)) << path;
        EXPECT_FALSE(ok) << path;
    }
    // The one server collects commands from the three attempts, so an empty list means that not
    // even a USER line was sent.
    EXPECT_TRUE(server.commands.isEmpty());
}
