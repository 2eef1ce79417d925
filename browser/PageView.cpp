#include "browser/PageView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "browser/SurferForm.h"
#include "browser/core/HtmlLayout.h"
#include "platform/palette.h"

namespace nox {

namespace {

QFont fontOf(const RunStyle &s)
{
    QFont f(s.fontName);
    // Qt accepts only point sizes above zero, hence the floor of 1.
    f.setPointSizeF(qMax(1.0, s.fontSize));
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    return f;
}

} // namespace

// ---- ScreenMetrics ----

struct ScreenMetrics::Cached {
    RunStyle style;
    QFontMetricsF metrics;
};

// The reference should be used at once: a later call can replace last_ and drop the entry from the
// list.
const ScreenMetrics::Cached &ScreenMetrics::metricsFor(const RunStyle &style)
{
    if (last_ && last_->style == style)
        return *last_;
    // A page uses few styles: they are kept, the most recent first.
    for (qsizetype i = 0; i < kept_.size(); ++i)
        if (kept_[i]->style == style) {
            // A hit does not move the entry forward, so the list stays in order of creation.
            last_ = kept_[i];
            return *last_;
        }
    last_ = std::make_shared<Cached>(Cached{style, QFontMetricsF(fontOf(style), reference_)});
    kept_.prepend(last_);
    // The 33rd style pushes out the one created first, even if it is still in use; it is simply
    // measured anew when next needed.
    if (kept_.size() > 32)
        kept_.removeLast();
    return *last_;
}

// At 96 dpi a pixel is 15 twips, so an advance of 10 pixels gives 150. Without a reference widget
// 96 dpi is assumed.
double ScreenMetrics::width(const RunStyle &style, const QString &text)
{
    const double dpi = reference_ ? reference_->logicalDpiX() : 96;
    return metricsFor(style).metrics.horizontalAdvance(text) * 1440.0 / dpi;
}

double ScreenMetrics::height(const RunStyle &style)
{
    return metricsFor(style).metrics.height() * twipsPerPixelY();
}

double ScreenMetrics::twipsPerPixelY()
{
    const double dpi = reference_ ? reference_->logicalDpiY() : 96;
    return 1440.0 / dpi;
}

// ---- PageView ----

PageView::PageView(SurferForm *form, QWidget *parent) : QWidget(parent), form_(form)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QBColor(7));
    p.setColor(QPalette::WindowText, QBColor(0));
    setPalette(p);
    setAccessibleName(QStringLiteral("Page"));
    setFocusPolicy(Qt::StrongFocus); // a click or Tab on the page lets its keys scroll it
}

double PageView::toTwipsX(double px) const { return px * 1440.0 / logicalDpiX(); }
double PageView::toTwipsY(double px) const { return px * 1440.0 / logicalDpiY(); }
double PageView::toPixelsX(double twips) const { return twips * logicalDpiX() / 1440.0; }
double PageView::toPixelsY(double twips) const { return twips * logicalDpiY() / 1440.0; }

void PageView::paintEvent(QPaintEvent *e)
{
    QPainter painter(this);
    painter.fillRect(e->rect(), QBColor(7));
    if (!page_)
        return;
    // The margin keeps items whose pen or glyph edges reach slightly into the exposed area.
    const QRectF clip = QRectF(e->rect()).adjusted(-2, -2, 2, 2);
    RunStyle current;
    bool haveFont = false;
    for (const DrawOp &op : page_->ops) {
        const QRectF r(QPointF(toPixelsX(op.x1), toPixelsY(op.y1)), QPointF(toPixelsX(op.x2), toPixelsY(op.y2)));
        // A horizontal or vertical line has a rectangle without area, which never intersects
        // anything; the extra pixel on each side gives it some. Normalizing handles lines drawn
        // leftward or upward.
        if (!r.normalized().adjusted(-1, -1, 1, 1).intersects(clip))
            continue;
        switch (op.kind) {
        case DrawOp::Text: {
            // The font is rebuilt only when the style changes. haveFont is needed because the
            // first style may equal a default RunStyle.
            if (!haveFont || !(current == op.style)) {
                painter.setFont(fontOf(op.style));
                current = op.style;
                haveFont = true;
            }
            // Set for each text, since boxes and lines in between change the pen.
            painter.setPen(QBColor(op.style.color));
            const QFontMetricsF fm(painter.font());
            // drawText places the baseline, while the layout gives the top edge, so the ascent is
            // added.
            painter.drawText(QPointF(r.left(), r.top() + fm.ascent()), op.text);
            break;
        }
        case DrawOp::FilledBox:
            painter.fillRect(r.normalized(), QBColor(op.color));
            break;
        case DrawOp::Box:
            painter.setPen(QBColor(op.color));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.normalized());
            break;
        case DrawOp::Line:
            painter.setPen(QBColor(op.color));
            // Uses the corners as given: normalized ones would flip a rising diagonal.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
    }
}

void PageView::mouseMoveEvent(QMouseEvent *e)
{
    form_->Display_MouseMove(toTwipsX(e->position().x()), toTwipsY(e->position().y()));
}

void PageView::mouseReleaseEvent(QMouseEvent *e)
{
    form_->Display_MouseUp(toTwipsX(e->position().x()), toTwipsY(e->position().y()));
}

// The page moves with its scroll bar only; the wheel and the keys move the bar as its own would.
void PageView::wheelEvent(QWheelEvent *e)
{
    QCoreApplication::sendEvent(form_->VScroll1, e);
}

void PageView::keyPressEvent(QKeyEvent *e)
{
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (e->key()) {
    case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
    case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
    default: QWidget::keyPressEvent(e); return;
    }
    form_->VScroll1->triggerAction(action);
    e->accept();
}

// ---- GaugeBox ----

void GaugeBox::setShare(double share)
{
    share_ = qBound(0.0, share, 1.0);
    update();
}

void GaugeBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // The fill starts one pixel in: at width 101 a share of 0.5 fills 50 pixels, and 1 reaches the
    // right edge.
    p.fillRect(QRectF(1, 1, (width() - 1) * share_, height() - 1), QBColor(12));
}

} // namespace nox
