#pragma once
// Opening web addresses in the user's own web browser (an outside program).
#include <QPointer>
#include <QString>
#include <functional>

#include "shared/core/BrowserBridge.h"

class QWidget;

namespace nox {

// Opens the address in the external browser: the browser program (BrowserPath) is started with
// the address as its one argument; a browser already running takes it over. With IncomingSurf set
// an address that is not a safe absolute URL is refused quietly, and a browser that cannot be
// started fails without asking (the status pane says so).
void OpenUrlInExternalBrowser(const QString &address);

// Makes sure the browser runs: done when the browser this run started still runs, otherwise the
// program is started, asking for its location (the folder chooser in mode 1) while it cannot be
// started. Writes browpath.nxl on success. failed is set when it gave up.
void LaunchExternalBrowser(bool &failed);

// A top-level window: one of the program's own, or a program this run started (pid).
struct WindowHandle {
    QPointer<QWidget> widget;
    qint64 pid = 0;
    bool isNull() const { return widget.isNull() && pid == 0; }
};
// Walks the program's top-level windows (by their titles), then the programs this run started
// that still run (their title being the program's file name), yielding to the event loop between
// windows. partial false: the first title equal to title (case counts) wins; true: the first
// containing it, and wholeTitle receives its whole title. No match leaves window null; the
// result tells whether one matched.
bool FindWindowByTitle(WindowHandle &window, const QString &title, QString &wholeTitle, bool partial);

// What asks the user where the browser is (default: the folder chooser in PathFormMode 1); tests
// replace it. Returns the previous one.
std::function<void()> SetBrowserLocator(std::function<void()> locator);

} // namespace nox
