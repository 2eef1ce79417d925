// The picture dialog in its four modes: the name rules (".bmp" always written, a name cut at its
// last "."), the overwrite question, the preview and its limits, loading the file OK resolved
// through noxpic.bmp, errors that keep the dialog open, Cancel and the close box; the fit rule
// and StretchPicture.
#include "sketch_support.h"
#include "support/bitmap_samples.h"
#include "shared/dialogs_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/BitmapFile.h"
#include "sketch/PicViewForm.h"
#include "sketch/PictureBox.h"
#include "sketch/core/PictureRules.h"

using namespace nox;
using namespace nox::testing;

namespace {

// A file that cannot be opened gives a null image and no failure of its own, so a missing file has
// to show in the comparison the caller makes.
QImage readBmp(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? DecodeBitmap(f.readAll()) : QImage();
}

// Integer division makes blocks three pixels wide and two high in two alternating colours: (0,0)
// gives 0 and stays colour 10, (3,0) gives 1 and turns colour 4, (3,2) gives 2 and stays 10. The
// same size gives the same pixels each time, so tests compare against a fresh copy.
QImage pattern(int w, int h)
{
    QImage image = solid(w, h, QBColor(10));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 3 + y / 2) % 2)
                image.setPixel(x, y, QBColor(4).rgb());
    return image;
}

// The dialog takes its mode and extension from globals and reports its result through them, so
// each test goes through open() to set them. Here modes 1 and 3 load, 2 and 4 save.
class PicView : public SketchFixture {
protected:
    QString pictures;
    std::unique_ptr<PicViewForm> dialog;
    // The working directory belongs to the whole process. It is read when the fixture is
    // constructed, before a dialog exists that could change it, and TearDown puts it back.
    QString cwd = QDir::currentPath();
    void SetUp() override
    {
        SketchFixture::SetUp();
        pictures = path("pictures");
        QDir().mkpath(pictures);
        FileDialogExt = ".bmp";
    }
    void TearDown() override
    {
        // The dialog was built with a pointer to owner and, if still open, enables it again when
        // destroyed, so it has to go before the base fixture is torn down.
        dialog.reset();
        QDir::setCurrent(cwd);
        SketchFixture::TearDown();
    }
    void open(int mode)
    {
        FileDialogMode = int16_t(mode);
        FileDialogExt = ".bmp";
        // The new form is built before the assignment destroys the previous one, so for a moment
        // both exist. A loop that needs the old one gone first resets dialog itself.
        dialog = std::make_unique<PicViewForm>(&owner);
        dialog->show();
        // A failing ASSERT in a helper leaves only the helper; the test that called open() goes
        // on.
        ASSERT_TRUE(dialog->dirDirs->setFolder(pictures));
    }
    void ok(const QString &name)
    {
        dialog->txtFileName->setText(name);
        dialog->cmdOk->click();
    }
};

} // namespace

TEST(PictureRules, FitKeepsSmallPicturesAndTheAspectOfLargeOnes)
{
    // One factor serves both sides, the smaller of the two limits' ratios: 300x100 takes 127/300,
    // which gives a height of 42, and 10x500 takes 103/500, which gives a width of 2. The empty
    // picture expects a default QSize, which is -1 by -1 and so invalid, not 0 by 0.
    struct Case {
        QSize picture, fitted;
    } cases[] = {
        {{50, 40}, {50, 40}},     // smaller: kept, never enlarged
        {{254, 206}, {127, 103}}, // twice the size
        {{300, 100}, {127, 42}},  // too wide: the width limit
        {{10, 500}, {2, 103}},    // too tall
        {{127, 50}, {127, 50}},   // as wide as the limit
        {{0, 10}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitPicture(c.picture, QSize(127, 103)), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

TEST(PictureRules, NameBoxTextIsReadAsTheDialogDoes)
{
    // The flag decides what OK means when the box names no file: with the highlighted folder not
    // open yet, an empty box or the current pattern opens it; once it is open, an empty box does
    // nothing. The stem is the accepted name up to its last dot, so "my.pic.gif" gives "my.pic".
    struct Case {
        const char *text;
        bool highlightedIsOpen;
        PictureName::Kind kind;
        const char *name;
        const char *stem;
    } cases[] = {
        {"sketch", true, PictureName::Accepted, "sketch.bmp", "sketch"},
        {" pic.gif ", true, PictureName::Accepted, "pic.gif", "pic"},
        {"photo.jpeg", true, PictureName::Accepted, "photo.jpeg", "photo"}, // cut at the last "." only
        {"my.pic.gif", true, PictureName::Accepted, "my.pic.gif", "my.pic"},
        {"a", true, PictureName::Accepted, "a.bmp", "a"},
        {"landscape", true, PictureName::Accepted, "landscape.bmp", "landscape"},
        {"a.b", true, PictureName::Stay, "", ""},
        {"", true, PictureName::Stay, "", ""},
        {"", false, PictureName::OpenHighlighted, "", ""},
        {"*.bmp", false, PictureName::OpenHighlighted, "", ""},
        {"*.gif", true, PictureName::Pattern, "*.gif", ""},
    };
    for (const Case &c : cases) {
        const PictureName r = ReadPictureName(QString::fromLatin1(c.text), ".bmp", c.highlightedIsOpen);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        // Name and stem are compared for every kind, so a Stay or OpenHighlighted result must
        // leave both empty and a Pattern must leave the stem empty.
        EXPECT_EQ(r.name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(r.stem, QString::fromLatin1(c.stem)) << c.text;
    }
    EXPECT_EQ(ReadPictureName("*.gif", ".bmp", true).extension, ".gif");
    EXPECT_EQ(ReadPictureName(QString(256, u'x'), ".bmp", true).kind, PictureName::Stay);
}

TEST_F(PicView, SaveAlwaysWritesABitmapNamedUpToTheLastDot)
{
    owner.picture = pattern(40, 30);
    struct Case {
        const char *typed;
        const char *written;
    } cases[] = {{"sketch", "sketch.bmp"}, {"pic.gif", "pic.bmp"}, {"photo.jpeg", "photo.bmp"}, {"my.pic.png", "my.pic.bmp"}};
    // Each name needs a new dialog, because a successful save closes the one before and hands the
    // caller back.
    for (const Case &c : cases) {
        open(4);
        EXPECT_EQ(dialog->windowTitle(), "Save Current Picture As...");
        EXPECT_EQ(dialog->cmdOk->text(), "&Okay");
        EXPECT_FALSE(owner.enabled);
        ok(QString::fromLatin1(c.typed));
        EXPECT_FALSE(dialog->isVisible()) << c.typed;
        EXPECT_TRUE(owner.enabled) << c.typed;
        EXPECT_TRUE(samePixels(readBmp(pictures + "/" + c.written), owner.picture)) << c.typed;
        // The path is reported without its extension: "pic.gif" writes pic.bmp and leaves a path
        // ending in "/pic".
        EXPECT_EQ(FileDialogPath, pictures + "/" + QString::fromLatin1(c.written).chopped(4));
    }
    // Four names, four files: nothing was written under the extension that was typed.
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 4);
}

TEST_F(PicView, OverwriteIsAskedAndCancelKeepsTheFileAndTheDialog)
{
    owner.picture = pattern(20, 10);
    ASSERT_TRUE(writeFile(pictures + "/old.bmp", "old"));
    open(2);
    MsgBoxScript boxes;
    // The answer is queued before the click, because the question is asked and answered inside it.
    boxes.answer(MsgResult::Cancel);
    ok("old.bmp");
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "File Exists. Do You Want To Overwrite It?");
    EXPECT_EQ(boxes.calls()[0].title, "NoxConference");
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(boxes.calls()[0].icon, MsgIcon::Question);
    EXPECT_TRUE(dialog->isVisible());
    QFile f(pictures + "/old.bmp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The handle is released before the second save writes to the same path.
    f.close();
    boxes.answer(MsgResult::OK);
    ok("old.bmp");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(samePixels(readBmp(pictures + "/old.bmp"), owner.picture));
}

TEST_F(PicView, SaveThatFailsSaysSoAndStaysOpen)
{
    // The inner folder keeps taken.bmp from being empty, so it cannot simply be removed to make
    // room. Since the path exists, the overwrite question comes first and the failure is the
    // second box.
    QDir().mkpath(pictures + "/taken.bmp/inside"); // a folder where the file would go
    open(4);
    MsgBoxScript boxes;
    boxes.answer(MsgResult::OK); // overwrite it
    ok("taken");
    ASSERT_EQ(boxes.calls().size(), 2);
    // Only the start is compared; what follows the dash is the reason for the failure.
    EXPECT_TRUE(boxes.calls()[1].text.startsWith("NoxPic: The Picture Could Not Be Saved - "));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(owner.enabled);
}

TEST_F(PicView, CloseBoxIsCancelAndGivesTheCallerBack)
{
    const QImage before = owner.picture;
    for (int mode : {1, 2, 3, 4}) {
        open(mode);
        EXPECT_FALSE(owner.enabled);
        dialog->close();
        EXPECT_TRUE(owner.enabled) << mode;
        // An empty path tells the caller that nothing was chosen.
        EXPECT_EQ(FileDialogPath, "") << mode;
        EXPECT_TRUE(owner.shown.isEmpty()) << mode;
    }
    open(3);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(owner.enabled);
    EXPECT_TRUE(samePixels(owner.picture, before));
}

TEST_F(PicView, LoadTakesTheFileOkResolvedFittedThroughNoxpic)
{
    ASSERT_TRUE(SavePicture(pattern(40, 30), pictures + "/small.bmp"));
    ASSERT_TRUE(SavePicture(pattern(254, 206), pictures + "/large.bmp"));
    open(3);
    EXPECT_EQ(dialog->windowTitle(), "Load A Picture");
    EXPECT_EQ(LoadedPicWidth, 127);
    EXPECT_EQ(LoadedPicHeight, 103);
    // A click previews, fitted to the limits.
    dialog->filFiles_Click("large.bmp");
    EXPECT_EQ(dialog->Image1->size(), QSize(127, 103));
    // OK loads what the name box names, not what the preview showed last.
    ok("small");
    ASSERT_FALSE(dialog->isVisible());
    ASSERT_EQ(owner.shown.size(), 1);
    EXPECT_TRUE(samePixels(owner.shown[0], pattern(40, 30)));
    EXPECT_TRUE(samePixels(readBmp(BaseFolder + "noxpic.bmp"), pattern(40, 30)));
    // After a load this holds the folder and the stem of the chosen file, not the folder alone.
    EXPECT_EQ(PicDialogFolder, pictures + "/small");
    // The caller is pointed at the noxpic copy, again without extension, not at the file that was
    // picked. BaseFolder is joined without a separator, so it must end in one.
    EXPECT_EQ(FileDialogPath, BaseFolder + "noxpic");
    EXPECT_TRUE(owner.enabled);

    // A larger one is scaled down keeping its aspect; the next dialog opens in the same folder.
    open(3);
    EXPECT_EQ(dialog->dirDirs->folder(), pictures);
    ok("large.bmp");
    // The owner keeps what it was shown across dialogs, so the second load is entry 1.
    ASSERT_EQ(owner.shown.size(), 2);
    EXPECT_EQ(owner.shown[1].size(), QSize(127, 103));
    EXPECT_TRUE(samePixels(owner.shown[1], StretchImage(pattern(254, 206), QSize(127, 103))));
}

TEST_F(PicView, TooLargeOrUnreadableFilesGiveTheirMessageAndKeepTheDialogOpen)
{
    ASSERT_TRUE(SavePicture(pattern(40, 30), pictures + "/good.bmp"));
    ASSERT_TRUE(writeFile(pictures + "/huge.bmp", QByteArray(600001, 'B')));
    QImage png = pattern(10, 10);
    ASSERT_TRUE(png.save(pictures + "/fake.bmp", "PNG"));
    // A few bytes under the file size limit that would decode to 8192 x 8192.
    ASSERT_TRUE(writeFile(pictures + "/claims.bmp", RunLengthBitmap(8192, 8192)));
    struct Case {
        const char *file;
        const char *message;
    } cases[] = {{"huge.bmp", "Image Is Too Large To Load."},
                 {"fake.bmp", "Invalid Image Or Image Format Not Supported."},
                 {"claims.bmp", "Invalid Image Or Image Format Not Supported."},
                 {"none.bmp", "Invalid Image Or Image Format Not Supported."}};
    for (const Case &c : cases) {
        for (bool click : {true, false}) {
            open(1);
            MsgBoxScript boxes;
            if (click)
                dialog->filFiles_Click(QString::fromLatin1(c.file));
            else
                ok(QString::fromLatin1(c.file));
            ASSERT_EQ(boxes.calls().size(), 1) << c.file;
            EXPECT_EQ(boxes.calls()[0].text, QString::fromLatin1(c.message)) << c.file;
            EXPECT_TRUE(dialog->isVisible()) << c.file;
            EXPECT_FALSE(owner.enabled) << c.file;
            EXPECT_TRUE(owner.shown.isEmpty()) << c.file;
            EXPECT_FALSE(QFile::exists(BaseFolder + "noxpic.bmp")) << c.file;
            dialog.reset();
            EXPECT_TRUE(owner.enabled) << "the dialog gone, the caller is back";
        }
    }
    // In a save mode a click only fills the name box.
    open(4);
    MsgBoxScript boxes;
    dialog->filFiles_Click("huge.bmp");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(dialog->txtFileName->text(), "huge.bmp");
}

TEST_F(PicView, LongFolderLabelsAreShortened)
{
    const QString deep = pictures + "/a-rather-long-folder-name/and-another-one";
    ASSERT_TRUE(QDir().mkpath(deep));
    open(1);
    ASSERT_TRUE(dialog->dirDirs->setFolder(deep));
    // The first and last parts of the path stay and everything between them becomes dots.
    EXPECT_EQ(dialog->lblCurrentDir->text(), "/... /and-another-one");
}

TEST(StretchPictureRule, PictureBoxesOnlyAndEveryPixelFromTheSource)
{
    PictureBox source, destination;
    source.setPicture(pattern(40, 30));
    // Automatic sizing goes off before the resize, so that the box keeps 20x15 and the picture is
    // scaled to it.
    destination.setAutoSize(false);
    destination.resize(20, 15);
    ASSERT_NE(StretchPicture(&destination, &source), 0);
    EXPECT_EQ(destination.picture().size(), QSize(20, 15));
    // At half scale (5,5) comes from (10,10): 10/3 + 10/2 is 3 + 5, an even sum, so colour 10.
    EXPECT_EQ(destination.picture().pixel(5, 5), pattern(40, 30).pixel(10, 10));
    // 20 x 15 is 300 pixels, so each one has a source colour and none is a blend.
    EXPECT_EQ(countColour(destination.picture(), QBColor(10)) + countColour(destination.picture(), QBColor(4)), 300);

    ImageBox image;
    image.setPicture(pattern(4, 4));
    PictureBox untouched;
    untouched.setPicture(solid(5, 5, QBColor(1)));
    // Zero means refused. An ImageBox is turned down as source and as destination, and the target
    // keeps its picture.
    EXPECT_EQ(StretchPicture(&untouched, &image), 0);
    EXPECT_EQ(StretchPicture(&image, &source), 0);
    EXPECT_TRUE(samePixels(untouched.picture(), solid(5, 5, QBColor(1))));
    PictureBox empty;
    EXPECT_EQ(StretchPicture(&untouched, &empty), 0);
}
