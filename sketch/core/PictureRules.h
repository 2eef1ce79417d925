#pragma once
// The sketch pad's and the picture dialog's rules that need no window: how a picture is fitted
// into the picture size, how the dialog reads the name typed into its name box, and the sketch
// pad's ellipse rule.
#include <QSize>
#include <QSizeF>
#include <QString>

namespace nox {

// Fits a picture into limits keeping its aspect ratio: a picture narrower and lower than the
// limits keeps its size (it is never enlarged); otherwise it takes the limit's height (or its
// own when lower), the width that goes with it, and when that is too wide the limit's width and
// the height that goes with that. An empty picture or empty limits give an empty size.
QSize FitPicture(const QSize &picture, const QSize &limits);

// What the picture dialog's OK makes of the text in its name box.
struct PictureName {
    enum Kind {
        OpenHighlighted, // empty or a pattern while another folder is highlighted: open that one
        Pattern,         // a pattern ("*.bmp"): the file list takes it, the extension its end
        Stay,            // nothing to do; the dialog stays open without a message
        Accepted,        // a file name
    };
    Kind kind = Stay;
    QString name;      // Accepted: the name with its extension; Pattern: the pattern
    QString stem;      // Accepted: the name up to its last "."
    QString extension; // Pattern: the dialog's extension from now on (its last four characters)
};
// text: the name box's text; extension: the dialog's current extension (".bmp");
// highlightedIsOpen: the folder list's highlighted entry is the folder it shows.
// A name without "." gets the extension; a name shorter than 5 characters, or longer than a file
// system takes (255 bytes), is not accepted.
PictureName ReadPictureName(const QString &text, const QString &extension, bool highlightedIsOpen);

// The ellipse tools' rule. dx, dy: the drag from the centre in pixels; twips per pixel across and
// down. The radius is |dx| and the aspect |dy| in twips / 60 twips (a constant, not the
// horizontal extent); for an aspect up to 1 the horizontal radius is the radius and the vertical
// one radius x aspect, above 1 the vertical radius is the radius and the horizontal one
// radius / aspect. Returns the horizontal and vertical radius in pixels.
QSizeF EllipseRadii(int dx, int dy, double twipsPerPixelX, double twipsPerPixelY);

} // namespace nox
