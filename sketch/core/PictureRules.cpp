/*
 * Turns sizes, typed text and mouse drags into results a window can use, by plain calculation with
 * no state kept between calls. FitPicture answers empty input with an empty size and
 * ReadPictureName an unusable name with Stay, so a caller must look at the result before using it.
 */
#include "sketch/core/PictureRules.h"

#include <QtGlobal>
#include <cmath>

#include "platform/core/ansi.h"
#include "platform/core/basic.h"

namespace nox {

namespace {
constexpr int kMaxFileNameBytes = 255;   // NAME_MAX of the common Linux file systems
constexpr double kAspectTwips = 60.0;
} // namespace

QSize FitPicture(const QSize &picture, const QSize &limits)
{
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    const qint64 lw = limits.width();
    const qint64 lh = limits.height();
    if (w <= 0 || h <= 0 || lw <= 0 || lh <= 0)
        return {};
    if (w < lw && h < lh)
        return picture;
    qint64 height = h < lh ? h : lh;
    // 1000 x 500 into 400 x 300 first gives 600 x 300, which is too wide, and then 400 x 200. The
    // 64-bit products cannot overflow for int sizes.
    qint64 width = height * w / h;
    if (width > lw) {
        width = lw;
        height = width * h / w;
    }
    // A 10000 x 1 strip in 100 x 100 works out to 100 x 0; the floor of 1 keeps it from becoming
    // empty.
    return QSize(int(qMax<qint64>(1, width)), int(qMax<qint64>(1, height)));
}

PictureName ReadPictureName(const QString &text, const QString &extension, bool highlightedIsOpen)
{
    PictureName r;
    QString name = Trim(text);
    if (name.isEmpty() || name.contains(u'*')) {
        if (!highlightedIsOpen) {
            r.kind = PictureName::OpenHighlighted;
        } else if (name.startsWith(u'*')) {
            r.kind = PictureName::Pattern;
            r.name = name;
            r.extension = Right(name, 4);
        }
        return r;
    }
    // A wildcard extension is a filter, never part of a name.
    if (!name.contains(u'.') && !extension.contains(u'*'))
        name += extension;
    if (name.size() < 5 || toAnsi(name).size() > kMaxFileNameBytes)
        return r;
    r.kind = PictureName::Accepted;
    r.name = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    r.stem = dot < 0 ? name : name.left(dot);
    return r;
}

QSizeF EllipseRadii(int dx, int dy, double twipsPerPixelX, double twipsPerPixelY)
{
    const double radius = std::abs(dx) * twipsPerPixelX;
    const double aspect = std::abs(dy) * twipsPerPixelY / kAspectTwips;
    double rx = radius;
    double ry = radius * aspect;
    // dx 10 and dy 8 at 15 twips per pixel give radius 150 and aspect 2, so 5 pixels across and 10
    // down.
    if (aspect > 1) {
        ry = radius;
        rx = radius / aspect;
    }
    return QSizeF(rx / twipsPerPixelX, ry / twipsPerPixelY);
}

} // namespace nox
