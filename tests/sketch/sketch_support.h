#pragma once
// Helpers for the sketch pad and picture dialog tests: a window whose picture the pad and the
// dialog use (records what it was given and whether it is enabled), a fixture that gives each test
// a data folder and the picture size and puts the shared variables back, and pixel helpers.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "platform/cursor.h"
#include "platform/palette.h"
#include "shared/core/Globals.h"
#include "sketch/PictureOwner.h"

namespace nox::testing {

class FakeOwner : public PictureOwner {
public:
    QImage picture;
    QList<QImage> shown;
    bool enabled = true;
    int disabledCount = 0;
    QImage ownerPicture() override { return picture; }
    void showOwnerPicture(const QImage &image) override
    {
        shown << image;
        picture = image;
    }
    void setOwnerEnabled(bool on) override
    {
        enabled = on;
        if (!on)
            ++disabledCount;
    }
};

inline QImage solid(int w, int h, const QColor &c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// The picture's pixels as 32-bit RGB values (to compare pictures of any format).
inline QImage rgb(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }

inline int countColour(const QImage &image, const QColor &c)
{
    int n = 0;
    const QImage img = rgb(image);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (c.rgb() & 0xffffff);
    return n;
}

inline bool samePixels(const QImage &a, const QImage &b)
{
    return a.size() == b.size() && rgb(a) == rgb(b);
}

class SketchFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeOwner owner;
    void SetUp() override
    {
        BaseFolder = dir.path() + u'/';
        DefaultPicWidth = 127;
        DefaultPicHeight = 103;
        PicSendMode = 0;
        PictureReady = 0;
        PicDialogFolder.clear();
        FileDialogPath.clear();
        owner.picture = solid(60, 40, QBColor(9));
    }
    void TearDown() override
    {
        BaseFolder.clear();
        DefaultPicWidth = DefaultPicHeight = 0;
        PicSendMode = 0;
        PictureReady = 0;
        PicDialogFolder.clear();
        FileDialogPath.clear();
        FileDialogMode = 0;
        FileDialogExt.clear();
        ShowSketchInMain = 0;
        SetBusy(false);
    }
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
};

} // namespace nox::testing
