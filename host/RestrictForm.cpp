#include "host/RestrictForm.h"

#include "host/core/HostService.h"

#include "shared/SystemColours.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "host/core/AccessLists.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// The name as an entry stores it: cut to its 20 characters, shown trimmed.
QString storedName(const QString &text)
{
    // The cut comes before the trim, so a blank left at the end of the cut goes too.
    return Trim(Left(text, AccessEntry::NameWidth));
}

// Groups use slots 1 to 5 of AddressGroups; slot 0 holds the general group, which this dialog
// doesn't show.
constexpr int GroupCount = 5;
} // namespace

// ---------------------------------------------------------------------------------------------
// The dialog

RestrictForm::RestrictForm(QWidget *parent) : QDialog(parent), m_mode(RestrictFormMode == 1 ? 1 : 0)
{
    setObjectName(QStringLiteral("RestrictForm"));
    setModal(true);
    setWindowTitle(m_mode == 0 ? QStringLiteral("IP's To Deny") : QStringLiteral("Group Access Control"));

    ComboUsers = new RestrictCombo(this);
    ComboUsers->setObjectName(QStringLiteral("ComboUsers"));
    auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // A QDialog lets Enter press an auto-default button. With that off, Enter in the text line
        // only adds the entry, through returnPressed.
        b->setAutoDefault(false);
        return b;
    };
    ComAdd = button(QStringLiteral("ComAdd"), m_mode == 0 ? QStringLiteral("&Add IP") : QStringLiteral("&Add Group"));
    ComDelete = button(QStringLiteral("ComDelete"), m_mode == 0 ? QStringLiteral("&Delete IP") : QStringLiteral("&Delete Group"));
    ComEdit = button(QStringLiteral("ComEdit"), QStringLiteral("&Edit Group"));
    ComClose = button(QStringLiteral("ComClose"), QStringLiteral("&Close"));
    ComEdit->setVisible(m_mode == 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ComAdd);
    buttons->addWidget(ComDelete);
    buttons->addWidget(ComEdit);
    buttons->addStretch(1);
    buttons->addWidget(ComClose);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ComboUsers, 1);
    layout->addLayout(buttons);
    resize(360, 260);

    connect(ComboUsers, &RestrictCombo::itemChosen, this, &RestrictForm::ComboUsers_Click);
    connect(ComAdd, &QPushButton::clicked, this, &RestrictForm::ComAdd_Click);
    connect(ComDelete, &QPushButton::clicked, this, &RestrictForm::ComDelete_Click);
    connect(ComEdit, &QPushButton::clicked, this, &RestrictForm::ComEdit_Click);
    connect(ComClose, &QPushButton::clicked, this, &RestrictForm::ComClose_Click);
    // Enter in the text line adds what was typed.
    connect(ComboUsers->TextLine, &QLineEdit::returnPressed, this, &RestrictForm::ComAdd_Click);

    Form_Load();
}

void RestrictForm::Form_Load()
{
    for (QWidget *w : std::initializer_list<QWidget *>{ComboUsers->TextLine, ComboUsers->List})
        ApplySystemColours(w);
    // Fills the list up to six slots, so that the accesses to groups 1 to 5 below stay in range.
    // An empty list becomes the general group followed by five free ones; a list of four gets two
    // free ones.
    while (AddressGroups.size() < GroupCount + 1)
        AddressGroups.append(AddressGroups.isEmpty() ? GeneralGroupName : FreeGroupName);
    fillList();
}

void RestrictForm::fillList()
{
    QStringList items;
    if (m_mode == 0) {
        for (const AccessEntry &e : DenyList)
            items.append(Trim(e.Name));
    } else {
        // Starting at 1 puts group g in row g - 1, for example group 3 in row 2. The handlers for
        // adding, deleting and editing count on this.
        for (int g = 1; g <= GroupCount; ++g)
            items.append(Trim(AddressGroups.at(g)));
    }
    ComboUsers->setItems(items);
}

void RestrictForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    SetBusy(false);
}

void RestrictForm::ComboUsers_Click(int index)
{
    const QString chosen = ComboUsers->item(index);
    if (Trim(chosen) == FreeGroupName) {
        // A free group has no name to edit: the text line waits for a new one.
        ComboUsers->setText(QString());
        ComboUsers->focusText();
        return;
    }
    ComboUsers->setText(chosen);
}

// Whether the text, or the name an entry would store for it, is in the list already.
bool RestrictForm::isDuplicate(const QString &text) const
{
    const QString stored = storedName(text);
    // Comparing both forms catches a long text that differs from an entry only after the cut: 25
    // characters whose first 20 match a stored name would be stored as that same name. Upper and
    // lower case count as different.
    for (int i = 0; i < ComboUsers->count(); ++i) {
        const QString item = Trim(ComboUsers->item(i));
        if (item == text || item == stored)
            return true;
    }
    return false;
}

void RestrictForm::ComAdd_Click()
{
    const QString text = Trim(ComboUsers->text());
    // The free marker can't be a name: a group called that would look like an empty slot.
    if (m_mode == 1 && text == FreeGroupName) {
        Beep();
        return;
    }
    if (isDuplicate(text)) {
        MsgBox(QStringLiteral("That Entry Already Exists."));
        ComboUsers->focusText();
        return;
    }
    if (text.isEmpty()) {
        MsgBox(QStringLiteral("Invalid Entry."));
        ComboUsers->focusText();
        return;
    }
    if (m_mode == 0) {
        const AccessEntry entry = AccessEntry::named(text);
        // The host reads the deny list on its own thread, so the change is handed over instead of
        // being made here.
        ChangeHostSettings([&entry] { DenyList.append(entry); });
        // Shows the name as it was stored, which may be shorter than the typed text. The row goes
        // to the end, as the entry did, so rows and entries still match.
        ComboUsers->addItem(Trim(entry.Name));
    } else {
        int named = 0;
        int free = 0;
        // Counting down leaves the lowest free slot in free: with slots 2 and 4 free it is first
        // 4, then 2.
        for (int g = GroupCount; g >= 1; --g) {
            if (Trim(AddressGroups.at(g)) == FreeGroupName)
                free = g;
            else
                ++named;
        }
        if (named > 4 || free == 0) {
            MsgBox(QStringLiteral("Only 5 Groups Can Be Created. Delete An Un-needed Group If You Need To Add Another."));
            return;
        }
        AddressGroups[free] = storedName(text);
        ComboUsers->setItemText(free - 1, AddressGroups.at(free));
    }
    ComboUsers->setText(QString());
    ComboUsers->focusText();
}

void RestrictForm::ComDelete_Click()
{
    // Deletion goes by the chosen row, not by the text line, which may have been edited since the
    // choice.
    const int index = ComboUsers->listIndex();
    if (m_mode == 0) {
        if (index < 0 || index >= DenyList.size()) {
            MsgBox(QStringLiteral("No IP Selected."));
            ComboUsers->focusText();
            return;
        }
        // The second button, No, is the default, so a hasty Enter deletes nothing.
        if (MsgBox(QStringLiteral("Delete Restriction On ") + ComboUsers->item(index) + u'?', MsgButtons::YesNo,
                   MsgIcon::Question, std::nullopt, MsgDefault::Second)
            == MsgResult::Yes) {
            ChangeHostSettings([index] { DenyList.removeAt(index); });
            // The entries after the removed one move up by one, so the rows are rebuilt; this also
            // clears the choice.
            fillList();
        }
        ComboUsers->focusText();
        return;
    }

    if (Trim(ComboUsers->text()) == FreeGroupName) {
        Beep();
        ComboUsers->focusText();
        return;
    }
    if (index < 0) {
        MsgBox(QStringLiteral("No Group Selected."));
        ComboUsers->focusText();
        return;
    }
    const int group = index + 1;
    if (Trim(AddressGroups.at(group)) == FreeGroupName) {
        Beep(); // a free group has nothing to delete
        ComboUsers->focusText();
        return;
    }
    if (MsgBox(QStringLiteral("CAUTION: Deleting This Group Will Also Delete All Address Listings In The Group.  "
                              "Delete Group Entry For ")
                   + ComboUsers->item(index) + u'?',
               MsgButtons::YesNo, MsgIcon::Question, std::nullopt, MsgDefault::Second)
        == MsgResult::Yes) {
        QFile::remove(AddressGroupPath(group)); // a missing file is no error
        // The slot is marked free and not taken out. Removing it would renumber the later groups,
        // while the member files and CurrentAddressGroup refer to groups by number.
        AddressGroups[group] = FreeGroupName;
        ComboUsers->setItemText(index, FreeGroupName);
        // Drops the choice, so another deletion needs a newly chosen row.
        ComboUsers->setListIndex(-1);
        // A group that is gone can't be the one whose members alone may call.
        if (CurrentAddressGroup == group)
            CurrentAddressGroup = 0;
    }
    ComboUsers->focusText();
}

// Renames the chosen group to the text line's name; its members stay with it.
void RestrictForm::ComEdit_Click()
{
    if (m_mode != 1)
        return;
    const QString text = Trim(ComboUsers->text());
    if (text == FreeGroupName) {
        Beep();
        ComboUsers->focusText();
        return;
    }
    const int index = ComboUsers->listIndex();
    if (index < 0) {
        MsgBox(QStringLiteral("No Group Name Selected."));
        ComboUsers->focusText();
        return;
    }
    const int group = index + 1;
    if (Trim(AddressGroups.at(group)) == FreeGroupName) {
        Beep(); // a free group is named with "&Add Group"
        ComboUsers->focusText();
        return;
    }
    if (text.isEmpty()) {
        MsgBox(QStringLiteral("Invalid Entry."));
        ComboUsers->focusText();
        return;
    }
    const QString name = storedName(text);
    // Must come before the duplicate test, which would find the group's own name in the list and
    // refuse an unchanged text.
    if (name == Trim(AddressGroups.at(group))) {
        ComboUsers->focusText();
        return;
    }
    if (isDuplicate(text)) {
        MsgBox(QStringLiteral("That Entry Already Exists."));
        ComboUsers->focusText();
        return;
    }
    // The file of members is found by the group's number, which stays the same, so only the name
    // changes here.
    AddressGroups[group] = name;
    ComboUsers->setItemText(index, name);
    // Puts the stored form in the text line, so a name that was cut is seen as it was kept.
    ComboUsers->setText(name);
    ComboUsers->focusText();
}

void RestrictForm::writeList()
{
    // A file that cannot be written is left as it was; the lists in memory stay in force.
    QDir().mkpath(BaseFolder + QStringLiteral("nxcfiles"));
    if (m_mode == 0) {
        // Writes no more entries than the list has rows.
        WriteDenyList(AccessListPath(), DenyList.mid(0, ComboUsers->count()));
    } else {
        // Leaves out slot 0, so the first name written is that of group 1.
        WriteGroupNames(GroupsPath(), AddressGroups.mid(1, GroupCount));
    }
}

void RestrictForm::ComClose_Click()
{
    // accept() doesn't pass through reject(), so the list is written once whichever way the dialog
    // closes.
    writeList();
    accept();
}

void RestrictForm::reject()
{
    writeList();
    QDialog::reject();
}

void ShowRestrictForm()
{
    // Each call builds a new dialog, which reads the mode and the lists afresh. The result of exec
    // isn't needed, because the edits are made in the shared lists while the dialog is open and
    // closing it never takes them back.
    RestrictForm f;
    f.exec();
}

void ShowGroupEditor()
{
    RestrictFormMode = 1;
    ShowRestrictForm();
}

} // namespace nox
