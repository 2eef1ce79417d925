// Context help: the help window per topic, its size, modality and the Okay button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "platform/help.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "shared/ContextHelp.h"
#include "shared/LittleForm.h"
#include "shared/core/Globals.h"
#include "shared/core/HelpTopics.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {
// The two hooks let a test count how often the chat input is given the focus and decide whether
// the main window counts as enabled. They capture the fixture, so TearDown removes them after the
// window is closed.
class ContextHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HelpTopic = HelpTopicShown = 0;
        SplitterDragging = HelpDragActive = false;
        focusCalls = 0;
        SetFocusChatInputSink([this] { ++focusCalls; });
        SetMainWindowEnabledHook([this] { return mainEnabled; });
    }
    void TearDown() override
    {
        CloseLittleForm();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetFocusChatInputSink({});
        SetMainWindowEnabledHook({});
    }
    int focusCalls = 0;
    bool mainEnabled = true;
};

// Carries out pending deferred deletions now, since no event loop runs between the steps of a
// test. Without it a replaced window could still exist when the test looks for it.
void flushDeletes()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST_F(ContextHelpTest, SameTopicKeepsTheWindowAnotherReplacesIt)
{
    HelpDragActive = true;
    ShowContextHelp(4);
    EXPECT_FALSE(HelpDragActive);
    LittleForm *first = LittleFormWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(LittleFormOpen);
    EXPECT_EQ(first->windowTitle(), "NoxTalk Chat Help");
    EXPECT_TRUE(first->Label1->text().startsWith("'Connect To A User' Button:\n\n"));
    EXPECT_EQ(HelpTopicShown, 4);

    // The pointer turns null when its window is destroyed. That tells a kept window from a new one
    // even if the new one lands at the same address.
    QPointer<LittleForm> kept = first;
    ShowContextHelp(4);
    flushDeletes();
    EXPECT_EQ(LittleFormWindow(), kept.data());
    ASSERT_FALSE(kept.isNull());

    ShowContextHelp(45);
    flushDeletes();
    EXPECT_TRUE(kept.isNull()) << "the old window is gone";
    ASSERT_NE(LittleFormWindow(), nullptr);
    EXPECT_EQ(LittleFormWindow()->windowTitle(), "NoxFTP Help");
    EXPECT_TRUE(LittleFormWindow()->Label1->text().startsWith("The NoxFTP Local Directory Field:\n\n"));
    EXPECT_TRUE(LittleFormOpen);
    EXPECT_EQ(HelpTopicShown, 45);
}

TEST_F(ContextHelpTest, ADropThatEndsASplitterDragShowsNothing)
{
    // The end of a splitter drag takes precedence over the help drag: the call only clears the
    // flag, and the topic stays 0. The same call a second time then opens the window.
    SplitterDragging = true;
    HelpDragActive = true;
    ShowContextHelp(17);
    EXPECT_FALSE(SplitterDragging);
    EXPECT_EQ(LittleFormWindow(), nullptr);
    EXPECT_EQ(HelpTopic, 0);
    ShowContextHelp(17);
    EXPECT_NE(LittleFormWindow(), nullptr);
}

TEST_F(ContextHelpTest, ModalTopicsBlockUntilOkay)
{
    for (int topic : {60, 61, 70}) {
        SCOPED_TRACE(topic);
        bool sawModal = false;
        // The click must be queued before the window opens, because ShowContextHelp does not
        // return while a modal window is up. The timer fires inside the window's own event loop.
        QTimer::singleShot(0, [&] {
            LittleForm *f = LittleFormWindow();
            ASSERT_NE(f, nullptr);
            sawModal = f->isVisible() && QApplication::activeModalWidget() == f;
            QTest::mouseClick(f->ComOkay, Qt::LeftButton);
        });
        ShowContextHelp(topic); // returns only once the window is closed
        EXPECT_TRUE(sawModal);
        EXPECT_EQ(LittleFormWindow(), nullptr);
        EXPECT_FALSE(LittleFormOpen);
        // Closing the window does not reset the topic that was shown last.
        EXPECT_EQ(HelpTopicShown, topic);
    }
    ShowContextHelp(25);
    EXPECT_EQ(LittleFormWindow()->windowModality(), Qt::NonModal);
}

TEST_F(ContextHelpTest, WindowGrowsWithTheTextAndKeepsTheButtonUnderIt)
{
    auto measure = [](int topic) {
        ShowContextHelp(topic);
        LittleForm *f = LittleFormWindow();
        EXPECT_NE(f, nullptr);
        const QRect label = f->Label1->geometry();
        const QRect button = f->ComOkay->geometry();
        EXPECT_EQ(label.width(), TwipsToPixelsX(LittleForm::LabelWidthTwips));
        // QRect::bottom() is the last row inside the label, so one is added to get the first row
        // below it. A label at top 10 with height 50 has bottom 59, and the gap is measured from
        // 60.
        EXPECT_EQ(button.top() - (label.bottom() + 1), TwipsToPixelsY(200));
        // The 1000 twips hold all the space around the label and the button. The 200 between them
        // are part of it, which leaves about 800 for the rest.
        EXPECT_EQ(f->height(), label.height() + button.height() + TwipsToPixelsY(1000));
        // The label must be at least as high as its wrapped text needs at this fixed width, or the
        // last lines would be cut off.
        EXPECT_GE(label.height(), f->Label1->heightForWidth(label.width()));
        return f->height();
    };
    const int small = measure(25);
    const int large = measure(71);
    EXPECT_GT(large, small + 100);
}

TEST_F(ContextHelpTest, OkayOnAChatTopicFocusesTheComposingPaneWhenTheMainWindowIsEnabled)
{
    // Focus moves only for a chat topic while the main window is enabled. Topic 7 appears with
    // both states, while 25 and 44 lie among the NoxEmail and NoxFTP topics and leave the focus
    // alone. Topic 70 counts as chat here although its window has a title of its own.
    struct Case {
        int topic;
        bool enabled;
        int focus;
    } cases[] = {{7, true, 1}, {62, true, 1}, {70, true, 1}, {25, true, 0}, {7, false, 0}, {44, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic);
        focusCalls = 0;
        mainEnabled = c.enabled;
        // A modal topic needs its click queued beforehand, as the call blocks; the others return
        // at once and are clicked afterwards.
        if (HelpTopicIsModal(c.topic)) {
            QTimer::singleShot(0, [] { QTest::mouseClick(LittleFormWindow()->ComOkay, Qt::LeftButton); });
            ShowContextHelp(c.topic);
        } else {
            ShowContextHelp(c.topic);
            QTest::mouseClick(LittleFormWindow()->ComOkay, Qt::LeftButton);
            flushDeletes();
        }
        EXPECT_EQ(focusCalls, c.focus);
        EXPECT_EQ(LittleFormWindow(), nullptr);
        EXPECT_FALSE(LittleFormOpen);
    }
}

TEST(HelpTopics, TitlesHeadingsAndTextShape)
{
    // Most rows sit where the title changes, such as 21 and 22, 39 and 40, or 56 and 57, so a
    // range that is off by one shows up.
    struct Case {
        int topic;
        const char *title;
        const char *heading;
    } cases[] = {
        {1, "NoxTalk Chat Help", "'Bye' Button:"},
        {21, "NoxTalk Chat Help", "The 'Help' Button:"},
        {22, "NoxEmail Help", "The NoxEmail 'Add' Button:"},
        {39, "NoxEmail Help", "The NoxEmail Message Window:"},
        {40, "NoxFTP Help", "The NoxFTP 'Add' Button:"},
        {56, "NoxFTP Help", "The NoxFTP Up/Download Buttons:"},
        {57, "NoxEmail Help", "The NoxEmail Message List Box:"},
        {60, "NoxFile Viewers Help", "Defining NoxFile Viewers:"},
        {61, "NoxEmail Help", "The NoxEmail 'Clear Mail' Check Box:"},
        {62, "NoxTalk Chat Help", "The 'NoxTalk' Button:"},
        {63, "NoxEmail Help", "The NoxEmail Sessions List:"},
        {69, "NoxTalk Chat Help", "'Action' Button:"},
        {70, "NoxTalk Shorthand Dictionary", "Shorthand:"},
        {71, "NoxText Feature", "NoxText:"},
        {72, "NoxEmail Help", "The NoxEmail 'File It' Button:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_EQ(HelpTopicTitle(c.topic), c.title);
        EXPECT_EQ(HelpTopicHeading(c.topic), c.heading);
    }
    for (int t = 1; t <= HelpTopicCount; ++t) {
        SCOPED_TRACE(t);
        const QString text = HelpTopicText(t);
        ASSERT_TRUE(text.startsWith(HelpTopicHeading(t) + "\n\n"));
        // The 2 skips the blank line's two newlines between heading and body.
        const QString body = text.mid(HelpTopicHeading(t).size() + 2);
        EXPECT_FALSE(body.trimmed().isEmpty());
        EXPECT_FALSE(body.contains("\n\n\n"));
        EXPECT_FALSE(body.endsWith('\n'));
        // The note is the last paragraph and must be in square brackets from its first character
        // to the end of the text.
        const bool bracketNote = body.section("\n\n", -1).startsWith('[') && body.endsWith(']');
        EXPECT_EQ(bracketNote, t <= 10) << "only the main window's buttons 1 to 10 end with when they are active";
    }
    EXPECT_EQ(HelpTopicText(71).mid(HelpTopicHeading(71).size() + 2).split("\n\n").size(), 5);
    EXPECT_NE(HelpTopicText(59), HelpTopicText(39));
    // Topics 58 and 61 share their whole text, heading included.
    EXPECT_EQ(HelpTopicText(61), HelpTopicText(58));
    // Numbers just below and just past the topics give empty text.
    EXPECT_EQ(HelpTopicText(0), "");
    EXPECT_EQ(HelpTopicText(73), "");
}

TEST(OpenHelpFile, ShowsTheContentsPageForTheEmptyProbeFileAndTheTextOfARealOne)
{
    QTemporaryDir dir;
    BaseFolder = dir.path() + "/";
    {
        // Opening for writing and leaving the block creates a file of zero bytes. It exists, so no
        // message appears, but it has nothing to show and the built-in page is used.
        QFile f(BaseFolder + "noxtalk.hlp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    OpenHelpFile();
    ASSERT_NE(HelpViewerWindow(), nullptr);
    EXPECT_TRUE(HelpViewerWindow()->isVisible());
    const QString page = HelpViewerText()->toPlainText();
    for (int t : {1, 40, 60, 70, 71, 72})
        EXPECT_TRUE(page.contains(HelpTopicHeading(t))) << t;
    EXPECT_TRUE(page.contains("only works on users who are logged on to your own system"));

    {
        QFile f(BaseFolder + "noxtalk.hlp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Our own help text.\r\n<b>not markup</b>\r\n");
    }
    OpenHelpFile();
    // The file is shown as plain text: the tags stay visible, and each carriage return and newline
    // pair becomes one newline.
    EXPECT_EQ(HelpViewerText()->toPlainText(), "Our own help text.\n<b>not markup</b>\n");

    // The script records message boxes, so the missing file can be checked without anyone pressing
    // a button.
    MsgBoxScript script;
    QFile::remove(BaseFolder + "noxtalk.hlp");
    OpenHelpFile();
    ASSERT_EQ(script.calls().size(), 1);
    EXPECT_TRUE(script.calls().first().text.contains("noxtalk.hlp"));
    CloseHelpViewer();
    BaseFolder.clear();
}
