#pragma once
// The splash window. At start-up it settles the data folder BaseFolder (the program's own folder
// when files can be written there, otherwise one the user picks in the folder chooser) and then
// hands over to the rest of the start-up. Later the same window serves as the About box.
#include <QDialog>
#include <QPixmap>
#include <functional>

class QLabel;
class QPushButton;

namespace nox {

// The program's own folder, ending in "/" (a single "/" for the root folder). Tests point it
// elsewhere with ProgramFolderOverride (Globals.h).
QString ProgramFolder();

// What the splash runs once BaseFolder is settled; ContinueStartup unless replaced (tests).
// Returns the previous continuation.
std::function<void()> SetStartupContinuation(std::function<void()> next);

// The splash picture, drawn by the program itself.
QPixmap SplashPicture();

class InitialForm : public QDialog {
    Q_OBJECT
public:
    explicit InitialForm(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;  // version
    QLabel *Label3 = nullptr;  // notice
    QLabel *Label4 = nullptr;  // notice
    QPushButton *Command1 = nullptr; // "&Okay", About box only

    void Form_Activate();
    void Command1_Click();
    // Closes the window even while it is the start-up splash (the main window does so).
    void closeSplash();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void reject() override; // Esc and the close box close only the About box

private:
    void settleBaseFolder();
    bool m_checkStarted = false;
    bool m_closing = false;
};

// The splash of this run while it is open (the main window closes it at its first activation).
InitialForm *SplashWindow();
void CloseSplash();

} // namespace nox
