#pragma once
// The small context-help window: the topic's title and text, and an "&Okay" button placed under
// the text, the window sized to fit.
#include <QWidget>

class QLabel;
class QPushButton;

namespace nox {

class LittleForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window for HelpTopic (Form_Load).
    LittleForm();
    ~LittleForm() override;

    QLabel *Label1 = nullptr;
    QPushButton *ComOkay = nullptr;

    // The fixed width at which the text wraps, in twips.
    static constexpr int LabelWidthTwips = 5400;

    void ComOkay_Click();
    // Set once the window has been closed (it is deleted soon after).
    bool isClosed() const { return m_closed; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool m_closed = false;
};

} // namespace nox
