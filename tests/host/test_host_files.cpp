// The host's files and rules that need no socket: the host log, noxserve.cfg, access.nxl and
// groups.nxl, the deny rule, the abbreviation table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/core/Abbreviations.h"
#include "host/core/AccessLists.h"
#include "host/core/HostConfig.h"
#include "host/core/HostLog.h"
#include "host/core/HostRules.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

// A file that cannot be opened and an empty one both give an empty array, so comparing with
// non-empty bytes fails for either.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The file closes on return, so the bytes are on disk before the code under test opens it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A data folder of its own for each test.
class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        // Opening a file for writing does not create its folder, so the folder has to exist before
        // any test writes there.
        QDir().mkpath(BaseFolder + "nxcfiles");
        // The settings are globals and would otherwise carry over what an earlier test stored.
        SetDefaultHostSettings();
    }
    void TearDown() override { BaseFolder.clear(); }
    QString cfg() const { return BaseFolder + "nxcfiles/noxserve.cfg"; }
    QTemporaryDir dir;
};

// An empty welcome line, the separator, then nine settings in fixed order: HostSetting1, HostPort,
// NameServerPort, SendTimeout, MaxConnections, NameServerHost, NameServerIP and the two transfer
// buffers. Numbers carry a leading blank, the two text values do not, and the empty address still
// takes up its line.
const QByteArray kDefaultFile = "\r\n~!~!\r\n 1\r\n 2082\r\n 7\r\n 30\r\n 25\r\nlocalhost\r\n\r\n"
                                " 2048\r\n 2048\r\n";

} // namespace

// ---- Host log ----

TEST(HostLogTest, LineFormat)
{
    // The first argument is trimmed, but the blank at the end of the message stays. Seconds are
    // dropped, and 15:04:09 becomes 03:04 PM.
    const QDateTime afternoon(QDate(2024, 1, 5), QTime(15, 4, 9));
    EXPECT_EQ(FormatHostLogLine("  10.0.0.5 ", "User ann Logged Onto System. ", afternoon),
              "10.0.0.5 - - [Jan-05-2024; 03:04 PM] User ann Logged Onto System. \r\n");
    // Half past midnight must read 12:30 AM, not 00:30.
    const QDateTime morning(QDate(2023, 11, 30), QTime(0, 30));
    EXPECT_EQ(FormatHostLogLine("Host Message:", "NoxTalk Ready!", morning),
              "Host Message: - - [Nov-30-2023; 12:30 AM] NoxTalk Ready!\r\n");
}

// The cut depends on the sum of both lengths, and what is kept depends on the old log alone. 11990
// + 20 = 12010 is over 12000, so 4000 old characters and the line remain, 4020 in all. 4000 + 8001
// is also over, but a log of 4000 or less is dropped whole.
TEST(HostLogTest, SizeRule)
{
    struct Case {
        int logLength;
        int lineLength;
        bool cut;
        QString expectedStart; // "tail": the last 4000 of the log, "line": the line alone, "all": appended
    };
    const Case cases[] = {
        {11990, 20, true, "tail"},   // past 12000: the log keeps its last 4000 characters
        {11980, 20, false, "all"},   // exactly 12000 is still appended
        {3000, 9500, true, "line"},  // a short log meets a huge line: the line alone
        {4000, 8001, true, "line"},  // 4000 is not longer than 4000
        {4001, 8000, true, "tail"},
        {0, 100, false, "all"},
    };
    // The log is filled with a repeating alphabet, so a tail cut one character off would not
    // compare equal. A filler of one letter would hide that.
    for (const Case &c : cases) {
        QString log;
        for (int i = 0; i < c.logLength; ++i)
            log += QChar(u'a' + i % 26);
        const QString before = log;
        const QString line = QString(c.lineLength, u'L');
        EXPECT_EQ(AppendHostLogLine(log, line), c.cut) << c.logLength << "+" << c.lineLength;
        if (c.expectedStart == "tail")
            EXPECT_EQ(log, before.right(4000) + line);
        else if (c.expectedStart == "line")
            EXPECT_EQ(log, line);
        else
            EXPECT_EQ(log, before + line);
    }
}

TEST(HostLogTest, StoreReceivesTheModuleProcedure)
{
    HostLogStore store;
    // A fixed clock makes the whole line comparable, time stamp included.
    store.setClock([] { return QDateTime(QDate(2024, 2, 29), QTime(9, 15)); });
    store.install();
    HostLog("Host Message:", "Initializing...");
    EXPECT_EQ(store.text(), "Host Message: - - [Feb-29-2024; 09:15 AM] Initializing...\r\n");
    // From here on the store must stay as it is, while the module keeps the line for whichever
    // sink is installed next.
    store.uninstall();
    HostLog("Host Message:", "kept for the next sink");
    EXPECT_EQ(store.text(), "Host Message: - - [Feb-29-2024; 09:15 AM] Initializing...\r\n");
    HostLogStore other;
    other.install(); // what was said without a sink arrives now
    // This store has no fixed clock, so only the message is checked and not the time stamp.
    EXPECT_TRUE(other.text().contains("kept for the next sink"));
}

// ---- noxserve.cfg ----

TEST_F(HostFilesTest, EmptyFileIsReplacedByTheDefaults)
{
    writeBytes(cfg(), {});
    // An empty file counts as no settings at all: the defaults are written out and are also what
    // the globals hold afterwards.
    ReadHostConfig();
    EXPECT_EQ(readBytes(cfg()), kDefaultFile);
    EXPECT_EQ(WelcomeText, "Welcome!"); // in memory only
    EXPECT_EQ(HostPort, 2082);
    EXPECT_EQ(NameServerPort, 7);
    EXPECT_EQ(SendTimeout, 30);
    EXPECT_EQ(MaxConnections, 25);
    EXPECT_EQ(NameServerHost, "localhost");
    EXPECT_EQ(NameServerIP, "");
    EXPECT_EQ(TransferSendBuffer, 2048);
    EXPECT_EQ(TransferReceiveBuffer, 2048);
}

// Must end in the same bytes as the empty file, so a first run needs no prepared file.
TEST_F(HostFilesTest, MissingFileIsCreatedWithTheDefaults)
{
    ReadHostConfig();
    EXPECT_EQ(readBytes(cfg()), kDefaultFile);
}

TEST_F(HostFilesTest, SaveIsByteExact)
{
    // Empty lines in the middle belong to the text, while those at its end must go: the separator
    // has to follow the last line of text directly.
    WelcomeText = "Hello there\r\n\r\nSecond line\r\n\r\n";
    HostSetting1 = 1;
    HostPort = 3000;
    NameServerPort = 7;
    SendTimeout = 12;
    MaxConnections = 8;
    NameServerHost = "ns.example.invalid";
    NameServerIP = "127.0.0.1";
    TransferSendBuffer = 512;
    TransferReceiveBuffer = 4096;
    ASSERT_TRUE(SaveHostConfig());
    EXPECT_EQ(readBytes(cfg()), QByteArray("Hello there\r\n\r\nSecond line\r\n~!~!\r\n 1\r\n 3000\r\n 7\r\n 12\r\n 8\r\n"
                                           "ns.example.invalid\r\n127.0.0.1\r\n 512\r\n 4096\r\n"));
    EXPECT_EQ(WelcomeText, "Hello there\r\n\r\nSecond line"); // trailing line ends dropped

    // Wipes the saved values from memory, so that what is checked below can only have come from
    // the file.
    SetDefaultHostSettings();
    ReadHostConfig();
    EXPECT_EQ(WelcomeText, "Hello there\r\n\r\nSecond line"); // the empty line in the middle is kept
    EXPECT_EQ(HostPort, 3000);
    EXPECT_EQ(SendTimeout, 12);
    EXPECT_EQ(MaxConnections, 8);
    EXPECT_EQ(NameServerHost, "ns.example.invalid");
    EXPECT_EQ(NameServerIP, "127.0.0.1");
    EXPECT_EQ(TransferSendBuffer, 512);
    EXPECT_EQ(TransferReceiveBuffer, 4096);
}

// Each number has its own answer to a bad value: some move to the nearest limit, such as 100 to
// 512 for a buffer or 50 to 32 connections, others fall back to a default, such as port 70000 to
// 2082.
TEST_F(HostFilesTest, ValuesAreBoundedWhenRead)
{
    struct Case {
        QByteArray file;
        std::function<void()> check;
    };
    const QList<Case> cases = {
        {"Hi\r\n~!~!\r\n 1\r\n 2082\r\n 7\r\n 30\r\n 25\r\nshort\r\n\r\n 100\r\n 4096\r\n",
         [] {
             EXPECT_EQ(TransferSendBuffer, 512);
             EXPECT_EQ(TransferReceiveBuffer, 4096);
             EXPECT_EQ(NameServerHost, "localhost"); // five characters are too few
         }},
        {"Hi\r\n~!~!\r\n 1\r\n 70000\r\n 0\r\n 0\r\n 50\r\nnames.example.org\r\n\r\n 2048\r\n 2048\r\n",
         [] {
             EXPECT_EQ(HostPort, 2082);    // no such port
             EXPECT_EQ(NameServerPort, 7); // below 1
             EXPECT_EQ(SendTimeout, 10);   // below 1 gives 10
             EXPECT_EQ(MaxConnections, 32); // the listener numbers no more than 32
             EXPECT_EQ(NameServerHost, "names.example.org");
         }},
        {"Hi\r\n~!~!\r\n 1\r\n 40000\r\n 65535\r\n 99999\r\n 1\r\nnames.example.org\r\n\r\n 2048\r\n 2048\r\n",
         [] {
             EXPECT_EQ(HostPort, 40000);
             EXPECT_EQ(NameServerPort, 65535);
             EXPECT_EQ(SendTimeout, 30);   // out of the 16-bit range: left as it was
             EXPECT_EQ(MaxConnections, 25); // below 2 gives 25
         }},
    };
    // Nothing is reset between the cases. The second leaves SendTimeout at 10 and the third
    // expects 30 after an unusable value, so each reading has to begin from the defaults and not
    // from the previous result.
    for (const Case &c : cases) {
        writeBytes(cfg(), c.file);
        ReadHostConfig();
        c.check();
    }
}

// Settings are taken by position until the file ends. With three of them present, port 3001 is
// used and the timeout stays 30. A last line without a line end still counts, which is how 1024
// arrives in the third case.
TEST_F(HostFilesTest, FileCutShortKeepsTheDefaultsForWhatItLacks)
{
    struct Case {
        QByteArray file;
        QString welcome;
        int port;
        int timeout;
        int maxConn;
        QString nsHost;
        int sendBuffer;
    };
    const Case cases[] = {
        // no separator at all: everything is welcome text, every setting keeps its default
        {"Only a welcome\r\n", "Only a welcome", 2082, 30, 25, "localhost", 2048},
        // three of nine settings
        {"Hi\r\n~!~!\r\n 1\r\n 3001\r\n 7\r\n", "Hi", 3001, 30, 25, "localhost", 2048},
        // cut inside the settings, the last line without its line end
        {"Hi\r\n~!~!\r\n 1\r\n 3002\r\n 7\r\n 15\r\n 9\r\nns.example.org\r\n\r\n 1024", "Hi", 3002, 15, 9,
         "ns.example.org", 1024},
        // just the separator
        {"~!~!\r\n", "Welcome!", 2082, 30, 25, "localhost", 2048},
    };
    for (const Case &c : cases) {
        HostPort = 1234; // whatever the run held before must not survive into the reading
        SendTimeout = 3;
        writeBytes(cfg(), c.file);
        ReadHostConfig();
        EXPECT_EQ(WelcomeText, c.welcome) << c.file.constData();
        EXPECT_EQ(HostPort, c.port) << c.file.constData();
        EXPECT_EQ(SendTimeout, c.timeout) << c.file.constData();
        EXPECT_EQ(MaxConnections, c.maxConn) << c.file.constData();
        EXPECT_EQ(NameServerHost, c.nsHost) << c.file.constData();
        EXPECT_EQ(TransferSendBuffer, c.sendBuffer) << c.file.constData();
        EXPECT_EQ(TransferReceiveBuffer, 2048) << c.file.constData();
        EXPECT_EQ(readBytes(cfg()), c.file) << "reading never rewrites a non-empty file";
    }
}

// A separator line within the welcome would end the text early, and "more" would be taken for the
// first setting, shifting the rest. The port and connection count must therefore survive saving
// and reading.
TEST_F(HostFilesTest, WelcomeLineEqualToTheSeparatorCannotBreakTheFile)
{
    WelcomeText = "Hello\r\n~!~!\r\nmore";
    EXPECT_TRUE(WelcomeHasSeparatorLine(WelcomeText));
    EXPECT_TRUE(WelcomeHasSeparatorLine("  ~!~!  ")); // the whole text is trimmed before writing
    // Only a line that consists of the separator counts; the same characters within a sentence are
    // ordinary text.
    EXPECT_FALSE(WelcomeHasSeparatorLine("say ~!~! now"));
    HostPort = 3003;
    ASSERT_TRUE(SaveHostConfig());
    SetDefaultHostSettings();
    ReadHostConfig();
    EXPECT_EQ(HostPort, 3003);
    EXPECT_EQ(MaxConnections, 25);
}

// ---- access.nxl and groups.nxl ----

TEST_F(HostFilesTest, AccessEntryRecord)
{
    // A record has a fixed 220 bytes: the name padded with blanks to 20, then 200 that are zero
    // for a new entry. Longer names are cut, here from 24 characters to 20.
    const QByteArray rec = AccessEntry::named("10.1.2.").encode();
    ASSERT_EQ(rec.size(), 220);
    EXPECT_EQ(rec.left(20), QByteArray("10.1.2.             "));
    EXPECT_EQ(rec.mid(20), QByteArray(200, '\0'));
    EXPECT_EQ(AccessEntry::named("123456789012345678901234").Name, "12345678901234567890");

    // whole records only: 500 bytes hold two entries
    QByteArray file = AccessEntry::named("1.2.3.4").encode() + AccessEntry::named("5.6.").encode() + QByteArray(60, 'x');
    writeBytes(AccessListPath(), file);
    const QList<AccessEntry> list = ReadDenyList(AccessListPath());
    ASSERT_EQ(list.size(), 2);
    // A name read back still has its padding, so it is trimmed before comparing.
    EXPECT_EQ(list[1].Name.trimmed(), "5.6.");
    ASSERT_TRUE(WriteDenyList(AccessListPath(), list));
    // Writing gives back the two full records byte for byte, 2 x 220 = 440; the 60 odd bytes at
    // the end are not carried over.
    EXPECT_EQ(readBytes(AccessListPath()), file.left(440));
}

TEST_F(HostFilesTest, GroupsFile)
{
    // empty: written with five free entries
    writeBytes(GroupsPath(), {});
    EXPECT_EQ(ReadGroupNames(GroupsPath()), QStringList(5, "----"));
    const QByteArray written = readBytes(GroupsPath());
    // Five records of 220 bytes each; the free mark is padded like any other name.
    ASSERT_EQ(written.size(), 1100);
    EXPECT_EQ(written.left(20), QByteArray("----                "));

    // fewer than five records: the missing groups read as free
    writeBytes(GroupsPath(), AccessEntry::named("Friends").encode() + AccessEntry::named("Work").encode()
                                 + QByteArray(100, ' '));
    // The file has 540 bytes: two records and 100 bytes of a third. The incomplete one is not read
    // as a name, so its group shows as free.
    EXPECT_EQ(ReadGroupNames(GroupsPath()), QStringList({"Friends", "Work", "----", "----", "----"}));

    // Loading puts the general list in front, so index 0 is not in the file and the file's first
    // group is index 1. That makes six names from five records.
    LoadAccessLists();
    EXPECT_EQ(AddressGroups, QStringList({"General Addresses", "Friends", "Work", "----", "----", "----"}));
}

// ---- Rules ----

TEST(HostRulesTest, DenyEntries)
{
    struct Case {
        const char *entry;
        const char *address;
        bool denied;
    };
    const Case cases[] = {
        {"10.1.2.", "10.1.2.77", true},     // a prefix of three groups denies the range
        {"10.1.2.", "10.1.20.7", false},
        {"10.0.0.1", "10.0.0.1", true},     // a whole address matches itself ...
        {"10.0.0.1", "10.0.0.12", false},   // ... and nothing that merely begins with it
        {"10.0.0.1", "10.0.0.100", false},
        {"  10.0.0.1  ", "10.0.0.1", true}, // entries are trimmed
        {"10.0", "10.0.3.4", true},          // partial prefixes keep working
        {"", "192.168.1.1", true},          // a blank entry denies everybody
        {"192.168.100.100", "1.2.3.4", false},
        {"1.2.3.4.5", "1.2.3.4", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DenyEntryMatches(c.entry, c.address), c.denied) << c.entry << " / " << c.address;

    const QList<AccessEntry> list = {AccessEntry::named("9.9.9.9"), AccessEntry::named("10.1.")};
    EXPECT_EQ(FindDenyEntry(list, "10.1.5.5"), 1);
    EXPECT_EQ(FindDenyEntry(list, "9.9.9.99"), -1);
}

TEST(HostRulesTest, OwnProfileChecks)
{
    // The email needs at least four characters: "a@." has three and fails, "a@b." just passes. A
    // name or password of blanks counts as missing. The empty fallback turns an unexpected pass
    // into an ordinary mismatch.
    EXPECT_EQ(OwnProfileProblem("a@.", "ann", "pw").value_or(""),
              "Can't Connect.  The Email Address In Your Session Profile Is Invalid!");
    EXPECT_FALSE(OwnProfileProblem("a@b.", "ann", "pw").has_value()); // four characters pass
    EXPECT_EQ(OwnProfileProblem("ann@x.org", "  ", "pw").value_or(""),
              "Can't Connect.  There's No User Name Entered In Your Session Profile!");
    EXPECT_EQ(OwnProfileProblem("ann@x.org", "ann", " ").value_or(""),
              "Can't Connect.  There's No Password Entered In Your Session Profile!");
}

// The tag is the text up to and including the first colon, provided that colon is no further than
// position 13, counted from 1. Twelve letters and a colon still qualify, thirteen do not, and text
// without a colon has no tag.
TEST(HostRulesTest, OtherVersionTags)
{
    EXPECT_EQ(OtherVersionTag("NOXPHONE1.0:NOX_TEXT~!x~@~@").value_or("-"), "NOXPHONE1.0:");
    EXPECT_EQ(OtherVersionTag("NOXPHONE1.1:").value_or("-"), "NOXPHONE1.1:");
    EXPECT_EQ(OtherVersionTag("ABCDEFGHIJKL:x").value_or("-"), "ABCDEFGHIJKL:"); // position 13
    EXPECT_FALSE(OtherVersionTag("ABCDEFGHIJKLM:x").has_value());                // position 14
    EXPECT_FALSE(OtherVersionTag("GET / HTTP/1.0").has_value());
    EXPECT_EQ(HostUserCountTitle(3), " 3 User(s)");
}

TEST(AbbreviationTest, Table)
{
    struct Case {
        const char *text;
        const char *expanded; // nullptr: unchanged
    };
    // The whole text has to be the abbreviation, in upper or lower case. Nothing is trimmed, so a
    // leading blank or a following word leaves it unchanged.
    const Case cases[] = {
        {"brb", "says 'be right Back...'"},
        {"BrB", "says 'be right Back...'"},
        {"<g>", "is grinning."},
        {"g", "is grinning."},
        {"sec...", "says 'wait a second...'"},
        {"YMMV", "says 'your mileage may vary...'"},
        {" brb", nullptr},
        {"brb now", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        QString text = c.text, copy;
        // The text is replaced in place and the second argument receives what was typed, even when
        // nothing was expanded.
        ExpandAbbreviation(text, copy);
        EXPECT_EQ(copy, c.text);
        EXPECT_EQ(text, c.expanded ? QString(c.expanded) : QString(c.text)) << c.text;
    }
}
