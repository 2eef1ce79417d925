#pragma once
// The program's own file open/save dialog. The caller sets FileDialogMode, FileDialogExt and
// (when it wants) FileDialogFolder, runs it modally and reads FileDialogPath ("" = cancelled),
// FileDialogName and FileDialogSelOnly. The dialog never checks whether the file exists and never
// asks before overwriting; the callers do.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nox {

class DriveList;
class FolderList;
class FileList;

// A name proposed from outside (a peer's offer, a download) as a bare file name: the text after
// the last "/" or "\"; "." and ".." give "".
QString BareFileName(const QString &name);

// The window title of a file dialog mode; "" for a mode that does not exist.
QString FileDialogTitle(int mode);

class frmform : public QDialog {
    Q_OBJECT
public:
    explicit frmform(QWidget *parent = nullptr);

    QLabel *lblFileName = nullptr;
    QLineEdit *txtFileName = nullptr;
    QLabel *lblDirectories = nullptr;
    QLabel *lblCurrentDir = nullptr;
    FolderList *dirDirs = nullptr;
    QLabel *lblDrives = nullptr;
    DriveList *drvDrives = nullptr;
    FileList *filFiles = nullptr;
    QLabel *Label2 = nullptr;       // "File Type:"
    QComboBox *Combo1 = nullptr;
    QCheckBox *CheckMerge = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *ComPlay = nullptr; // "&Audition Sound"

    void cmdOk_Click();
    void cmdCancel_Click();
    void ComPlay_Click();
    void Combo1_Click();
    void dirDirs_Change();
    void drvDrives_Change(const QString &drive);
    void filFiles_PathChange();

    // Where the dialog places itself: centred across, (screen height - height) / 1.2 from the top.
    QPoint placement() const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the close box count as Cancel

private:
    // Steps 1 to 4 of OK: the checked name, or "" when the dialog stays open. pattern5Only: the
    // pattern case takes only texts of exactly 5 characters (the audition button).
    QString checkedName(bool pattern5Only);
    // The file the checked name stands for: a name that starts with "/" is the whole path, any
    // other is in the folder the file list shows.
    QString chosenPath(const QString &name) const;
    QString proposedName() const;
    int m_mode = 0;
    bool m_activated = false;
    bool m_closing = false;
};

} // namespace nox
