// The local pane: its folder (the process's current folder moves with it), the folder and file
// lists, the shortened path labels and the local folder and file commands.
#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "ftp/core/FtpListing.h"
#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "platform/cursor.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"

namespace nox {

// The label's text is also read back as the heading of the extended listings, so they show
// whatever form of the path ends up here.
void FtpClientForm::ShowPath(QLabel *label, const QString &path, int kind)
{
    Q_UNUSED(kind); // both sides use "/" here
    label->setText(ShowPathText(path, u'/'));
}

// QDir::setCurrent is both the test and the move: m_localDir changes only when the process could
// enter the folder, so the two stay in step. A refused path beeps and leaves the old folder in
// place. An empty path changes nothing and makes no sound. In every case the label and lists are
// filled again, which is why relistLocal can pass m_localDir itself to refresh the pane.
void FtpClientForm::SetLocalDir(const QString &path)
{
    SetBusy(true);
    const QString p = path.isEmpty() ? QString() : NormalFolderPath(path);
    if (!p.isEmpty() && QDir::setCurrent(p))
        m_localDir = p;
    else if (!path.isEmpty())
        QApplication::beep();
    ShowPath(LabelLocalDir, m_localDir, 0);
    FillLocalLists();
    SetBusy(false);
}

// Rows and paths are kept one apart: row 0 is "..", so row k of ListLocalDirs has its full path at
// m_localDirs[k - 1]. Whoever adds, sorts or removes rows has to change both together, or opening
// and removing a folder would hit the wrong one.
void FtpClientForm::FillLocalLists()
{
    ListLocalDirs->clear();
    ListLocalFiles->clear();
    m_localDirs.clear();
    ListLocalDirs->addItem(QStringLiteral(".."));
    // With no folder set the list still offers "..", but no path stands behind any row.
    if (m_localDir.isEmpty())
        return;
    const QDir dir(m_localDir);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        ListLocalDirs->addItem(fi.fileName());
        m_localDirs.append(fi.absoluteFilePath());
    }
    if (Trim(FtpLocalMask).isEmpty())
        TextLocalMask->setText(QStringLiteral("*.*"));
    // The mask is applied here and not by QDir, so the pane and the extended listing pick files by
    // the same test. Hidden files are not listed, as the filter does not ask for them.
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (MatchesFilePattern(fi.fileName(), FtpLocalMask))
            ListLocalFiles->addItem(fi.fileName());
}

// The buttons are off while the folder changes and come back through UpdateButtons on every path
// that got past the first test.
void FtpClientForm::ListLocalDirs_DblClick()
{
    QListWidgetItem *item = ListLocalDirs->currentItem();
    if (!item)
        return;
    DisableAll();
    const int row = ListLocalDirs->row(item);
    if (row == 0) {
        SetBusy(true);
        const QString parent = NormalFolderPath(m_localDir + QStringLiteral("/.."));
        // A parent equal to the present folder means there is nowhere further up, and the lists
        // are left alone. Unlike SetLocalDir, this branch makes no sound when the folder cannot be
        // entered.
        if (parent != m_localDir && QDir::setCurrent(parent)) {
            m_localDir = parent;
            ShowPath(LabelLocalDir, m_localDir, 0);
            FillLocalLists();
        }
        SetBusy(false);
    } else if (row - 1 < m_localDirs.size()) {
        // Row 2, for instance, is the second sub-folder and opens m_localDirs[1].
        SetLocalDir(m_localDirs.at(row - 1));
    }
    UpdateButtons();
}

void FtpClientForm::relistLocal(const QString &path)
{
    SetLocalDir(path);
    UpdateButtons();
}

void FtpClientForm::ComLocalChange_Click()
{
    const std::optional<QString> asked = askOutsideBusy(6);
    if (!asked)
        return;
    const QString answer = *asked;
    // An empty answer means no folder was given and leaves the pane as it is.
    if (answer.isEmpty())
        return;
    relistLocal(answer);
}

void FtpClientForm::ComLocalNew_Click()
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    const QString answer = ask(7);
    if (!self)
        return;
    if (!answer.isEmpty() && !m_localDir.isEmpty()) {
        // A failed creation shows nothing: the folder is simply absent.
        QDir(m_localDir).mkdir(answer);
        relistLocal(m_localDir);
    }
    SetBusy(false);
}

void FtpClientForm::ComLocalRem_Click()
{
    const int row = ListLocalDirs->currentRow();
    // Row -1 (nothing current) and row 0 ("..") name no removable folder and lead straight to the
    // refresh. rmdir takes away empty folders only, so no contents can be lost here.
    if (row > 0 && row - 1 < m_localDirs.size()) {
        if (!QDir().rmdir(m_localDirs.at(row - 1)))
            MsgBox(QStringLiteral("Directory Is Not Empty. Can't Remove."));
    }
    ComLocalRefresh_Click();
}

void FtpClientForm::ComLocalRename_Click()
{
    QPointer<FtpClientForm> self(this);
    const std::optional<QString> asked = askOutsideBusy(8);
    if (!asked)
        return;
    const QString answer = *asked;
    QListWidgetItem *item = ListLocalFiles->currentItem();
    // The item is looked up after the prompt, because the list may have changed while it was open.
    // An item can be current without being selected, hence the second test. With several files
    // selected only the current one is renamed.
    if (answer.isEmpty() || !item || ListLocalFiles->selectedItems().isEmpty())
        return;
    const QString to = WithSlash(m_localDir) + answer;
    // An existing target is refused before the rename is tried. With the folder "/data" and the
    // answer "b.txt" the target is "/data/b.txt". After a failure the pane is listed again all the
    // same.
    if (QFileInfo::exists(to) || !QFile::rename(WithSlash(m_localDir) + item->text(), to))
        MsgBox(QStringLiteral("Invalid File Name."));
    if (!self)
        return;
    relistLocal(m_localDir);
}

void FtpClientForm::ComLocalDelete_Click()
{
    QPointer<FtpClientForm> self(this);
    // The names are taken as a list of texts beforehand, so the loop does not depend on the list's
    // items while the boxes let events run. Answering no, or a failed removal, moves on to the
    // next name, and the pane is listed once, after the last.
    for (const QString &name : SelectedNames(ListLocalFiles)) {
        const bool yes = ConfirmDelete(name);
        if (!self)
            return;
        if (yes && !QFile::remove(WithSlash(m_localDir) + name))
            MsgBox(QStringLiteral("File Deletion Failed."));
        if (!self)
            return;
    }
    relistLocal(m_localDir);
}

void FtpClientForm::ComLocalRefresh_Click()
{
    relistLocal(m_localDir);
}

// Builds the report from the folder itself, not from the rows of the pane, so it shows the files
// as they are now. It is put together with CrLf line ends and turned to plain line feeds only when
// it goes into the text box.
void FtpClientForm::ComLocalExt_Click()
{
    QPointer<FtpClientForm> self(this);
    SetBusy(true);
    QString text = QStringLiteral("Directory Of: ") + LabelLocalDir->text() + QLatin1String(CrLf) + QLatin1String(CrLf);
    if (Trim(FtpLocalMask).isEmpty())
        TextLocalMask->setText(QStringLiteral("*.*"));
    qint64 files = 0, bytes = 0;
    if (!m_localDir.isEmpty()) {
        for (const QFileInfo &fi : QDir(m_localDir).entryInfoList(QDir::Files, QDir::NoSort)) {
            if (!MatchesFilePattern(fi.fileName(), FtpLocalMask))
                continue;
            text += ExtendedFileLine(fi.fileName(), fi.size(), fi.lastModified());
            // Only files that pass the mask count: two of 100 and 250 bytes give a total line for
            // 2 files and 350 bytes.
            bytes += fi.size();
            ++files;
            // The request is used up here. The file just added stays in the text and in the
            // totals, which then cover the part listed so far.
            if (CancelRequested) {
                CancelRequested = false;
                break;
            }
        }
    }
    text += ExtendedTotalLine(files, bytes);
    TextExtended->setPlainText(textfiles::ToLf(text));
    setExtendedShown(true);
    SetBusy(false);
}

} // namespace nox
