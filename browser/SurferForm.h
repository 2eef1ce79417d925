#pragma once
// The program's own web browser, "WebSkiff": fetches pages and files over HTTP/1.0, keeps a
// history of 15 pages, draws pages with the renderer in browser/core and follows their links
// into the other windows (the mail composer, the FTP transfer, the connect prompt).
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "browser/core/BrowserHistory.h"
#include "browser/core/HtmlLayout.h"
#include "browser/core/HttpFetch.h"
#include "browser/core/WebLocation.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;

namespace nox {

class PageView;
class GaugeBox;

// Text measured with the screen's fonts, in twips.
class ScreenMetrics : public TextMetrics {
public:
    explicit ScreenMetrics(QWidget *reference) : reference_(reference) {}
    double width(const RunStyle &style, const QString &text) override;
    double height(const RunStyle &style) override;
    double twipsPerPixelY() override;

private:
    struct Cached;
    const Cached &metricsFor(const RunStyle &style);
    QWidget *reference_;
    std::shared_ptr<Cached> last_;
    QList<std::shared_ptr<Cached>> kept_;
};

class SurferForm : public QMainWindow {
    Q_OBJECT
public:
    // Redirects followed in a row before the browser gives up (a loop would never end).
    static constexpr int MaxRedirects = 10;

    explicit SurferForm(QWidget *parent = nullptr);
    ~SurferForm() override;

    // Controls (names as the program knows them).
    QLabel *Label1 = nullptr;
    QComboBox *TextURL = nullptr;
    QPushButton *ComBack = nullptr, *ComNext = nullptr, *ComHome = nullptr, *ComReload = nullptr,
                *ComStop = nullptr;
    QWidget *Holder = nullptr;
    PageView *Display = nullptr;
    QScrollBar *VScroll1 = nullptr;
    QFrame *PicStatus = nullptr;
    QLabel *LabelStatus = nullptr;
    QFrame *Frame1 = nullptr;
    GaugeBox *PicProgHolder = nullptr;
    QLabel *PicProgress = nullptr, *Label2 = nullptr;
    QPushButton *ComCancel = nullptr;
    QLabel *PicGauge = nullptr;
    QMenu *MenuFile = nullptr;
    QAction *MenuFileExit = nullptr;

    // Window state the Parts of the browser share.
    bool BrowserBusy = false;
    bool RenderAbort = false;
    bool RenderRunning = false;
    bool StopRequested = false;
    bool Downloading = false;
    QString DownloadTarget;
    qint64 ExpectedSize = 0;
    QString BaseFontName;
    double BaseFontSize = 9.75;

    void Navigate(const QString &url);
    void RenderPage();
    void FollowLink(int anchor);
    void FtpLink(const QString &url);
    void UpdateGauge(qint64 received, qint64 expected);

    void ComBack_Click();
    void ComNext_Click();
    void ComHome_Click();
    void ComReload_Click();
    void ComStop_Click();
    void ComCancel_Click();
    void Display_MouseMove(double xTwips, double yTwips);
    void Display_MouseUp(double xTwips, double yTwips);

    const BrowserHistory &history() const { return history_; }
    const WebLocation &location() const { return location_; }
    const PageLayout &page() const { return layout_.page(); }
    HttpFetch *fetch() const { return fetch_.get(); }
    // The address of the entry shown; "" when none.
    QString currentPageUrl() const;
    // The page's scroll position in twips (the top of the viewport on the page).
    double scrollTwips() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void Form_Load();
    void Form_Unload();
    void layoutControls();
    void navigate(const QString &url, bool redirected);
    void onResolved(const QString &address);
    void onConnected();
    void onFinished(HttpFetch::Outcome outcome);
    void pageArrived();
    void startDownload();
    // Runs the save dialog the caller has set up and asks before replacing a file that is not
    // empty (which is then deleted): the chosen path, or "" when cancelled or refused (the window
    // is then back to idle) or when the window closed meanwhile.
    QString chooseSaveTarget();
    // Back and Next: draws the history's current entry, from its kept source.
    void showCurrentEntry();
    void downloadStarted(qint64 expected);
    void downloadProgress(qint64 written, qint64 expected);
    void endDownloadControls();
    void keepWhatArrived();
    void startRender();
    void renderTick();
    void endRender();
    void scrollToTwips(double y);
    void setStatus(const QString &text);
    void backToIdle();
    void refillUrlList();
    double pageWidthTwips() const;

    std::unique_ptr<HttpFetch> fetch_;
    ScreenMetrics metrics_;
    HtmlLayout layout_;
    BrowserHistory history_;
    WebLocation location_;   // the page shown or being fetched
    WebLocation pending_;    // the address being fetched, host as written
    QString writtenHost_;
    int fetchEntry_ = 0;     // the history entry the running page fetch fills
    int redirects_ = 0;      // redirects followed in a row
    DownloadKind pendingKind_ = DownloadKind::None;
    bool activated_ = false;
    QTimer renderTimer_;
};

// The browser window, created when first asked for; nullptr while none is open.
SurferForm *TheSurferForm();
// Shows the browser without waiting (the caller has set LinksActive).
SurferForm *OpenSurferForm();
// The page the open browser shows, for the surf prompt; "" when it is closed or shows none.
QString SurferFormPage();

} // namespace nox
