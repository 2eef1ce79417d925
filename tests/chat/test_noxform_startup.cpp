// The main window's start-up, first activation, layout file and shut-down, driven through the real
// window on a fresh data folder.
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include "noxform_test_support.h"
#include "shared/InitialForm.h"
#include "shared/Startup.h"
#include "shared/SystemColours.h"

using namespace nox;
using nox::testing::MainWindowFixture;
using nox::testing::readBytes;
using nox::testing::writeBytes;

namespace {

// Takes the main window through its life on a fresh data folder: the folders and files made at
// start, the welcome question, the splash hand-over, the layout file and the closing sequence.
// Files and scripted answers are prepared before start(), which reads them. Layout tests then
// compare the live fonts, colours and sizes with the file, or close the window and compare the
// bytes written. Shut-down tests follow the host, the tool windows and the programEnds count while
// the window closes.
const QString Welcome = QStringLiteral(
    "Welcome to NoxTalk!  Before connecting you'll need to enter your Email Address, a User Name, and a Password "
    "into your Session Profile.  Do you want to do that now? ");

// Adds nothing to the fixture and does not call start() itself: each test has to lay out its
// profile, layout file or answers first.
class MainWindowStartup : public MainWindowFixture {};

TEST_F(MainWindowStartup, FirstStartOnAnEmptyDataFolder)
{
    start();

    for (const char *folder : {"nxefiles", "mailfles", "mailfles/folder", "mailfles/new", "mailfles/self", "ftpfiles",
                               "download"})
        EXPECT_TRUE(QFileInfo(path(QLatin1String(folder))).isDir()) << folder;
    for (const char *file : {"nxefiles/nxwin.nxl", "nxefiles/shorthnd.nxl", "nxefiles/browpath.nxl"}) {
        EXPECT_TRUE(QFileInfo::exists(path(QLatin1String(file)))) << file;
        // The files are created but left empty, so a layout file without lines is the normal state
        // of a first start.
        EXPECT_EQ(QFileInfo(path(QLatin1String(file))).size(), 0) << file;
    }
    EXPECT_GT(QFileInfo(path("nxefiles/noxtalk.cfg")).size(), 0); // the sound defaults
    // The new profile file is exactly one record long, although nothing has been entered yet.
    EXPECT_EQ(QFileInfo(path("nxefiles/noxext.nxl")).size(), SessionProfile::RecordLength);
    EXPECT_TRUE(OwnProfileIncomplete());

    // The welcome question, answered by its default button (Cancel): no profile dialog.
    ASSERT_EQ(boxes.calls().size(), 1);
    const MsgBoxCall &q = boxes.calls().first();
    EXPECT_EQ(q.text, Welcome);
    EXPECT_EQ(q.title, "NoxConference");
    EXPECT_EQ(q.buttons, MsgButtons::OKCancel);
    EXPECT_EQ(q.icon, MsgIcon::Question);

    // The status pane's first lines, and the host loaded but neither shown nor listening.
    EXPECT_EQ(form->statusText(), "  \r\n  \r\n  \r\n  NoxTalk: Ready.\r\n");
    ASSERT_NE(HostWindow(), nullptr);
    EXPECT_FALSE(HostWindow()->isVisible());
    EXPECT_FALSE(HostWindow()->host().IPD1.isListening());
    EXPECT_FALSE(form->IPPort1->isConnected());
    EXPECT_TRUE(QFileInfo(path("nxcfiles")).isDir());
    // The font depends on what the machine has installed, so one of several candidates is
    // accepted.
    EXPECT_TRUE(QStringList({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}).contains(FixedFontName))
        << FixedFontName;
    EXPECT_TRUE(QStringList({"Arial", "Liberation Sans"}).contains(ProportionalFontName)) << ProportionalFontName;
    EXPECT_EQ(CurrentMailFolder, "MAIN");
    EXPECT_EQ(FtpLocalMask, "*.*");
    EXPECT_EQ(WindowsFolder, QDir::homePath() + "/");
    EXPECT_EQ(form->windowTitle(), "NoxConference");
    EXPECT_EQ(form->property("tag").toString(), "MainNox");
    EXPECT_FALSE(IsBusy());
}

TEST_F(MainWindowStartup, WelcomeQuestionOkOpensTheProfileDialog)
{
    // The answer is queued before start() because the question comes up during it; without one the
    // default button, Cancel, is taken.
    boxes.answer(MsgResult::OK);
    QString dialogTitle;
    QTimer poll;
    // The dialog is modal and may hold up the code that opened it. The timer is served by
    // whichever event loop is running, so it can find the dialog and close it from inside.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogTitle = d->windowTitle();
            d->reject();
        }
    });
    poll.start(20);
    start();
    // The dialog may open only after start() has returned, so the test waits for its title instead
    // of reading it at once.
    EXPECT_TRUE(WaitUntil([&] { return !dialogTitle.isEmpty(); }, 3));
    EXPECT_EQ(boxes.calls().size(), 1);
    EXPECT_FALSE(dialogTitle.isEmpty());
}

TEST_F(MainWindowStartup, CompleteProfileAsksNothing)
{
    writeCompleteProfile();
    start();
    EXPECT_TRUE(boxes.calls().isEmpty());
    // Trimmed, so that padding in the stored field does not matter.
    EXPECT_EQ(Trim(OwnProfile.UserName), "alice");
    EXPECT_EQ(OwnProfile.Password.trimmed(), "secret"); // from the credential store
}

TEST_F(MainWindowStartup, StatusLinesFromBeforeTheWindowAreKept)
{
    ShowStatus(QStringLiteral("NoxTalk: early line\r\n"));
    start();
    // A line reported before the window exists is held back and put first, with the same two
    // leading blanks as a later one.
    EXPECT_TRUE(form->statusText().startsWith("  NoxTalk: early line\r\n")) << form->statusText();
}

TEST_F(MainWindowStartup, SplashHandsOverToTheMainWindowWhichClosesIt)
{
    // The splash opens the main window through this launcher. The replacement also stores the
    // window in the fixture's pointer, and the earlier launcher is put back below so that other
    // tests are not affected.
    const auto previous = SetMainWindowLauncher([this] {
        form = MainForm();
        form->show();
    });
    BaseFolder.clear(); // the splash settles it: the program's folder is writable
    QPointer<InitialForm> splash = new InitialForm;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    EXPECT_TRUE(WaitUntil([&] { return MainWindowActivated && !IsBusy(); }, 5));
    SetMainWindowLauncher(previous);
    EXPECT_EQ(BaseFolder, QDir(tmp.path()).absolutePath() + "/");
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    // The splash deletes itself on closing, so a null pointer counts as closed just as a hidden
    // window does.
    EXPECT_TRUE(WaitUntil([&] { return splash.isNull() || !splash->isVisible(); }, 2));
    EXPECT_EQ(MainFormIfLoaded(), form.data());
}

// ---- The layout file ----

QByteArray layoutFile(const QStringList &lines)
{
    QByteArray b;
    // The last line gets its line end too, which the byte comparisons rely on; an empty list gives
    // an empty file.
    for (const QString &l : lines)
        b += l.toLatin1() + "\r\n";
    return b;
}

TEST_F(MainWindowStartup, LayoutFileRoundTripIsByteExact)
{
    writeCompleteProfile();
    // Top and left are not whole pixels: they must come back as they were, not rounded.
    const QByteArray saved = layoutFile({" 1234", " 307", " 10500", " 7800", "Liberation Serif", " 14", "-1", " 0",
                                         "-1", " 0", " 255", " 8421504", " 65535"});
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"), saved));
    start();
    EXPECT_EQ(NoxTextFont.FontName, "Liberation Serif");
    EXPECT_FLOAT_EQ(NoxTextFont.FontSize, 14);
    EXPECT_EQ(NoxTextFont.Bold, -1);
    EXPECT_EQ(NoxTextFont.Underline, -1);
    EXPECT_EQ(NoxTextFont.Color, 255);
    EXPECT_EQ(SystemBackColor, 8421504);
    EXPECT_EQ(SystemForeColor, 65535);
    // Sizes are stored in twips, 15 to the pixel here: 10500 / 15 = 700 and 7800 / 15 = 520. The
    // position 1234 would be 82.27 pixels, so it cannot be rebuilt from the window's whole pixels.
    EXPECT_EQ(form->width(), 700);
    EXPECT_EQ(form->height(), 520);
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(readBytes(path("nxefiles/nxwin.nxl")), saved);
}

TEST_F(MainWindowStartup, FractionalFontSizeRoundTrips)
{
    writeCompleteProfile();
    // The style flags are the reverse of those in the previous test, so between the two each flag
    // makes the trip both set and cleared.
    const QByteArray saved = layoutFile({" 0", " 0", " 9600", " 7200", "DejaVu Sans", " 9.75", " 0", "-1", " 0",
                                         "-1", " 16776960", "-1", "-1"});
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"), saved));
    start();
    EXPECT_FLOAT_EQ(NoxTextFont.FontSize, 9.75f);
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(readBytes(path("nxefiles/nxwin.nxl")), saved);
}

TEST_F(MainWindowStartup, FirstCloseWritesThirteenLinesWithTheDefaults)
{
    writeCompleteProfile();
    start();
    ASSERT_TRUE(closeWindow());
    // An unreadable file becomes an empty list, so the count below fails cleanly before a line is
    // indexed.
    const QStringList lines = textfiles::readLines(path("nxefiles/nxwin.nxl")).value_or(QStringList());
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(readBytes(path("nxefiles/nxwin.nxl")).endsWith("\r\n"));
    // The default width of 640 pixels is written as 640 * 15 = 9600 twips.
    EXPECT_EQ(lines[2], Str(PixelsToTwipsX(640)));
    EXPECT_EQ(lines[3], Str(PixelsToTwipsY(480)));
    EXPECT_FALSE(lines[4].isEmpty());                       // the composing pane's font
    EXPECT_EQ(lines[10], Str(NumberFromColor(QBColor(14)))); // yellow
    // With no colour chosen, -1 is written for the background and the foreground.
    EXPECT_EQ(lines[11], "-1");
    EXPECT_EQ(lines[12], "-1");
}

TEST_F(MainWindowStartup, SavedForegroundColourComesBackOnTheNextStart)
{
    writeCompleteProfile();
    const long green = 0x00FF00; // red + 256 * green
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"),
                           layoutFile({" 0", " 0", " 9600", " 7200", "DejaVu Sans", " 10", " 0", " 0", " 0", " 0",
                                       " 65535", "-1", Str(green)})));
    start();
    const QColor c = ColorFromNumber(green);
    EXPECT_EQ(form->ListUsers->palette().color(QPalette::Text), c);
    EXPECT_EQ(form->TextSystem->palette().color(QPalette::Text), c);
    ASSERT_NE(HostWindow(), nullptr);
    EXPECT_EQ(HostWindow()->TextWindow->palette().color(QPalette::Text), c);
    // The saved colour also goes into the discussion font, because appended text carries its own
    // colour and would not follow the pane's palette.
    EXPECT_EQ(DiscussionFont.Color, green);
    form->AppendDiscussion(QStringLiteral("hello"));
    // The pane ends with "hello", so this selects its second l, a character well inside the
    // appended text.
    form->TextReceive->setSelStart(form->TextReceive->Text().size() - 2);
    form->TextReceive->setSelLength(1);
    EXPECT_EQ(form->TextReceive->SelColor(), c);
}

TEST_F(MainWindowStartup, SavedBackgroundColourComesBackOnThePanes)
{
    writeCompleteProfile();
    const long grey = 8421504;
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"),
                           layoutFile({" 0", " 0", " 9600", " 7200", "DejaVu Sans", " 10", " 0", " 0", " 0", " 0",
                                       " 65535", Str(grey), "-1"})));
    start();
    const QColor c = ColorFromNumber(grey);
    // Base is the palette role that text and list widgets paint their background with. The host's
    // own pane is included, as it must follow the same setting.
    for (QWidget *w : {static_cast<QWidget *>(form->ListUsers), static_cast<QWidget *>(form->TextSystem),
                       static_cast<QWidget *>(form->TextReceive), static_cast<QWidget *>(form->TextToSend),
                       static_cast<QWidget *>(HostWindow()->TextWindow)})
        EXPECT_EQ(w->palette().color(QPalette::Base), c) << w->objectName().toStdString();
}

TEST_F(MainWindowStartup, ClosingWhileMinimisedLeavesTheLayoutFileAsItWas)
{
    writeCompleteProfile();
    const QByteArray saved = layoutFile({" 150", " 150", " 9000", " 6000", "DejaVu Sans", " 10", " 0", " 0", " 0",
                                         " 0", " 65535", "-1", "-1"});
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"), saved));
    start();
    // The file describes 600 by 400 pixels. A save at this size would write 10500 and 7500, so a
    // wrong write could not go unnoticed.
    form->resize(700, 500); // would be written if the window were not minimised
    form->setWindowState(Qt::WindowMinimized);
    // Checked first, because a platform that ignored the request would make the rest test an
    // ordinary close.
    ASSERT_TRUE(form->isMinimized());
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(readBytes(path("nxefiles/nxwin.nxl")), saved);
}

TEST_F(MainWindowStartup, ShortLayoutFileKeepsTheDefaultsOfTheMissingLines)
{
    writeCompleteProfile();
    // The file stops after the font name, so the size, flags and three colours have no line. What
    // is present is used, and the absent values keep their defaults instead of turning into zero.
    ASSERT_TRUE(writeBytes(path("nxefiles/nxwin.nxl"), layoutFile({" 0", " 0", " 9600", " 7200", "DejaVu Sans"})));
    start();
    EXPECT_EQ(NoxTextFont.FontName, "DejaVu Sans");
    EXPECT_EQ(NoxTextFont.Color, NumberFromColor(QBColor(14)));
    EXPECT_EQ(SystemBackColor, -1);
    EXPECT_EQ(SystemForeColor, -1);
}

// ---- Shut-down ----

class RefusingWindow : public QWidget {
public:
    bool refuse = true;
    // Counts refused and accepted requests alike, which shows whether an exit asked the window
    // again.
    int asked = 0;

protected:
    // An ignored close event keeps the window open and makes its close() return false, which is
    // how a tool window can veto the exit.
    void closeEvent(QCloseEvent *e) override
    {
        ++asked;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

TEST_F(MainWindowStartup, ToolWindowThatRefusesCancelsTheExit)
{
    writeCompleteProfile();
    start();
    auto *mail = new RefusingWindow;
    mail->setWindowTitle("NoxEmail");
    mail->show();
    // Registering is what makes the main window ask this window during its own closing.
    form->registerToolWindow(ToolWindow::Mail, mail);
    boxes.clear();

    // close() is called directly because the window is expected to survive and be examined
    // afterwards.
    EXPECT_FALSE(form->close());
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mail->asked, 1);
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "There are open windows you need to close before exiting.");
    // The tool windows are asked before anything that cannot be taken back: the layout file is
    // still empty, the host is loaded and no shut-down line has been written. A refusal therefore
    // leaves a fully working program.
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(form->isClosing());
    EXPECT_EQ(QFileInfo(path("nxefiles/nxwin.nxl")).size(), 0); // nothing written
    EXPECT_NE(HostWindow(), nullptr);                             // the host still loaded
    EXPECT_FALSE(form->statusText().contains("Shutting Down"));

    // Once the window lets itself be closed, the exit goes through.
    mail->refuse = false;
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(mail->asked, 2);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(HostWindow(), nullptr);
    EXPECT_TRUE(MainWindowClosing);
    // An accepted close only hides this window, since it is not set to delete itself, so the test
    // still owns it.
    delete mail;
}

TEST_F(MainWindowStartup, ShutDownLogsOnTheHostAndEndsTheProgram)
{
    writeCompleteProfile();
    start();
    QStringList hostLog;
    NoxCForm *host = HostWindow();
    ASSERT_NE(host, nullptr);
    // Connected before closing, as the host window is gone by the time the log is examined.
    QObject::connect(&host->host().log(), &HostLogStore::appended, [&](const QString &line, bool) { hostLog << line; });
    QStringList status;
    // The pane disappears with the window, so the lines are collected as they are reported.
    form->StatusLineHook = [&](const QString &l) { status << l; };
    QPointer<NoxForm> f = form;
    ASSERT_TRUE(closeWindow());
    EXPECT_TRUE(status.contains("NoxTalk: Shutting Down Host...\r\n")) << status.join("|");
    EXPECT_FALSE(status.contains("NoxTalk: Disconnecting...\r\n")); // the client was not connected
    EXPECT_TRUE(std::any_of(hostLog.begin(), hostLog.end(), [](const QString &l) {
        return l.startsWith("Host Message: - - [") && l.contains("Shutting Down...");
    })) << hostLog.join("|");
    EXPECT_TRUE(f.isNull());
}

TEST_F(MainWindowStartup, SocketEventsDuringTheShutDownReachNoChatHandler)
{
    writeCompleteProfile();
    start();
    // A lost connection reported while the window closes must not arm the reconnect timer nor
    // write to the closing window.
    QPointer<NoxForm> f = form;
    // Starts as true so that the test fails if the probe below never reaches its check; a window
    // destroyed too early cannot pass as a success.
    bool timerArmed = true;
    QString statusThen;
    // The shot is set before closeWindow() and is meant to go off in the event loop that runs
    // while the window closes.
    QTimer::singleShot(100, [&] {
        if (!f)
            return;
        emit f->IPPort1->Disconnected(10054, QStringLiteral("Connection reset by peer"));
        // Gives handlers queued by the signal a chance to run before their effects are looked for.
        YieldOnce();
        // Events handled during the yield may have destroyed the window, so the pointer is tested
        // again.
        if (f) {
            timerArmed = f->Timer1->isActive();
            statusThen = f->statusText();
        }
    });
    ASSERT_TRUE(closeWindow());
    EXPECT_FALSE(timerArmed);
    // Some text shows that the pane was really read; without this the next check would pass on an
    // empty string.
    EXPECT_FALSE(statusThen.isEmpty());
    EXPECT_FALSE(statusThen.contains("Disconnected")) << statusThen;
}

TEST_F(MainWindowStartup, OpenHelpWindowIsClosedWithTheMainWindow)
{
    writeCompleteProfile();
    start();
    ShowContextHelp(16);
    // The help window has to exist first, otherwise its absence after the close would mean
    // nothing.
    ASSERT_NE(LittleFormWindow(), nullptr);
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(LittleFormWindow(), nullptr);
    EXPECT_EQ(programEnds, 1);
}

} // namespace
