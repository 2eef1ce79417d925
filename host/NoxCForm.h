#pragma once
// The host window ("NoxConference Host Window"): the host's address line, its log pane and a
// Close button that only hides it. It is loaded hidden when the main window first activates and
// shown only when the user asks for it; the host itself (ChatHost) lives inside it.
#include <QWidget>

#include "host/core/ChatHost.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class NoxCForm : public QWidget {
    Q_OBJECT
public:
    explicit NoxCForm(QWidget *parent = nullptr);
    ~NoxCForm() override;

    ChatHost &host() { return m_host; }

    QLabel *Label1 = nullptr;
    QPushButton *ComClose = nullptr;
    QPlainTextEdit *TextWindow = nullptr;

    void ComClose_Click();
    // Gives the log pane the main window's colours (-1 leaves the platform's).
    void applyTextColours(long back, long fore);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void onLogAppended(const QString &line, bool replaced);

    ChatHost m_host;
    bool m_centred = false;
};

// The host window, created (hidden, loaded) on first use.
NoxCForm *LoadHostWindow();
// The host window when it is loaded, else nullptr.
NoxCForm *HostWindow();
// Unloads the host window (the program's shut-down).
void UnloadHostWindow();

} // namespace nox
