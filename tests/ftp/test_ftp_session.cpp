// FtpSession, the FTP window's server work without the window, against vsftpd and pyftpdlib
// (started here on 127.0.0.1).
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "ftp/core/FtpSession.h"
#include "ftp/core/FtpSettings.h"
#include "ftp_servers.h"
#include "platform/core/wait.h"
#include "scripted_ftp_server.h"

using namespace nox;
using namespace nox::test;

namespace {

class FtpSessionServers : public ::testing::TestWithParam<FtpServerProcess::Kind> {
protected:
    void SetUp() override
    {
        if (!FtpServerProcess::available(GetParam()))
            GTEST_SKIP() << "server not installed";
        ASSERT_TRUE(local.isValid());
        ASSERT_TRUE(GetParam() == FtpServerProcess::Vsftpd ? server.startVsftpd() : server.startPyftpdlib());
        FtpSession::SetSettleSeconds(0.05);
        session.control().setTimings({5, 10, 5, 10, 2});
        QObject::connect(&session, &FtpSession::finished, [this](const FtpSession::Result &r) {
            results.append(r);
        });
        QObject::connect(&session, &FtpSession::fileStarted, [this](int k, int n, const QString &name) {
            started.append(QStringLiteral("%1/%2 %3").arg(k).arg(n).arg(name));
        });
    }
    void TearDown() override { FtpSession::SetSettleSeconds(1.0); }

    // Starts an operation and waits for its end; the end never comes inside the call.
    FtpSession::Result run(const std::function<bool()> &start)
    {
        const qsizetype before = results.size();
        EXPECT_TRUE(start());
        EXPECT_EQ(results.size(), before) << "finished inside the call";
        EXPECT_TRUE(session.isRunning());
        EXPECT_TRUE(WaitUntil([&] { return results.size() > before; }, 30));
        EXPECT_FALSE(session.isRunning());
        return results.size() > before ? results.last() : FtpSession::Result{};
    }
    FtpSession::Result connect(const QString &user = QStringLiteral("anonymous"),
                               const QString &password = QStringLiteral("tester@example.org"))
    {
        return run([&] { return session.connectTo(server.hostText(), user, password, server.remoteWork(), QStringLiteral("*.*")); });
    }

    FtpServerProcess server;
    QTemporaryDir local;
    FtpSession session;
    QList<FtpSession::Result> results;
    QStringList started; // "k/n name" of each fileStarted
};

} // namespace

TEST_P(FtpSessionServers, ConnectChangesToTheStartFolderAndListsBareNames)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/readme.txt"), "hello\r\n"));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/NOEXT"), "x"));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/with blank.txt"), "x"));
    ASSERT_TRUE(QDir(server.work()).mkdir(QStringLiteral("sub")));
    bool changed = false;
    QObject::connect(&session, &FtpSession::folderChanged, [&](bool ok) { changed = ok; });
    const FtpSession::Result r = connect();
    EXPECT_EQ(r.op, FtpSession::Op::Connect);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(r.folderChanged);
    EXPECT_EQ(r.listing, FtpSession::Listing::Done);
    EXPECT_EQ(session.control().remotePath(), server.remoteWork());
    EXPECT_EQ(session.folders(), QStringList{QStringLiteral("sub")});
    QStringList files = session.files();
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("readme.txt"), QStringLiteral("with blank.txt")}));
    // A name without a dot is only in the raw lines (the extended listing).
    EXPECT_EQ(session.listing().filter(QStringLiteral("NOEXT")).size(), 1);
    EXPECT_EQ(r.listed, session.listing().size());
}

TEST_P(FtpSessionServers, ALogonTheServerRefusesFailsWithItsReply)
{
    // vsftpd here is anonymous only; pyftpdlib knows "nox" with another password.
    const FtpSession::Result r = connect(QStringLiteral("nox"), QStringLiteral("not the password"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("530"))) << r.error.toStdString();
    EXPECT_EQ(r.listing, FtpSession::Listing::None);
    EXPECT_FALSE(session.control().isLoggedOn());
}

TEST_P(FtpSessionServers, FolderAndFileCommandsAndTheirRefusals)
{
    ASSERT_TRUE(QDir(server.work()).mkpath(QStringLiteral("sub/inner")));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/sub/in.txt"), "in"));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/old.txt"), "old"));
    ASSERT_TRUE(connect().ok);
    const QString w = server.work();
    struct Case {
        const char *what;
        std::function<bool()> start;
        bool ok;
        std::function<bool()> done; // the server's folder afterwards
    } cases[] = {
        {"make a folder", [&] { return session.makeFolder(QStringLiteral("made here")); }, true,
         [&] { return QFileInfo(w + QStringLiteral("/made here")).isDir(); }},
        {"make it again", [&] { return session.makeFolder(QStringLiteral("made here")); }, false,
         [&] { return QFileInfo(w + QStringLiteral("/made here")).isDir(); }},
        {"remove it", [&] { return session.removeFolder(QStringLiteral("made here")); }, true,
         [&] { return !QFileInfo::exists(w + QStringLiteral("/made here")); }},
        {"remove a folder that is not there", [&] { return session.removeFolder(QStringLiteral("never")); }, false,
         [] { return true; }},
        {"rename a file", [&] { return session.rename(QStringLiteral("old.txt"), QStringLiteral("new.txt")); }, true,
         [&] { return QFile::exists(w + QStringLiteral("/new.txt")) && !QFile::exists(w + QStringLiteral("/old.txt")); }},
        {"rename one that is not there", [&] { return session.rename(QStringLiteral("old.txt"), QStringLiteral("x.txt")); },
         false, [&] { return !QFile::exists(w + QStringLiteral("/x.txt")); }},
        {"delete a file", [&] { return session.removeFile(QStringLiteral("new.txt")); }, true,
         [&] { return !QFile::exists(w + QStringLiteral("/new.txt")); }},
        {"delete one that is not there", [&] { return session.removeFile(QStringLiteral("new.txt")); }, false,
         [] { return true; }},
    };
    for (const Case &c : cases) {
        const FtpSession::Result r = run(c.start);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(r.error.startsWith(u'5')) << c.what << ": " << r.error.toStdString();
        }
        EXPECT_TRUE(c.done()) << c.what;
        EXPECT_EQ(r.listing, FtpSession::Listing::None) << c.what; // no command re-reads the listing
    }

    // Into a folder, up again, and a folder the server refuses.
    FtpSession::Result r = run([&] { return session.openFolder(QStringLiteral("sub"), QStringLiteral("*.*")); });
    EXPECT_TRUE(r.folderChanged);
    EXPECT_EQ(session.control().remotePath(), server.remoteWork() == QLatin1String("/") ? QStringLiteral("/sub")
                                                                                        : server.remoteWork() + QStringLiteral("/sub"));
    EXPECT_EQ(session.folders(), QStringList{QStringLiteral("inner")});
    EXPECT_EQ(session.files(), QStringList{QStringLiteral("in.txt")});
    r = run([&] { return session.openFolder(QStringLiteral(".."), QStringLiteral("*.*")); });
    EXPECT_TRUE(r.folderChanged);
    EXPECT_EQ(session.folders(), QStringList{QStringLiteral("sub")});
    // Refused: the old folder is listed again, or (as ".." does) the listing is left alone.
    r = run([&] { return session.openFolder(QStringLiteral("nowhere"), QStringLiteral("*.*")); });
    EXPECT_FALSE(r.folderChanged);
    EXPECT_EQ(r.listing, FtpSession::Listing::Done);
    EXPECT_EQ(session.folders(), QStringList{QStringLiteral("sub")});
    int listings = 0;
    QObject::connect(&session, &FtpSession::listingStarted, [&] { ++listings; });
    r = run([&] { return session.openFolder(QStringLiteral("nowhere"), QStringLiteral("*.*"), false); });
    EXPECT_FALSE(r.folderChanged);
    EXPECT_EQ(r.listing, FtpSession::Listing::None);
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(session.folders(), QStringList{QStringLiteral("sub")});
}

TEST_P(FtpSessionServers, BatchUploadAndDownloadWithProgress)
{
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("one.bin"), Pattern(3 * 1024 * 1024, 3)},
        {QStringLiteral("with blank.txt"), QByteArray("a line\r\n")},
        {QStringLiteral("empty.dat"), QByteArray()},
    };
    QStringList names;
    for (const auto &[name, bytes] : files) {
        ASSERT_TRUE(WriteFile(local.filePath(name), bytes));
        names.append(name);
    }
    ASSERT_TRUE(connect().ok);
    QList<qint64> sizes;
    qint64 lastDone = -1, lastSize = 0;
    bool grows = true;
    QObject::connect(&session, &FtpSession::transferStarted, [&](qint64 size) {
        sizes.append(size);
        lastDone = -1;
    });
    QObject::connect(&session, &FtpSession::transferProgress, [&](qint64 done, qint64 size) {
        grows = grows && done >= lastDone;
        lastDone = done;
        lastSize = size;
    });
    QList<qint64> doneAtEnd; // the last progress of each transfer (-1: none, the empty file)
    QObject::connect(&session, &FtpSession::transferEnded, [&](qint64) { doneAtEnd.append(lastDone); });

    FtpSession::Result r = run([&] { return session.upload(names, local.path()); });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(started, (QStringList{QStringLiteral("1/3 one.bin"), QStringLiteral("2/3 with blank.txt"),
                                    QStringLiteral("3/3 empty.dat")}));
    for (const auto &[name, bytes] : files)
        EXPECT_TRUE(ReadFile(server.work() + u'/' + name) == bytes) << name.toStdString();
    // An upload's size is the local file's.
    EXPECT_EQ(sizes.value(0), 3 * 1024 * 1024);
    EXPECT_EQ(doneAtEnd.size(), 3);
    EXPECT_GT(doneAtEnd.value(0), 0);
    EXPECT_TRUE(grows);

    const QString into = local.filePath(QStringLiteral("back"));
    ASSERT_TRUE(QDir().mkpath(into));
    started.clear();
    sizes.clear();
    doneAtEnd.clear();
    r = run([&] { return session.download(names, into); });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lastName, QStringLiteral("empty.dat"));
    EXPECT_EQ(started.size(), 3);
    for (const auto &[name, bytes] : files) {
        EXPECT_TRUE(ReadFile(into + u'/' + name) == bytes) << name.toStdString();
        EXPECT_FALSE(QFile::exists(into + u'/' + name + QStringLiteral(".part")));
    }
    EXPECT_EQ(doneAtEnd, (QList<qint64>{3 * 1024 * 1024, 8, -1}));
    EXPECT_TRUE(grows);
    if (GetParam() == FtpServerProcess::Vsftpd) {
        // vsftpd names each size in its 150 reply ("(0 bytes)" for the empty file).
        EXPECT_EQ(sizes, (QList<qint64>{3 * 1024 * 1024, 8, 0}));
        EXPECT_EQ(lastSize, 8);
    } else {
        // pyftpdlib starts with 125 and names none.
        EXPECT_LE(sizes.value(0), 0);
    }
    EXPECT_TRUE(session.expectedSizeText().toLongLong() <= 0);
}

TEST_P(FtpSessionServers, ARefusedOrUnsafeDownloadEndsTheBatchAndKeepsTheOldFile)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/present.txt"), "present"));
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("missing.txt")), "older copy"));
    ASSERT_TRUE(connect().ok);
    struct Case {
        const char *what;
        QStringList names;
        bool serverText; // the failure is the server's reply
    } cases[] = {
        {"missing on the server", {QStringLiteral("missing.txt"), QStringLiteral("present.txt")}, true},
        {"a name that climbs out", {QStringLiteral("../present.txt"), QStringLiteral("present.txt")}, false},
    };
    for (const Case &c : cases) {
        const FtpSession::Result r = run([&] { return session.download(c.names, local.path()); });
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.cancelled) << c.what;
        if (c.serverText) {
            EXPECT_TRUE(r.error.startsWith(QStringLiteral("550"))) << c.what << ": " << r.error.toStdString();
        } else {
            EXPECT_EQ(r.error, QStringLiteral("Invalid File Name.")) << c.what;
        }
        // The batch ends at its first file: the second is never fetched.
        EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("present.txt")))) << c.what;
    }
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("missing.txt"))), QByteArray("older copy"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList{QStringLiteral("missing.txt")});
}

TEST_P(FtpSessionServers, CancelEndsTheBatchAndTheSessionStaysInStep)
{
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/big.bin"), Pattern(32 * 1024 * 1024, 5)));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/small.bin"), "small"));
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("big.bin")), "older copy"));
    ASSERT_TRUE(connect().ok);
    bool cancelled = false;
    QObject::connect(&session, &FtpSession::transferProgress, [&](qint64, qint64) {
        if (!cancelled) {
            cancelled = true;
            QMetaObject::invokeMethod(&session, [this] { session.cancel(); }, Qt::QueuedConnection);
        }
    });
    FtpSession::Result r = run([&] { return session.download({QStringLiteral("big.bin"), QStringLiteral("small.bin")}, local.path()); });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString(); // a cancel is not a failure to report
    EXPECT_EQ(started, QStringList{QStringLiteral("1/2 big.bin")});
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("big.bin"))), QByteArray("older copy"));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("big.bin.part"))));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("small.bin"))));
    // The replies of the broken-off transfer are read: the next operations work.
    r = run([&] { return session.openFolder(session.control().remotePath(), QStringLiteral("*.*")); });
    EXPECT_EQ(r.listing, FtpSession::Listing::Done);
    EXPECT_TRUE(session.files().contains(QStringLiteral("small.bin")));
    r = run([&] { return session.download({QStringLiteral("small.bin")}, local.path()); });
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("small.bin"))), QByteArray("small"));
}

TEST_P(FtpSessionServers, AListingPastTheLimitIsCutAndTheSessionStaysInStep)
{
    ListingLimitScope limit(5);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/f%1.txt").arg(i), "x"));
    FtpSession::Result r = connect();
    ASSERT_TRUE(r.ok);
    // The whole listing may have been in one read; the limit holds either way.
    EXPECT_EQ(r.listing, FtpSession::Listing::Cut);
    EXPECT_EQ(r.listed, 5);
    EXPECT_EQ(session.listing().size(), 5);
    EXPECT_FALSE(session.control().isBusy());
    FtpListingLimit = 1000;
    r = run([&] { return session.openFolder(session.control().remotePath(), QStringLiteral("*.*")); });
    EXPECT_EQ(r.listing, FtpSession::Listing::Done);
    EXPECT_EQ(session.files().size(), 40);
}

TEST_P(FtpSessionServers, OneOperationAtATimeAndDisconnectDropsTheRunningOne)
{
    ASSERT_TRUE(connect().ok);
    ASSERT_TRUE(session.openFolder(server.remoteWork(), QStringLiteral("*.*")));
    EXPECT_FALSE(session.makeFolder(QStringLiteral("second"))); // refused while one runs
    const qsizetype before = results.size();
    session.disconnectFrom(true);
    ASSERT_TRUE(WaitUntil([&] { return !session.isRunning(); }, 10));
    ASSERT_EQ(results.size(), before + 1); // the dropped listing never reports
    EXPECT_EQ(results.last().op, FtpSession::Op::Disconnect);
    EXPECT_TRUE(results.last().serverClosed.isEmpty());
    EXPECT_FALSE(session.control().isConnected());
    EXPECT_FALSE(QFileInfo::exists(server.work() + QStringLiteral("/second")));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpSessionServers,
                         ::testing::Values(FtpServerProcess::Vsftpd, FtpServerProcess::Pyftpdlib),
                         [](const auto &info) {
                             return std::string(info.param == FtpServerProcess::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

// ---- What the server is sent, against a scripted server with an endless listing ----

TEST(FtpSessionTranscript, AnEndlessListingIsBrokenOffAndTheNextCommandWaitsForTheServer)
{
    ListingLimitScope limit(50);
    ScriptedFtpServer flood({});
    flood.floodLines = 300000;
    FtpSession session;
    session.control().setTimings({5, 10, 5, 10, 2});
    QList<FtpSession::Result> results;
    QObject::connect(&session, &FtpSession::finished, [&](const FtpSession::Result &r) { results.append(r); });
    ASSERT_TRUE(session.connectTo(flood.hostText(), QStringLiteral("anonymous"), QStringLiteral("me@example.org"),
                                  QStringLiteral("/"), QStringLiteral("*.*")));
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }, 10));
    EXPECT_EQ(results.at(0).listing, FtpSession::Listing::Cut);
    EXPECT_EQ(results.at(0).listed, 50);
    EXPECT_LT(flood.floodSent, flood.floodLines);
    ASSERT_TRUE(session.openFolder(QStringLiteral("/"), QStringLiteral("*.txt")));
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }, 10));
    EXPECT_EQ(results.at(1).listing, FtpSession::Listing::Cut);
    // Each break is read to its end (the NOOP's answer) before the session says it is done, so
    // the next command never meets the replies of the last one.
    EXPECT_EQ(flood.commands, (QStringList{
                                  QStringLiteral("USER anonymous"), QStringLiteral("PASS me@example.org"),
                                  QStringLiteral("TYPE I"), QStringLiteral("PWD"), QStringLiteral("CWD /"),
                                  QStringLiteral("PWD"), QStringLiteral("PASV"), QStringLiteral("LIST"),
                                  QStringLiteral("ABOR"), QStringLiteral("NOOP"), QStringLiteral("CWD /"),
                                  QStringLiteral("PWD"), QStringLiteral("PASV"), QStringLiteral("LIST *.txt"),
                                  QStringLiteral("ABOR"), QStringLiteral("NOOP"),
                              }));
}
