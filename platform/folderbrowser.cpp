/*
 * Fills the lists of a folder browser: mount points from the kernel's table, the open folder's
 * chain with its subfolders, and the files that pass a pattern. Both lists that hold a folder
 * change it through moveToFolder, which normalises the path and tries to open it before anything
 * is altered; they then refill and signal a real move. FollowOpenedFolder and MoveToChosenDrive
 * tie the widgets together and also move the process's current directory. The drive list is set
 * from code with its signal held back, so aligning it with a folder does not count as a user's
 * choice.
 */
#include "platform/folderbrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>

#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "platform/msgbox.h"

namespace nox {

namespace {
// Item data slot for the full path; the visible text is just an indented last part and cannot be
// turned back into a path.
constexpr int PathRole = Qt::UserRole + 1;

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// File systems that hold no user files: kernel interfaces, control groups, automount triggers,
// read-only program images.
const QSet<QString> &pseudoFileSystems()
{
    static const QSet<QString> types = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),      QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("autofs"),      QStringLiteral("configfs"),    QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),   QStringLiteral("binfmt_misc"), QStringLiteral("nsfs"),
        QStringLiteral("efivarfs"),    QStringLiteral("rpc_pipefs"),  QStringLiteral("selinuxfs"),
        QStringLiteral("squashfs"),    QStringLiteral("ramfs"),       QStringLiteral("rootfs"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),
        QStringLiteral("nfsd"),        QStringLiteral("overlay.lower")};
    return types;
}

bool isUnder(const QString &path, const QString &folder)
{
    // The added slash keeps "/mnt/usb2" from counting as part of "/mnt/usb". It also means that
    // "/" as folder does not match its subfolders, so callers treat the root on their own.
    return path == folder || path.startsWith(folder + u'/');
}

// The system's own virtual folders; removable media mounted under /run/media stay.
bool isSystemFolder(const QString &mountPoint)
{
    for (const char *f : {"/proc", "/sys", "/dev", "/run", "/var/run", "/var/lock"}) {
        const QString folder = QString::fromLatin1(f);
        if (isUnder(mountPoint, folder))
            return !isUnder(mountPoint, QStringLiteral("/run/media"));
    }
    return false;
}

// /proc/self/mounts writes blanks, tabs, new lines and backslashes in paths as \ooo.
QString unescapeMountField(const QString &field)
{
    QByteArray out;
    // Works on bytes and decodes at the end, so an escaped byte joins its neighbours before they
    // are read as UTF-8.
    const QByteArray in = field.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Needs three characters after the backslash. In "/mnt/my\040disk" the octal 040 is 32, a
        // blank; i then moves on by 3 and the loop adds one more. Anything that is not octal is
        // copied as it stands.
        if (in.at(i) == '\\' && i + 3 < in.size()) {
            const QByteArray oct = in.mid(i + 1, 3);
            bool ok = false;
            const int v = oct.toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

QString displayName(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}
} // namespace

QString FolderOpenError(const QString &path)
{
    if (path.isEmpty())
        return systemText(ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // Opening the folder is the real test: it covers a missing path, a path that is no folder, and
    // missing rights, and errno supplies the text. An empty result means success.
    DIR *d = ::opendir(native.constData());
    if (!d)
        return systemText(errno);
    ::closedir(d);
    return {};
}

QString WithSlash(const QString &folder)
{
    // The root already ends in a slash and stays "/".
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString NormalFolderPath(const QString &path)
{
    // Makes the path absolute against the current directory and resolves "." and ".." by text
    // alone, without following symbolic links. Paths are compared as strings throughout, so they
    // need this one form, with no slash at the end except for the root.
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString ShortenPath(const QString &path, int limit)
{
    if (path.size() <= limit)
        return path;
    const qsizetype first = path.indexOf(u'/');
    const qsizetype last = path.lastIndexOf(u'/');
    if (first < 0)
        return path;
    // Keeps the text up to the first slash and the last part: "/home/user/notes" becomes "/...
    // /notes". The limit decides whether to shorten, but the result is not cut to fit it, and a
    // long last part stays whole.
    return path.left(first + 1) + QStringLiteral("... ") + path.mid(last);
}

bool MatchesFilePattern(const QString &name, const QString &pattern)
{
    // Patterns are alternatives separated by semicolons, as in "*.txt;*.log"; one match is enough.
    const QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    bool any = false;
    for (QString p : parts) {
        p = p.trimmed();
        if (p.isEmpty())
            continue;
        any = true;
        QStringList tries{p};
        // "*.*" and "name.*" also take names without an extension, as users expect.
        if (p.endsWith(QLatin1String(".*")) && p.size() > 2)
            tries.append(p.chopped(2));
        for (const QString &t : tries) {
            // The converted wildcard is anchored, so it must match the whole name, and case is
            // ignored.
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(t),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(name).hasMatch())
                return true;
        }
    }
    // A pattern with no usable part, such as "" or " ; ", lets every name through.
    return !any;
}

QStringList ParseMountPoints(const QString &mountsText)
{
    QStringList result;
    const QStringList lines = mountsText.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        // The fields used are the second, the mount point, and the third, the file system type.
        if (f.size() < 3)
            continue;
        const QString mountPoint = unescapeMountField(f.at(1));
        const QString type = f.at(2);
        if (!mountPoint.startsWith(u'/'))
            continue;
        // Skipped because the root is put in front after the loop; adding it here would list it
        // twice.
        if (mountPoint == QLatin1String("/"))
            continue;
        if (pseudoFileSystems().contains(type) || isSystemFolder(mountPoint))
            continue;
        // A folder that is mounted over several times appears once.
        if (!result.contains(mountPoint))
            result.append(mountPoint);
    }
    // The root folder is always there, whatever the mount table says.
    result.prepend(QStringLiteral("/"));
    return result;
}

QStringList MountPoints()
{
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("/")};
    return ParseMountPoints(QString::fromUtf8(f.readAll()));
}

// ---- DriveList ----

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    setAccessibleName(QStringLiteral("Drives"));
    // Filled before the connection is made, with nothing to keep, so the first entry is selected.
    fill(MountPoints(), QString());
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made by code set m_quiet, so driveChanged reports just the user's choices. The
        // index is -1 while the list is empty.
        if (m_quiet || index < 0)
            return;
        emit driveChanged(itemData(index).toString());
    });
}

void DriveList::fill(const QStringList &mountPoints, const QString &keep)
{
    // Clearing, adding and selecting each may change the current index, and the flag spans all of
    // them.
    m_quiet = true;
    clear();
    for (const QString &m : mountPoints)
        addItem(m, m);
    const int i = findData(keep);
    // When the kept drive is gone, the selection falls back to the first entry without a
    // driveChanged, so a caller of refresh or setDrives has to ask drive() itself.
    setCurrentIndex(i >= 0 ? i : (count() > 0 ? 0 : -1));
    m_quiet = false;
}

void DriveList::refresh() { fill(MountPoints(), drive()); }

void DriveList::setDrives(const QStringList &mountPoints) { fill(mountPoints, drive()); }

QStringList DriveList::drives() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out.append(itemData(i).toString());
    return out;
}

QString DriveList::drive() const { return currentIndex() >= 0 ? currentData().toString() : QString(); }

QString DriveList::driveOf(const QString &path) const
{
    const QString p = NormalFolderPath(path);
    QString best;
    for (const QString &m : drives()) {
        const bool under = m == QLatin1String("/") || isUnder(p, m);
        // The longest mount point that contains the path wins. With "/", "/mnt" and "/mnt/usb"
        // listed, "/mnt/usb/a" belongs to "/mnt/usb" and "/mnt/usb2" to "/mnt".
        if (under && m.size() > best.size())
            best = m;
    }
    return best;
}

void DriveList::setDriveOf(const QString &path)
{
    const int i = findData(driveOf(path));
    if (i < 0)
        return;
    m_quiet = true;
    setCurrentIndex(i);
    m_quiet = false;
}

// ---- FolderList ----

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setAccessibleName(QStringLiteral("Directories"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        emit entryClicked(item->data(PathRole).toString());
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { activateEntry(item); });
}

namespace {
// Takes the folder a list shows to path when that can be opened; changed tells whether it moved.
bool moveToFolder(const QString &path, QString &folder, bool &changed, QString *error)
{
    // On failure neither folder nor changed is touched, so the list goes on showing what it had.
    const QString p = NormalFolderPath(path);
    const QString err = FolderOpenError(p);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    // Must be compared before folder is overwritten in the next step.
    changed = p != folder;
    folder = p;
    return true;
}
} // namespace

bool FolderList::setFolder(const QString &path, QString *error)
{
    bool changed = false;
    if (!moveToFolder(path, m_folder, changed, error))
        return false;
    // The list is refilled even when the folder is the same, which picks up changes on disk. The
    // signal comes after the filling, so its receivers see the new entries.
    fill();
    if (changed)
        emit folderChanged(m_folder);
    return true;
}

void FolderList::fill()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The chain from the root down to the open folder.
    QStringList chain;
    // Climbs one level at a time by adding "/.." and normalising: "/home/a", "/home", "/".
    // Prepending puts the root first.
    for (QString p = m_folder;; p = NormalFolderPath(p + QStringLiteral("/.."))) {
        chain.prepend(p);
        if (p == QLatin1String("/"))
            break;
    }
    int depth = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &p : chain) {
        // Each level is indented by two blanks, so "/home/a" gives "/", "  home" and "    a".
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, u' ') + displayName(p), this);
        item->setData(PathRole, p);
        current = item;
        ++depth;
    }
    // These all sit one level below the open folder. Hidden folders are left out, as the filter
    // does not ask for them.
    const QFileInfoList subs = QDir(m_folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                            QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : subs) {
        const QString p = NormalFolderPath(fi.absoluteFilePath());
        auto *item = new QListWidgetItem(closedIcon, QString(depth * 2, u' ') + fi.fileName(), this);
        item->setData(PathRole, p);
    }
    // current is the last item of the chain, the open folder itself, not one of its subfolders.
    if (current) {
        setCurrentItem(current);
        scrollToItem(current);
    }
}

QString FolderList::highlighted() const
{
    const QListWidgetItem *item = currentItem();
    // Without a current item the open folder stands in, so openHighlighted then just reloads it.
    return item ? item->data(PathRole).toString() : m_folder;
}

bool FolderList::highlight(const QString &path)
{
    const QString p = NormalFolderPath(path);
    // Moves the highlight without opening anything; a path that is not listed leaves it where it
    // was.
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(PathRole).toString() == p) {
            setCurrentRow(i);
            return true;
        }
    }
    return false;
}

bool FolderList::openHighlighted(QString *error)
{
    return setFolder(highlighted(), error);
}

void FolderList::reload()
{
    // Before the first successful setFolder there is no folder to list.
    if (!m_folder.isEmpty())
        fill();
}

QStringList FolderList::entries() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out.append(item(i)->data(PathRole).toString());
    return out;
}

void FolderList::activateEntry(QListWidgetItem *item)
{
    if (!item)
        return;
    // The path must be copied first: setFolder refills the list, which deletes item, and it must
    // not be used afterwards.
    const QString p = item->data(PathRole).toString();
    QString err;
    if (!setFolder(p, &err))
        emit openFailed(p, err);
    // Sent whether or not the folder could be opened; after a failure it follows openFailed.
    emit entryDoubleClicked(p);
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    // Enter opens the highlighted folder here; it does not press the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activateEntry(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- FileList ----

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    setAccessibleName(QStringLiteral("Files"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { emit fileClicked(item->text()); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { emit fileDoubleClicked(item->text()); });
}

bool FileList::setFolder(const QString &path, QString *error)
{
    bool changed = false;
    if (!moveToFolder(path, m_folder, changed, error))
        return false;
    fill();
    if (changed)
        emit pathChanged(m_folder);
    return true;
}

void FileList::setPattern(const QString &pattern)
{
    // An empty pattern is stored as "*", so going from "" to "*" is no change and sends no
    // patternChanged.
    const QString p = pattern.isEmpty() ? QStringLiteral("*") : pattern;
    const bool changed = p != m_pattern;
    m_pattern = p;
    fill();
    if (changed)
        emit patternChanged(m_pattern);
}

void FileList::setExecutableOnly(bool on)
{
    m_executableOnly = on;
    fill();
}

void FileList::reload() { fill(); }

void FileList::fill()
{
    clear();
    if (m_folder.isEmpty())
        return;
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : files) {
        if (!MatchesFilePattern(fi.fileName(), m_pattern))
            continue;
        if (m_executableOnly && !fi.isExecutable())
            continue;
        addItem(fi.fileName());
    }
}

QString FileList::fileName() const
{
    const QListWidgetItem *item = currentItem();
    // An item can be current without being selected, and then no file counts as chosen.
    return item && item->isSelected() ? item->text() : QString();
}

bool FileList::selectFile(const QString &name)
{
    for (int i = 0; i < count(); ++i) {
        // The name must match exactly, case included, unlike in the pattern filter.
        if (item(i)->text() == name) {
            setCurrentRow(i);
            return true;
        }
    }
    return false;
}

QStringList FileList::fileNames() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out.append(item(i)->text());
    return out;
}

void FollowOpenedFolder(FolderList *folders, FileList *files, DriveList *drives, QLabel *label,
                        const QString &pattern, int labelLimit)
{
    const QString folder = folders->folder();
    files->setFolder(folder);
    files->setPattern(pattern);
    label->setText(ShortenPath(folder, labelLimit));
    // Sends no driveChanged, so following a folder does not start a move to the drive's top
    // folder.
    drives->setDriveOf(folder);
    // Applies to the whole process: relative paths used anywhere in it resolve against this folder
    // from now on.
    QDir::setCurrent(folder);
}

void MoveToChosenDrive(FolderList *folders, DriveList *drives, const QString &drive)
{
    QString error;
    if (!folders->setFolder(drive, &error)) {
        MsgBox(error);
        // The drive box already shows the new choice, so it is put back to the drive of the folder
        // that is still open.
        drives->setDriveOf(folders->folder());
        return;
    }
    QDir::setCurrent(folders->folder());
}

} // namespace nox
