/*
 * Shows a help file in one shared viewer window, as plain text or, when its bytes hold no readable
 * text, as the HTML page that came with the request. ShowHelpFile reads the file before it touches
 * the window, so a file that fails to open leaves an open viewer unchanged. Later requests refill
 * the same window, which the remaining functions reach through the same pointer.
 */
#include "platform/help.h"

#include "platform/windowutil.h"

#include "platform/core/ansi.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace nox {
namespace {

class HelpViewer : public QWidget {
public:
    HelpViewer()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        text = new QTextBrowser(this);
        text->setOpenLinks(true);
        text->setOpenExternalLinks(false); // only the page's own anchors
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
        resize(560, 520);
        CentreOnScreen(this);
    }
    QTextBrowser *text = nullptr;
};

// Becomes null by itself when closing deletes the window, so the next request makes a new one.
QPointer<HelpViewer> g_viewer;

// A help file is shown as text only when it holds some: printable text without NUL bytes.
bool looksLikeText(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty() || bytes.contains('\0'))
        return false;
    return true;
}

} // namespace

bool ShowHelpFile(const HelpRequest &request)
{
    QFile f(request.file);
    if (!f.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Cannot open the help file %1.").arg(request.file), MsgButtons::OK,
               MsgIcon::Exclamation, request.title);
        return false;
    }
    // A help file is small; a huge one is cut so the viewer stays quick.
    const QByteArray bytes = f.read(4 * 1024 * 1024);
    f.close();

    if (!g_viewer)
        g_viewer = new HelpViewer;
    g_viewer->setWindowTitle(request.title);
    if (looksLikeText(bytes))
    {
        QString text = fromAnsi(bytes);
        // CR LF pairs go first; in the other order each pair would become two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        g_viewer->text->setPlainText(text);
    }
    else
        g_viewer->text->setHtml(request.contentsHtml);
    g_viewer->text->moveCursor(QTextCursor::Start);
    // Also brings back a minimized viewer, which raise() alone would not.
    g_viewer->showNormal();
    g_viewer->raise();
    g_viewer->activateWindow();
    return true;
}

QWidget *HelpViewerWindow()
{
    return g_viewer.data();
}

QTextBrowser *HelpViewerText()
{
    return g_viewer ? g_viewer->text : nullptr;
}

void CloseHelpViewer()
{
    // The deletion is deferred to the event loop, so HelpViewerWindow() can still return the
    // window just after this.
    if (g_viewer)
        g_viewer->close();
}

} // namespace nox
