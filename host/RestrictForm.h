#pragma once
// The restrictions dialog, in two modes chosen by RestrictFormMode before it opens:
//  0 "IP's To Deny": the host's deny list (DenyList, nxcfiles/access.nxl);
//  1 "Group Access Control": the names of address groups 1 to 5 (AddressGroups, nxcfiles/groups.nxl).
// Changes take effect in memory at once (the deny gate uses a new entry from the next logon on);
// the list's file is rewritten whole when the dialog closes.
#include <QDialog>

#include "shared/RestrictCombo.h"

class QPushButton;

namespace nox {

class RestrictForm : public QDialog {
    Q_OBJECT
public:
    // Opens in the mode RestrictFormMode holds (anything but 1 is the deny list).
    explicit RestrictForm(QWidget *parent = nullptr);

    int mode() const { return m_mode; }

    RestrictCombo *ComboUsers = nullptr;
    QPushButton *ComAdd = nullptr;
    QPushButton *ComDelete = nullptr;
    QPushButton *ComEdit = nullptr;
    QPushButton *ComClose = nullptr;

    void ComboUsers_Click(int index);
    void ComAdd_Click();
    void ComDelete_Click();
    void ComEdit_Click();
    void ComClose_Click();

    // Closing by the window's frame or Escape keeps the file in step with memory, as "&Close" does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void fillList();
    bool isDuplicate(const QString &text) const;
    void writeList();

    int m_mode = 0;
    bool m_centred = false;
};

// Shows the dialog modally in RestrictFormMode (the main window's "&Deny Access By IP..." with 0,
// the address book's group editor with 1). The caller reads DenyList / AddressGroups afterwards.
void ShowRestrictForm();

// The address book's group editor: the dialog in mode 1, shown modally.
void ShowGroupEditor();

} // namespace nox
