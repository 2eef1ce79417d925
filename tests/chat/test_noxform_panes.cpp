// The status pane, the discussion pane, the banner and the composing pane's focus.
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

#include "noxform_test_support.h"
#include "platform/palette.h"
#include "shared/SystemColours.h"

using namespace nox;
using nox::testing::MainWindowFixture;

namespace {

// Feeds text, sounds, banner moves and focus requests to a running main window and checks what its
// panes then hold. SetUp writes a complete profile before start(), since an incomplete one brings
// up the welcome question, and clears the sound record afterwards, so that each test counts from
// zero. Text reaches the panes through ShowStatus, AppendDiscussion and AppendDiscussionRtf; it is
// read back as plain text, and its formats through a selection. The arrival-sound cases run on the
// same set-up with their own values of the switch and the sound file.
class MainWindowPanes : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeCompleteProfile();
        start();
        // Set after start(), so that nothing the start-up does to this setting decides whether a
        // test hears a sound.
        NotifySound = 1;
        sounds->played.clear();
    }
    QString discussion() const { return form->TextReceive->Text(); }
    void makeNotifySound() { ASSERT_TRUE(nox::testing::writeBytes(path("notify2.wav"), "RIFF")); }
};

TEST_F(MainWindowPanes, StatusLinesAreAppendedWithTwoBlanks)
{
    // Start-up has already written lines of its own, so the expected text is built on what the
    // pane holds now.
    const QString before = form->statusText();
    ShowStatus(QStringLiteral("NoxTalk: one\r\n"));
    ShowStatus(QStringLiteral("NoxEmail: two\r\n"));
    EXPECT_EQ(form->statusText(), before + "  NoxTalk: one\r\n  NoxEmail: two\r\n");
}

TEST_F(MainWindowPanes, StatusPanePastItsLimitKeepsTheNewestLinesFromALineStart)
{
    form->TextSystem->clear();
    // 100 numbered lines of 62 characters: 6200 characters in all.
    QStringList lines;
    // The label takes 18 characters, padding brings it to 58 and the line end to 60; the two
    // blanks the pane puts in front make 62.
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("NoxTalk: line %1 ").arg(i, 3, 10, QLatin1Char('0')).leftJustified(58, u'.') + "\r\n";
    for (const QString &l : lines)
        ShowStatus(l);
    // Cutting happens before appending: the pane passed 6000 while the last lines came in.
    const QString pane = form->statusText();
    // With 96 lines the pane holds 5952 characters and with 97 it holds 6014. The next append
    // therefore cuts first, to 64 whole lines (3968), and the last three lines bring it to 4154.
    // The bound is the most a pane can reach when the check comes before the append: 6000 plus one
    // line of 62.
    EXPECT_LE(pane.size(), 6000 + 2 + lines.last().size());
    EXPECT_TRUE(pane.endsWith("  " + lines.last())) << pane.right(80);
    EXPECT_TRUE(pane.startsWith("  NoxTalk: line ")) << pane.left(40);
    EXPECT_FALSE(pane.contains("line 000")); // the oldest are gone
    EXPECT_TRUE(pane.contains("line 098"));  // the newest stay

    // One more line: the pane holds the newest 4000 characters or less before it, from a line start.
    form->TextSystem->clear();
    // The 97th line was added while the pane held 5952, so it went in uncut and leaves the pane
    // just over the limit. The line after it is the one that triggers the cut.
    for (const QString &l : lines.mid(0, 97)) // 97 * 62 = 6014 characters
        ShowStatus(l);
    const QString full = form->statusText();
    ASSERT_GT(full.size(), 6000);
    ShowStatus(QStringLiteral("NoxTalk: newest\r\n"));
    const QString cut = form->statusText();
    EXPECT_TRUE(cut.endsWith("  NoxTalk: newest\r\n"));
    // Taking the new line off the end leaves just what survived the cut.
    const QString kept = cut.left(cut.size() - int(QStringLiteral("  NoxTalk: newest\r\n").size()));
    EXPECT_LE(kept.size(), 4000);
    // Moving on to a line start costs less than one line of 62 characters, so more than 3938 must
    // remain; here it is 64 lines, 3968.
    EXPECT_GT(kept.size(), 4000 - 62);
    // What is kept must be an unchanged tail of the old text, not a rebuilt or reordered one.
    EXPECT_TRUE(full.endsWith(kept));
    EXPECT_TRUE(kept.startsWith("  NoxTalk: line "));
}

TEST_F(MainWindowPanes, StatusPaneUnderItsLimitIsNotCut)
{
    form->TextSystem->clear();
    const QString line = QString(5990, u'x') + "\r\n"; // 5992 characters, then 2 + 11 more
    ShowStatus(line);
    // The pane holds 5994 characters when this line arrives, so nothing is cut, although the total
    // then passes 6000. The limit is compared with the old text alone.
    ShowStatus(QStringLiteral("NoxTalk: a\r\n"));
    EXPECT_EQ(form->statusText(), "  " + line + "  NoxTalk: a\r\n");
}

TEST_F(MainWindowPanes, StatusLinesReachTheStatusHook)
{
    QStringList seen;
    form->StatusLineHook = [&](const QString &l) { seen << l; };
    ShowStatus(QStringLiteral("NoxTalk: bob's System - Ready.\r\n"));
    // The hook receives the line as it was given, without the two blanks that the pane adds.
    EXPECT_EQ(seen, QStringList{"NoxTalk: bob's System - Ready.\r\n"});
}

TEST_F(MainWindowPanes, PlainDiscussionTextGoesToTheEndInTheDiscussionFont)
{
    // Colours are numbers made of red + 256 * green + 65536 * blue, so this cyan is 65280 +
    // 16711680 = 16776960.
    DiscussionFont.Color = int32_t(NumberFromColor(QColor(0, 255, 255)));
    DiscussionFont.Bold = -1;
    form->AppendDiscussion(QStringLiteral("alice: hello"));
    form->TextReceive->setSelStart(0); // the caret elsewhere must not matter
    form->AppendDiscussion(QStringLiteral("bob: <b>not markup</b>"));
    // Two line ends go before every entry, even the first one in an empty pane, and none follows
    // the last. The tags stay visible because plain text is not parsed.
    EXPECT_EQ(discussion(), "\r\n\r\nalice: hello\r\n\r\nbob: <b>not markup</b>");
    form->TextReceive->setSelStart(int(discussion().indexOf("bob")));
    // The Sel calls below report on the selected characters, so the word has to be selected before
    // its format can be read.
    form->TextReceive->setSelLength(3);
    EXPECT_EQ(form->TextReceive->SelColor(), QColor(0, 255, 255));
    EXPECT_EQ(form->TextReceive->SelBold(), true);
    EXPECT_EQ(form->TextReceive->SelIndent(), 100);
    EXPECT_EQ(form->TextReceive->SelAlignment(), RichAlignment::Left);
}

// The discussion only grows, and what it keeps for a line is the line: no record of the
// insertions besides (an undo history would hold one for every line of the run), and one paragraph
// a message, its line ends kept as line ends inside it (each paragraph costs the pane its layout
// for the rest of the run).
TEST_F(MainWindowPanes, TheDiscussionKeepsEveryLineAsOneParagraphAndNoUndoHistory)
{
    form->flushDiscussion();
    const int blocksBefore = form->TextReceive->document()->blockCount();
    QString expected = discussion();
    for (int i = 0; i < 50; ++i) {
        form->AppendDiscussion(QStringLiteral("ann: \r\nline %1\rcr\nlf").arg(i));
        expected += QStringLiteral("\r\n\r\nann: \r\nline %1\r\ncr\r\nlf").arg(i);
    }
    form->flushDiscussion();
    EXPECT_EQ(discussion(), expected);
    EXPECT_EQ(form->TextReceive->document()->blockCount(), blocksBefore + 50);
    const int at = int(expected.lastIndexOf("line 49"));
    form->TextReceive->setSelStart(at);
    form->TextReceive->setSelLength(9);
    EXPECT_EQ(form->TextReceive->SelText(), "line 49\r\n") << "positions count a line end as two";

    for (int i = 0; i < 10; ++i)
        form->AppendDiscussionRtf(QStringLiteral("bob: \r\n~!{\\rtf1 rich %1}\r\n").arg(i));
    EXPECT_TRUE(discussion().contains("rich 9"));
    EXPECT_EQ(form->TextReceive->document()->availableUndoSteps(), 0);
    EXPECT_FALSE(form->TextReceive->document()->isUndoAvailable());
}

struct SoundCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters and
    // digits.
    const char *name;
    bool rich;
    int16_t notify;
    bool fileThere;
    // For a rich case this is the part after the "~!" separator; for a plain case it is the whole
    // line.
    const char *text;
    bool sounds;
};

class MainWindowArrivalSound : public MainWindowPanes, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(MainWindowArrivalSound, PlaysNotify2WhenTheRulesSaySo)
{
    const SoundCase c = GetParam();
    if (c.fileThere)
        makeNotifySound();
    NotifySound = c.notify;
    if (c.rich)
        form->AppendDiscussionRtf(QStringLiteral("bob: ~!") + QString::fromLatin1(c.text) + "\r\n");
    else
        form->AppendDiscussion(QString::fromLatin1(c.text));
    if (c.sounds)
        EXPECT_EQ(sounds->played, QList<QString>{path("notify2.wav")});
    else
        EXPECT_TRUE(sounds->played.isEmpty());
    // A missing sound file or a silent case must not fall back to a beep either.
    EXPECT_EQ(sounds->beeps, 0);
}

// The greeting is silent only on the plain path, and the lower-case name still sounds, so the
// comparison minds case. The switch silences both paths.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowArrivalSound,
    ::testing::Values(SoundCase{"Plain", false, 1, true, "bob: hi", true},
                      SoundCase{"PlainGreeting", false, 1, true, "Welcome to NoxConference!", false},
                      SoundCase{"PlainLowerCaseNameStillSounds", false, 1, true, "noxconference", true},
                      SoundCase{"RichGreetingStillSounds", true, 1, true, "Welcome to NoxConference!", true},
                      SoundCase{"PlainSwitchedOff", false, 0, true, "bob: hi", false},
                      SoundCase{"RichSwitchedOff", true, 0, true, "hi", false},
                      SoundCase{"FileMissing", false, 1, false, "bob: hi", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowPanes, RichDiscussionTextKeepsItsFormattingAfterThePlainSenderLabel)
{
    form->AppendDiscussion(QStringLiteral("first"));
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 plain \\b bold\\b0 , end\\par}");
    // The text before "~!" is the sender label and the text after it is the formatted body. The
    // label is given markup of its own to show that it is not interpreted.
    form->AppendDiscussionRtf(QStringLiteral("{\\b bob}: ~!") + rtf + "\r\n");
    EXPECT_EQ(RtfSender, "{\\b bob}: ");
    const QString text = discussion();
    EXPECT_TRUE(text.startsWith("\r\n\r\nfirst\r\n\r\n{\\b bob}: plain bold, end")) << text;
    const int at = int(text.indexOf("bold"));
    form->TextReceive->setSelStart(at);
    form->TextReceive->setSelLength(4);
    EXPECT_EQ(form->TextReceive->SelBold(), true);
    form->TextReceive->setSelStart(int(text.indexOf("plain")));
    form->TextReceive->setSelLength(5);
    EXPECT_EQ(form->TextReceive->SelBold(), false);
    // The sender label is plain text in the discussion font, not markup.
    form->TextReceive->setSelStart(int(text.indexOf("{\\b bob}")));
    // These three characters are the opening brace, the backslash and the b: they exist in the
    // pane only if the label was inserted literally.
    form->TextReceive->setSelLength(3);
    EXPECT_EQ(form->TextReceive->SelColor(), ColorFromNumber(DiscussionFont.Color));
}

TEST_F(MainWindowPanes, RichPayloadWithoutRtfIsShownAsPlainText)
{
    form->AppendDiscussionRtf(QStringLiteral("bob: ~!<i>hello</i>\r\n"));
    // The line end the receiver added is dropped to its carriage return, which ends the line.
    EXPECT_TRUE(discussion().endsWith("\r\nbob: <i>hello</i>\r\n")) << discussion();
}

TEST_F(MainWindowPanes, BannerGrowsAwayAndComesBack)
{
    ASSERT_FALSE(form->Label2->isHidden());
    // The banner rests at four fifths of its holder's height, in whole pixels: a height of 200
    // gives 160.
    const int restTop = form->PicHolder->height() * 4 / 5;
    EXPECT_EQ(form->Label2->y(), restTop);
    form->SlideBanner(1);
    EXPECT_TRUE(form->Label2->isHidden());
    // The growth has finished by the time the call returns, so the final size can be read at once.
    EXPECT_EQ(form->Label2->font().pointSize(), 72);
    form->SlideBanner(1); // already hidden: nothing
    EXPECT_EQ(form->Label2->font().pointSize(), 72);
    form->SlideBanner(0);
    EXPECT_FALSE(form->Label2->isHidden());
    EXPECT_EQ(form->Label2->font().pointSize(), 12);
    EXPECT_EQ(form->Label2->y(), restTop);
    form->SlideBanner(0); // already shown: nothing
    EXPECT_EQ(form->Label2->font().pointSize(), 12);
}

TEST_F(MainWindowPanes, FocusGoesToTheComposingPaneOnlyWhenTheMainWindowIsActive)
{
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form; }, 2));
    // Focus is put elsewhere first, otherwise the composing pane might hold it already and the
    // check would prove nothing.
    form->TextSystem->setFocus();
    FocusChatInput();
    EXPECT_TRUE(WaitUntil([&] { return form->TextToSend->hasFocus(); }, 1));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }, 2));
    form->TextSystem->setFocus();
    FocusChatInput();
    // hasFocus() would be false here in any case, because the window is inactive. focusWidget()
    // names the child that would get the focus on return, so it shows whether the call moved it.
    EXPECT_NE(form->focusWidget(), form->TextToSend);
}

} // namespace

// A pane that already holds 100,000 lines: a burst of plain and rich lines goes to its end whole,
// in order and in its formats, and the burst sounds once.
TEST_F(MainWindowPanes, ABurstOnAPaneOfAHundredThousandLinesKeepsOrderAndFormats)
{
    QStringList old;
    for (int i = 0; i < 100000; ++i)
        old << QStringLiteral("old line %1").arg(i);
    // The old lines go in with one call, which keeps the preparation out of the append path under
    // test.
    form->TextReceive->setText(old.join(QStringLiteral("\r\n")));
    const QString before = discussion();
    ASSERT_TRUE(before.endsWith("old line 99999"));
    makeNotifySound();
    DiscussionFont.Color = int32_t(NumberFromColor(QColor(255, 255, 0)));
    DiscussionFont.Bold = 0;
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 \\b bold\\b0  tail\\par}");
    const int lines = 2001; // ends on a plain line
    QString expected;
    for (int i = 0; i < lines; ++i) {
        // Every tenth line is rich: 9, 19 and so on up to 1999, which gives 200 rich lines and
        // 1801 plain ones.
        if (i % 10 == 9) {
            form->AppendDiscussionRtf(QStringLiteral("bob: ~!") + rtf + "\r\n");
            // Of the two blanks after \b0 the first only ends the control word, so one remains
            // before "tail". The closing \par adds no line end of its own.
            expected += QStringLiteral("\r\n\r\nbob: bold tail");
        } else {
            form->AppendDiscussion(QStringLiteral("ann: line %1").arg(i));
            expected += QStringLiteral("\r\n\r\nann: line %1").arg(i);
        }
    }
    const QString after = discussion();
    ASSERT_TRUE(after.startsWith(before));
    EXPECT_EQ(after.mid(before.size()), expected);
    EXPECT_EQ(sounds->played.size(), 1) << "one sound for the burst";
    // Formats: the plain lines in the discussion font, the rich text in its own.
    const int plainAt = int(after.lastIndexOf("ann: line 2000"));
    form->TextReceive->setSelStart(plainAt);
    form->TextReceive->setSelLength(4);
    EXPECT_EQ(form->TextReceive->SelColor(), QColor(255, 255, 0));
    EXPECT_EQ(form->TextReceive->SelBold(), false);
    const int boldAt = int(after.lastIndexOf("bold"));
    form->TextReceive->setSelStart(boldAt);
    form->TextReceive->setSelLength(4);
    EXPECT_EQ(form->TextReceive->SelBold(), true);
    // The next burst (after the screen had its turn) sounds again.
    Pause(0.05);
    form->AppendDiscussion(QStringLiteral("ann: later"));
    // The record was not cleared, so the total is one for the burst and one for this line.
    EXPECT_EQ(sounds->played.size(), 2);
}
