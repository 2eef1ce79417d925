#pragma once
// A window whose picture the sketch pad and the picture dialog read, replace and save: the main
// window's picture area for the pad and the dialog's modes 2 and 3, the pad's canvas for the
// dialog's modes 1 and 4. The owner is disabled while the window it opened is up.
#include <QImage>

namespace nox {

class PictureOwner {
public:
    virtual ~PictureOwner() = default;
    // The picture the owner shows now.
    virtual QImage ownerPicture() = 0;
    // Shows this picture in place of the current one (centred in its frame).
    virtual void showOwnerPicture(const QImage &image) = 0;
    virtual void setOwnerEnabled(bool on) = 0;
};

} // namespace nox
