#include "shared/FileDialog.h"

#include "shared/SystemColours.h"

#include "platform/core/ansi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <functional>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/core/Globals.h"

namespace nox {
namespace {
constexpr int kMaxFileNameBytes = 255; // NAME_MAX of the common Linux file systems
}


namespace {
// Every later activation of the dialog (the user comes back from another window) re-reads the
// file list, which may have changed meanwhile, and selects the whole name again.
class ReactivationFilter : public QObject {
public:
    // Belongs to the parent and is deleted with it. The callback is called without a test, so it
    // must not be empty.
    ReactivationFilter(QObject *parent, std::function<void()> onActivate)
        : QObject(parent), m_onActivate(std::move(onActivate))
    {
    }
    // Returns the base class's answer, so the activation still reaches the dialog itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            m_onActivate();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onActivate;
};
} // namespace

// Cuts the name after its last slash or backslash, whichever comes later: "a/b\c.txt" gives
// "c.txt". Without a separator both searches give -1 and the whole name stays. A name that ends in
// a separator, "." and ".." give an empty result, so what is returned names no folder.
QString BareFileName(const QString &name)
{
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString bare = name.mid(cut + 1);
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    return bare;
}

// A mode without a case gets an empty title; the constructor still gives it a plain "Files" entry.
QString FileDialogTitle(int mode)
{
    switch (mode) {
    case 2:
    case 3: return QStringLiteral("Save Discussion");
    case 5: return QStringLiteral("Browse For A Sound File");
    case 10: return QStringLiteral("Select File To Upload...");
    case 11: return QStringLiteral("Browse For A Viewer File");
    case 12: return QStringLiteral("Save Prepared Message Text");
    case 13: return QStringLiteral("Load Prepared Message Text");
    case 15:
    case 16: return QStringLiteral("Save File To Disk");
    case 20: return QStringLiteral("Attach A File To A Message:");
    default: return {};
    }
}

// The mode is copied into m_mode, so a later change of the global does not affect an open dialog.
// FileDialogExt, in contrast, is read again each time it is needed, because checkedName may change
// it. The signals are connected before the start folder is set, so the handlers must cope with
// calls made during construction.
frmform::frmform(QWidget *parent) : QDialog(parent), m_mode(FileDialogMode)
{
    setModal(true);
    installEventFilter(new ReactivationFilter(this, [this] {
        if (!m_activated)
            return; // the first activation is the opening's (showEvent)
        filFiles->reload();
        txtFileName->selectAll();
    }));

    lblFileName = new QLabel(QStringLiteral("File &Name:"), this);
    txtFileName = new QLineEdit(this);
    lblFileName->setBuddy(txtFileName);
    filFiles = new FileList(this);
    Label2 = new QLabel(QStringLiteral("File Type:"), this);
    Combo1 = new QComboBox(this);
    Label2->setBuddy(Combo1);
    lblDirectories = new QLabel(QStringLiteral("&Directories:"), this);
    lblCurrentDir = new QLabel(this);
    lblCurrentDir->setTextFormat(Qt::PlainText);
    dirDirs = new FolderList(this);
    lblDirectories->setBuddy(dirDirs);
    lblDrives = new QLabel(QStringLiteral("Dri&ves:"), this);
    drvDrives = new DriveList(this);
    lblDrives->setBuddy(drvDrives);
    CheckMerge = new QCheckBox(QStringLiteral("Save Selected Text Only"), this);
    cmdOk = new QPushButton(QStringLiteral("&OK"), this);
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setAutoDefault(false);
    ComPlay = new QPushButton(QStringLiteral("&Audition Sound"), this);
    ComPlay->setAutoDefault(false);
    ComPlay->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblFileName, 0, 0);
    grid->addWidget(txtFileName, 1, 0);
    grid->addWidget(filFiles, 2, 0, 3, 1);
    grid->addWidget(Label2, 5, 0);
    grid->addWidget(Combo1, 6, 0);
    grid->addWidget(lblDirectories, 0, 1);
    grid->addWidget(lblCurrentDir, 1, 1);
    grid->addWidget(dirDirs, 2, 1, 3, 1);
    grid->addWidget(lblDrives, 5, 1);
    grid->addWidget(drvDrives, 6, 1);
    grid->addWidget(cmdOk, 1, 2);
    grid->addWidget(cmdCancel, 2, 2, Qt::AlignTop);
    grid->addWidget(ComPlay, 3, 2, Qt::AlignTop);
    grid->addWidget(CheckMerge, 7, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    resize(540, 330);

    for (QWidget *w : {static_cast<QWidget *>(txtFileName), static_cast<QWidget *>(filFiles),
                       static_cast<QWidget *>(dirDirs), static_cast<QWidget *>(drvDrives),
                       static_cast<QWidget *>(Combo1)})
        ApplySystemColours(w);

    // Emptied at the start, so that the caller finds a path only if one was chosen.
    FileDialogPath.clear();

    // The mode's title, file-type entry and check box.
    setWindowTitle(FileDialogTitle(m_mode));
    const QString ext = FileDialogExt;
    QString entry;
    bool checkShown = false;
    switch (m_mode) {
    case 2:
    case 3:
        entry = (ext == QLatin1String(".rtf") ? QStringLiteral("Rich Text Files: *") : QStringLiteral("Text Files: *")) + ext;
        checkShown = true;
        // Mode 2 shows the box greyed, mode 3 lets the user tick it.
        CheckMerge->setEnabled(m_mode == 3);
        break;
    // The one mode that leaves entry empty; Combo1 stays without an item and the pattern is set
    // directly further down.
    case 5:
        Label2->hide();
        Combo1->hide();
        ComPlay->show();
        break;
    case 10:
    case 16: entry = QStringLiteral("All Files: *") + ext; break;
    case 11:
        // The combo box is hidden but still gets its entry, so the pattern is set through
        // Combo1_Click as in the other modes.
        entry = QStringLiteral("Program Files: *") + ext;
        Label2->hide();
        Combo1->hide();
        break;
    case 12:
        entry = QStringLiteral("Message Files: *") + ext;
        checkShown = true;
        CheckMerge->setEnabled(FileDialogHasSelection);
        break;
    case 13:
        entry = QStringLiteral("Message Files: *") + ext;
        checkShown = true;
        CheckMerge->setText(QStringLiteral("Merge Text At Cursor Position"));
        break;
    case 20:
        entry = QStringLiteral("Files: *") + ext;
        checkShown = true;
        CheckMerge->setText(QStringLiteral(" UUENCODE This File"));
        CheckMerge->setChecked(true);
        break;
    default: entry = QStringLiteral("Files: *") + ext; break;
    }
    CheckMerge->setVisible(checkShown);
    if (!entry.isEmpty())
        Combo1->addItem(entry);

    connect(dirDirs, &FolderList::folderChanged, this, [this] { dirDirs_Change(); });
    connect(dirDirs, &FolderList::openFailed, this, [](const QString &, const QString &error) { MsgBox(error); });
    connect(drvDrives, &DriveList::driveChanged, this, &frmform::drvDrives_Change);
    connect(filFiles, &FileList::pathChanged, this, [this] { filFiles_PathChange(); });
    connect(filFiles, &FileList::patternChanged, this, [this] { filFiles_PathChange(); });
    connect(filFiles, &FileList::fileClicked, this, [this](const QString &name) { txtFileName->setText(name); });
    // A single click only fills the name box; a double click also confirms, through the same
    // checks as OK.
    connect(filFiles, &FileList::fileDoubleClicked, this, [this](const QString &name) {
        txtFileName->setText(name);
        cmdOk_Click();
    });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, &frmform::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmform::cmdCancel_Click);
    connect(ComPlay, &QPushButton::clicked, this, &frmform::ComPlay_Click);

    // The start folder: the remembered one, or the download folder for a received file.
    QString start = m_mode == 16 ? BaseFolder + QStringLiteral("download/") : FileDialogFolder;
    if (start.isEmpty())
        start = ProgramFolder();
    // Each fallback is tried only when the folder before it could not be opened: the start folder,
    // the program's folder, the current one and finally the root.
    if (!dirDirs->setFolder(start) && !dirDirs->setFolder(ProgramFolder()) && !dirDirs->setFolder(QDir::currentPath()))
        dirDirs->setFolder(QStringLiteral("/"));
    // Taken from dirDirs, not from start, because one of the fallbacks may have been opened.
    filFiles->setFolder(dirDirs->folder());
    drvDrives->setDriveOf(dirDirs->folder());

    // Selecting the single file-type entry puts its pattern into the name box and the file list.
    if (Combo1->count() > 0) {
        Combo1->setCurrentIndex(0);
        // The combo box emits activated only for a choice by the user, so the handler is called by
        // hand.
        Combo1_Click();
    } else {
        txtFileName->setText(u'*' + ext);
        filFiles->setPattern(u'*' + ext);
    }
    lblCurrentDir->setText(ShortenPath(dirDirs->folder(), 25));
    SetBusy(false);
}

// Centres the window across the screen and puts it low: the free height is divided by 1.2, not 2.
// On a screen 1080 high, a window of 480 leaves 600, so it starts 500 from the top. The screen's
// own origin is added for setups with several screens.
QPoint frmform::placement() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return pos();
    const QRect g = screen->geometry();
    const QSize s = frameGeometry().size();
    return QPoint(g.x() + (g.width() - s.width()) / 2, g.y() + int((g.height() - s.height()) / 1.2));
}

// The window is placed each time it is shown; the rest runs once, guarded by m_activated, which
// also lets the reactivation filter start working.
void frmform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    move(placement());
    if (m_activated)
        return;
    m_activated = true;
    // On opening: the list shows the caller's extension and the whole name is selected, so that
    // typing replaces it.
    filFiles->setPattern(u'*' + FileDialogExt);
    filFiles->reload();
    // Comes before selectAll, so that the proposed name is what gets selected.
    if (m_mode == 15 || m_mode == 16)
        txtFileName->setText(proposedName());
    txtFileName->selectAll();
    txtFileName->setFocus();
}

// Called for modes 15 and 16 only, so anything but 15 means the offered file.
QString frmform::proposedName() const
{
    return BareFileName(m_mode == 15 ? DownloadFileName : OfferedFileName);
}

// Uses FileDialogExt, not the entry's text, so a pattern typed earlier applies here too. The box
// is set first: in modes 15 and 16 a pattern change then lets filFiles_PathChange put the proposed
// name back.
void frmform::Combo1_Click()
{
    const QString pattern = u'*' + FileDialogExt;
    txtFileName->setText(pattern);
    filFiles->setPattern(pattern);
}

void frmform::dirDirs_Change()
{
    FollowOpenedFolder(dirDirs, filFiles, drvDrives, lblCurrentDir, Trim(txtFileName->text()), 25);
}

// In modes 15 and 16 a new folder or pattern brings back the proposed name, replacing whatever was
// in the box.
void frmform::filFiles_PathChange()
{
    if (m_mode == 15 || m_mode == 16)
        txtFileName->setText(proposedName());
}

void frmform::drvDrives_Change(const QString &drive)
{
    MoveToChosenDrive(dirDirs, drvDrives, drive);
}

QString frmform::checkedName(bool pattern5Only)
{
    QString name = Trim(txtFileName->text());
    if (name.isEmpty() || name.contains(u'*')) {
        if (dirDirs->highlighted() != dirDirs->folder()) {
            QString error;
            if (!dirDirs->openHighlighted(&error))
                MsgBox(error);
            return {};
        }
        const bool patternCase = pattern5Only ? name.size() == 5 : name.size() < 6;
        if (patternCase && name.startsWith(u'*')) {
            filFiles->setPattern(name);
            FileDialogExt = Right(name, 4);
        }
        SetBusy(false);
        return {};
    }
    // A name that starts with "/" is a whole path: the rules below are for its last part, and the
    // file is there, not in the folder the lists show.
    const qsizetype slash = name.startsWith(u'/') ? name.lastIndexOf(u'/') : -1;
    QString file = name.mid(slash + 1);
    // A wildcard extension (".*" for any file) is a filter, never part of a name.
    if (!file.contains(u'.') && !FileDialogExt.contains(u'*'))
        file += FileDialogExt;
    // Too short a name is ignored as the user's slip. The old upper bound of 12 characters came
    // from 8.3 file names; here a name may be as long as the file system allows, or long names
    // offered by peers and servers could never be saved.
    if (file.size() < 5 || toAnsi(file).size() > kMaxFileNameBytes)
        return {};
    return name.left(slash + 1) + file;
}

QString frmform::chosenPath(const QString &name) const
{
    return name.startsWith(u'/') ? name : WithSlash(filFiles->folder()) + name;
}

void frmform::cmdOk_Click()
{
    const QString name = checkedName(false);
    if (name.isEmpty())
        return;
    txtFileName->setText(name);
    FileDialogPath = chosenPath(name);
    if (name.startsWith(u'/')) {
        const qsizetype slash = name.lastIndexOf(u'/');
        FileDialogName = name.mid(slash + 1);
        FileDialogFolder = name.left(slash + 1);
    } else {
        FileDialogName = name;
        FileDialogFolder = WithSlash(filFiles->folder());
    }
    FileDialogSelOnly = CheckMerge->checkState() != Qt::Unchecked ? 1 : 0;
    m_closing = true;
    accept();
}

void frmform::ComPlay_Click()
{
    SetBusy(true);
    const QString name = checkedName(true);
    if (!name.isEmpty()) {
        FileDialogPath = chosenPath(name);
        PlayWave(FileDialogPath);
    }
    SetBusy(false);
}

void frmform::cmdCancel_Click()
{
    txtFileName->clear();
    FileDialogPath.clear();
    m_closing = true;
    // Calls the base class directly, since this class's reject() leads back here.
    QDialog::reject();
}

// Esc and the close box arrive here and are sent through cmdCancel_Click, so they clear the path
// just as the button does.
void frmform::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    cmdCancel_Click();
}

// After a cancel FileDialogFolder is unchanged, but FileDialogExt may hold the extension of a
// pattern the user typed.
void ShowFileDialog()
{
    frmform dialog;
    dialog.exec();
}

} // namespace nox
