// Sending users surfing (the prompt's proposal, the frame) and opening a received address: only
// an absolute http(s) address, as the browser's one argument.
#include "users_test_support.h"

#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include "chat/core/UserRooms.h"
#include "platform/core/launch.h"

using namespace nox;
using namespace nox::testing;

namespace {

// Runs with BrowserPath set to a script in the fixture's folder, so a launch leaves a file to read
// instead of opening a page. The strings at the end of the class carry results out of the prompt's
// timer callback into the test body.
class SurfTest : public UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        // A fake browser that writes its argument count and arguments, one a line.
        browser = path("fakebrowser.sh");
        // The script creates this file when it runs, so its content proves what was launched, and
        // with how many arguments.
        argsFile = path("browser-args.txt");
        // "$@" in quotes keeps an argument whole whatever it contains; an address split in two
        // would show as a count of 2 on the first line.
        ASSERT_TRUE(writeBytes(browser, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile + "'\n").toUtf8()));
        // Adds the owner's execute bit to the permissions already there; without it the script
        // could not be started as a program.
        QFile::setPermissions(browser, QFile::permissions(browser) | QFileDevice::ExeOwner);
        BrowserPath = browser;
        BrowserKind = 0;
    }

    // Answers the surf prompt when it shows: reads its preset, then types `text` and presses OK
    // (or Cancel when ok is false).
    void answerSurfPrompt(const QString &text, bool ok)
    {
        // Call this before the click that opens the prompt: the tests read promptTitle and preset
        // right after that click, so the answer must come from the event loop while the click is
        // still being handled.
        auto *timer = new QTimer(form);
        timer->setInterval(20);
        // text and ok are captured by value because this function returns before the first tick.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, text, ok] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *prompt = qobject_cast<InputForm *>(w);
                if (!prompt || !prompt->isVisible())
                    continue;
                // Stopped before the click so that no further tick answers again. deleteLater
                // leaves the timer, and with it this lambda's captures, alive until the callback
                // has returned.
                timer->stop();
                timer->deleteLater();
                // Read before setText below overwrites the proposal.
                preset = prompt->TextInput->text();
                promptTitle = prompt->windowTitle();
                // A null text keeps the proposal and accepts it as it stands; an empty but
                // non-null one would clear the field.
                if (!text.isNull())
                    prompt->TextInput->setText(text);
                (ok ? prompt->ComOkay : prompt->Command1)->click();
                return;
            }
        });
        timer->start();
    }

    QString browser, argsFile, preset, promptTitle;
};

} // namespace

TEST(SurfRules, ProposalAndReceivedAddressChecks)
{
    EXPECT_EQ(SurfProposalFromClipboard("  https://example.org/a?b=1  "), "https://example.org/a?b=1");
    EXPECT_EQ(SurfProposalFromClipboard("http://example.org"), "http://example.org");
    // Each of these gives an empty proposal. The two-line text is refused whole, not cut down to
    // its first line.
    for (const char *bad : {"", "hello world", "ftp://example.org/", "file:///etc/passwd", "example.org",
                            "http://example.org/\nsecond line", "javascript:alert(1)"})
        EXPECT_EQ(SurfProposalFromClipboard(bad), "") << bad;

    struct Case {
        const char *received;
        const char *opened; // "" = refused
    } cases[] = {
        {"\"http://example.org/page\"", "http://example.org/page"},
        {"\"https://example.org/a?b=c\"", "https://example.org/a?b=c"},
        {"https://example.org/", "https://example.org/"},
        {"\"HTTP://Example.org/\"", "HTTP://Example.org/"},
        {"\"javascript:alert(1)\"", ""},
        {"\"-x\"", ""},
        {"\"--new-window http://example.org\"", ""},
        {"\"file:///etc/passwd\"", ""},
        {"\"ftp://example.org/file\"", ""},
        {"\"/relative/page.html\"", ""},
        {"\"page.html\"", ""},
        {"\"http:example.org\"", ""},
        {"\"http://\"", ""},
        {"\"http://example.org/a b\"", ""},
        {"\"http://example.org/\r\n-x\"", ""},
        {"\"\"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SurfAddressToOpen(c.received), c.opened) << c.received;

    // The address is quoted and every part, the last included, ends in "~!".
    EXPECT_EQ(SurfPayload("http://a.org", {"bob", "carol"}), "\"http://a.org\"~!bob~!carol~!");
}

TEST_F(SurfTest, AGoodAddressReachesTheBrowserAsItsOneArgument)
{
    feed("NOX_SURF", "\"https://example.org/page?q=1&r=2\"~!bob~!");
    // The shell creates the file before printf fills it, so existence alone is too early; the
    // closing line end marks the output as complete.
    ASSERT_TRUE(WaitUntil([this] { return QFile::exists(argsFile) && readBytes(argsFile).endsWith("\n"); }, 5));
    EXPECT_EQ(readBytes(argsFile), QByteArray("1\nhttps://example.org/page?q=1&r=2\n"));
    EXPECT_FALSE(IncomingSurf);
}

TEST_F(SurfTest, AFloodOfAddressesStartsTheBrowserOncePerSender)
{
    // Launches are counted from here, so entries already in the list do not matter.
    const auto started = LaunchedPrograms().size();
    // Address 0 is opened and 1 to 199 come too soon, which is why the last status line names 199.
    // Carol's address still opens, as the limit is kept for each sender.
    for (int i = 0; i < 200; ++i)
        feed("NOX_SURF", QString("\"https://example.org/%1\"~!bob~!").arg(i));
    feed("NOX_SURF", "\"https://example.org/carol\"~!carol~!");
    EXPECT_EQ(LaunchedPrograms().size(), started + 2) << "one for bob, one for carol";
    // The others are each told in the status pane (which keeps only its last lines).
    EXPECT_TRUE(status().endsWith("NoxSurf: bob Sent Another Address Too Soon. Not Opened: https://example.org/199\r\n"))
        << status().right(300).toStdString();
}

TEST_F(SurfTest, UnsafeAddressesAndOwnSurfsStartNothing)
{
    const auto started = LaunchedPrograms().size();
    // The last payload has an acceptable address and is refused for its sender, alice, the user's
    // own name.
    for (const char *payload : {"\"javascript:alert(1)\"~!bob~!", "\"-x\"~!bob~!", "\"file:///etc/passwd\"~!bob~!",
                                "\"index.html\"~!bob~!", "\"../x\"~!bob~!", "\"http://example.org/\"~!alice~!"})
        feed("NOX_SURF", payload);
    EXPECT_EQ(LaunchedPrograms().size(), started);
    EXPECT_FALSE(QFile::exists(argsFile));
    EXPECT_TRUE(status().contains("NoxSurf: bob Sent An Address That Was Not Opened."));
}

TEST_F(SurfTest, PromptProposesTheClipboardsAddressAndSendsTheFrame)
{
    connectChat();
    feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    // Rows count from 0, so this is bob and carol; they stay selected for all three prompts.
    selectRows({1, 2});
    QApplication::clipboard()->setText("https://example.org/shown");
    answerSurfPrompt(QString(), true);
    QTest::mouseClick(form->ComSurf, Qt::LeftButton);
    EXPECT_EQ(promptTitle, "Send User Surfing...");
    EXPECT_EQ(preset, "https://example.org/shown");
    ASSERT_TRUE(host.waitFor("NOX_SURF"));
    EXPECT_EQ(host.payloads("NOX_SURF"), QStringList{"\"https://example.org/shown\"~!bob~!carol~!"});
    EXPECT_TRUE(form->isEnabled());

    // Text that is no web address is not proposed; what the user types is sent as typed.
    QApplication::clipboard()->setText("just some words");
    // The typed text has no scheme, so it would not be opened on receipt, yet it is sent: the
    // check belongs to the proposal and the receiving side.
    answerSurfPrompt("www.example.org", true);
    form->ComSurf_Click();
    EXPECT_EQ(preset, "");
    ASSERT_TRUE(host.waitFor("NOX_SURF", 2));
    EXPECT_EQ(host.payloads("NOX_SURF").last(), "\"www.example.org\"~!bob~!carol~!");

    // The program's own browser's page comes first.
    NoxForm::OwnBrowserPageHook = [] { return QStringLiteral("http://own.example.org/"); };
    // The clipboard still holds plain words, so the proposal can come only from the hook.
    answerSurfPrompt(QString(), false);
    form->ComSurf_Click();
    EXPECT_EQ(preset, "http://own.example.org/");
    // Gives a frame sent in spite of Cancel time to reach the host before the count is checked.
    Pause(0.1);
    EXPECT_EQ(host.payloads("NOX_SURF").size(), 2); // cancelled: nothing sent
    EXPECT_TRUE(form->isEnabled());
}
