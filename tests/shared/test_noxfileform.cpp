#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeySequence>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs_test_support.h"
#include "platform/core/records.h"
#include "platform/core/rtf.h"
#include "platform/msgbox.h"
#include "platform/richtext.h"
#include "shared/FileDialog.h"
#include "shared/NoxFileForm.h"
#include "shared/core/Globals.h"
#include "shared/core/ShorthandTable.h"
#include "shared/core/ViewerTable.h"

using namespace nox;

namespace {

// Tables, mode and folder are globals, so each test gets an empty folder of its own and cleared
// tables, and leaves none of its data to the next.
class NoxFileFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        BaseFolder = m_dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        clearTables();
    }
    void TearDown() override
    {
        clearTables();
        NoxFileFormMode = 0;
        BaseFolder.clear();
        FileDialogPath.clear();
    }
    // Each table has its count in a separate global, and the two must be reset together to stay in
    // step.
    static void clearTables()
    {
        ViewerTable.clear();
        ViewerCount = 0;
        ShorthandTable.clear();
        ShorthandCount = 0;
    }
    // The mode is stored first because the form takes it from the global when it is built. show()
    // does not block, so the test can go on to drive the form.
    std::unique_ptr<NoxFileForm> open(int mode)
    {
        NoxFileFormMode = int16_t(mode);
        auto f = std::make_unique<NoxFileForm>();
        f->show();
        return f;
    }
    // Makes the row current and selected, as a click would. The row must exist, since item()
    // returns null for any other.
    static void select(QListWidget *list, int row)
    {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
    static void selectAll(RichTextBox *box)
    {
        box->setSelStart(0);
        box->setSelLength(int(box->Text().size()));
    }
    // The paths are put together on each call because BaseFolder is set only in SetUp, after the
    // fixture's members have been constructed.
    QString viewersPath() const { return BaseFolder + "nxefiles/viewers.nxl"; }
    QString shorthandPath() const { return BaseFolder + "nxefiles/shorthnd.nxl"; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(NoxFileFormTest, ViewerModeShowsTheDefaultLineAndCloseWritesIt)
{
    auto f = open(0);
    EXPECT_EQ(f->windowTitle(), "NoxFile Viewers");
    // The caption shows one "&" and marks no mnemonic (a "&" before the blank would make Alt+Space
    // its key and show "Path _File"); a screen reader names the box by it.
    EXPECT_TRUE(QKeySequence::mnemonic(f->Label1->text()).isEmpty()) << f->Label1->text().toStdString();
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(f->TextViewerFile);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(QAccessible::Name), "Path & File Name Of Viewer:");
    EXPECT_EQ(f->Label2->text(), "Extensions For This Viewer (ie: .WAV .TXT...):");
    EXPECT_FALSE(f->Text1->isVisible());
    for (QPushButton *b : f->Command7)
        EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(f->ComBrowse->isVisible());
    EXPECT_EQ(f->lines(), QStringList{DefaultViewerLine()});

    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(ViewerCount, 1);
    EXPECT_EQ(records::count(viewersPath(), 400), 1);
    LoadViewerTable();
    ASSERT_EQ(ViewerCount, 1);
    EXPECT_EQ(ViewerTable[0].Entry, DefaultViewerLine());
}

TEST_F(NoxFileFormTest, AcceptReplacesTheLineWithTheSameProgramOrAppends)
{
    // The first program is a prefix of the second, so a match has to compare the whole path. The
    // third has a blank inside, which must not split it.
    SaveViewerTable({"/usr/bin/a | .txt", "/usr/bin/ab | .gif", "/opt/b c | .doc"});
    auto f = open(0);
    ASSERT_EQ(f->List1->count(), 3);

    struct Step {
        const char *program;
        const char *extensions;
        QStringList expect;
    };
    const Step steps[] = {
        {"  /usr/bin/a  ", " .txt .log ", {"/usr/bin/a | .txt .log", "/usr/bin/ab | .gif", "/opt/b c | .doc"}},
        {"/opt/b c", ".rtf", {"/usr/bin/a | .txt .log", "/usr/bin/ab | .gif", "/opt/b c | .rtf"}},
        {"/usr/bin/new", ".png", {"/usr/bin/a | .txt .log", "/usr/bin/ab | .gif", "/opt/b c | .rtf", "/usr/bin/new | .png"}},
        {"", ".png", {"/usr/bin/a | .txt .log", "/usr/bin/ab | .gif", "/opt/b c | .rtf", "/usr/bin/new | .png"}},
        {"/usr/bin/x", "   ", {"/usr/bin/a | .txt .log", "/usr/bin/ab | .gif", "/opt/b c | .rtf", "/usr/bin/new | .png"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.program);
        f->TextViewerFile->setText(s.program);
        f->TextExtensions->setText(s.extensions);
        QTest::mouseClick(f->ComAccept, Qt::LeftButton);
        EXPECT_EQ(f->lines(), s.expect);
    }
    // A real add empties the boxes; an ignored one leaves them.
    EXPECT_EQ(f->TextViewerFile->text(), "/usr/bin/x");

    // Selecting a line splits it into the boxes.
    select(f->List1, 2);
    // The line "/opt/b c | .rtf" is divided at the separator, and the blanks around it belong to
    // neither box.
    EXPECT_EQ(f->TextViewerFile->text(), "/opt/b c");
    EXPECT_EQ(f->TextExtensions->text(), ".rtf");

    // Edits reach the table and the file only through "Clos&e".
    EXPECT_EQ(ViewerCount, 3);
    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    EXPECT_EQ(ViewerCount, 4);
    LoadViewerTable();
    EXPECT_EQ(ViewerTable[3].Entry, "/usr/bin/new | .png");
}

TEST_F(NoxFileFormTest, RefusesAKeyHoldingTheSeparatorAndOverlongLines)
{
    // Records message boxes instead of showing them, so each refusal can be checked by its
    // wording.
    MsgBoxScript boxes;
    auto f = open(0);
    f->TextViewerFile->setText("/opt/a|b/viewer");
    f->TextExtensions->setText(".txt");
    f->ComAccept_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls()[0].text.contains("\"|\""));
    // Only the default line is there, so the refused entry was not added.
    EXPECT_EQ(f->lines().size(), 1);

    boxes.clear();
    // The extensions box still holds ".txt" from the refused try. The path has 5 + 190 = 195
    // characters, the separator with its blanks adds 3 and the extension 4, which makes 202 and
    // passes the limit of 200.
    f->TextViewerFile->setText("/opt/" + QString(190, u'x'));
    f->ComAccept_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls()[0].text.contains("200"));
    EXPECT_EQ(f->lines().size(), 1);

    // The same check in shorthand mode, where the key is an expression and the message is worded
    // differently.
    auto s = open(1);
    boxes.clear();
    s->TextViewerFile->setText("a|b");
    s->Text1->setText("expansion");
    s->ComAccept_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "A shorthand expression cannot contain \"|\".");
    EXPECT_EQ(s->lines().size(), 1);

    // A text holding the entry terminator (a line of its own or inside a line) is refused.
    for (const QString text : {"first\n~@~@\nlast", "see ~@~@ here"}) {
        SCOPED_TRACE(text.toStdString());
        boxes.clear();
        s->TextViewerFile->setText("cut");
        s->Text1->setText(text);
        s->ComAccept_Click();
        ASSERT_EQ(boxes.calls().size(), 1);
        EXPECT_EQ(boxes.calls()[0].text, "A shorthand entry cannot contain \"~@~@\".");
        EXPECT_EQ(s->lines().size(), 1);
    }
}

TEST_F(NoxFileFormTest, DeleteNeedsASelectedLine)
{
    MsgBoxScript boxes;
    SaveViewerTable({"/usr/bin/a | .txt", "/usr/bin/b | .gif"});
    auto f = open(0);
    // Opening the form selects nothing, so this press may only bring up the message.
    f->ComDelete_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "No Viewer Is Selected.");
    EXPECT_EQ(boxes.calls()[0].title, "NoxConference");
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::OK);

    select(f->List1, 0);
    EXPECT_EQ(f->TextViewerFile->text(), "/usr/bin/a");
    QTest::mouseClick(f->ComDelete, Qt::LeftButton);
    EXPECT_EQ(f->lines(), QStringList{"/usr/bin/b | .gif"});
    // Selecting the line had filled the boxes, and deleting it must empty them again.
    EXPECT_EQ(f->TextViewerFile->text(), "");
    EXPECT_EQ(f->TextExtensions->text(), "");

    // The deletion leaves nothing selected: a second press only tells.
    boxes.clear();
    f->ComDelete_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(f->lines().size(), 1);

    auto s = open(1);
    boxes.clear();
    s->ComDelete_Click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "No Shorthand Expression Is Selected.");
}

TEST_F(NoxFileFormTest, CloseBoxDiscardsTheEdits)
{
    SaveViewerTable({"/usr/bin/a | .txt"});
    // The file's bytes are kept to compare with later. It is closed in between so that it can be
    // opened afresh after the form has gone.
    QFile file(viewersPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    auto f = open(0);
    f->TextViewerFile->setText("/usr/bin/other");
    f->TextExtensions->setText(".png");
    f->ComAccept_Click();
    // Makes sure that the edit did get into the list, otherwise there would be nothing to discard.
    ASSERT_EQ(f->lines().size(), 2);
    f->close();
    EXPECT_EQ(f->result(), QDialog::Rejected);
    // The global table still has its one line: the second existed only in the form's own list.
    EXPECT_EQ(ViewerCount, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(NoxFileFormTest, ShorthandModeEditsRichEntries)
{
    auto f = open(1);
    EXPECT_EQ(f->windowTitle(), "NoxText Shorthand Dictionary");
    EXPECT_EQ(f->Label1->text(), "Shorthand Expression:");
    EXPECT_EQ(f->Label3->text(), "Text To Print When Detected:");
    EXPECT_FALSE(f->TextExtensions->isVisible());
    EXPECT_FALSE(f->ComBrowse->isVisible());
    EXPECT_TRUE(f->Text1->isVisible());
    // The index decides what a button does: 0 bold, 1 italic, 2 underline, 3 smaller, 4 larger, 5
    // colour, 7 font, 8 left, 9 centre, 10 right. Number 6 stays hidden in this mode too.
    ASSERT_EQ(f->Command7.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(f->Command7[i]->isVisible(), i != 6) << i;
    EXPECT_EQ(f->lines(), QStringList{DefaultShorthandEntry()});
    EXPECT_EQ(f->Text1->SelColor(), std::optional<QColor>(QColor(255, 255, 0))); // typing colour
    EXPECT_EQ(f->Text1->SelIndent(), std::optional<int>(100));
    EXPECT_GT(f->Text1->RightMargin(), 0);

    // Selecting the entry shows its rich text.
    select(f->List1, 0);
    EXPECT_EQ(f->TextViewerFile->text(), "greet");
    EXPECT_EQ(f->Text1->Text(), "Hello!  Welcome To My NoxTalk System!");
    // The first six characters are "Hello!", which the default entry holds in italics. Reading
    // them back shows that the box got the formatted text and not just the plain one.
    f->Text1->setSelStart(0);
    f->Text1->setSelLength(6);
    EXPECT_EQ(f->Text1->SelItalic(), std::optional<bool>(true));

    // A new entry: key | the box's RTF | the box's plain text.
    f->TextViewerFile->setText(" brb2 ");
    // The trailing blank tells the two stored forms apart: the plain text is trimmed, while the
    // RTF keeps it. The first four characters, "Back", become a bold run of their own.
    f->Text1->setText("Back in\r\na minute ");
    f->Text1->setSelStart(0);
    f->Text1->setSelLength(4);
    f->Text1->setSelBold(true);
    QTest::mouseClick(f->ComAccept, Qt::LeftButton);
    ASSERT_EQ(f->lines().size(), 2);
    const QString line = f->lines()[1];
    EXPECT_EQ(ShorthandExpression(line), "brb2");
    EXPECT_EQ(ShorthandPlainText(line), "Back in\r\na minute");
    const rtf::Document d = rtf::read(ShorthandRichText(line));
    EXPECT_EQ(d.plainText(), "Back in\r\na minute ");
    EXPECT_TRUE(d.paragraphs[0].runs[0].format.bold);
    // The parts of an entry are separated by that character, so a bare one inside the RTF would
    // cut the entry in the wrong place.
    EXPECT_FALSE(ShorthandRichText(line).contains(u'|'));
    EXPECT_EQ(f->Text1->Text(), "");
    EXPECT_EQ(f->TextViewerFile->text(), "");

    // The same key replaces its line; an all-blank box adds nothing.
    f->TextViewerFile->setText("brb2");
    f->Text1->setText("   ");
    f->ComAccept_Click();
    EXPECT_EQ(f->lines().size(), 2);
    f->Text1->setText("Later");
    f->ComAccept_Click();
    ASSERT_EQ(f->lines().size(), 2);
    EXPECT_EQ(ShorthandPlainText(f->lines()[1]), "Later");

    QTest::mouseClick(f->ComClose, Qt::LeftButton);
    EXPECT_EQ(ShorthandCount, 2);
    // Emptied first, so that the entries checked below can only come from the file.
    ShorthandTable.clear();
    LoadShorthandTable();
    ASSERT_EQ(ShorthandCount, 2);
    EXPECT_EQ(ShorthandTable[0].Text, DefaultShorthandEntry());
    EXPECT_EQ(ShorthandTable[1].Text, f->lines()[1]);
}

TEST_F(NoxFileFormTest, SizeButtonsStayWithinTheirLimits)
{
    auto f = open(1);
    struct Case {
        double size;
        int button;
        double expect;
    };
    // Button 3 takes off 2 points and button 4 adds 2, within 6 to 72. A step that would cross a
    // limit is not taken at all: 7 stays 7 because 5 is too small, and 71 stays 71 because 73 is
    // too large.
    const Case cases[] = {
        {6, 3, 6}, {7, 3, 7}, {8, 3, 6}, {12, 3, 10}, {72, 4, 72}, {71, 4, 71}, {70, 4, 72}, {10, 4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " button " << c.button);
        // New text for each case, so no size carries over from the one before.
        f->Text1->setText("sized text");
        selectAll(f->Text1);
        f->Text1->setSelFontSize(c.size);
        QTest::mouseClick(f->Command7[c.button], Qt::LeftButton);
        EXPECT_EQ(f->Text1->SelFontSize(), std::optional<double>(c.expect));
    }
    // A mixed selection has no size to change.
    f->Text1->setText("ab");
    f->Text1->setSelStart(0);
    f->Text1->setSelLength(1);
    f->Text1->setSelFontSize(10);
    f->Text1->setSelStart(1);
    f->Text1->setSelLength(1);
    f->Text1->setSelFontSize(20);
    selectAll(f->Text1);
    // The selection covers sizes 10 and 20, and a mixed property is reported as nullopt. Neither
    // size button may then touch it.
    ASSERT_EQ(f->Text1->SelFontSize(), std::nullopt);
    f->Command7_Click(4);
    f->Command7_Click(3);
    // The characters are read one at a time, since the whole selection has no single size to
    // report.
    f->Text1->setSelStart(0);
    f->Text1->setSelLength(1);
    EXPECT_EQ(f->Text1->SelFontSize(), std::optional<double>(10));
    f->Text1->setSelStart(1);
    f->Text1->setSelLength(1);
    EXPECT_EQ(f->Text1->SelFontSize(), std::optional<double>(20));
}

TEST_F(NoxFileFormTest, FormatBarTogglesColoursFontsAndAligns)
{
    auto f = open(1);
    RichTextBox *t = f->Text1;
    t->setText("partly bold");
    // Makes only "partly" bold, so that selecting the whole text gives a mixed state.
    t->setSelStart(0);
    t->setSelLength(6);
    t->setSelBold(true);
    selectAll(t);
    f->Command7_Click(0); // mixed counts as off: all bold
    EXPECT_EQ(t->SelBold(), std::optional<bool>(true));
    f->Command7_Click(0);
    EXPECT_EQ(t->SelBold(), std::optional<bool>(false));
    f->Command7_Click(1);
    f->Command7_Click(2);
    EXPECT_EQ(t->SelItalic(), std::optional<bool>(true));
    EXPECT_EQ(t->SelUnderline(), std::optional<bool>(true));

    QColor offered;
    // Takes the place of the colour dialog. It is handed the selection's current colour, here the
    // yellow typing colour, and returns the choice, or nullopt when the user cancels.
    f->pickColor = [&](const QColor &initial) -> std::optional<QColor> {
        offered = initial;
        return QColor(0, 128, 0);
    };
    f->Command7_Click(5);
    EXPECT_EQ(offered, QColor(255, 255, 0));
    EXPECT_EQ(t->SelColor(), std::optional<QColor>(QColor(0, 128, 0)));
    f->pickColor = [](const QColor &) -> std::optional<QColor> { return std::nullopt; };
    f->Command7_Click(5);
    // The second picker cancelled, so the green from the first must still be there.
    EXPECT_EQ(t->SelColor(), std::optional<QColor>(QColor(0, 128, 0)));

    QFont seen;
    // Takes the place of the font dialog and keeps the font it was offered, which must carry the
    // italic and underline set above.
    f->pickFont = [&](const QFont &initial) -> std::optional<QFont> {
        seen = initial;
        QFont chosen("Liberation Serif");
        chosen.setPointSize(20);
        chosen.setStrikeOut(true);
        return chosen;
    };
    f->Command7_Click(7);
    EXPECT_TRUE(seen.italic());
    EXPECT_TRUE(seen.underline());
    EXPECT_EQ(t->SelFontName(), std::optional<QString>("Liberation Serif"));
    EXPECT_EQ(t->SelFontSize(), std::optional<double>(20));
    EXPECT_EQ(t->SelStrikeThru(), std::optional<bool>(true));
    // The chosen font is not italic, so this must be switched off: the whole choice is applied,
    // not only the attributes it turns on.
    EXPECT_EQ(t->SelItalic(), std::optional<bool>(false));

    f->Command7_Click(9);
    EXPECT_EQ(t->SelAlignment(), std::optional<RichAlignment>(RichAlignment::Center));
    f->Command7_Click(10);
    EXPECT_EQ(t->SelAlignment(), std::optional<RichAlignment>(RichAlignment::Right));
    // Left comes last so that it has to undo the right alignment, where at the start it might just
    // have matched the default.
    f->Command7_Click(8);
    EXPECT_EQ(t->SelAlignment(), std::optional<RichAlignment>(RichAlignment::Left));
    EXPECT_EQ(t->Text(), "partly bold");
}

TEST_F(NoxFileFormTest, BrowsePutsTheChosenProgramIntoThePathBox)
{
    auto f = open(0);
    // Extensions of an earlier viewer, which must go when another program is chosen.
    f->TextExtensions->setText(".old");
    {
        // ComBrowse_Click() blocks on the chooser, so the answer has to be arranged beforehand.
        // The path is stored before done() is called, because the handler reads it once the
        // chooser has closed. The block ends this arrangement before the next one is made.
        nox::testing::WhenModal<frmform> chooser([](frmform *w) {
            FileDialogPath = "/opt/viewers/show";
            w->done(QDialog::Accepted);
        });
        f->ComBrowse_Click();
        EXPECT_EQ(chooser.seen(), 1);
    }
    // These globals tell the chooser what to offer. They are set by the browse button, not by the
    // test.
    EXPECT_EQ(FileDialogMode, 11);
    EXPECT_EQ(FileDialogExt, ".exe");
    EXPECT_EQ(f->TextViewerFile->text(), "/opt/viewers/show");
    EXPECT_EQ(f->TextExtensions->text(), "");

    f->TextViewerFile->setText("kept");
    {
        // Cancelled this time: the box must keep its text, even though the first round had put a
        // path into FileDialogPath.
        nox::testing::WhenModal<frmform> chooser([](frmform *w) { w->cmdCancel_Click(); });
        f->ComBrowse_Click();
        EXPECT_EQ(chooser.seen(), 1);
    }
    EXPECT_EQ(f->TextViewerFile->text(), "kept");
}
