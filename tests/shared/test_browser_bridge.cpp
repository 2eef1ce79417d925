// The bridge to the user's web browser: formats, the peer-address check, and starting a fake
// browser that records the arguments it was given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>

#include "platform/core/launch.h"
#include "platform/core/wait.h"
#include "shared/BrowserBridge.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

// Values from 0 to 65535 keep their own digits, padded to eight upper-case places, as 4660 gives
// 0x00001234. Outside that range the text is 0xFFFFFFFF, so 65536 and -1 look the same.
TEST(BrowserBridgeFormats, FormatDdeHex)
{
    struct Case {
        long long value;
        const char *text;
    } cases[] = {{0, "0x00000000"}, {255, "0x000000FF"}, {4660, "0x00001234"}, {65535, "0x0000FFFF"},
                 {65536, "0xFFFFFFFF"}, {4294967295LL, "0xFFFFFFFF"}, {-1, "0xFFFFFFFF"}};
    for (const Case &c : cases)
        EXPECT_EQ(FormatDdeHex(c.value), c.text) << c.value;
}

TEST(BrowserBridgeFormats, QuoteRuleGivesExactlyOneQuotedAddress)
{
    // The rule drops quotes wherever they stand, then puts one pair around the rest. In the fifth
    // row the quote after x goes and the commas stay, so the text can't end the quoted field
    // early. A lone quote and an empty address both give just the pair.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"http://a.example/", "\"http://a.example/\""},
        {"\"http://a.example/\"", "\"http://a.example/\""},
        {"\"http://a.example/", "\"http://a.example/\""},
        {"http://a.example/\"", "\"http://a.example/\""},
        {"\"http://a.example/x\",,evil\"", "\"http://a.example/x,,evil\""},
        {"\"", "\"\""},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteBrowserAddress(c.in), c.out) << c.in;
}

TEST(BrowserBridgeFormats, DdeItemsKeepTheirFixedFields)
{
    // The address has a quote and a comma inside, which could pass for the end of a field. After
    // quoting, the comma sits within the quotes and the fixed fields behind it keep their places.
    const QString q = QuoteBrowserAddress("\"http://a.example/p\",x\"");
    auto ns = BrowserOpenExchange("c:/netscape/program/netscape.exe", 0, q);
    EXPECT_EQ(ns.application, "Netscape");
    EXPECT_EQ(ns.topic, "WWW_OpenURL");
    EXPECT_EQ(ns.operation, DdeRequest);
    EXPECT_EQ(ns.item, "\"http://a.example/p,x\",,0xFFFFFFFF,0x0");
    auto ie1 = BrowserOpenExchange("c:/ie/iexplore.exe", 1, q);
    EXPECT_EQ(ie1.application, "Iexplore");
    EXPECT_EQ(ie1.operation, DdeExecute);
    EXPECT_EQ(ie1.item, "\"http://a.example/p,x\",,-1,,,,,");
    // Kind 2 puts file: in front of the address, inside the quotes.
    EXPECT_EQ(BrowserOpenExchange("c:/ie/iexplore.exe", 2, q).item, "\"file:http://a.example/p,x\",,-1,,,,,");
    // The kind has to fit the program: iexplore.exe with kind 0 gives an exchange with an empty
    // application.
    EXPECT_TRUE(BrowserOpenExchange("c:/ie/iexplore.exe", 0, q).application.isEmpty());

    // A failed transaction returns a non-zero code and leaves the caller's text alone.
    QString box = "unchanged";
    EXPECT_NE(DdeTransact(box, ns.application, ns.topic, ns.item, ns.operation), 0);
    EXPECT_EQ(box, "unchanged");
}

// An address passes when it starts with http, https or ftp in either case, then :// and something
// after it. Blanks and commas in the path are accepted, but a carriage return is not. A leading
// dash is refused even before http, since a browser could read such an argument as an option.
TEST(BrowserBridgeFormats, IsSafePeerUrl)
{
    struct Case {
        const char *url;
        bool safe;
    } cases[] = {
        {"http://www.example.com/", true},
        {"HTTPS://www.example.com/a?b=c&d", true},
        {"ftp://ftp.example.com/pub/file.zip", true},
        {"http://example.com/a b,c,d", true},
        {"http://user@example.com:8080/x", true},
        {"-new-window", false},
        {"--remote=http://x.example/", false},
        {"-http://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.com", false},
        {"example.com", false},
        {"/usr/bin/xterm", false},
        {"http:example.com", false},
        {"http://", false},
        {"http://exa mple.com\n--x", false},
        {"http://example.com/\r", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSafePeerUrl(c.url), c.safe) << c.url;
}

namespace {
// Each test runs against a scratch folder and a shell script that plays the browser. The bridge
// works on process-wide globals and callbacks, so SetUp gives them known values and TearDown takes
// out the callbacks that point into the fixture.
class FakeBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/data/";
        QDir().mkpath(BaseFolder + "nxefiles");
        argsFile = dir.path() + "/args.txt";
        // The blank in the name would break a start that splits its command line at blanks.
        browser = dir.path() + "/fake browser.sh";
        // A run appends the number of arguments, each argument on its own line, then an end mark.
        // The quoted "$@" keeps an argument with blanks whole, so one argument "a b" is logged as
        // 1, a b, --end--.
        writeScript(browser, "#!/bin/sh\n"
                             "echo \"$#\" >> '" + argsFile.toUtf8() + "'\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + argsFile.toUtf8() + "'; done\n"
                             "echo --end-- >> '" + argsFile.toUtf8() + "'\n");
        BrowserPath = browser;
        BrowserKind = 0;
        IncomingSurf = false;
        BrowserPromptCancelled = false;
        locatorCalls = 0;
        // The counter takes the place of the real prompt, so a test can tell whether the user
        // would have been asked, and onLocate plays his answer.
        previousLocator = SetBrowserLocator([this] {
            ++locatorCalls;
            if (onLocate)
                onLocate();
        });
        SetStatusSink([this](const QString &s) { status << s; });
    }
    void TearDown() override
    {
        // The locator and the status sink both capture this fixture, so they must be gone before
        // it is destroyed.
        SetBrowserLocator(std::move(previousLocator));
        SetStatusSink({});
        BrowserPath.clear();
        IncomingSurf = false;
        BaseFolder.clear();
    }
    static void writeScript(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing flushes the text, so the script is complete before it becomes executable.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The runs of the fake browser so far: one list of arguments per run.
    QList<QStringList> runs(int expected)
    {
        // The file is opened afresh each time because another process writes it. Before the first
        // run it does not exist and reads as empty text.
        auto read = [this] {
            QFile f(argsFile);
            f.open(QIODevice::ReadOnly);
            return QString::fromUtf8(f.readAll());
        };
        // The browser runs on its own, so its log may lag behind the launch. If the wait ends too
        // early, the callers' check on the number of runs fails.
        WaitUntil([&] { return read().count("--end--\n") >= expected; }, 10);
        QList<QStringList> out;
        QStringList lines = read().split('\n');
        while (!lines.isEmpty() && !lines.first().isEmpty()) {
            // The count tells how many lines belong to the run. With 1, a b, --end-- and the empty
            // rest after the last newline, n is 1, the list gets "a b", and mid(2) leaves only the
            // empty text that ends the loop.
            const int n = lines.takeFirst().toInt();
            out.append(lines.mid(0, n));
            lines = lines.mid(n + 1); // the arguments and the end mark
        }
        return out;
    }
    QByteArray browpath()
    {
        QFile f(BaseFolder + "nxefiles/browpath.nxl");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString argsFile;
    QString browser;
    int locatorCalls = 0;
    std::function<void()> onLocate;
    std::function<void()> previousLocator;
    QStringList status;
};
} // namespace

TEST_F(FakeBrowserTest, AnAddressWithBlanksQuotesAndCommasIsExactlyOneArgument)
{
    const QString sent = "\"http://www.example.com/a b,\"c\",d?x=1 2\"";
    OpenUrlInExternalBrowser(sent);
    // The same address goes once as the user's own and once as a peer's, which also passes the
    // address check. Both must reach the browser without quotes and as a single argument.
    IncomingSurf = true;
    OpenUrlInExternalBrowser(sent);
    IncomingSurf = false;
    const auto r = runs(2);
    ASSERT_EQ(r.size(), 2);
    for (const QStringList &args : r)
        EXPECT_EQ(args, QStringList({"http://www.example.com/a b,c,d?x=1 2"}));
    EXPECT_EQ(locatorCalls, 0);
    // A start also saves the browser: two digits for the kind, then the path and a line end.
    EXPECT_EQ(browpath(), "00" + browser.toUtf8() + "\r\n");
}

TEST_F(FakeBrowserTest, UnsafePeerAddressesAreRefusedQuietly)
{
    // The list of launches may hold entries from earlier tests, so only the difference counts.
    const qsizetype before = LaunchedPrograms().size();
    IncomingSurf = true;
    for (const char *a : {"-new-window", "\"--remote=x\"", "file:///etc/passwd", "javascript:alert(1)",
                          "\"-http://x.example/\""})
        OpenUrlInExternalBrowser(a);
    EXPECT_EQ(LaunchedPrograms().size(), before);
    EXPECT_TRUE(status.isEmpty());
    EXPECT_EQ(locatorCalls, 0);
}

TEST_F(FakeBrowserTest, ANonStartableBrowserForAnIncomingSurfFailsWithoutAsking)
{
    // A file that is there but may not be run: it is left exactly as it was.
    const QString notRunnable = dir.path() + "/browser.txt";
    {
        QFile f(notRunnable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a program");
    }
    const qsizetype before = LaunchedPrograms().size();
    IncomingSurf = true;
    // The three paths are a file without execute permission, a file that does not exist, and no
    // path at all. All end in the same status line, because a peer's surf must not open a prompt.
    for (const QString &path : {notRunnable, dir.path() + "/missing-browser", QString()}) {
        BrowserPath = path;
        status.clear();
        OpenUrlInExternalBrowser("http://www.example.com/");
        EXPECT_EQ(locatorCalls, 0);
        ASSERT_EQ(status.size(), 1);
        EXPECT_EQ(status.first(), "NoxSurf: \r\nYou've Been Surfed But NoxTalk Can't Run Your Browser.\r\n");
    }
    EXPECT_EQ(LaunchedPrograms().size(), before);
    QFile f(notRunnable);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Testing whether the path can be started must not write to the file, create the missing one,
    // or save a path that failed.
    EXPECT_EQ(f.readAll(), "not a program");
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing-browser"));
    EXPECT_EQ(browpath(), "<missing>");
}

TEST_F(FakeBrowserTest, WithoutAStartableBrowserTheUserIsAskedUntilHeCancelsOrPicksOne)
{
    BrowserPath = dir.path() + "/missing-browser";
    // A cancel ends the asking after one prompt and makes the launch fail. The flag is cleared
    // again, so it can't count as the answer to a later prompt.
    onLocate = [] { BrowserPromptCancelled = true; };
    bool failed = false;
    LaunchExternalBrowser(failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(locatorCalls, 1);
    EXPECT_FALSE(BrowserPromptCancelled);

    locatorCalls = 0;
    // This time the prompt supplies a path and kind 1, and the address that was waiting is opened
    // with it at once.
    onLocate = [this] {
        BrowserPath = browser;
        BrowserKind = 1;
    };
    BrowserPath.clear();
    OpenUrlInExternalBrowser("http://www.example.com/x");
    EXPECT_EQ(locatorCalls, 1);
    const auto r = runs(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first(), QStringList({"http://www.example.com/x"}));
    EXPECT_EQ(browpath(), "01" + browser.toUtf8() + "\r\n");
}

TEST_F(FakeBrowserTest, ARunningBrowserIsFoundAndNotStartedAgainByLaunch)
{
    const QString sleeper = dir.path() + "/sleeper.sh";
    // With exec, sleep takes over the shell's process, so the pid stays the same and the signal at
    // the end stops the sleep itself.
    writeScript(sleeper, "#!/bin/sh\nexec sleep 20\n");
    BrowserPath = sleeper;
    bool failed = true;
    LaunchExternalBrowser(failed);
    ASSERT_FALSE(failed);
    const qint64 pid = BrowserWindow;
    ASSERT_GT(pid, 0);
    const qsizetype started = LaunchedPrograms().size();

    // The second call finds the process still alive, reports success and adds no launch.
    LaunchExternalBrowser(failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(LaunchedPrograms().size(), started) << "the running browser is used";
    EXPECT_EQ(BrowserWindow, pid);

    WindowHandle w;
    QString whole;
    // A partial search also finds a started program by its file name and hands back the full name.
    EXPECT_TRUE(FindWindowByTitle(w, "sleeper", whole, true));
    EXPECT_EQ(w.pid, pid);
    EXPECT_EQ(whole, "sleeper.sh");
    ::kill(pid_t(pid), SIGTERM);
}

TEST(FindWindowByTitle, OwnWindowsByExactOrPartialTitle)
{
    QWidget bar;
    bar.setWindowTitle("Gadabout Bookmark Bar");
    bar.show();
    WindowHandle w;
    QString whole = "untouched";
    EXPECT_TRUE(FindWindowByTitle(w, "Gadabout Bookmark Bar", whole, false));
    EXPECT_EQ(w.widget.data(), &bar);
    // The last argument is filled only by a partial search; an exact one leaves it as it was.
    EXPECT_EQ(whole, "untouched");
    EXPECT_FALSE(FindWindowByTitle(w, "Bookmark", whole, false));
    // A failed search empties the handle, so the window found before does not linger in it.
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(FindWindowByTitle(w, "gadabout bookmark bar", whole, false)) << "case counts";
    EXPECT_TRUE(FindWindowByTitle(w, "Bookmark", whole, true));
    EXPECT_EQ(whole, "Gadabout Bookmark Bar");
}
