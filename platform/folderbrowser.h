#pragma once
// The drive, folder and file lists the program's own file and folder dialogs are built from.
//
// - DriveList: the mounted file systems ("drives" on Linux are mount points), pseudo file systems
//   left out.
// - FolderList: the opened folder with the chain of folders above it and its subfolders below. One
//   click (or the arrow keys) only highlights an entry; a double click or Enter opens it. The
//   highlighted entry and the opened folder are told apart (highlighted() vs folder()).
// - FileList: the files of a folder that match a case-insensitive pattern ("*.txt", "*",
//   "*.txt;*.doc"), optionally only the executable ones.
//
// Folder paths use "/" and carry no trailing "/" except the root folder "/".
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QLabel;

namespace nox {

// The system's text for why a folder cannot be opened and listed; "" when it can.
QString FolderOpenError(const QString &path);

// A folder path in the form the lists use: absolute, cleaned, "/" separators, no trailing "/"
// except for the root.
QString NormalFolderPath(const QString &path);
// The folder with one trailing "/" (a file name follows).
QString WithSlash(const QString &folder);

// A path label that fits: a path longer than limit characters is shown as the text up to and
// including its first "/", then "... ", then the text from its last "/" to the end.
QString ShortenPath(const QString &path, int limit);

// Whether a file name matches a pattern: case-insensitive wildcards ("*", "?"), several patterns
// separated by ";"; "*.*" also matches names without a dot. An empty pattern matches everything.
bool MatchesFilePattern(const QString &name, const QString &pattern);

// Mount points from the text of /proc/self/mounts, pseudo file systems and the system's own
// virtual folders left out, "/" first, each listed once.
QStringList ParseMountPoints(const QString &mountsText);
// The mount points of this machine (from /proc/self/mounts; "/" when it cannot be read).
QStringList MountPoints();

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Re-reads the mount points (keeps the selected drive when it still exists).
    void refresh();
    // Replaces the listed drives (tests, or a caller with its own list).
    void setDrives(const QStringList &mountPoints);
    QStringList drives() const;

    // The selected drive's mount point; "" when none is listed.
    QString drive() const;
    // Selects the drive that holds path (the longest mount point it lies under), without
    // emitting driveChanged.
    void setDriveOf(const QString &path);
    // The mount point that holds path.
    QString driveOf(const QString &path) const;

signals:
    // The user chose another drive (not emitted by setDriveOf or refresh).
    void driveChanged(const QString &mountPoint);

private:
    void fill(const QStringList &mountPoints, const QString &keep);
    bool m_quiet = false;
};

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    // Opens a folder: lists its parents and subfolders and highlights it. When it cannot be
    // opened, nothing changes, the system's text goes to *error (when given) and false is returned.
    bool setFolder(const QString &path, QString *error = nullptr);
    // The folder that is open.
    QString folder() const { return m_folder; }
    // The folder of the highlighted entry (the open folder itself when that is highlighted).
    QString highlighted() const;
    // Highlights the entry for path when it is listed (no opening).
    bool highlight(const QString &path);
    // Opens the highlighted entry; false (with the error) when it cannot be opened.
    bool openHighlighted(QString *error = nullptr);
    // Lists the open folder again (after folders were made or removed).
    void reload();
    // The folder paths of the listed entries, top to bottom.
    QStringList entries() const;

signals:
    // Another folder was opened.
    void folderChanged(const QString &path);
    // An entry was clicked (highlighted).
    void entryClicked(const QString &path);
    // An entry was double-clicked (it has been opened, or the opening failed: see openFailed).
    void entryDoubleClicked(const QString &path);
    // Opening an entry by double click or Enter failed with the system's text.
    void openFailed(const QString &path, const QString &error);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();
    void activateEntry(QListWidgetItem *item);
    QString m_folder;
};

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    // Lists the files of this folder; false (and nothing changes) when it cannot be read.
    bool setFolder(const QString &path, QString *error = nullptr);
    QString folder() const { return m_folder; }
    void setPattern(const QString &pattern);
    QString pattern() const { return m_pattern; }
    // Only files the user may run are listed.
    void setExecutableOnly(bool on);
    bool executableOnly() const { return m_executableOnly; }
    // Reads the folder again.
    void reload();

    // The highlighted file's name; "" when none is.
    QString fileName() const;
    // Highlights the file with this name (exact) when it is listed.
    bool selectFile(const QString &name);
    QStringList fileNames() const;

signals:
    void fileClicked(const QString &name);
    void fileDoubleClicked(const QString &name);
    void pathChanged(const QString &folder);
    void patternChanged(const QString &pattern);

private:
    void fill();
    QString m_folder;
    QString m_pattern = QStringLiteral("*");
    bool m_executableOnly = false;
};

// The steps a file dialog takes when its lists move. A new folder opened in the folder list: the
// file list follows it with the pattern, the label shows it (ShortenPath at labelLimit), the drive
// list follows, and it becomes the process's current folder.
void FollowOpenedFolder(FolderList *folders, FileList *files, DriveList *drives, QLabel *label,
                        const QString &pattern, int labelLimit);
// The user chose a drive: the folder list moves there and it becomes the current folder; when that
// fails a message box shows the system's text and the drive list returns to the folder's drive.
void MoveToChosenDrive(FolderList *folders, DriveList *drives, const QString &drive);

} // namespace nox
