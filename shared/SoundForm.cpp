#include "shared/SoundForm.h"

#include "platform/windowutil.h"

#include "shared/SystemColours.h"

#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/sound.h"
#include "shared/Dialogs.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"
#include "shared/core/SoundConfig.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace nox {
namespace {
} // namespace

SoundForm::SoundForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("NoxConference Sounds"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Sound Events:"), this);
    List1 = new QListWidget(this);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1->setBuddy(List1);
    Label2 = new QLabel(QStringLiteral("Sound File:"), this);
    TextSoundFile = new QLineEdit(this);
    Label2->setBuddy(TextSoundFile);
    CheckSound = new QCheckBox(QStringLiteral("Sound Enabled"), this);
    ComBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    ComPlay = new QPushButton(QStringLiteral("&Audition"), this);
    ComAccept = new QPushButton(QStringLiteral("Acce&pt"), this);
    ComClose = new QPushButton(QStringLiteral("&Close"), this);
    // Enter in the text field would otherwise press one of these buttons, since a QDialog makes
    // its push buttons auto-default.
    for (QPushButton *b : {ComBrowse, ComPlay, ComAccept, ComClose})
        b->setAutoDefault(false);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(TextSoundFile, 1);
    fileRow->addWidget(ComBrowse);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckSound);
    buttons->addStretch(1);
    buttons->addWidget(ComPlay);
    buttons->addWidget(ComAccept);
    buttons->addWidget(ComClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(List1, 1);
    layout->addWidget(Label2);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
    resize(460, 340);

    if (SystemBackColor != -1 || SystemForeColor != -1) {
        ApplySystemColours(TextSoundFile);
        ApplySystemColours(List1);
    }

    for (int e = 1; e <= SoundEventCount; ++e)
        List1->addItem(SoundEventLabel(e));
    // Connected before the first row is selected, so that this selection runs List1_Click and
    // fills the text field for event 1.
    connect(List1, &QListWidget::itemSelectionChanged, this, &SoundForm::List1_Click);
    List1->setCurrentRow(0);
    CheckSound->setChecked(SoundsEnabled != 0);

    connect(ComBrowse, &QPushButton::clicked, this, &SoundForm::ComBrowse_Click);
    connect(ComPlay, &QPushButton::clicked, this, &SoundForm::ComPlay_Click);
    connect(ComAccept, &QPushButton::clicked, this, &SoundForm::ComAccept_Click);
    connect(ComClose, &QPushButton::clicked, this, &SoundForm::ComClose_Click);

    CentreOnScreen(this);
}

int SoundForm::selectedEvent() const
{
    const auto items = List1->selectedItems();
    if (items.isEmpty())
        return 0;
    // Rows count from 0 and events from 1: the third row, row 2, is event 3.
    return List1->row(items.first()) + 1;
}

void SoundForm::List1_Click()
{
    const int ev = selectedEvent();
    if (ev == 0)
        return;
    // SoundTable is indexed by the event number itself, so a table of size 10 ends at event 9 and
    // event 10 shows an empty field.
    TextSoundFile->setText(ev < SoundTable.size() ? SoundTable.at(ev) : QString());
}

void SoundForm::ComBrowse_Click()
{
    SetBusy(true);
    FileDialogMode = 5;
    FileDialogExt = QStringLiteral(".wav");
    ShowFileDialog();
    SetBusy(false);
    if (!FileDialogPath.isEmpty())
        TextSoundFile->setText(FileDialogPath);
}

void SoundForm::ComPlay_Click()
{
    SetBusy(true);
    const QString path = TextSoundFile->text();
    if (!Trim(path).isEmpty())
        Sound().play(InstalledSoundPath(path));
    SetBusy(false);
}

void SoundForm::ComAccept_Click()
{
    const int ev = selectedEvent();
    const QString path = Trim(TextSoundFile->text());
    if (ev == 0 || path.isEmpty()) {
        Beep();
        return;
    }
    SetSoundTableEntry(ev, path);
    // Deselecting fires List1_Click, which returns at event 0 without touching the field; the text
    // therefore has to be cleared separately below.
    List1->clearSelection();
    List1->setCurrentRow(-1);
    TextSoundFile->clear();
}

void SoundForm::ComClose_Click()
{
    SetBusy(true);
    // Text still in the field that was not accepted is not stored here.
    SoundsEnabled = CheckSound->isChecked() ? 1 : 0;
    SaveSoundConfig();
    accept();
    SetBusy(false);
}

bool SoundForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QDialog::event(e);
}

void ShowSoundForm()
{
    SoundForm form;
    form.exec();
}

} // namespace nox
