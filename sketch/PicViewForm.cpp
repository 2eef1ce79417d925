/*
 * Lets the user pick a bitmap file to load into, or save from, the PictureOwner that opened the
 * dialog. The constructor reads its settings from globals (FileDialogMode, FileDialogExt,
 * PicDialogFolder), so these must be set beforehand, and the outcome goes back through
 * FileDialogPath. The owner is disabled from Form_Load until finish or the destructor enables it
 * again. A load decodes the chosen file, scales it, writes it to BaseFolder as noxpic.bmp and
 * hands that stored copy to the owner; a save writes the owner's picture to the chosen name.
 */
#include "sketch/PicViewForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/BitmapFile.h"
#include "shared/InitialForm.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"
#include "sketch/PictureBox.h"
#include "sketch/core/PictureRules.h"

namespace nox {

namespace {

const QString kTooLarge = QStringLiteral("Image Is Too Large To Load.");
const QString kInvalid = QStringLiteral("Invalid Image Or Image Format Not Supported.");
// Whatever the extension the name box's pattern left, the dialog writes bitmaps.
const QString kBitmapExt = QStringLiteral(".bmp");

// Both globals must be positive to be used; if either is zero or negative, the pair is replaced by
// 127 x 103, so callers can rely on a non-empty size.
QSize pictureSize()
{
    if (DefaultPicWidth > 0 && DefaultPicHeight > 0)
        return QSize(DefaultPicWidth, DefaultPicHeight);
    return QSize(127, 103);
}

// A bitmap file of at most MaxPictureFileBytes; the message to show when it is not one.
QImage readBitmapFile(const QString &path, QString *message)
{
    // The size is checked before reading, so an oversized file never gets into memory; exactly
    // MaxPictureFileBytes still passes. A missing file skips this test, fails to open below and
    // ends with kInvalid, like a file that does not decode.
    const QFileInfo info(path);
    if (info.isFile() && info.size() > MaxPictureFileBytes) {
        *message = kTooLarge;
        return {};
    }
    QFile f(path);
    QImage image;
    if (f.open(QIODevice::ReadOnly))
        image = DecodeBitmap(f.readAll());
    if (image.isNull())
        *message = kInvalid;
    return image;
}

} // namespace

// The mode is copied here, so a later change to FileDialogMode does not affect an open dialog.
// Form_Load runs last because it fills the widgets created above it.
PicViewForm::PicViewForm(PictureOwner *caller, QWidget *parent)
    : QDialog(parent), m_caller(caller), m_mode(FileDialogMode)
{
    setModal(true);
    setObjectName(QStringLiteral("PicViewForm"));
    auto *nameLabel = new QLabel(QStringLiteral("File &Name:"), this);
    txtFileName = new QLineEdit(this);
    nameLabel->setBuddy(txtFileName);
    filFiles = new FileList(this);
    auto *dirLabel = new QLabel(QStringLiteral("&Directories:"), this);
    lblCurrentDir = new QLabel(this);
    lblCurrentDir->setTextFormat(Qt::PlainText);
    dirDirs = new FolderList(this);
    dirLabel->setBuddy(dirDirs);
    lblDrives = new QLabel(QStringLiteral("Dri&ves:"), this);
    drvDrives = new DriveList(this);
    lblDrives->setBuddy(drvDrives);
    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    // Two pixels more each way leave room for a one-pixel border: 127 x 103 gives a 129 x 105
    // frame, and centrePreview starts counting at 1 for the same reason.
    Picture1->setFixedSize(pictureSize() + QSize(2, 2));
    Image1 = new ImageBox(Picture1);
    Image1->setAccessibleName(QStringLiteral("Preview"));
    Label1 = new QLabel(this);
    cmdOk = new QPushButton(QStringLiteral("&Okay"), this);
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setAutoDefault(false);
    StorePicture = new PictureBox(this);
    StorePicture->hide();
    PicDisplay = new PictureBox(this);
    PicDisplay->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(txtFileName, 1, 0);
    grid->addWidget(filFiles, 2, 0, 3, 1);
    grid->addWidget(dirLabel, 0, 1);
    grid->addWidget(lblCurrentDir, 1, 1);
    grid->addWidget(dirDirs, 2, 1, 3, 1);
    grid->addWidget(lblDrives, 5, 1);
    grid->addWidget(drvDrives, 6, 1);
    grid->addWidget(Picture1, 2, 2, Qt::AlignCenter);
    grid->addWidget(Label1, 5, 0);
    grid->addWidget(cmdOk, 3, 2);
    grid->addWidget(cmdCancel, 4, 2, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    connect(dirDirs, &FolderList::folderChanged, this, [this] { dirDirs_Change(); });
    connect(dirDirs, &FolderList::openFailed, this, [](const QString &, const QString &error) { MsgBox(error); });
    connect(drvDrives, &DriveList::driveChanged, this, &PicViewForm::drvDrives_Change);
    connect(filFiles, &FileList::fileClicked, this, &PicViewForm::filFiles_Click);
    // The name goes into the box first because cmdOk_Click takes its input from there.
    connect(filFiles, &FileList::fileDoubleClicked, this, [this](const QString &name) {
        txtFileName->setText(name);
        cmdOk_Click();
    });
    connect(cmdOk, &QPushButton::clicked, this, &PicViewForm::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &PicViewForm::cmdCancel_Click);
    Form_Load();
}

// Covers a dialog destroyed without passing through finish, which would otherwise leave the owner
// disabled. The owner must therefore outlive the dialog.
PicViewForm::~PicViewForm()
{
    if (!m_finished && m_caller)
        m_caller->setOwnerEnabled(true);
}

void PicViewForm::Form_Load()
{
    for (QWidget *w : {static_cast<QWidget *>(txtFileName), static_cast<QWidget *>(filFiles),
                       static_cast<QWidget *>(dirDirs), static_cast<QWidget *>(drvDrives)})
        ApplySystemColours(w);
    FileDialogPath.clear();
    Label1->clear();
    if (m_caller)
        m_caller->setOwnerEnabled(false);
    SetPicFolder(PicDialogFolder);
    const QSize frame = pictureSize();
    if (loadMode()) {
        setWindowTitle(QStringLiteral("Load A Picture"));
        Image1->resize(frame);
        // These globals are the bounds that FitPicture gets for both the preview and the stored
        // copy; only load mode resets them.
        LoadedPicWidth = frame.width();
        LoadedPicHeight = frame.height();
    } else {
        setWindowTitle(QStringLiteral("Save Current Picture As..."));
        // The picture to be saved, as it is.
        const QImage picture = m_caller ? m_caller->ownerPicture() : QImage();
        Image1->resize(picture.isNull() ? frame : picture.size());
        Image1->setPicture(picture);
    }
    centrePreview();
    txtFileName->setText(u'*' + FileDialogExt);
    filFiles->setPattern(u'*' + FileDialogExt);
    lblCurrentDir->setText(ShortenPath(dirDirs->folder(), 25));
    SetBusy(false);
}

void PicViewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred across the screen, but with two thirds of the spare height above: a 480-pixel dialog
    // on a 1080-pixel screen has 600 to spare and sits 400 down. The screen's own origin is added
    // for desktops with several screens.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        const QSize s = frameGeometry().size();
        move(g.x() + (g.width() - s.width()) / 2, g.y() + int((g.height() - s.height()) / 1.5));
    }
    // The rest is for the first show only, so showing the dialog again keeps the pattern and the
    // selection.
    if (m_activated)
        return;
    m_activated = true;
    SetBusy(false);
    filFiles->setPattern(u'*' + FileDialogExt);
    filFiles->reload();
    txtFileName->selectAll();
    txtFileName->setFocus();
}

// Depends on Image1's current size, so call it after each resize. A picture larger than the frame
// gets a negative offset and is cropped on both sides: 200 pixels in 127 start at 1 - 36 = -35.
void PicViewForm::centrePreview()
{
    const QSize frame = pictureSize();
    Image1->move(1 + (frame.width() - Image1->width()) / 2, 1 + (frame.height() - Image1->height()) / 2);
}

// Takes the path of a file, not of a folder, and cuts it at the last slash: "/pics/cat" opens
// "/pics". If that fails, the program folder, the current directory and the root are tried in
// turn, and the file and drive lists then follow whichever folder is open.
void PicViewForm::SetPicFolder(const QString &path)
{
    bool opened = false;
    if (!path.isEmpty() && path.contains(u'/'))
        opened = dirDirs->setFolder(path.left(path.lastIndexOf(u'/')));
    if (!opened && !dirDirs->setFolder(ProgramFolder()) && !dirDirs->setFolder(QDir::currentPath()))
        dirDirs->setFolder(QStringLiteral("/"));
    filFiles->setFolder(dirDirs->folder());
    drvDrives->setDriveOf(dirDirs->folder());
}

void PicViewForm::drvDrives_Change(const QString &drive)
{
    MoveToChosenDrive(dirDirs, drvDrives, drive);
}

void PicViewForm::dirDirs_Change()
{
    FollowOpenedFolder(dirDirs, filFiles, drvDrives, lblCurrentDir, Trim(txtFileName->text()), 25);
}

void PicViewForm::filFiles_Click(const QString &name)
{
    txtFileName->setText(name);
    if (!loadMode() || !name.endsWith(kBitmapExt, Qt::CaseInsensitive))
        return;
    const QString path = WithSlash(filFiles->folder()) + name;
    // Refused before the preview is touched, so the previous picture stays visible; a file that
    // fails to decode further down clears it instead.
    if (QFileInfo(path).size() > MaxPictureFileBytes) {
        MsgBox(kTooLarge);
        return;
    }
    Label1->setText(QStringLiteral("Re-Sizing..."));
    SetBusy(true);
    Image1->hide();
    QString message;
    const QImage image = readBitmapFile(path, &message);
    if (image.isNull()) {
        Image1->clearPicture();
        StorePicture->clearPicture();
        Label1->clear();
        SetBusy(false);
        MsgBox(message);
        return;
    }
    StorePicture->setPicture(image);
    Image1->resize(FitPicture(image.size(), QSize(LoadedPicWidth, LoadedPicHeight)));
    Image1->setPicture(image);
    centrePreview();
    Image1->show();
    Label1->clear();
    SetBusy(false);
}

// Returns false after showing its own message and ending the busy state, so the caller need not
// report anything. The full-size picture goes into StorePicture, is stretched into PicDisplay at
// the fitted size, and that result is saved.
bool PicViewForm::StoreScaledPicture(const QString &file)
{
    Label1->setText(QStringLiteral("Re-Sizing..."));
    SetBusy(true);
    auto fail = [this](const QString &message) {
        Label1->clear();
        SetBusy(false);
        MsgBox(message);
        return false;
    };
    // The file the name resolved to, not whatever the preview last showed.
    QString message;
    const QImage image = readBitmapFile(file, &message);
    if (image.isNull())
        return fail(message);
    StorePicture->setPicture(image);
    PicDisplay->setAutoSize(false);
    PicDisplay->resize(FitPicture(image.size(), QSize(LoadedPicWidth, LoadedPicHeight)));
    PicDisplay->clearPicture();
    if (!StretchPicture(PicDisplay, StorePicture))
        return fail(kInvalid);
    StorePicture->clearPicture();
    QString error;
    if (!SavePicture(PicDisplay->picture(), BaseFolder + QStringLiteral("noxpic") + kBitmapExt, &error))
        return fail(QStringLiteral("NoxPic: The Picture Could Not Be Loaded - ") + error);
    // The order matters: the chosen path must be kept for the next SetPicFolder before
    // FileDialogPath is redirected to the stored copy. Both change only after the save succeeded.
    PicDialogFolder = FileDialogPath;
    FileDialogPath = BaseFolder + QStringLiteral("noxpic");
    Label1->clear();
    return true;
}

void PicViewForm::cmdOk_Click()
{
    SetBusy(true);
    // ReadPictureName decides what the typed text means. Only Accepted leaves the switch; the
    // other kinds end the busy state and keep the dialog open.
    const PictureName r = ReadPictureName(txtFileName->text(), FileDialogExt, dirDirs->highlighted() == dirDirs->folder());
    switch (r.kind) {
    case PictureName::OpenHighlighted: {
        QString error;
        SetBusy(false);
        if (!dirDirs->openHighlighted(&error))
            MsgBox(error);
        return;
    }
    case PictureName::Pattern:
        filFiles->setPattern(r.name);
        // Kept in the global so that the next reading of the name box uses the new extension too.
        FileDialogExt = r.extension;
        SetBusy(false);
        return;
    case PictureName::Stay: SetBusy(false); return;
    case PictureName::Accepted: break;
    }
    txtFileName->setText(r.name);
    const QString folder = WithSlash(filFiles->folder());
    FileDialogPath = folder + r.stem;

    if (loadMode()) {
        // The message has been shown already; only the path set above has to be withdrawn.
        if (!StoreScaledPicture(folder + r.name)) {
            FileDialogPath.clear();
            return;
        }
        QString message;
        // Reads the file back so that the owner gets the scaled bitmap as stored, not the
        // full-size source.
        const QImage stored = readBitmapFile(BaseFolder + QStringLiteral("noxpic") + kBitmapExt, &message);
        if (stored.isNull()) {
            SetBusy(false);
            MsgBox(message);
            return;
        }
        if (m_caller)
            m_caller->showOwnerPicture(stored);
        finish(QDialog::Accepted);
        return;
    }

    const QString target = FileDialogPath + kBitmapExt;
    const QFileInfo existing(target);
    // An existing but empty file is overwritten without asking. Cancel is the default button, so a
    // stray Enter does not replace a picture, and declining returns to the dialog with the name
    // still in place.
    if (existing.exists() && existing.size() > 0) {
        SetBusy(false);
        const MsgResult answer = MsgBox(QStringLiteral("File Exists. Do You Want To Overwrite It?"), MsgButtons::OKCancel,
                                        MsgIcon::Question, AppTitle, MsgDefault::Second);
        if (answer != MsgResult::OK)
            return;
        SetBusy(true);
    }
    QString error;
    const QImage picture = m_caller ? m_caller->ownerPicture() : QImage();
    if (!SavePicture(picture, target, &error)) {
        SetBusy(false);
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Saved - ") + error);
        return;
    }
    finish(QDialog::Accepted);
}

// An empty FileDialogPath tells the caller that nothing was chosen.
void PicViewForm::cmdCancel_Click()
{
    txtFileName->clear();
    FileDialogPath.clear();
    finish(QDialog::Rejected);
}

// Qt brings Escape and the window's close button here; they are treated as Cancel so that the path
// is cleared and the owner enabled. Once finished, the base class takes over, which keeps an
// accepted path from being wiped.
void PicViewForm::reject()
{
    if (m_finished) {
        QDialog::reject();
        return;
    }
    cmdCancel_Click();
}

// The flag is set first so that reject and the destructor see the work as done. The owner is
// enabled before done() hides the dialog, so focus has an enabled window to return to.
void PicViewForm::finish(int result)
{
    m_finished = true;
    if (m_caller)
        m_caller->setOwnerEnabled(true);
    SetBusy(false);
    done(result);
}

// Blocks until the dialog has closed. Its exec() result is dropped, so callers look at the globals
// for the outcome.
void ShowPicViewForm(PictureOwner *caller)
{
    PicViewForm dialog(caller);
    dialog.exec();
}

} // namespace nox
