#pragma once
// Driving the WebSkiff window in tests: waiting for its page and clicking a link on it as a user
// would (a real mouse click in the middle of the link's first hot spot).
#include <QLabel>
#include <QTest>

#include "browser/PageView.h"
#include "browser/SurferForm.h"
#include "platform/core/wait.h"

namespace nox::testing {

// Waits until the window has drawn its page to the end.
inline bool WaitPageDone(SurferForm *f, double seconds = 15)
{
    return WaitUntil([f] { return !f->RenderRunning && f->LabelStatus->text() == QLatin1String("Document Done."); },
                     seconds);
}

// All the text the page drew, in drawing order.
inline QString PageText(const SurferForm *f)
{
    QString all;
    for (const DrawOp &op : f->page().ops)
        if (op.kind == DrawOp::Text)
            all += op.text;
    return all;
}

// The first hot spot of the link whose tag text contains target.
inline const HotSpot *HotSpotOf(const SurferForm *f, const QString &target)
{
    const PageLayout &p = f->page();
    for (const HotSpot &h : p.hotSpots)
        if (p.anchors[h.anchor - 1].text.contains(target))
            return &h;
    return nullptr;
}

// Clicks the middle of that hot spot; false when the page has no such link.
inline bool ClickLink(SurferForm *f, const QString &target)
{
    const HotSpot *h = HotSpotOf(f, target);
    if (!h)
        return false;
    const QPoint at(int(f->Display->toPixelsX((h->left + h->right) / 2)),
                    int(f->Display->toPixelsY((h->top + h->bottom) / 2)));
    QTest::mouseClick(f->Display, Qt::LeftButton, {}, at);
    return true;
}

} // namespace nox::testing
