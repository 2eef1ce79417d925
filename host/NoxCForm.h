#pragma once
// The host window ("NoxConference Host Window"): the host's address line, its log pane and a
// Close button that only hides it. It is loaded hidden when the main window first activates and
// shown only when the user asks for it. The host itself runs on its own thread (HostService,
// owned by the application); the window follows it through signals.
#include <QWidget>

#include "host/core/HostService.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace nox {

class NoxCForm : public QWidget {
    Q_OBJECT
public:
    explicit NoxCForm(QWidget *parent = nullptr);
    ~NoxCForm() override;

    // The application's host (loaded with this window).
    ChatHost &host() { return m_service->host(); }
    HostService &service() { return *m_service; }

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

    HostService *m_service = nullptr;
    bool m_centred = false;
};

// The host window, created (hidden, loaded) on first use.
NoxCForm *LoadHostWindow();
// The host window when it is loaded, else nullptr.
NoxCForm *HostWindow();
// Unloads the host window and the host (the program's shut-down).
void UnloadHostWindow();

} // namespace nox
