#include "mail/FolderForm.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/EmailForm.h"
#include "mail/MailUi.h"
#include "mail/core/MailStore.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/windowutil.h"
#include "shared/core/Globals.h"

namespace nox {

FolderForm::FolderForm(EmailForm *mail, QWidget *parent) : QDialog(parent), m_mail(mail)
{
    setObjectName(QStringLiteral("FolderForm"));
    setWindowTitle(QStringLiteral("NoxEmail Folders"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Folder:"), this);
    ComboUsers = new QComboBox(this);
    ComboUsers->setObjectName(QStringLiteral("ComboUsers"));
    ComboUsers->setEditable(true);
    // Pressing Enter on a typed name must not add it to the list; a name gets there through
    // fillList, once its folder exists.
    ComboUsers->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(ComboUsers);
    layout->addWidget(label);
    layout->addWidget(ComboUsers);
    auto *row = new QHBoxLayout;
    auto make = [this, row](const char *name, const QString &caption) { return NamedButton(this, name, caption, row); };
    ComAdd = make("ComAdd", QStringLiteral("&New Folder"));
    ComOpen = make("ComOpen", QStringLiteral("&Open Folder"));
    ComStore = make("ComStore", QStringLiteral("&Store"));
    ComClose = make("ComClose", QStringLiteral("&Close"));
    layout->addLayout(row);
    ComStore->setVisible(FolderFormMode == 0);
    ComOpen->setVisible(FolderFormMode != 0);
    connect(ComAdd, &QPushButton::clicked, this, &FolderForm::ComAdd_Click);
    connect(ComOpen, &QPushButton::clicked, this, &FolderForm::ComOpen_Click);
    connect(ComStore, &QPushButton::clicked, this, &FolderForm::ComStore_Click);
    connect(ComClose, &QPushButton::clicked, this, &QDialog::reject);
    if (auto *view = ComboUsers->view())
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (FolderFormMode == 1)
                ComOpen_Click();
            else
                ComStore_Click();
        });
    fillList();
    // findText compares case by default, hence the upper-case form. When the current folder is not
    // listed, the box starts empty and selectedName gives nothing.
    const int current = ComboUsers->findText(CurrentMailFolder.toUpper());
    ComboUsers->setCurrentIndex(current);
    if (current < 0)
        ComboUsers->setEditText(QString());
    CentreOnScreen(this);
}

// Reads the names from the store again. When storing, the current folder, which is the source, is
// passed along as well.
void FolderForm::fillList()
{
    ComboUsers->clear();
    ComboUsers->addItems(UserFolderNames(FolderFormMode == 1, FolderFormMode == 0 ? CurrentMailFolder : QString()));
}

// Both the index and the text must agree: with WORK selected and the text edited to "WOR" the
// result is empty, and the callers then refuse.
QString FolderForm::selectedName() const
{
    const int i = ComboUsers->currentIndex();
    if (i < 0 || ComboUsers->itemText(i) != ComboUsers->currentText())
        return {}; // a typed name that is not selected from the list counts as none
    return ComboUsers->itemText(i);
}

void FolderForm::ComAdd_Click()
{
    const QString typed = ComboUsers->currentText();
    const QString problem = CheckNewFolderName(typed);
    if (!problem.isEmpty()) {
        MsgBox(problem);
        ComboUsers->setFocus();
        return;
    }
    // Every later access uses the lower-case name, so the folder is made under it.
    QDir().mkpath(MailRoot() + Trim(typed).toLower());
    fillList();
    ComboUsers->setCurrentIndex(-1);
    ComboUsers->setEditText(QString());
    ComboUsers->setFocus();
}

void FolderForm::ComOpen_Click()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("No Folder Selected!"));
        return;
    }
    // The choice travels through this global; the mail window shows the folder after the dialog
    // returns.
    CurrentMailFolder = name;
    accept();
}

void FolderForm::ComStore_Click()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("No Folder Selected!"));
        return;
    }
    if (MsgBox(QStringLiteral("Move Marked Messages To Folder ") + name.toUpper() + QStringLiteral("?"), MsgButtons::OKCancel,
               MsgIcon::Question, QStringLiteral("File Messages"), MsgDefault::Second) != MsgResult::OK)
        return;
    SetBusy(true);
    const QString source = FolderPath(FolderDirectory(CurrentMailFolder));
    const QString destination = FolderPath(FolderDirectory(name));
    QList<MessageHeader> &headers = m_mail->MessageHeaders;
    QListWidget *list = m_mail->ListMessages;
    QList<MailHeaderRecord> shown;
    QList<int> marked;
    for (int i = 1; i < headers.size(); ++i) {
        shown << headers[i].rec;
        if (QListWidgetItem *item = list->item(i - 1); item && item->isSelected())
            marked << i - 1;
    }
    const FilingOutcome outcome = FileMessages(source, destination, shown, marked);
    list->clear();
    QList<MessageHeader> kept(1);
    for (int i : outcome.kept)
        kept << headers[i + 1];
    headers = kept;
    SetBusy(false);
    const QString here = Trim(CurrentMailFolder).toUpper();
    if (!outcome.indexWritten)
        MsgBox(QStringLiteral("The index of ") + here + QStringLiteral(" could not be written: the marked messages are still in ") +
               here + QStringLiteral(", and those copied to ") + name.toUpper() + QStringLiteral(" are there as well."));
    else if (outcome.notFiled > 0)
        MsgBox(QString::number(outcome.notFiled) + QStringLiteral(" of the marked messages could not be moved; they are still in ") +
               here + QStringLiteral("."));
    accept();
}

// Callers may have set the busy state, so it is ended before the dialog waits for input. exec
// returns only when the dialog has closed, which lets the caller reload straight after.
void ShowFolderForm(EmailForm *mail)
{
    FolderForm form(mail);
    SetBusy(false);
    form.exec();
}

} // namespace nox
