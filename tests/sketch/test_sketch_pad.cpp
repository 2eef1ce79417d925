// The sketch pad window driven as a user does: its first picture, the palette, the toolbar's
// strict hit areas, drawing on the canvas, text keys the tool takes, clear, undo after paste, the
// clipboard, and handing the sketch over with "&Send" and "&Close".
#include "sketch_support.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/msgbox.h"
#include "platform/twips.h"
#include "shared/BitmapFile.h"
#include "sketch/NoxPicForm.h"
#include "sketch/SketchCanvas.h"

using namespace nox;
using namespace nox::testing;

namespace {

class SketchPad : public SketchFixture {
protected:
    std::unique_ptr<NoxPicForm> pad;
    // Mode 0 opens the pad as the Tools menu does, mode 1 with "&Send" offered. The global is set
    // before the form is built, because the constructor is given only the owner.
    void open(int sendMode = 0)
    {
        PicSendMode = int16_t(sendMode);
        pad = std::make_unique<NoxPicForm>(&owner);
        pad->show();
        // Mouse positions and visibility checks need a window that is really on the screen, so the
        // helper waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pad.get()));
    }
    void TearDown() override
    {
        // The pad goes first because it holds a pointer to owner. The clipboard is shared beyond
        // this fixture, so it is emptied to keep a copied picture out of the next test.
        pad.reset();
        QGuiApplication::clipboard()->clear();
        SketchFixture::TearDown();
    }
    // A point of the window's surface given in twips.
    static QPoint twips(int x, int y) { return QPoint(TwipsToPixelsX(x), TwipsToPixelsY(y)); }
    void pressTwips(int x, int y) { QTest::mouseClick(pad->surface(), Qt::LeftButton, {}, twips(x, y)); }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(pad->Picture1, Qt::LeftButton, {}, from);
        // A move has no button of its own, so NoButton comes first and the held left button goes
        // into the set of buttons; without it the canvas would see a plain hover. sendEvent
        // delivers at once, so the move arrives before the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), pad->Picture1->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pad->Picture1, &move);
        QTest::mouseRelease(pad->Picture1, Qt::LeftButton, {}, to);
    }
};

} // namespace

TEST_F(SketchPad, OpensOnTheMainPictureWithTheMainWindowDisabled)
{
    // Set beforehand so that the check for 0 below proves that opening the pad resets it.
    PictureReady = 1;
    open();
    EXPECT_EQ(pad->windowTitle(), "NoxPic Sketch Pad");
    EXPECT_TRUE(samePixels(pad->drawing(), owner.picture));
    EXPECT_FALSE(owner.enabled);
    EXPECT_EQ(PictureReady, 0);
    // Opened from the Tools menu: "Display" ticked, no "&Send".
    EXPECT_TRUE(pad->CheckDisplay->isChecked());
    EXPECT_FALSE(pad->ComUpload->isVisible());
    // The canvas is centred in its frame.
    const QRect h = pad->PicHolder->geometry();
    // Halving both centres forgives an odd pixel from rounding: 100 and 101 both give 50.
    EXPECT_EQ(pad->Picture1->geometry().center().x() / 2, h.center().x() / 2);

    // Two columns of eight: black top left, white bottom right.
    EXPECT_EQ(pad->PicPal[0]->palette().color(QPalette::Window), QBColor(0));
    EXPECT_EQ(pad->PicPal[15]->palette().color(QPalette::Window), QBColor(15));
    // Even indices stand on the left and odd ones on the right, and the row is index / 2: 14 and
    // 15 share the last row, 13 is one above.
    EXPECT_LT(pad->PicPal[0]->x(), pad->PicPal[1]->x());
    EXPECT_EQ(pad->PicPal[0]->x(), pad->PicPal[14]->x());
    EXPECT_EQ(pad->PicPal[1]->x(), pad->PicPal[15]->x());
    EXPECT_LT(pad->PicPal[13]->y(), pad->PicPal[15]->y());
    EXPECT_EQ(pad->PicPal[14]->y(), pad->PicPal[15]->y());

    // Right button: background colour and marker; left: foreground.
    QTest::mouseClick(pad->PicPal[12], Qt::RightButton);
    EXPECT_EQ(pad->BackIndex, 12);
    EXPECT_EQ(pad->ShapeBack->geometry().center(), pad->PicPal[12]->geometry().center());
    QTest::mouseClick(pad->PicPal[9], Qt::LeftButton);
    EXPECT_EQ(pad->ForeIndex, 9);
    // The two colours are independent: choosing the foreground leaves the background where it was.
    EXPECT_EQ(pad->BackIndex, 12);
    EXPECT_EQ(pad->ShapePal->geometry().center(), pad->PicPal[9]->geometry().center());

    pad->close();
    EXPECT_TRUE(owner.enabled);
}

TEST_F(SketchPad, ToolbarAreasAreStrict)
{
    open();
    // The cases run in order on one pad and build on each other. The first expects the tool the
    // pad starts with, and the click on empty surface expects the line tool chosen just before it.
    struct Case {
        const char *what;
        int x, y; // twips
        ToolKind tool;
    } cases[] = {
        {"left edge of the ellipse pictogram", 240, 390, ToolKind::Draw},
        {"inside the ellipse pictogram", 255, 390, ToolKind::Elipse},
        {"filled ellipse", 990, 390, ToolKind::FilledElipse},
        {"rectangle", 450, 870, ToolKind::Rect},
        {"filled rectangle", 990, 870, ToolKind::FilledRect},
        {"about 100 twips above the fill pictogram", 480, 1335, ToolKind::Paint},
        {"line", 990, 1500, ToolKind::Line},
        {"nothing there keeps the tool", 3000, 4200, ToolKind::Line},
        {"free hand", 480, 2130, ToolKind::Draw},
    };
    for (const Case &c : cases) {
        pressTwips(c.x, c.y);
        EXPECT_EQ(pad->CurrentTool, c.tool) << c.what;
    }
    // Brush widths.
    pressTwips(600, 3420);
    EXPECT_EQ(pad->DrawWidth, 8);
    pressTwips(600, 2880);
    EXPECT_EQ(pad->DrawWidth, 3);
    // Tips.
    QTest::mouseMove(pad->surface(), twips(255, 390));
    EXPECT_EQ(pad->Label1->text(), "Elipse and Circle Tool");
    QTest::mouseMove(pad->surface(), twips(600, 3120));
    EXPECT_EQ(pad->Label1->text(), "Use Medium Brush");
    QTest::mouseClick(pad->ToolText, Qt::LeftButton);
    EXPECT_EQ(pad->CurrentTool, ToolKind::Text);
}

TEST_F(SketchPad, DrawsFilledShapesOnTheCanvasAndClearsToTheDefaultSize)
{
    owner.picture = solid(100, 80, QBColor(15));
    open();
    pressTwips(990, 870); // filled rectangle
    // The right button sets colour 14 as background, which becomes the inside of the filled shape.
    // The outline keeps the foreground, still black.
    QTest::mouseClick(pad->PicPal[14], Qt::RightButton);
    drag(QPoint(10, 10), QPoint(50, 40));
    const QImage &d = pad->drawing();
    EXPECT_EQ(d.pixelColor(10, 25), QBColor(0));
    EXPECT_EQ(d.pixelColor(30, 25), QBColor(14));
    EXPECT_EQ(d.pixelColor(70, 60), QBColor(15));

    // Undo gives the picture before the last press; twice, the same.
    pad->ComUndo->click();
    EXPECT_TRUE(samePixels(pad->drawing(), solid(100, 80, QBColor(15))));
    pad->ComUndo->click();
    EXPECT_TRUE(samePixels(pad->drawing(), solid(100, 80, QBColor(15))));

    pad->ComClear->click();
    // Clear uses the current background colour, not white, and gives up the 100x80 of the picture
    // that was open.
    EXPECT_TRUE(samePixels(pad->drawing(), solid(127, 103, QBColor(14))));
}

TEST_F(SketchPad, PasteFitsIntoThePictureSizeAndUndoGoesBackBeforeTheLastPress)
{
    open();
    // A QImage copy keeps its pixels when the canvas is drawn on later, so this stays the picture
    // before the stroke.
    const QImage first = pad->drawing();
    drag(QPoint(5, 5), QPoint(20, 20)); // a stroke: the undo copy is the first picture
    const QImage big = solid(254, 206, QBColor(4));
    QGuiApplication::clipboard()->setImage(big);
    // Opening the Edit menu is what brings Paste up to date with the clipboard, so it is called
    // after each change that the enabled state is checked for.
    pad->MenuEdit_Click();
    EXPECT_TRUE(pad->MenuEditPaste->isEnabled());
    pad->MenuEditPaste->trigger();
    EXPECT_EQ(pad->drawing().size(), QSize(127, 103));
    EXPECT_EQ(pad->Picture1->size(), QSize(127, 103));
    EXPECT_EQ(countColour(pad->drawing(), QBColor(4)), 127 * 103);
    // Pasting takes no undo copy of its own, so one undo removes the paste and the stroke
    // together.
    pad->ComUndo->click();
    EXPECT_TRUE(samePixels(pad->drawing(), first));

    QImage small = solid(50, 30, QBColor(2));
    // One pixel of another colour makes a shifted or mirrored paste show. At 50x30 the picture
    // fits, so it is not scaled and the canvas shrinks to it.
    small.setPixel(0, 0, QBColor(13).rgb());
    QGuiApplication::clipboard()->setImage(small);
    pad->MenuEditPaste->trigger();
    EXPECT_TRUE(samePixels(pad->drawing(), small));

    // A wide one keeps its aspect.
    QGuiApplication::clipboard()->setImage(solid(400, 100, QBColor(1)));
    pad->MenuEditPaste->trigger();
    // 100 x 127/400 is 31.75, and the fraction is dropped, not rounded.
    EXPECT_EQ(pad->drawing().size(), QSize(127, 31));

    QGuiApplication::clipboard()->clear();
    pad->MenuEdit_Click();
    EXPECT_FALSE(pad->MenuEditPaste->isEnabled());
}

TEST_F(SketchPad, TextKeysAreTakenAndNoCaretReachesACopy)
{
    owner.picture = solid(100, 80, QBColor(15));
    open();
    QTest::mouseClick(pad->ToolText, Qt::LeftButton);
    QTest::mouseClick(pad->Picture1, Qt::LeftButton, {}, QPoint(10, 30));
    ASSERT_TRUE(pad->textEntry().active());
    // Space and Enter with a button focused would press it: the text tool takes them.
    pad->ComClear->setFocus();
    QTest::keyClicks(pad->ComClear, "Hi ");
    QTest::keyClick(pad->ComClear, Qt::Key_Return);
    QTest::keyClicks(pad->ComClear, "x");
    EXPECT_TRUE(pad->isVisible());
    // A pressed Clear would have left 127x103, so the unchanged size shows that neither Space nor
    // Enter reached the button.
    EXPECT_EQ(pad->drawing().size(), QSize(100, 80)) << "Clear was pressed";
    // "H", "i", the space, Enter and "x" make one entry each.
    EXPECT_EQ(pad->textEntry().entries().size(), 5);
    EXPECT_GT(countColour(pad->drawing(), QBColor(0)), 0);
    EXPECT_EQ(pad->SavedDrawWidth, 1);

    // The caret shows over the drawing, never in it; copying ends the text first.
    ASSERT_TRUE(pad->textEntry().caretShown());
    const QRect caret = pad->textEntry().caretRect();
    // The caret is painted only into the image shown, so its corner pixel must differ from the
    // same pixel of the drawing.
    EXPECT_NE(pad->Picture1->shownImage().pixel(caret.topLeft()), pad->drawing().pixel(caret.topLeft()));
    const QImage drawn = pad->drawing();
    pad->MenuEditCopy->trigger();
    EXPECT_FALSE(pad->textEntry().active());
    EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), drawn));
    // With the text ended the caret is gone too, so what is shown equals the drawing again.
    EXPECT_TRUE(samePixels(pad->Picture1->shownImage(), drawn));
    // Once the text has ended, keys go to the controls again.
    QTest::keyClicks(pad->ComClear, "y");
    EXPECT_TRUE(samePixels(pad->drawing(), drawn));
}

TEST_F(SketchPad, SendSavesTheSketchAndHandsItOver)
{
    open(1);
    ASSERT_TRUE(pad->ComUpload->isVisible());
    EXPECT_FALSE(pad->CheckDisplay->isChecked());
    drag(QPoint(3, 3), QPoint(30, 20));
    const QImage sketch = pad->drawing();
    const QImage before = owner.picture;
    pad->ComUpload->click();
    EXPECT_FALSE(pad->isVisible());
    EXPECT_EQ(PictureReady, 1);
    // Here the path carries its extension, unlike the one the picture dialog leaves after a load.
    EXPECT_EQ(FileDialogPath, BaseFolder + "noxpic.bmp");
    QFile f(FileDialogPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is decoded again and compared pixel by pixel, so what is sent must be exactly what
    // was drawn.
    EXPECT_TRUE(samePixels(DecodeBitmap(f.readAll()), sketch));
    // "Display" unticked: the main picture stays.
    EXPECT_TRUE(owner.shown.isEmpty());
    EXPECT_TRUE(samePixels(owner.picture, before));
    EXPECT_TRUE(owner.enabled);
}

TEST_F(SketchPad, SendThatCannotWriteTheFileSaysSoAndStays)
{
    // This folder is never created, so writing noxpic.bmp into it has to fail. The slash at the
    // end is needed because the file name is appended directly.
    BaseFolder = path("missing/");
    open(1);
    MsgBoxScript boxes;
    pad->ComUpload->click();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith("NoxPic: The Picture Could Not Be Prepared For Sending - "));
    // PictureReady must stay 0 after a failed write, or the caller would take it that a picture is
    // waiting. The pad stays open and usable, so the sketch is not lost.
    EXPECT_EQ(PictureReady, 0);
    EXPECT_TRUE(pad->isVisible());
    EXPECT_TRUE(pad->isEnabled());
}

TEST_F(SketchPad, CloseWithDisplayShowsTheSketchInTheMainWindow)
{
    open();
    drag(QPoint(3, 3), QPoint(30, 20));
    // Copied before the click, so the comparison does not depend on what closing does to the
    // canvas.
    const QImage sketch = pad->drawing();
    pad->ComClose->click();
    // In mode 0 "Display" is ticked from the start, so "&Close" alone hands the sketch over and
    // sets this flag.
    EXPECT_EQ(ShowSketchInMain, 1);
    ASSERT_EQ(owner.shown.size(), 1);
    EXPECT_TRUE(samePixels(owner.shown[0], sketch));
    EXPECT_TRUE(owner.enabled);
    EXPECT_FALSE(pad->isVisible());
}

// The pad has no Cancel button: Esc, wherever the focus is, neither closes it nor loses the drawing.
TEST_F(SketchPad, EscapeKeepsThePadAndItsDrawing)
{
    for (int sendMode : {0, 1}) {
        open(sendMode);
        drag(QPoint(3, 3), QPoint(30, 20));
        const QImage sketch = pad->drawing();
        for (QWidget *target : {static_cast<QWidget *>(pad.get()), static_cast<QWidget *>(pad->CheckDisplay),
                                static_cast<QWidget *>(pad->ComClear)}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(pad->isVisible()) << sendMode << " " << target->metaObject()->className();
        }
        EXPECT_TRUE(samePixels(pad->drawing(), sketch)) << sendMode;
        EXPECT_FALSE(owner.enabled) << sendMode;
        EXPECT_TRUE(owner.shown.isEmpty()) << sendMode;
        pad->ComClose->click();
        EXPECT_TRUE(owner.enabled) << sendMode;
        owner.shown.clear();
    }
}
