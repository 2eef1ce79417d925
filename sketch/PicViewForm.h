#pragma once
// The picture dialog `PicViewForm`: choose a bitmap to load, with a scaled preview, or a file name
// to save a picture to. The caller sets FileDialogExt = ".bmp" and FileDialogMode, and runs it
// through ShowPicViewForm with the window whose picture it loads or saves:
//
//   mode 1  sketch pad "&Load Picture"        "Load A Picture"             the canvas shows the file
//   mode 2  main window "Save &NoxPic"         "Save Current Picture As..." the main picture is saved
//   mode 3  main window "&Load NoxPic"         "Load A Picture"             the main picture shows the file
//   mode 4  sketch pad "&Save Picture"         "Save Current Picture As..." the canvas is saved
//
// A loaded picture is fitted into the picture size (LoadedPicWidth x LoadedPicHeight, taken from
// DefaultPicWidth x DefaultPicHeight) and passes through BaseFolder + "noxpic.bmp". A save always
// writes a ".bmp" file: the name up to its last "." and ".bmp". The caller is disabled while the
// dialog is open and enabled again on every way out (OK, Cancel, Esc, the close box).
#include <QDialog>

#include "sketch/PictureOwner.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace nox {

class DriveList;
class FileList;
class FolderList;
class ImageBox;
class PictureBox;

class PicViewForm : public QDialog {
    Q_OBJECT
public:
    explicit PicViewForm(PictureOwner *caller, QWidget *parent = nullptr);
    ~PicViewForm() override;

    QLineEdit *txtFileName = nullptr;
    FileList *filFiles = nullptr;
    FolderList *dirDirs = nullptr;
    QLabel *lblDrives = nullptr;
    DriveList *drvDrives = nullptr;
    QLabel *lblCurrentDir = nullptr;
    QFrame *Picture1 = nullptr;       // the preview frame
    ImageBox *Image1 = nullptr;       // the preview, scaled to its size
    QLabel *Label1 = nullptr;         // status
    QPushButton *cmdOk = nullptr;     // "&Okay"
    QPushButton *cmdCancel = nullptr; // "&Cancel"
    PictureBox *StorePicture = nullptr; // hidden: the previewed picture at full size
    PictureBox *PicDisplay = nullptr;   // hidden: a loaded picture fitted to the picture size

    int mode() const { return m_mode; }

    void Form_Load();
    void SetPicFolder(const QString &path);
    void drvDrives_Change(const QString &drive);
    void dirDirs_Change();
    void filFiles_Click(const QString &name);
    void cmdOk_Click();
    void cmdCancel_Click();
    // The load path of OK: the resolved file, fitted, written to BaseFolder + "noxpic.bmp". False
    // (after its message) when the file is too large, not a readable bitmap, or cannot be written.
    bool StoreScaledPicture(const QString &file);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the close box are Cancel

private:
    bool loadMode() const { return m_mode == 1 || m_mode == 3; }
    void finish(int result);
    void centrePreview();

    PictureOwner *m_caller;
    int m_mode = 0;
    bool m_activated = false;
    bool m_finished = false;
};

// Runs the dialog modally for the caller in FileDialogMode (1 to 4).
void ShowPicViewForm(PictureOwner *caller);

// The largest bitmap file the dialog previews or loads.
inline constexpr qint64 MaxPictureFileBytes = 600000;

} // namespace nox
