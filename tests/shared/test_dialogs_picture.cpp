// The picture window: sized to its picture, one window reused, modeless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <QLabel>
#include <QTemporaryDir>

#include "platform/core/wait.h"
#include "platform/twips.h"
#include "shared/BmpForm.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"
#include "shared/core/PictureLimits.h"
#include "support/bitmap_samples.h"

using namespace nox;
using nox::testing::RunLengthBitmap;

namespace {
// Shows small generated bitmaps through ShowPicture() and checks the one shared window behind
// PictureWindow(). Pictures are written to a temporary folder, shown, and compared with a size
// computed from picture and frame allowance. The window and the BmpFormOpen flag are global, so
// teardown closes the window and waits until it is gone.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override
    {
        ClosePictureWindow();
        // The pointer may clear only after events have run; without the wait the next test could
        // pick up this window.
        WaitUntil([] { return PictureWindow() == nullptr; }, 5);
    }
    // The format is forced to BMP whatever the name says, so a file called picture.png still holds
    // bitmap data.
    QString bitmap(const QString &name, int w, int h)
    {
        const QString path = tmp.path() + "/" + name;
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    }
    // The allowance is in twips, 15 to a pixel at 96 dpi: a 20 x 13 picture gives an outer size of
    // 27 x 44 pixels.
    QSize expectedSize(int w, int h) { return QSize(w + TwipsToPixelsX(105), h + TwipsToPixelsY(460)); }
    QTemporaryDir tmp;
};
} // namespace

TEST_F(PictureTest, WindowIsThePicturePlusItsFrameAllowance)
{
    const QString path = bitmap("shot.bmp", 20, 13);
    ShowPicture(path);
    BmpForm *w = PictureWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(BmpFormOpen);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), path);
    EXPECT_EQ(w->PicBmp->pos(), QPoint(0, 0));
    EXPECT_EQ(w->PicBmp->size(), QSize(20, 13));
    // The window's outer size, frame and title bar included (the inner area is smaller by them).
    EXPECT_EQ(w->frameGeometry().size(), expectedSize(20, 13));
    // size() excludes the frame, so the frame's own width and height are taken off the expected
    // outer size.
    EXPECT_EQ(w->size(), expectedSize(20, 13) - (w->frameGeometry().size() - w->geometry().size()));
    if (TwipsToPixelsX(300) == 20 && TwipsToPixelsY(200) == 13) // 96 dpi: 300 x 200 twips
        EXPECT_EQ(w->frameGeometry().size(), QSize(27, 44)); // 405 x 660 twips
}

TEST_F(PictureTest, AnotherPictureReusesTheWindow)
{
    ShowPicture(bitmap("a.bmp", 30, 30));
    BmpForm *first = PictureWindow();
    const QString second = bitmap("B.BMP", 64, 40);
    ShowPicture(second);
    EXPECT_EQ(PictureWindow(), first);
    EXPECT_EQ(first->windowTitle(), second);
    EXPECT_EQ(first->frameGeometry().size(), expectedSize(64, 40));
    const QWidgetList tops = QApplication::topLevelWidgets();
    // Counting the top-level forms also catches a second window that exists but is hidden.
    EXPECT_EQ(std::count_if(tops.begin(), tops.end(), [](QWidget *t) { return qobject_cast<BmpForm *>(t) != nullptr; }), 1);
}

TEST_F(PictureTest, AMaximisedWindowKeepsItsSize)
{
    ShowPicture(bitmap("a.bmp", 30, 30));
    BmpForm *w = PictureWindow();
    w->setWindowState(Qt::WindowMaximized);
    // Measured after maximising, since the new picture must change the label and not the window.
    const QSize before = w->size();
    ShowPicture(bitmap("b.bmp", 64, 40));
    EXPECT_EQ(w->size(), before);
    EXPECT_EQ(w->PicBmp->size(), QSize(64, 40));
}

TEST_F(PictureTest, OnlyBitmapNamesOpenAndAnUnreadableOneIsEmpty)
{
    // The content is a valid bitmap, so the refusal rests on the name alone.
    ShowPicture(bitmap("picture.png", 10, 10));
    EXPECT_EQ(PictureWindow(), nullptr);
    EXPECT_FALSE(BmpFormOpen);

    const QString broken = tmp.path() + "/broken.bmp";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a bitmap");
    f.close();
    ShowPicture(broken);
    BmpForm *w = PictureWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), broken);
    // A bitmap name with undecodable content still opens the window, with a null pixmap and just
    // the frame allowance as its size.
    EXPECT_TRUE(w->PicBmp->pixmap().isNull());
    EXPECT_EQ(w->frameGeometry().size(), expectedSize(0, 0));
}

// The window shows what the program's own bitmap decoder takes, held to the size a picture from
// another user may have: another format under a ".bmp" name, or a bitmap of a few bytes that claims
// a huge size, leaves the picture empty.
TEST_F(PictureTest, OnlyBitmapsWithinThePictureLimitShow)
{
    auto write = [this](const QString &name, const QByteArray &bytes) {
        const QString path = tmp.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    auto encoded = [](const char *format) {
        QImage img(12, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, format);
        return bytes;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize shown; // empty: no picture
    } cases[] = {
        {"png.bmp", encoded("PNG"), QSize()},
        {"jpeg.bmp", encoded("JPEG"), QSize()},
        {"claims-8192.bmp", RunLengthBitmap(8192, 8192), QSize()},
        {"too-wide.bmp", RunLengthBitmap(MaxPictureDimension + 1, 2), QSize()},
        {"widest.bmp", RunLengthBitmap(MaxPictureDimension, 2), QSize(MaxPictureDimension, 2)},
        {"small.bmp", RunLengthBitmap(6, 3), QSize(6, 3)},
    };
    for (const Case &c : cases) {
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        ShowPicture(path);
        BmpForm *w = PictureWindow();
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->windowTitle(), path) << c.name;
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(w->PicBmp->pixmap().isNull()) << c.name;
        } else {
            EXPECT_EQ(w->PicBmp->pixmap().size(), c.shown) << c.name;
            EXPECT_EQ(w->PicBmp->pixmap().toImage().pixel(0, 0) & 0xffffff, qRgb(0x60, 0x40, 0x20) & 0xffffff) << c.name;
        }
    }
}

TEST_F(PictureTest, ClosingClearsTheOpenFlag)
{
    ShowPicture(bitmap("c.bmp", 5, 5));
    ASSERT_TRUE(BmpFormOpen);
    EXPECT_TRUE(ClosePictureWindow());
    // The flag and the window pointer are awaited together, as closing may finish only when events
    // are processed.
    EXPECT_TRUE(WaitUntil([] { return !BmpFormOpen && PictureWindow() == nullptr; }, 5));
}
