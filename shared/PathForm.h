#pragma once
// The folder chooser. PathFormMode 0: pick a folder the program can write its files to (the result
// goes to InputResult without a trailing "/"; Cancel ends the program). PathFormMode 1: locate the
// user's web browser program (BrowserKind and BrowserPath, written to nxefiles/browpath.nxl).
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace nox {

class DriveList;
class FolderList;
class FileList;

// What Cancel in mode 0 runs to end the program; tests replace it to watch for it. Returns the
// previous hook. The default ends the process at once.
using ExitHook = std::function<void()>;
ExitHook SetPathFormExitHook(ExitHook hook);

// Whether the last ShowPathForm() was left by Cancel (only seen when the exit hook returns).
bool LastPathFormCancelled();

// The browser list's program names (entry 0 and 1; entry 2 takes the file picked in the list).
inline const QString FirefoxProgram = QStringLiteral("firefox");
inline const QString ChromiumProgram = QStringLiteral("chromium");

class PathForm : public QDialog {
    Q_OBJECT
public:
    explicit PathForm(QWidget *parent = nullptr);

    // True when the chooser was left by Cancel (or its close box).
    bool cancelled() const { return m_cancelled; }

    // The controls, by the names the rest of the program knows them by.
    QLabel *Label1 = nullptr;        // the message
    QLabel *Label2 = nullptr;        // the open folder
    FolderList *Dir1 = nullptr;
    FileList *File1 = nullptr;
    DriveList *Drive1 = nullptr;
    QComboBox *ComboBrowser = nullptr;
    QPushButton *ComOkay = nullptr;
    QPushButton *Command1 = nullptr; // Cancel

    void Drive1_Change(const QString &drive);
    void Dir1_Change();
    void ComboBrowser_Click(int index);
    void ComOkay_Click();
    void Command1_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the close box count as Cancel

private:
    void moveTo(const QString &folder);
    void okayMode0();
    void okayMode1();
    int m_mode = 0;
    QString m_rememberedBrowserPath;
    bool m_cancelled = false;
    bool m_closing = false;
};

} // namespace nox
