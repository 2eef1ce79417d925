#pragma once
// The help viewer: one window that shows a help file at its contents. A help file with readable
// text is shown as it is; a file without text (or not a text file) shows the contents page the
// program supplies. A help file that cannot be opened is reported by the viewer itself.
#include <QString>

class QTextBrowser;
class QWidget;

namespace nox {

struct HelpRequest {
    QString file;         // the help file's path
    QString title;        // the viewer window's title
    QString contentsHtml; // shown when the file has no text of its own (HTML the program wrote)
};

// Opens (or raises) the viewer at the file's contents; false when the file cannot be opened
// (a message box then tells the user so).
bool ShowHelpFile(const HelpRequest &request);

// The viewer window while it exists, else nullptr (tests, shut-down).
QWidget *HelpViewerWindow();
QTextBrowser *HelpViewerText();
// Closes the viewer when it is open.
void CloseHelpViewer();

} // namespace nox
