// The FTP control against real servers (vsftpd and pyftpdlib, started here on 127.0.0.1).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftp_servers.h"
#include "platform/core/ansi.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/wait.h"
#include "scripted_ftp_server.h"

using namespace nox;
using namespace nox::test;

namespace {

// Outcome of one action. As built it means failure without a text, so RunAction has to fill in
// success explicitly, and an action that never reports its end cannot pass for one that worked.
struct Done {
    bool ok = false;
    QString error;
};

// Starts an action and waits for its end (the tests' edge; the control itself never waits).
Done RunAction(FtpControl &c, int code, double seconds = 20)
{
    // Both locals are captured by reference, so the connection is cut on each return path below: a
    // later ActionDone would otherwise write into a dead stack frame. Connecting comes before the
    // start, because an action that ended inside setAction would go unnoticed if the slot were
    // added afterwards.
    bool ended = false;
    Done d;
    auto conn = QObject::connect(&c, &FtpControl::ActionDone, [&](int, bool ok, const QString &e) {
        ended = true;
        d.ok = ok;
        d.error = e;
    });
    try {
        // A folder change goes through setRemotePath with the current remote file as its target.
        // That lets tests prepare it with setRemoteFile, like the other actions.
        if (code == FtpControl::ActChangeDir)
            c.setRemotePath(c.remoteFile());
        else
            c.setAction(code);
    } catch (const ControlError &e) {
        // A refusal at the start becomes an ordinary failed result. The "thrown: " prefix tells it
        // apart from an error delivered by ActionDone.
        QObject::disconnect(conn);
        return {false, QStringLiteral("thrown: ") + e.text};
    }
    WaitUntil([&] { return ended; }, seconds);
    QObject::disconnect(conn);
    // When the wait runs out, ok is still false and only the text is missing. The action itself is
    // not stopped here, so the control may still be busy when the caller gets this result.
    if (!ended)
        d.error = QStringLiteral("no end reported");
    return d;
}

// Waits for the control to stop being busy, which is a separate condition from ActionDone having
// arrived. Returns false if that takes longer than the given seconds.
bool WaitIdle(FtpControl &c, double seconds = 10)
{
    return WaitUntil([&] { return !c.isBusy(); }, seconds);
}

// Runs each TEST_P once per server kind, with a fresh server, control and local folder every time.
// Tests look at results from two sides: through the control, and directly on disk, where
// server.work() is the same folder that the FTP session sees as server.remoteWork().
class FtpControlServers : public ::testing::TestWithParam<FtpServerProcess::Kind> {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests can
        // rely on a started server and a valid local folder.
        if (!FtpServerProcess::available(GetParam()))
            GTEST_SKIP() << "server not installed";
        ASSERT_TRUE(GetParam() == FtpServerProcess::Vsftpd ? server.startVsftpd() : server.startPyftpdlib());
        ASSERT_TRUE(local.isValid());
        ftp.setTimings({5, 10, 5, 10, 2});
        // Connected before any logon, so the trail also holds the logon exchange, which the
        // password check in SessionRoundTrip depends on.
        QObject::connect(&ftp, &FtpControl::Trace, [this](int dir, const QString &t) { trail.append({dir, t}); });
        QObject::connect(&ftp, &FtpControl::DirEntry, [this](const QString &line) { listing.append(line); });
    }
    // Logs on and then moves into the work folder, so that the plain file names used by the tests
    // resolve there. The remote file is used up as the folder target, and each test sets its own
    // name afterwards.
    void logOn()
    {
        ftp.setHost(server.hostText());
        ftp.setUser(QStringLiteral("anonymous"));
        ftp.setPassword(QStringLiteral("someone@example.org"));
        const Done d = RunAction(ftp, FtpControl::ActLogon);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        ftp.setRemoteFile(server.remoteWork());
        ASSERT_TRUE(RunAction(ftp, FtpControl::ActChangeDir).ok);
    }
    // Lists the current remote folder, or just the names matching the mask, and returns the lines
    // collected by the DirEntry slot. It overwrites the control's remote file with the mask, so a
    // caller must set its file name again before the next action. Pass out to learn whether the
    // listing succeeded; without it a failed listing merely looks short or empty.
    QStringList list(const QString &mask = QString(), Done *out = nullptr)
    {
        // Entries are appended as they arrive, so without this the lines of an earlier listing
        // would count as hits in the new one.
        listing.clear();
        ftp.setRemoteFile(mask);
        ftp.setTransferMode(1);
        const Done d = RunAction(ftp, FtpControl::ActList);
        if (out)
            *out = d;
        return listing;
    }
    // The name must follow a blank at the end of the line. A line ending in " a.txt" matches
    // "a.txt", while one ending in " ba.txt" does not. Names containing blanks work too, since the
    // whole name is compared.
    static bool anyEndsWith(const QStringList &lines, const QString &name)
    {
        for (const QString &l : lines)
            if (l.endsWith(u' ' + name))
                return true;
        return false;
    }

    FtpServerProcess server;
    FtpControl ftp;
    QTemporaryDir local;
    QList<QPair<int, QString>> trail;
    QStringList listing;
};

} // namespace

// One long session in which later steps use what earlier ones left: the uploads are listed,
// fetched back, and one of them is renamed and then deleted. The steps therefore cannot be
// reordered freely.
TEST_P(FtpControlServers, SessionRoundTrip)
{
    logOn();
    EXPECT_EQ(ftp.remotePath(), server.remoteWork());

    // Three uploads, one with a blank in its name, one empty.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("one.bin"), Pattern(300 * 1024, 1)},
        {QStringLiteral("two words.txt"), QByteArray("line one\r\nline two\n")},
        {QStringLiteral("empty.dat"), QByteArray()},
    };
    // The text file mixes CR LF with a bare LF, so any conversion of line ends in either direction
    // would change its bytes. The empty file covers a transfer in which no data arrives at all.
    for (const auto &[name, bytes] : files) {
        ASSERT_TRUE(WriteFile(local.filePath(name), bytes));
        ftp.setLocalFile(local.filePath(name));
        ftp.setRemoteFile(name);
        const Done d = RunAction(ftp, FtpControl::ActUpload);
        ASSERT_TRUE(d.ok) << name.toStdString() << ": " << d.error.toStdString();
        // Read from the server's disk, not through FTP, so an upload error cannot be hidden by a
        // matching download error. Comparing inside EXPECT_TRUE makes a mismatch print the name
        // instead of 307200 bytes.
        EXPECT_TRUE(ReadFile(server.work() + u'/' + name) == bytes) << name.toStdString();
    }
    QStringList lines = list();
    for (const auto &f : files)
        EXPECT_TRUE(anyEndsWith(lines, f.first)) << f.first.toStdString();

    // Back again, byte for byte, into another folder.
    QDir(local.path()).mkdir(QStringLiteral("back"));
    for (const auto &[name, bytes] : files) {
        const QString target = local.filePath(QStringLiteral("back/") + name);
        ftp.setLocalFile(target);
        ftp.setRemoteFile(name);
        const Done d = RunAction(ftp, FtpControl::ActDownload);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_TRUE(ReadFile(target) == bytes) << name.toStdString();
        // A finished download must leave only the target behind, not the ".part" file beside it.
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    }

    // Folders, rename and delete.
    ftp.setRemoteFile(QStringLiteral("sub dir"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActMakeDir).ok);
    EXPECT_TRUE(QFileInfo(server.work() + QStringLiteral("/sub dir")).isDir());
    ftp.setRemoteFile(QStringLiteral("sub dir"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActChangeDir).ok);
    EXPECT_TRUE(ftp.remotePath().endsWith(QStringLiteral("/sub dir")));
    ftp.setRemoteFile(QStringLiteral(".."));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActChangeDir).ok);
    EXPECT_EQ(ftp.remotePath(), server.remoteWork());
    // The folder is named relative to its parent, so the step back with ".." has to come first.
    ftp.setRemoteFile(QStringLiteral("sub dir"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActRemoveDir).ok);
    EXPECT_FALSE(QFileInfo::exists(server.work() + QStringLiteral("/sub dir")));

    ftp.setRemoteFile(QStringLiteral("one.bin"));
    ftp.setNewName(QStringLiteral("renamed.bin"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActRename).ok);
    EXPECT_TRUE(QFile::exists(server.work() + QStringLiteral("/renamed.bin")));
    ftp.setRemoteFile(QStringLiteral("renamed.bin"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActDelete).ok);
    EXPECT_FALSE(QFile::exists(server.work() + QStringLiteral("/renamed.bin")));

    // A refused command fails with the server's text and leaves the session usable.
    ftp.setRemoteFile(QStringLiteral("no-such-file"));
    const Done refused = RunAction(ftp, FtpControl::ActDelete);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("550"))) << refused.error.toStdString();
    // Deleting a missing file got a 550; a listing that still shows an uploaded file proves the
    // next command received its own reply.
    EXPECT_TRUE(anyEndsWith(list(), QStringLiteral("empty.dat")));

    // The password never reaches the trail.
    for (const auto &[dir, text] : trail)
        EXPECT_FALSE(text.contains(QStringLiteral("someone@example.org"))) << text.toStdString();
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActLogoff).ok);
    EXPECT_FALSE(ftp.isConnected());
}

TEST_P(FtpControlServers, TransferStartReplyAndMasks)
{
    logOn();
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/a.txt"), "abc"));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/b.log"), "x"));
    QSignalSpy starts(&ftp, &FtpControl::StartTransfer);
    QSignalSpy ends(&ftp, &FtpControl::EndTransfer);
    // Drops the logon exchange, so the 150 or 125 found below can only belong to this download.
    trail.clear();
    ftp.setLocalFile(local.filePath(QStringLiteral("a.txt")));
    ftp.setRemoteFile(QStringLiteral("a.txt"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActDownload).ok);
    // Counted before any listing runs, so the one start and one end belong to the download alone.
    EXPECT_EQ(starts.count(), 1);
    EXPECT_EQ(ends.count(), 1);
    QString preliminary;
    for (const auto &[dir, text] : trail)
        if (dir == FtpControl::Received && (text.startsWith(QStringLiteral("150")) || text.startsWith(QStringLiteral("125"))))
            preliminary = text;
    // The two servers open a transfer differently: vsftpd answers 150 with the size, here 3 bytes
    // for "abc", and pyftpdlib answers 125.
    if (server.kind() == FtpServerProcess::Vsftpd)
        EXPECT_TRUE(preliminary.startsWith(QStringLiteral("150")) && preliminary.contains(QStringLiteral("(3 bytes)")))
            << preliminary.toStdString();
    else
        EXPECT_TRUE(preliminary.startsWith(QStringLiteral("125"))) << preliminary.toStdString();

    Done d;
    const QStringList masked = list(QStringLiteral("*.txt"), &d);
    // vsftpd applies the mask and leaves out b.log, while pyftpdlib refuses the masked listing
    // with 550. Both outcomes are expected, and the session must survive either.
    if (server.kind() == FtpServerProcess::Vsftpd) {
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(anyEndsWith(masked, QStringLiteral("a.txt")));
        EXPECT_FALSE(anyEndsWith(masked, QStringLiteral("b.log")));
    } else {
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.error.startsWith(QStringLiteral("550"))) << d.error.toStdString();
    }
    // Whatever the mask did, the next listing works.
    EXPECT_TRUE(anyEndsWith(list(), QStringLiteral("b.log")));
}

TEST_P(FtpControlServers, InterruptKeepsTheSessionInStep)
{
    logOn();
    // 64 MiB keeps the download far from finished when the first Transfer signal arrives. The
    // local file of the same name exists beforehand to show that an interrupted download does not
    // replace it.
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/big.bin"), Pattern(64 * 1024 * 1024)));
    ASSERT_TRUE(WriteFile(local.filePath(QStringLiteral("big.bin")), "keep me"));
    ftp.setLocalFile(local.filePath(QStringLiteral("big.bin")));
    ftp.setRemoteFile(QStringLiteral("big.bin"));
    bool ended = false;
    QString error;
    QObject::connect(&ftp, &FtpControl::ActionDone, [&](int, bool, const QString &e) {
        ended = true;
        error = e;
    });
    bool interrupted = false;
    QObject::connect(&ftp, &FtpControl::Transfer, [&](qint64) {
        // Transfer can fire repeatedly, also during the listing further down. The flag limits the
        // interrupt to the first signal, which is raised while the download is still in progress.
        if (!interrupted) {
            interrupted = true;
            ftp.setAction(FtpControl::ActInterrupt);
            ftp.setAction(FtpControl::ActReset); // safe while the replies are read
        }
    });
    ftp.setAction(FtpControl::ActDownload);
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 20));
    EXPECT_TRUE(error.contains(QStringLiteral("Interrupted")));
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("big.bin"))), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("big.bin.part"))));
    // The end of the action may be reported while replies are still being read, so the test waits
    // for idle before sending more.
    ASSERT_TRUE(WaitIdle(ftp));
    // The replies of the broken transfer were all read: the next commands get their own.
    EXPECT_TRUE(anyEndsWith(list(), QStringLiteral("big.bin")));
    // A second command after the listing shows that the order still holds. One unread reply from
    // the broken transfer would be taken as the answer to the next command and shift every later
    // answer by one.
    ftp.setRemoteFile(QStringLiteral("nested"));
    EXPECT_TRUE(RunAction(ftp, FtpControl::ActMakeDir).ok);
}

TEST_P(FtpControlServers, NamesTravelAsTheServersBytes)
{
    // A name whose bytes are UTF-8 on the server: listed, fetched and renamed by those same bytes.
    const QByteArray raw("caf\xc3\xa9 \xe2\x82\xac.txt");
    // The path is joined as bytes and decoded only at the end, so the file name on disk consists
    // of exactly these raw bytes. The control's side gets its string from the same bytes through
    // fromAnsi.
    ASSERT_TRUE(WriteFile(QFile::decodeName(QFile::encodeName(server.work()) + '/' + raw), "bytes"));
    logOn();
    const QString name = fromAnsi(raw);
    EXPECT_TRUE(anyEndsWith(list(), name));
    ftp.setLocalFile(local.filePath(QStringLiteral("copy.txt")));
    ftp.setRemoteFile(name);
    const Done d = RunAction(ftp, FtpControl::ActDownload);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("copy.txt"))), QByteArray("bytes"));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpControlServers,
                         ::testing::Values(FtpServerProcess::Vsftpd, FtpServerProcess::Pyftpdlib),
                         [](const auto &info) {
                             // These suffixes must be unique and may hold only letters, digits and
                             // underscores. Another server kind added to the values would also be
                             // called "pyftpdlib" here and clash, so it needs its own case.
                             return std::string(info.param == FtpServerProcess::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

// ---- vsftpd only: a server that breaks off, an idle time-out ----

TEST(FtpControlBreaks, DownloadAndUploadCutOffByTheServerFail)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    // Each direction gets its own server and control, since the first round ends with its session
    // killed.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        FtpServerProcess server;
        // The rate cap leaves time to cut the transfer: 8 MiB at 400000 bytes per second takes
        // about 21 seconds, while the 204800 byte mark is passed after roughly half a second.
        ASSERT_TRUE(server.startVsftpd({QStringLiteral("anon_max_rate=400000")}));
        QTemporaryDir local;
        FtpControl ftp;
        ftp.setTimings({5, 10, 5, 10, 2});
        ftp.setHost(server.hostText());
        ftp.setUser(QStringLiteral("anonymous"));
        ftp.setPassword(QStringLiteral("a@b.c"));
        ASSERT_TRUE(RunAction(ftp, FtpControl::ActLogon).ok);
        ftp.setRemoteFile(server.remoteWork());
        ASSERT_TRUE(RunAction(ftp, FtpControl::ActChangeDir).ok);
        const QByteArray big = Pattern(8 * 1024 * 1024);
        const QString target = local.filePath(QStringLiteral("f.bin"));
        if (upload)
            ASSERT_TRUE(WriteFile(target, big));
        else {
            ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/f.bin"), big));
            // For a download the target already has content, which must survive the broken
            // transfer. For an upload the same path is the source.
            ASSERT_TRUE(WriteFile(target, "the old file"));
        }
        ftp.setLocalFile(target);
        ftp.setRemoteFile(QStringLiteral("f.bin"));
        bool cut = false;
        QObject::connect(&ftp, &FtpControl::Transfer, [&](qint64 n) {
            if (!cut && n > 200 * 1024) {
                cut = true;
                server.killSessions();
            }
        });
        const Done d = RunAction(ftp, upload ? FtpControl::ActUpload : FtpControl::ActDownload, 30);
        // Without this check, a transfer that failed for some other reason before the cut would
        // also satisfy the expectations below.
        EXPECT_TRUE(cut);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(d.error.isEmpty());
        if (!upload) {
            EXPECT_EQ(ReadFile(target), QByteArray("the old file"));
            EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        }
    }
}

TEST(FtpControlBreaks, IdleTimeoutReplyIsReadWhileIdle)
{
    if (!FtpServerProcess::available(FtpServerProcess::Vsftpd))
        GTEST_SKIP();
    FtpServerProcess server;
    ASSERT_TRUE(server.startVsftpd({QStringLiteral("idle_session_timeout=1")}));
    FtpControl ftp;
    ftp.setHost(server.hostText());
    ftp.setUser(QStringLiteral("anonymous"));
    ftp.setPassword(QStringLiteral("a@b.c"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActLogon).ok);
    // No action is running at this point, so the log-off can only be noticed by reading the
    // server's unrequested 421.
    ASSERT_TRUE(WaitUntil([&] { return !ftp.isLoggedOn(); }, 10));
    EXPECT_TRUE(ftp.lastReply().left(10).contains(QStringLiteral("421"))) << ftp.lastReply().toStdString();
    EXPECT_EQ(ftp.lastReply(), QStringLiteral("421 Timeout."));
    // An action after the server left is refused at once.
    ftp.setRemoteFile(QString());
    // Called directly and not through RunAction, which would catch the exception and turn it into
    // a failed result.
    EXPECT_THROW(ftp.setAction(FtpControl::ActList), ControlError);
}

TEST(FtpControlData, DataGoesToTheControlPeerWhateverThePassiveReplyNames)
{
    if (!FtpServerProcess::available(FtpServerProcess::Pyftpdlib))
        GTEST_SKIP();
    FtpServerProcess server;
    // The server names an address nobody may be sent to; the data must still come from it.
    ASSERT_TRUE(server.startPyftpdlib({QStringLiteral("--masquerade"), QStringLiteral("192.0.2.1")}));
    ASSERT_TRUE(WriteFile(server.work() + QStringLiteral("/x.txt"), "data"));
    QTemporaryDir local;
    FtpControl ftp;
    ftp.setTimings({5, 10, 3, 10, 2});
    ftp.setHost(server.hostText());
    ftp.setUser(QStringLiteral("nox"));
    ftp.setPassword(QStringLiteral("secret"));
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActLogon).ok);
    QStringList trail;
    // Connected after the logon, so the trail covers just the download with its passive reply.
    QObject::connect(&ftp, &FtpControl::Trace, [&](int, const QString &t) { trail.append(t); });
    ftp.setLocalFile(local.filePath(QStringLiteral("x.txt")));
    ftp.setRemoteFile(QStringLiteral("x.txt"));
    const Done d = RunAction(ftp, FtpControl::ActDownload);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("x.txt"))), QByteArray("data"));
    // Shows that the server really did offer the other address, written with commas as in a
    // passive reply. Without it the test could pass even if the masquerade option had no effect.
    // The next check then shows where the control connected instead.
    EXPECT_TRUE(trail.join(u'\n').contains(QStringLiteral("192,0,2,1")));
    EXPECT_TRUE(trail.join(u'\n').contains(QStringLiteral("Data connection to 127.0.0.1:")));
}

TEST(FtpControlArguments, LineBreaksAndNulAreRefusedBeforeAnythingIsSent)
{
    FtpControl ftp;
    // A line end closes an FTP command, so the first text would go out as two commands, the second
    // being "DELE x". The others cover a lone LF, a lone CR and a NUL in the middle.
    const QString bad[] = {QStringLiteral("a\r\nDELE x"), QStringLiteral("a\nb"), QStringLiteral("a\rb"),
                           QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")};
    for (const QString &b : bad) {
        EXPECT_FALSE(FtpControl::IsSafeArgument(b));
        ftp.setHost(QStringLiteral("127.0.0.1"));
        ftp.setUser(b);
        EXPECT_THROW(ftp.setAction(FtpControl::ActLogon), ControlError);
        EXPECT_THROW(ftp.setRemotePath(b), ControlError);
    }
    // The refused logons must not have started anything. No server is set up for this test, as
    // none of these calls should get as far as needing one.
    EXPECT_FALSE(ftp.isBusy());
    EXPECT_TRUE(FtpControl::IsSafeArgument(QStringLiteral("name with blanks.txt")));
}

TEST(FtpControlParsing, HostsPassiveRepliesAndQuotedPaths)
{
    // Where ok is false, name and port are mere fillers: the loop checks them only for accepted
    // hosts, so what SplitHost leaves in its outputs after a refusal is not fixed here. Accepted
    // texts get port 21 by default and lose surrounding blanks; 0, 70000 and letters are refused
    // as ports.
    struct HostCase {
        const char *text;
        bool ok;
        const char *name;
        quint16 port;
    } hosts[] = {
        {"ftp.example.org", true, "ftp.example.org", 21},
        {"ftp.example.org:2121", true, "ftp.example.org", 2121},
        {" 127.0.0.1:47 ", true, "127.0.0.1", 47},
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:abc", false, "", 0},
    };
    for (const auto &c : hosts) {
        QString name;
        quint16 port = 0;
        EXPECT_EQ(FtpControl::SplitHost(QString::fromLatin1(c.text), name, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(name, QString::fromLatin1(c.name));
            EXPECT_EQ(port, c.port);
        }
    }
    // The last two numbers are the high and low byte of the port: 195 * 256 + 80 = 50000. A number
    // above 255, such as 300, or a reply without numbers gives 0.
    EXPECT_EQ(FtpControl::ParsePassivePort(QStringLiteral("227 Entering Passive Mode (10,0,0,5,195,80).")), 195 * 256 + 80);
    EXPECT_EQ(FtpControl::ParsePassivePort(QStringLiteral("227 Entering Passive Mode (10,0,0,5,300,80).")), 0);
    EXPECT_EQ(FtpControl::ParsePassivePort(QStringLiteral("227 nothing here")), 0);
    // A doubled quote inside the path stands for one quote, and the first single one ends it, so
    // the words after it are dropped. A reply without quotes gives an empty path.
    EXPECT_EQ(FtpControl::ParseQuotedPath(QStringLiteral("257 \"/pub/a \"\"q\"\" b\" is the current directory")),
              QStringLiteral("/pub/a \"q\" b"));
    EXPECT_EQ(FtpControl::ParseQuotedPath(QStringLiteral("257 no quotes")), QString());
}

TEST(FtpControlTimeouts, ASilentServerAndAStalledTransferEndInFailure)
{
    // A server that accepts and never greets.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which is then read back for the host text.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FtpControl ftp;
    // All limits are half a second, so whichever one applies runs out well within the 5 seconds
    // RunAction waits, and the failure comes from the control and not from the helper.
    ftp.setTimings({0.5, 0.5, 0.5, 0.5, 0.5});
    ftp.setHost(QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort()));
    ftp.setUser(QStringLiteral("anonymous"));
    ftp.setPassword(QStringLiteral("a@b.c"));
    Done d = RunAction(ftp, FtpControl::ActLogon, 5);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.error.startsWith(QStringLiteral("Timed out"))) << d.error.toStdString();
    EXPECT_FALSE(ftp.isConnected());

    // A transfer that starts and then sends nothing.
    ScriptedFtpServer stalling({});
    QTemporaryDir local;
    // The same control is used again with only the host changed, so this also shows that a
    // timed-out logon does not block a later one.
    ftp.setHost(stalling.hostText());
    ASSERT_TRUE(RunAction(ftp, FtpControl::ActLogon, 5).ok);
    ftp.setLocalFile(local.filePath(QStringLiteral("stall.bin")));
    ftp.setRemoteFile(QStringLiteral("stall.bin"));
    d = RunAction(ftp, FtpControl::ActDownload, 5);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, QStringLiteral("Timed out waiting for data from the server."));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("stall.bin"))));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("stall.bin.part"))));
}

TEST(FtpControlReplies, AMultiLineReplyIsOneReply)
{
    ScriptedFtpServer server({});
    // Lines inside a multi-line reply may even start with another code.
    server.greeting = "220-Welcome to the\r\n230 not the end\r\n220-still the greeting\r\n220 ready\r\n";
    FtpControl ftp;
    ftp.setTimings({2, 2, 2, 2, 1});
    ftp.setHost(server.hostText());
    ftp.setUser(QStringLiteral("anonymous"));
    ftp.setPassword(QStringLiteral("a@b.c"));
    QStringList replies;
    QObject::connect(&ftp, &FtpControl::Trace, [&](int dir, const QString &t) {
        if (dir == FtpControl::Received)
            replies.append(t);
    });
    const Done d = RunAction(ftp, FtpControl::ActLogon, 5);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // Each line is traced separately although the four form one reply. The greeting comes first,
    // so the first four entries are enough and the later logon replies are left out.
    EXPECT_EQ(replies.mid(0, 4), (QStringList{QStringLiteral("220-Welcome to the"), QStringLiteral("230 not the end"),
                                              QStringLiteral("220-still the greeting"), QStringLiteral("220 ready")}));
    EXPECT_EQ(ftp.remotePath(), QStringLiteral("/"));
    EXPECT_TRUE(ftp.isLoggedOn());
}
