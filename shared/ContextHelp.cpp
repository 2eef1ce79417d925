#include "shared/ContextHelp.h"

#include "platform/cursor.h"
#include "platform/help.h"
#include "shared/LittleForm.h"
#include "shared/core/Globals.h"
#include "shared/core/HelpTopics.h"

#include <QEventLoop>
#include <QPointer>

namespace nox {
namespace {
QPointer<LittleForm> g_form;
std::function<bool()> g_mainEnabled;

// The help file's contents page when the file holds no text of its own: every topic, grouped by
// the window it belongs to, with a linked list of headings on top.
QString contentsPage()
{
    const QList<QString> groups = {QStringLiteral("NoxTalk Chat Help"), QStringLiteral("NoxText Feature"),
                                   QStringLiteral("NoxTalk Shorthand Dictionary"),
                                   QStringLiteral("NoxFile Viewers Help"), QStringLiteral("NoxEmail Help"),
                                   QStringLiteral("NoxFTP Help")};
    QString index;
    QString body;
    for (const QString &group : groups) {
        index += QStringLiteral("<h3>%1</h3><ul>").arg(group.toHtmlEscaped());
        body += QStringLiteral("<h2>%1</h2>").arg(group.toHtmlEscaped());
        for (int t = 1; t <= HelpTopicCount; ++t) {
            if (HelpTopicTitle(t) != group || t == 61) // 61 repeats 58
                continue;
            index += QStringLiteral("<li><a href=\"#t%1\">%2</a></li>").arg(t).arg(HelpTopicHeading(t).toHtmlEscaped());
            QString text = HelpTopicText(t);
            text = text.mid(HelpTopicHeading(t).size()).trimmed();
            QString paras;
            for (const QString &p : text.split(QStringLiteral("\n\n")))
                paras += QStringLiteral("<p>%1</p>").arg(p.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
            body += QStringLiteral("<h3><a name=\"t%1\"></a>%2</h3>%3")
                        .arg(t)
                        .arg(HelpTopicHeading(t).toHtmlEscaped(), paras);
        }
        index += QStringLiteral("</ul>");
    }
    return QStringLiteral("<h1>NoxConference Help</h1><p>Contents</p>") + index + QStringLiteral("<hr>") + body;
}
} // namespace

// The open help window; one that was closed and waits for deletion no longer counts.
LittleForm *LittleFormWindow()
{
    return g_form && !g_form->isClosed() ? g_form.data() : nullptr;
}

void CloseLittleForm()
{
    if (LittleForm *f = LittleFormWindow())
        f->close();
}

void SetMainWindowEnabledHook(std::function<bool()> hook)
{
    g_mainEnabled = std::move(hook);
}

bool MainWindowEnabled()
{
    return g_mainEnabled && g_mainEnabled();
}

void ShowContextHelp(int topic)
{
    if (SplitterDragging) {
        SplitterDragging = false;
        return;
    }
    HelpDragActive = false;
    if (topic < 1 || topic > HelpTopicCount)
        return;
    HelpTopic = int16_t(topic);
    if (HelpTopic != HelpTopicShown)
        CloseLittleForm(); // deleted on close, so the next one is built for the new topic

    LittleForm *form = LittleFormWindow();
    if (!form)
        g_form = form = new LittleForm;
    if (HelpTopicIsModal(HelpTopic)) {
        // Blocks every other window until "&Okay" or the close box.
        form->setWindowModality(Qt::ApplicationModal);
        HelpTopicShown = HelpTopic;
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        form->show();
        form->raise();
        form->activateWindow();
        loop.exec();
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
    HelpTopicShown = HelpTopic;
}

void OpenHelpFile()
{
    SetBusy(true);
    ShowHelpFile({BaseFolder + QStringLiteral("noxtalk.hlp"), QStringLiteral("NoxConference Help"), contentsPage()});
}

} // namespace nox

