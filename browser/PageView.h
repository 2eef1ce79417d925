#pragma once
// The browser's drawing surface (the page, painted from the renderer's layout) and the download
// progress bar.
#include <QWidget>

namespace nox {

struct PageLayout;
class SurferForm;

class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(SurferForm *form, QWidget *parent);
    void setPage(const PageLayout *page) { page_ = page; update(); }
    // Twips <-> this widget's pixels.
    double toTwipsX(double px) const;
    double toTwipsY(double px) const;
    double toPixelsX(double twips) const;
    double toPixelsY(double twips) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    SurferForm *form_;
    const PageLayout *page_ = nullptr;
};

// A box filled from its left edge by a share in the palette's light red.
class GaugeBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setShare(double share);
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double share_ = 0;
};

} // namespace nox
