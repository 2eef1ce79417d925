/*
 * Lets the user choose a folder that can be written to (mode 0) or a browser program (mode 1).
 * Dir1 leads: Dir1_Change brings the file list, path label, drive list and working directory into
 * line with its folder. Okay checks the choice and stores it in globals, InputResult for mode 0
 * and BrowserKind and BrowserPath for mode 1; a failed check keeps the form open. Cancel in mode 0
 * calls the exit hook, which by default ends the program.
 */
#include "shared/PathForm.h"

#include "shared/SystemColours.h"

#include "platform/windowutil.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/core/launch.h"
#include "platform/core/textfiles.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/core/BrowserPathFile.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// Held in a function so that the hook exists at its first use, whatever the order of start-up. The
// reference lets SetPathFormExitHook replace it.
ExitHook &exitHook()
{
    static ExitHook hook = [] { std::exit(0); };
    return hook;
}

// Callers append "/" and a name. "/usr/bin/" becomes "/usr/bin", and the root "/" becomes empty,
// so that the joined path starts with one slash and not two.
QString withoutTrailingSlash(QString folder)
{
    if (folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

const QString Mode0Message = QStringLiteral(
    "The Program cannot Save to the current disk drive.  Please select a drive and path where files can be saved.");
const QString Mode0Refusal = QStringLiteral(
    "The Program can't write to the selected disk drive.  Please select a drive and path where saving is possible.");
const QString Mode1Message = QStringLiteral("Using the directory box below, locate your browser and click okay:");
} // namespace

// Returns the former hook, so the caller can put it back later.
ExitHook SetPathFormExitHook(ExitHook hook)
{
    ExitHook old = exitHook();
    exitHook() = std::move(hook);
    return old;
}

PathForm::PathForm(QWidget *parent) : QDialog(parent), m_mode(PathFormMode)
{
    setWindowTitle(QString());
    setModal(true);

    Label1 = new QLabel(Mode0Message, this);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFrameShape(QFrame::Panel);
    Label2->setFrameShadow(QFrame::Sunken);
    Dir1 = new FolderList(this);
    File1 = new FileList(this);
    File1->setExecutableOnly(true);
    Drive1 = new DriveList(this);
    ComboBrowser = new QComboBox(this);
    ComboBrowser->addItems({QStringLiteral("Firefox"), QStringLiteral("Chromium"),
                            QStringLiteral("Other Browser (select it in the file list)")});
    ComboBrowser->setAccessibleName(QStringLiteral("Browser"));
    ComOkay = new QPushButton(QStringLiteral("&Okay"), this);
    ComOkay->setDefault(true);
    ComOkay->setAutoDefault(true);
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setAutoDefault(false);

    auto *dirsLabel = new QLabel(QStringLiteral("Directories:"), this);
    dirsLabel->setBuddy(Dir1);
    auto *filesLabel = new QLabel(QStringLiteral("Files:"), this);
    filesLabel->setBuddy(File1);

    auto *lists = new QGridLayout;
    lists->addWidget(dirsLabel, 0, 0);
    lists->addWidget(filesLabel, 0, 1);
    lists->addWidget(Label2, 1, 0, 1, 2);
    lists->addWidget(Dir1, 2, 0);
    lists->addWidget(File1, 2, 1);
    lists->addWidget(Drive1, 3, 0);
    lists->addWidget(ComboBrowser, 3, 1);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLayout(lists);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ComOkay);
    buttons->addWidget(Command1);

    auto *top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addWidget(frame, 1);
    top->addLayout(buttons);
    resize(480, 360);

    for (QWidget *w : {static_cast<QWidget *>(ComboBrowser), static_cast<QWidget *>(Dir1),
                       static_cast<QWidget *>(File1), static_cast<QWidget *>(Drive1)})
        ApplySystemColours(w);

    connect(Drive1, &DriveList::driveChanged, this, &PathForm::Drive1_Change);
    connect(Dir1, &FolderList::folderChanged, this, [this] { Dir1_Change(); });
    connect(Dir1, &FolderList::openFailed, this,
            [](const QString &, const QString &error) { MsgBox(error); });
    connect(ComboBrowser, &QComboBox::activated, this, &PathForm::ComboBrowser_Click);
    connect(ComOkay, &QPushButton::clicked, this, &PathForm::ComOkay_Click);
    connect(Command1, &QPushButton::clicked, this, &PathForm::Command1_Click);

    QString start = QDir::currentPath();
    if (m_mode == 1) {
        m_rememberedBrowserPath = BrowserPath;
        Label1->setText(Mode1Message);
        // The combo's entries are in the order of BrowserKind, 0 to 2; a value outside that range
        // selects the first.
        ComboBrowser->setCurrentIndex(BrowserKind >= 0 && BrowserKind <= 2 ? BrowserKind : 0);
        // Starts in the browser's folder: "/usr/bin/firefox" gives "/usr/bin". A path without a
        // slash gives the program's folder, and "/firefox" gives an empty text, which is turned
        // into "/".
        const qsizetype slash = BrowserPath.lastIndexOf(u'/');
        start = slash < 0 ? ProgramFolder() : BrowserPath.left(slash);
        if (start.isEmpty())
            start = QStringLiteral("/");
    } else {
        ComboBrowser->hide();
    }
    moveTo(start);
}

// If the folder cannot be opened, Dir1 keeps the one it has; the fallbacks are tried in turn just
// when it has none. Dir1_Change is called directly, so the other controls match Dir1 even if
// setFolder sent no signal.
void PathForm::moveTo(const QString &folder)
{
    if (!Dir1->setFolder(folder) && Dir1->folder().isEmpty()) {
        // A folder that is gone: start somewhere that exists.
        if (!Dir1->setFolder(ProgramFolder()) && !Dir1->setFolder(QDir::currentPath()))
            Dir1->setFolder(QStringLiteral("/"));
    }
    Drive1->setDriveOf(Dir1->folder());
    Dir1_Change();
}

void PathForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    SetBusy(false);
    Label2->setText(ShortenPath(Dir1->folder(), 30));
}

void PathForm::Drive1_Change(const QString &drive)
{
    MoveToChosenDrive(Dir1, Drive1, drive);
}

void PathForm::Dir1_Change()
{
    const QString folder = Dir1->folder();
    File1->setFolder(folder);
    Label2->setText(ShortenPath(folder, 30));
    Drive1->setDriveOf(folder);
    // Changes the working directory of the whole process, so relative paths used elsewhere follow
    // the browsing. It is not set back when the form closes.
    QDir::setCurrent(folder);
}

// Runs on a choice by the user; setCurrentIndex in the constructor does not send activated. The
// third entry has no program name, and a program not found on the search path is passed over; both
// leave the lists where they are.
void PathForm::ComboBrowser_Click(int index)
{
    if (m_mode != 1)
        return;
    const QString program = index == 0 ? FirefoxProgram : index == 1 ? ChromiumProgram : QString();
    if (program.isEmpty())
        return;
    const QString found = FindOnPath(program);
    if (found.isEmpty())
        return;
    const QString folder = QFileInfo(found).absolutePath();
    // The folder comes first, because the file can be selected only once File1 lists that folder.
    if (Dir1->setFolder(folder))
        File1->selectFile(program);
}

void PathForm::ComOkay_Click()
{
    if (m_mode == 1)
        okayMode1();
    else
        okayMode0();
}

// Tests writing by really touching a file in the folder. If that fails, the form stays open for
// another choice and InputResult is not changed.
void PathForm::okayMode0()
{
    SetBusy(true);
    const QString folder = withoutTrailingSlash(Dir1->folder());
    if (!textfiles::touch(folder + QStringLiteral("/noxtalk.hlp"))) {
        MsgBox(Mode0Refusal, MsgButtons::OK, MsgIcon::Exclamation, QString());
        SetBusy(false);
        return;
    }
    InputResult = folder;
    m_closing = true;
    accept();
    SetBusy(false);
}

void PathForm::okayMode1()
{
    SetBusy(true);
    const int kind = ComboBrowser->currentIndex();
    // The first two kinds use a fixed program name, whatever is selected in File1; the third takes
    // the selected file, and its name is empty if there is none.
    const QString name = kind == 0 ? FirefoxProgram : kind == 1 ? ChromiumProgram : File1->fileName();
    const QString folder = withoutTrailingSlash(Dir1->folder());
    const QString path = folder + u'/' + name;
    // Only look at the program: the chooser never creates, opens for writing or deletes anything.
    const QFileInfo fi(path);
    if (name.isEmpty() || !fi.isFile() || !fi.isExecutable()) {
        MsgBox(QStringLiteral("Can't find the file ") + name.toUpper() +
                   QStringLiteral(".  Please select a drive and path where it exists."),
               MsgButtons::OK, MsgIcon::Exclamation, QString());
        SetBusy(false);
        return;
    }
    // The globals change after the checks have passed, and before WriteBrowserPathFile, which
    // takes no arguments and so depends on them.
    BrowserKind = int16_t(kind);
    BrowserPath = path;
    BrowserPromptCancelled = false; // a browser is chosen: an earlier Cancel no longer counts
    WriteBrowserPathFile();
    m_closing = true;
    accept();
    SetBusy(false);
}

// InputResult is cleared before the hook runs, since the default hook does not return. With a hook
// that does return, the form goes on and closes as rejected. Mode 1 puts back the browser path
// found on opening.
void PathForm::Command1_Click()
{
    m_cancelled = true;
    if (m_mode == 1) {
        BrowserPromptCancelled = true;
        BrowserPath = m_rememberedBrowserPath;
    } else {
        InputResult.clear();
        exitHook()();
    }
    m_closing = true;
    QDialog::reject();
}

// Esc and the close box arrive here and are sent through Command1_Click, so they have the full
// effect of Cancel. That method calls QDialog::reject() itself, which avoids a loop back to this
// one.
void PathForm::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Command1_Click();
}

namespace {
bool g_lastCancelled = false;
}

bool LastPathFormCancelled() { return g_lastCancelled; }

// PathFormMode must be set beforehand. The form is gone on return, so its cancel state is copied
// out for LastPathFormCancelled, where it stays until the next call.
void ShowPathForm()
{
    PathForm form;
    form.exec();
    g_lastCancelled = form.cancelled();
}

} // namespace nox
