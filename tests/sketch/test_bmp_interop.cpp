// Bitmaps made by ImageMagick and netpbm at test time load through the picture dialog with their
// pixels intact (1, 4 and 8 bits with a palette, 8 bits run-length encoded, 16 bits, 24 bits, 32
// bits, and a top-down one), and what the sketch pad saves is read back by `identify` and
// `bmptopnm` with the same pixels; the decoder's 4-bit run-length path, which the tools do not
// write, on a small bitmap of its own.
#include "sketch_support.h"
#include "support/bitmap_samples.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include "platform/folderbrowser.h"
#include "shared/BitmapFile.h"
#include "sketch/NoxPicForm.h"
#include "sketch/PicViewForm.h"
#include "sketch/SketchCanvas.h"

using namespace nox;
using namespace nox::testing;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool with its arguments (no shell), bounded in time.
ToolRun run(const QString &program, const QStringList &args, const QString &stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(5000))
        return r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Six colours every format here holds exactly (each component 0 or 255).
QImage sixColours(int w, int h)
{
    static const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0),
                                   qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 255, 0)};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x / 2 + y) % 6]);
    return image;
}

QImage twoColours(int w, int h)
{
    QImage image = sixColours(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 3 + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// The bitmap turned into a top-down one: rows in the other order, the height negative.
QByteArray topDown(const QByteArray &bottomUp)
{
    QByteArray b = bottomUp;
    auto *d = reinterpret_cast<uchar *>(b.data());
    const quint32 offset = qFromLittleEndian<quint32>(d + 10);
    const qint32 width = qFromLittleEndian<qint32>(d + 18);
    const qint32 height = qFromLittleEndian<qint32>(d + 22);
    const int bpp = qFromLittleEndian<quint16>(d + 28);
    const int stride = ((width * bpp + 31) / 32) * 4;
    for (int y = 0; y < height; ++y)
        memcpy(d + offset + y * stride, bottomUp.constData() + offset + (height - 1 - y) * stride, size_t(stride));
    qToLittleEndian<qint32>(-height, d + 22);
    return b;
}

class BmpInterop : public SketchFixture {
protected:
    QString work;
    void SetUp() override
    {
        SketchFixture::SetUp();
        for (const char *tool : {"convert", "identify", "ppmtobmp", "bmptopnm"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is missing (setup.sh installs imagemagick and netpbm)";
        work = path("work");
        ASSERT_TRUE(QDir().mkpath(work));
    }
    QString made(const QString &name) const { return work + u'/' + name; }

    // Loads the file through the dialog's load mode for the main picture; the picture shown.
    QImage loadThroughDialog(const QString &name)
    {
        owner.shown.clear();
        FileDialogMode = 3;
        FileDialogExt = ".bmp";
        PicViewForm dialog(&owner);
        dialog.show();
        EXPECT_TRUE(dialog.dirDirs->setFolder(work));
        dialog.txtFileName->setText(name);
        dialog.cmdOk->click();
        EXPECT_FALSE(dialog.isVisible()) << name.toStdString();
        return owner.shown.isEmpty() ? QImage() : owner.shown.last();
    }
};

} // namespace

TEST_F(BmpInterop, BitmapsMadeByImageMagickAndNetpbmLoadWithTheirPixels)
{
    const QImage six = sixColours(40, 30);
    const QImage two = twoColours(40, 30);
    ASSERT_TRUE(six.save(made("six.ppm"), "PPM"));
    ASSERT_TRUE(two.save(made("two.ppm"), "PPM"));

    struct Case {
        const char *file;
        const char *program;
        QStringList args; // the output goes to the file unless the tool names it
        bool toStdout;
        const QImage *source;
        const char *expectDepthAndCompression; // from the file's header: bits per pixel, compression
    };
    const Case cases[] = {
        {"p1.bmp", "ppmtobmp", {"-bpp", "1", made("two.ppm")}, true, &two, "1/0"},
        {"p4.bmp", "ppmtobmp", {"-bpp", "4", made("six.ppm")}, true, &six, "4/0"},
        {"p8.bmp", "ppmtobmp", {"-bpp", "8", made("six.ppm")}, true, &six, "8/0"},
        {"p24.bmp", "ppmtobmp", {"-bpp", "24", made("six.ppm")}, true, &six, "24/0"},
        {"os2.bmp", "ppmtobmp", {"-os2", "-bpp", "8", made("six.ppm")}, true, &six, "8/0"},
        {"r8.bmp", "convert", {made("six.ppm"), "-type", "Palette", "-compress", "RLE", "BMP3:" + made("r8.bmp")}, false, &six, "8/1"},
        {"m16.bmp", "convert", {made("six.ppm"), "-define", "bmp:subtype=RGB565", "BMP:" + made("m16.bmp")}, false, &six, "16/3"},
        {"m24.bmp", "convert", {made("six.ppm"), "-type", "TrueColor", "BMP3:" + made("m24.bmp")}, false, &six, "24/0"},
        {"m32.bmp", "convert", {made("six.ppm"), "-alpha", "on", "-define", "bmp:format=bmp4", "BMP:" + made("m32.bmp")}, false, &six, "32/3"},
    };
    for (const Case &c : cases) {
        const QString file = made(QLatin1String(c.file));
        const ToolRun r = run(QLatin1String(c.program), c.args, c.toStdout ? file : QString());
        ASSERT_EQ(r.exitCode, 0) << c.file << ": " << r.err.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray bytes = f.readAll();
        ASSERT_GE(bytes.size(), 34) << c.file;
        const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
        const bool core = qFromLittleEndian<quint32>(d + 14) == 12; // the OS/2 core header
        const QString kind = core ? QStringLiteral("%1/0").arg(qFromLittleEndian<quint16>(d + 24))
                                  : QStringLiteral("%1/%2").arg(qFromLittleEndian<quint16>(d + 28)).arg(qFromLittleEndian<quint32>(d + 30));
        EXPECT_EQ(kind, QLatin1String(c.expectDepthAndCompression)) << c.file << " is not the kind of bitmap wanted";
        const QImage loaded = loadThroughDialog(QLatin1String(c.file));
        EXPECT_TRUE(samePixels(loaded, *c.source)) << c.file;
    }

    // Top-down rows: the 24-bit one with its rows the other way round and a negative height.
    QFile bottomUp(made("p24.bmp"));
    ASSERT_TRUE(bottomUp.open(QIODevice::ReadOnly));
    QFile down(made("down.bmp"));
    ASSERT_TRUE(down.open(QIODevice::WriteOnly));
    down.write(topDown(bottomUp.readAll()));
    down.close();
    EXPECT_TRUE(samePixels(loadThroughDialog("down.bmp"), six));
    // Cut short anywhere, a bitmap is refused or gives a picture of its size, never more.
    for (const char *name : {"p4.bmp", "r8.bmp", "m16.bmp", "m32.bmp", "os2.bmp"}) {
        QFile whole(made(QLatin1String(name)));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        for (qsizetype n = 0; n < bytes.size(); n += 5) {
            const QImage part = DecodeBitmap(bytes.left(n));
            EXPECT_TRUE(part.isNull() || part.size() == QSize(40, 30)) << name << " cut at " << n;
        }
    }
    // ImageMagick reads it the same way.
    const ToolRun id = run("identify", {"-format", "%w %h", made("down.bmp")});
    EXPECT_EQ(id.out, QByteArray("40 30"));
}

TEST_F(BmpInterop, WhatThePadSavesIsReadBackByIdentifyAndBmptopnm)
{
    owner.picture = sixColours(60, 44);
    NoxPicForm pad(&owner);
    pad.show();
    // A filled rectangle in yellow with a red outline, and a free-hand stroke.
    QTest::mouseClick(pad.PicPal[12], Qt::LeftButton);
    QTest::mouseClick(pad.PicPal[14], Qt::RightButton);
    QTest::mouseClick(pad.surface(), Qt::LeftButton, {}, NoxPicForm::ToolPoint(ToolKind::FilledRect));
    ASSERT_EQ(pad.CurrentTool, ToolKind::FilledRect);
    pad.Picture1_MouseDown(QPoint(5, 5), Qt::LeftButton);
    pad.Picture1_MouseMove(QPoint(30, 25), Qt::LeftButton);
    pad.Picture1_MouseUp(QPoint(30, 25), Qt::LeftButton);
    const QImage drawn = pad.drawing();
    ASSERT_EQ(drawn.pixelColor(5, 15), QBColor(12));
    ASSERT_EQ(drawn.pixelColor(15, 15), QBColor(14));

    FileDialogMode = 4;
    FileDialogExt = ".bmp";
    {
        PicViewForm dialog(&pad);
        dialog.show();
        ASSERT_TRUE(dialog.dirDirs->setFolder(work));
        dialog.txtFileName->setText("drawn");
        dialog.cmdOk->click();
        ASSERT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(pad.isEnabled());
    const QString saved = made("drawn.bmp");
    const ToolRun id = run("identify", {"-format", "%m %w %h", saved});
    EXPECT_EQ(id.exitCode, 0) << id.err.toStdString();
    EXPECT_EQ(id.out, QByteArray("BMP3 60 44")); // the Windows 3 bitmap with its 40-byte header
    const ToolRun pnm = run("bmptopnm", {saved}, made("drawn.ppm"));
    ASSERT_EQ(pnm.exitCode, 0);
    QImage back;
    ASSERT_TRUE(back.load(made("drawn.ppm"), "PPM"));
    EXPECT_TRUE(samePixels(back, drawn));
}

TEST(BitmapDecoder, FourBitRunLengthWithRunsAbsoluteRunsAndLineEnds)
{
    // 4 x 2, palette black, white, red; the bottom row first: a run alternating 0 and 1, a line
    // end, then an absolute run of 1, 2, 2, 1 and the end of the bitmap.
    const QByteArray b = RunLengthBitmap(4, 2, 4, QByteArray("\0\0\0\0\xff\xff\xff\0\0\0\xff\0", 12),
                                         QByteArray("\x04\x01\x00\x00\x00\x04\x12\x21\x00\x01", 10));
    const QImage image = DecodeBitmap(b);
    ASSERT_EQ(image.size(), QSize(4, 2));
    const QRgb k = qRgb(0, 0, 0), w = qRgb(255, 255, 255), r = qRgb(255, 0, 0);
    const QRgb want[2][4] = {{w, r, r, w}, {k, w, k, w}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xffffff, want[y][x] & 0xffffff) << x << "," << y;
    // A top-down run-length bitmap is not a bitmap.
    QByteArray down = b;
    qToLittleEndian<qint32>(-2, down.data() + 22);
    EXPECT_TRUE(DecodeBitmap(down).isNull());
}
