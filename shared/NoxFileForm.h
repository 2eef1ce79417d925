#pragma once
// The editor of the viewer table (NoxFileFormMode 0) and of the shorthand dictionary (mode 1).
// Edits change only the list until "Clos&e", which writes the file and rebuilds the table; the
// close box discards them.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "shared/core/ViewerTable.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace nox {

class RichTextBox;

class NoxFileForm : public QDialog {
    Q_OBJECT
public:
    // Takes its mode from NoxFileFormMode.
    explicit NoxFileForm(QWidget *parent = nullptr);

    int mode() const { return m_mode; }
    // The list's lines in order (the full texts, whatever the list shows of them).
    QStringList lines() const;

    QPushButton *Command1 = nullptr;       // "&Help"
    QLabel *Label1 = nullptr;              // over TextViewerFile
    QLabel *Label2 = nullptr;              // over TextExtensions
    QLabel *Label3 = nullptr;              // over Text1
    QLineEdit *TextViewerFile = nullptr;
    QLineEdit *TextExtensions = nullptr;
    RichTextBox *Text1 = nullptr;
    QListWidget *List1 = nullptr;
    QPushButton *ComBrowse = nullptr;
    QPushButton *ComAccept = nullptr;
    QPushButton *ComDelete = nullptr;
    QPushButton *ComClose = nullptr;
    QList<QPushButton *> Command7;         // the format bar, indexes 0..10

    void Form_Load();
    void Form_Activate();
    void List1_Click();
    void ComAccept_Click();
    void ComDelete_Click();
    void ComBrowse_Click();
    void ComClose_Click();
    void Command1_Click();
    void Command7_Click(int index);

    // The colour and font dialogs; tests answer them. nullopt = Cancel.
    std::function<std::optional<QColor>(const QColor &initial)> pickColor;
    std::function<std::optional<QFont>(const QFont &initial)> pickFont;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addLine(const QString &line);
    void clearBoxes();
    void updateTextMargin();
    int m_mode = 0;
};

// Opens a received or chosen file with its viewer (the look-up rule of ViewerTable.h). When the
// viewer cannot be started the system's reason is shown in a message box. The result tells
// whether an entry matched (when not, the caller goes on with its own fallback).
ViewerStart OpenWithViewer(const QString &fileName, const QString &fullPath);

} // namespace nox
