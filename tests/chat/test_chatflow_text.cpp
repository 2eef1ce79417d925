// The format bar, the Edit menu, saving the discussion and the panes' key handlers, driven
// through the real main window (no network needed).
#include "chatflow_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QFile>
#include <QLineEdit>

#include "shared/FileDialog.h"

using namespace nox;
using namespace nox::test;

namespace {

// Answers the next file dialog with a name (in FileDialogFolder), or cancels it ("").
void answerFileDialog(QObject *owner, const QString &name, bool selectedOnly = false)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, selectedOnly] {
        auto *dialog = qobject_cast<frmform *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (name.isEmpty()) {
            dialog->cmdCancel->click();
            return;
        }
        dialog->CheckMerge->setChecked(selectedOnly);
        dialog->txtFileName->setText(name);
        dialog->cmdOk->click();
    });
    timer->start();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ChatFlowTest, FormatBarSizesAndStyles)
{
    RichTextBox *pane = form->TextToSend;
    struct SizeCase {
        int index;
        double from;
        double to;
    };
    const SizeCase sizes[] = {{3, 7, 7}, {3, 8, 6}, {4, 70, 72}, {4, 71, 71}};
    for (const SizeCase &c : sizes) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.from));
        pane->setText("sized");
        pane->selectAll();
        pane->setSelFontSize(c.from);
        form->Command7_Click(c.index);
        pane->selectAll();
        EXPECT_EQ(pane->SelFontSize().value_or(-1), c.to);
    }

    // Bold on a partly bold selection makes all of it bold; again makes it plain.
    pane->setText("half bold");
    pane->setSelStart(0);
    pane->setSelLength(4);
    pane->setSelBold(true);
    pane->selectAll();
    ASSERT_FALSE(pane->SelBold().has_value());
    form->Command7_Click(0);
    EXPECT_EQ(pane->SelBold(), std::optional<bool>(true));
    form->Command7_Click(0);
    EXPECT_EQ(pane->SelBold(), std::optional<bool>(false));
    form->Command7_Click(10);
    EXPECT_EQ(pane->SelAlignment(), std::optional<RichAlignment>(RichAlignment::Right));

    // Colour dialog: Cancel changes nothing, OK colours the selection.
    const auto colourBefore = pane->SelColor();
    NoxForm::ColorDialogHook = [](const QColor &) { return std::optional<QColor>(); };
    form->Command7_Click(5);
    EXPECT_EQ(pane->SelColor(), colourBefore);
    NoxForm::ColorDialogHook = [](const QColor &) { return std::optional<QColor>(QColor(0, 0, 255)); };
    form->Command7_Click(5);
    EXPECT_EQ(pane->SelColor(), std::optional<QColor>(QColor(0, 0, 255)));
    NoxForm::ColorDialogHook = nullptr;

    // Font dialog: on a pane with text no colour is offered and NoxTextFont stays; on an empty
    // pane the style (with its colour) becomes NoxTextFont.
    const FontStyle saved = NoxTextFont;
    bool effects = true;
    NoxForm::FontDialogHook = [&effects](const FontStyle &initial, bool withEffects) {
        effects = withEffects;
        FontStyle f = initial;
        f.FontName = "Liberation Serif";
        f.FontSize = 14;
        f.Italic = -1;
        f.Color = 255;
        return std::optional<FontStyle>(f);
    };
    form->Command7_Click(7);
    EXPECT_FALSE(effects);
    EXPECT_EQ(NoxTextFont.FontName, saved.FontName);
    EXPECT_EQ(pane->SelItalic(), std::optional<bool>(true));
    pane->setText(QString());
    form->Command7_Click(7);
    EXPECT_TRUE(effects);
    EXPECT_EQ(NoxTextFont.FontName, "Liberation Serif");
    EXPECT_EQ(NoxTextFont.FontSize, 14.0f);
    EXPECT_EQ(NoxTextFont.Color, 255);
    NoxForm::FontDialogHook = nullptr;
    NoxTextFont = saved;
}

TEST_F(ChatFlowTest, NoxTextSwitchAndReadOnlyPanes)
{
    // Turning NoxText off empties the composing pane even when it holds text.
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    EXPECT_TRUE(form->MenuText->menuAction()->isEnabled());
    EXPECT_TRUE(form->Command7[6]->isChecked());
    form->TextToSend->setText("draft");
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    EXPECT_EQ(form->TextToSend->Text(), "");
    EXPECT_FALSE(form->MenuText->menuAction()->isEnabled());
    EXPECT_FALSE(form->Command7[6]->isChecked());
    EXPECT_EQ(DiscussionFont.Color, PlainTextFont.Color);

    // Typing into the discussion or status pane changes nothing.
    form->TextReceive->setText("kept as it is");
    const QString status0 = status();
    for (QWidget *pane : {static_cast<QWidget *>(form->TextReceive), static_cast<QWidget *>(form->TextSystem)}) {
        QTest::keyClicks(pane, "typed!");
        QTest::keyClick(pane, Qt::Key_Return);
        QTest::keyClick(pane, Qt::Key_Backspace);
        QTest::keyClick(pane, Qt::Key_Delete);
    }
    EXPECT_EQ(form->TextReceive->Text(), "kept as it is");
    EXPECT_EQ(status(), status0);
}

TEST_F(ChatFlowTest, EditMenuCopiesAndPastesTextAndRichText)
{
    form->TextReceive->setText("received words");
    form->TextReceive->setSelStart(0);
    form->TextReceive->setSelLength(8);
    form->MenuFileEdit_Click();
    EXPECT_TRUE(form->MenuEditCopy->isEnabled());
    EXPECT_FALSE(form->MenuEditCRTF->isEnabled()); // plain mode
    EXPECT_TRUE(form->MenuEditAll->isEnabled());
    form->MenuEditCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "received");
    EXPECT_EQ(form->TextReceive->SelLength(), 0);

    form->TextToSend->setText(QString());
    form->MenuFileEdit_Click(); // the menu opens: the clipboard holds text now
    form->MenuEditPaste->trigger();
    EXPECT_EQ(form->TextToSend->Text(), "received");

    // Copy RTF (NoxText mode) of a bold selection, paste it back as rich text.
    form->Command7_Click(6);
    form->TextToSend->setText("bold");
    form->TextToSend->selectAll();
    form->TextToSend->setSelBold(true);
    form->MenuFileEdit_Click();
    EXPECT_TRUE(form->MenuEditCRTF->isEnabled());
    EXPECT_TRUE(form->MenuEditFont->isEnabled());
    form->MenuEditCRTF->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("{\\rtf"));
    form->TextToSend->setText(QString());
    form->MenuEditPRTF->trigger();
    form->TextToSend->selectAll();
    EXPECT_EQ(form->TextToSend->SelText(), "bold");
    EXPECT_EQ(form->TextToSend->SelBold(), std::optional<bool>(true));

    form->MenuEditClear->trigger();
    EXPECT_EQ(form->TextReceive->Text(), "");
    form->MenuFileEdit_Click();
    EXPECT_FALSE(form->MenuEditAll->isEnabled());

    // Colours: reset gives black panes and the default text colours.
    form->MenuEditResetColor->trigger();
    EXPECT_EQ(SystemBackColor, -1);
    EXPECT_EQ(form->TextReceive->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(form->TextSystem->palette().color(QPalette::Text), QColor(0, 255, 255));
    NoxForm::ColorDialogHook = [](const QColor &) { return std::optional<QColor>(QColor(10, 20, 30)); };
    form->MenuEditFixed->trigger();
    NoxForm::ColorDialogHook = nullptr;
    EXPECT_EQ(SystemBackColor, 10 + 256 * (20 + 256 * 30));
    EXPECT_EQ(form->ListUsers->palette().color(QPalette::Base), QColor(10, 20, 30));
    EXPECT_EQ(HostWindow()->TextWindow->palette().color(QPalette::Base), QColor(10, 20, 30));
    SystemBackColor = -1;
}

TEST_F(ChatFlowTest, SaveDiscussionAsTextAndRichText)
{
    FileDialogFolder = BaseFolder;
    form->TextReceive->setText("first line\r\nsecond line");
    const QString txt = BaseFolder + "talk.txt";

    // A new file is written without a question.
    answerFileDialog(form, "talk.txt");
    form->MenuFileSave->trigger();
    EXPECT_TRUE(boxes->calls().isEmpty());
    EXPECT_EQ(readAll(txt), QByteArray("first line\r\nsecond line"));

    // An existing non-empty file: asked once; Cancel leaves it as it was.
    form->TextReceive->setText("newer text");
    boxes->answer(MsgResult::Cancel);
    answerFileDialog(form, "talk.txt");
    form->MenuFileSave->trigger();
    ASSERT_EQ(boxes->calls().size(), 1);
    EXPECT_EQ(boxes->calls()[0].text, txt.toUpper() + " already exists.  Overwrite it?");
    EXPECT_EQ(boxes->calls()[0].title, "File Exists");
    EXPECT_EQ(readAll(txt), QByteArray("first line\r\nsecond line"));
    boxes->answer(MsgResult::OK);
    answerFileDialog(form, "talk.txt");
    form->MenuFileSave->trigger();
    EXPECT_EQ(readAll(txt), QByteArray("newer text"));

    // An existing empty file is not asked about.
    boxes->clear();
    QFile empty(BaseFolder + "empty.rtf");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    answerFileDialog(form, "empty.rtf");
    form->MenuFileRTF->trigger();
    EXPECT_TRUE(boxes->calls().isEmpty());
    const QByteArray rtf = readAll(BaseFolder + "empty.rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("newer text"));

    // Only the selection, when asked for.
    form->TextReceive->setSelStart(0);
    form->TextReceive->setSelLength(5);
    answerFileDialog(form, "part.txt", true);
    form->MenuFileSave->trigger();
    EXPECT_EQ(FileDialogMode, 3);
    EXPECT_EQ(readAll(BaseFolder + "part.txt"), QByteArray("newer"));

    // Cancel in the dialog writes nothing.
    answerFileDialog(form, "");
    form->MenuFileSave->trigger();
    EXPECT_FALSE(QFile::exists(BaseFolder + ".txt"));
}
