// Fuzzes the browser's page scanner and layout: the input is a page (single-byte text) laid out
// on a narrow and on a wide page with fixed metrics, checking that the layout ends, that nothing
// is drawn far below the page's height limit and that every hot spot names an existing anchor.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "browser/core/HtmlLayout.h"
#include "browser/core/WebLocation.h"
#include "platform/core/ansi.h"

using namespace nox;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class FixedMetrics : public TextMetrics {
public:
    double width(const RunStyle &s, const QString &text) override
    {
        return text.size() * 90.0 * std::fabs(s.fontSize) / 10.0;
    }
    double height(const RunStyle &s) override { return 40.0 + std::fabs(s.fontSize) * 20.0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = fromAnsi(reinterpret_cast<const char *>(data), qsizetype(size));
    FixedMetrics metrics;
    for (double width : {900.0, 9000.0}) {
        HtmlLayout layout(metrics);
        layout.begin(page, width, QStringLiteral("Fixed"), 9.75);
        qsizetype steps = 0;
        while (layout.step()) {
            ++steps;
            check(steps <= qsizetype(size)); // every step takes at least one tag of the input
        }
        const PageLayout &p = layout.page();
        for (const DrawOp &op : p.ops)
            check(op.y1 < HtmlLayout::PageHeight + 2000);
        for (const HotSpot &h : p.hotSpots)
            check(h.anchor >= 1 && h.anchor <= p.anchors.size());
        for (const AnchorRecord &a : p.anchors)
            check(a.text.size() <= 400);
        for (const AnchorRecord &a : p.anchors)
            (void)ResolveRelative(SplitWebUrl(QStringLiteral("http://h.example/a/b/x.html")), SplitLinkText(a.text).value);
    }
    return 0;
}
