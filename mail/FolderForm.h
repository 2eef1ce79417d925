#pragma once
// "NoxEmail Folders": makes user folders, opens one (FolderFormMode 1) or files the marked
// messages of the shown folder into one (FolderFormMode 0).
#include <QDialog>

class QComboBox;
class QPushButton;

namespace nox {

class EmailForm;

class FolderForm : public QDialog {
    Q_OBJECT
public:
    explicit FolderForm(EmailForm *mail, QWidget *parent = nullptr);

    QComboBox *ComboUsers = nullptr;
    QPushButton *ComAdd = nullptr;
    QPushButton *ComOpen = nullptr;
    QPushButton *ComStore = nullptr;
    QPushButton *ComClose = nullptr;

    void ComAdd_Click();
    void ComOpen_Click();
    void ComStore_Click();
    // The folder list by the mode's rules.
    void fillList();

private:
    QString selectedName() const;
    EmailForm *m_mail;
};

// Shows the folder window modally for the mail window.
void ShowFolderForm(EmailForm *mail);

} // namespace nox
