#include "host/NoxCForm.h"

#include "browser/core/BrowserSettings.h"

#include "shared/SystemColours.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// Becomes null by itself when the window is destroyed, so LoadHostWindow can build a new one and a
// second unload deletes nothing.
QPointer<NoxCForm> g_window;

// The log keeps CR LF line ends; the pane shows plain lines.
QString forPane(const QString &text)
{
    QString t = text;
    t.remove(u'\r');
    return t;
}
} // namespace

NoxCForm::NoxCForm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("NoxConference Host Window"));
    setObjectName(QStringLiteral("NoxCForm"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);

    ComClose = new QPushButton(QStringLiteral("Close"), this);
    ComClose->setObjectName(QStringLiteral("ComClose"));
    connect(ComClose, &QPushButton::clicked, this, &NoxCForm::ComClose_Click);

    TextWindow = new QPlainTextEdit(this);
    TextWindow->setObjectName(QStringLiteral("TextWindow"));
    TextWindow->setReadOnly(true);
    TextWindow->setAccessibleName(QStringLiteral("Host log"));

    resize(TwipsToPixelsX(7200), TwipsToPixelsY(5400));

    m_service = LoadHostService();
    ChatHost::Hooks hooks;
    hooks.messageBox = [](const QString &text) { MsgBox(text); };
    hooks.pointer = [](bool busy) { SetBusy(busy); };
    hooks.playWave = [](const QString &path) { PlayWave(path); }; // notify.wav, whatever the sound settings
    // The lambda reaches the local hooks by reference, so it must have run before the constructor
    // leaves this scope.
    m_service->call([&](ChatHost &h) { h.setHooks(std::move(hooks)); });
    ChatHost &h = m_service->host();
    connect(&h, &ChatHost::titleChanged, this, [this](const QString &t) { setWindowTitle(t); });
    connect(&h, &ChatHost::addressChanged, this, [this](const QString &t) { Label1->setText(forPane(t)); });
    connect(&h.log(), &HostLogStore::appended, this, &NoxCForm::onLogAppended);

    Form_Load();
}

NoxCForm::~NoxCForm() = default;

void NoxCForm::Form_Load()
{
    // The host settings are read as the host loads (on its own thread); the browser's home page,
    // which the host setup edits beside them, is read here.
    ReadBrowserSettings();
    applyTextColours(SystemBackColor, SystemForeColor);
    onLogAppended(QString(), true);
    SetBusy(false);
}

void NoxCForm::applyTextColours(long back, long fore)
{
    // Each colour applies on its own: a set text colour with the platform's background is valid.
    QPalette p = TextWindow->palette();
    if (back != -1)
        p.setColor(QPalette::Base, ColorFromNumber(back));
    if (fore != -1)
        p.setColor(QPalette::Text, ColorFromNumber(fore));
    TextWindow->setPalette(p);
}

void NoxCForm::onLogAppended(const QString &line, bool replaced)
{
    if (replaced) {
        QString all = forPane(host().log().text());
        if (all.endsWith(u'\n'))
            all.chop(1); // the pane's blocks are the lines
        TextWindow->setPlainText(all);
    } else {
        // This cursor is a copy, and inserting through it works although the pane is read-only for
        // the user.
        QTextCursor c = TextWindow->textCursor();
        c.movePosition(QTextCursor::End);
        QString shown = forPane(line);
        if (shown.endsWith(u'\n'))
            shown.chop(1); // the pane's blocks are the lines
        // The line break goes before each new line except the first: "a\r\n" then "b\r\n" gives
        // "a\nb", with no blank line at either end.
        if (!TextWindow->document()->isEmpty())
            shown.prepend(u'\n');
        c.insertText(shown);
    }
    TextWindow->moveCursor(QTextCursor::End);
    TextWindow->verticalScrollBar()->setValue(TextWindow->verticalScrollBar()->maximum());
}

void NoxCForm::ComClose_Click()
{
    hide(); // the host goes on
}

void NoxCForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing centres the window; later ones leave it where the user put it.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
}

void NoxCForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int margin = TwipsToPixelsX(120);
    const int top = TwipsToPixelsY(120);
    const int buttonW = TwipsToPixelsX(1100);
    const int buttonH = TwipsToPixelsY(400);
    ComClose->setGeometry(width() - margin - buttonW, top, buttonW, buttonH);
    // The three margins are left of the label, between label and button, and right of the button.
    Label1->setGeometry(margin, top, std::max(10, width() - 3 * margin - buttonW), TwipsToPixelsY(600));
    const int paneTop = TwipsToPixelsY(900);
    int paneW = TextWindow->width();
    int paneH = TextWindow->height();
    // In a window too small for these sums the pane keeps its last size. At 5400 twips high it
    // gets 3900, which with its top at 900 leaves 600 below.
    if (PixelsToTwipsY(height()) > 3500)
        paneH = height() - TwipsToPixelsY(1500);
    if (PixelsToTwipsX(width()) > 2000)
        paneW = width() - TwipsToPixelsX(400);
    TextWindow->setGeometry(TwipsToPixelsX(200), paneTop, paneW, paneH);
}

NoxCForm *LoadHostWindow()
{
    if (!g_window)
        g_window = new NoxCForm;
    return g_window;
}

NoxCForm *HostWindow()
{
    return g_window;
}

void UnloadHostWindow()
{
    // The window goes first because it holds a plain pointer to the service.
    delete g_window.data();
    EndHostService();
}

} // namespace nox
