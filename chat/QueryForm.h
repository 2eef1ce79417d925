#pragma once
// The accept/decline prompt ("NoxConference") for an invitation to a private room and for a
// file another user offers. One request at a time (PromptBusy); an invitation waits until it is
// answered, an unanswered file offer closes itself after OfferPromptSeconds without an answer.
#include <QTimer>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace nox {

// A file offer being asked: the offered name cut to a bare file name, the announced size, the
// offering user and the offer as it arrived ("NOX_QFIL" payload). The answer goes through the
// program's transfer endpoint (AnswerFileOffer), which picks the target and sends "OK" or "NO".
struct AcceptedFileOffer {
    QString fileName;
    qint64 size = 0;
    QString sender;
    QString payload;
};

class QueryForm : public QWidget {
    Q_OBJECT
public:
    explicit QueryForm(QWidget *parent = nullptr);
    ~QueryForm() override;

    QLabel *LabelQuery = nullptr;
    QPushButton *ComAccept = nullptr;
    QPushButton *ComDecline = nullptr;
    QPushButton *Command1 = nullptr; // only takes the focus
    QFrame *Shape1 = nullptr;
    QFrame *Shape2 = nullptr;

    // Asks the question for QueryFormMode (0 invitation, 1 file offer); offer: the parsed offer.
    void ask(const QString &question, const AcceptedFileOffer &offer = {});

    void Form_Activate();
    void ComAccept_Click();
    void ComDecline_Click();

    // The offer's close timer (tests look at it).
    QTimer &offerTimer() { return m_offerTimer; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *e) override;

private:
    void finish();
    void offerTimedOut();
    void answerFileOffer(bool accept);
    AcceptedFileOffer m_offer;
    QTimer m_offerTimer;
    int m_mode = 0;          // the question asked: 0 invitation, 1 file offer
    bool m_answered = false;
    bool m_activated = false;
};

// The prompt, created (hidden) on first use.
QueryForm *QueryWindow();
// The prompt when it exists, else nullptr.
QueryForm *QueryWindowIfLoaded();
// The prompt while it is shown, else nullptr.
QueryForm *OpenQueryWindow();

} // namespace nox
