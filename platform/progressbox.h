#pragma once
// The progress box of the transfer windows: filled from its left edge to done / total of its
// width in light red (colour 12 of the 16-colour palette).
#include <QWidget>

namespace nox {

class ProgressBox : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);
    void setFraction(qint64 done, qint64 total);
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
};

} // namespace nox
