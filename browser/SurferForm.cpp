#include "browser/SurferForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "browser/PageView.h"
#include "browser/core/BrowserSettings.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/sound.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {

// Turns null by itself when the window is destroyed, so after a close the next OpenSurferForm()
// builds a new window instead of using a freed one.
QPointer<SurferForm> g_surferForm;

// Design size of the window, in twips.
constexpr int kDesignWidth = 9600;
constexpr int kDesignHeight = 7800;

} // namespace

SurferForm *TheSurferForm()
{
    return g_surferForm;
}

SurferForm *OpenSurferForm()
{
    if (!g_surferForm) {
        auto *form = new SurferForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        g_surferForm = form;
    }
    g_surferForm->show();
    g_surferForm->raise();
    g_surferForm->activateWindow();
    return g_surferForm;
}

QString SurferFormPage()
{
    return g_surferForm ? g_surferForm->currentPageUrl() : QString();
}

SurferForm::SurferForm(QWidget *parent)
    : QMainWindow(parent), fetch_(std::make_unique<HttpFetch>()), metrics_(this), layout_(metrics_)
{
    setWindowTitle(QStringLiteral("WebSkiff"));
    setObjectName(QStringLiteral("SurferForm"));
    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFileExit = MenuFile->addAction(QStringLiteral("E&xit"));
    connect(MenuFileExit, &QAction::triggered, this, &QWidget::close);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    Label1 = new QLabel(QStringLiteral("Location:"), central);
    TextURL = new QComboBox(central);
    TextURL->setEditable(true);
    TextURL->setInsertPolicy(QComboBox::NoInsert);
    TextURL->setObjectName(QStringLiteral("TextURL"));
    Label1->setBuddy(TextURL);
    ComBack = new QPushButton(QStringLiteral("<--"), central);
    ComBack->setAccessibleName(QStringLiteral("Back"));
    ComNext = new QPushButton(QStringLiteral("-->"), central);
    ComNext->setAccessibleName(QStringLiteral("Next"));
    ComHome = new QPushButton(QStringLiteral("&Home"), central);
    ComReload = new QPushButton(QStringLiteral("&Reload"), central);
    ComStop = new QPushButton(QStringLiteral("&Stop"), central);
    Holder = new QWidget(central);
    Display = new PageView(this, Holder);
    VScroll1 = new QScrollBar(Qt::Vertical, central);
    VScroll1->setAccessibleName(QStringLiteral("Scroll the page"));
    PicStatus = new QFrame(central);
    PicStatus->setFrameShape(QFrame::Panel);
    PicStatus->setFrameShadow(QFrame::Sunken);
    LabelStatus = new QLabel(PicStatus);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    Frame1 = new QFrame(central);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setAutoFillBackground(true);
    Label2 = new QLabel(QStringLiteral("Transferring File..."), Frame1);
    PicProgHolder = new GaugeBox(Frame1);
    PicProgHolder->setAccessibleName(QStringLiteral("Download progress"));
    PicProgress = new QLabel(QStringLiteral("0%"), Frame1);
    ComCancel = new QPushButton(QStringLiteral("&Cancel"), Frame1);
    PicGauge = new QLabel(Frame1);
    PlaceTwips(Label2, 240, 120, 3600, 285);
    PlaceTwips(PicProgHolder, 240, 480, 3600, 300);
    PlaceTwips(PicProgress, 3960, 480, 720, 300);
    PlaceTwips(ComCancel, 1800, 960, 1200, 375);
    PlaceTwips(PicGauge, 4200, 120, 360, 285);
    Frame1->hide();

    connect(ComBack, &QPushButton::clicked, this, &SurferForm::ComBack_Click);
    connect(ComNext, &QPushButton::clicked, this, &SurferForm::ComNext_Click);
    connect(ComHome, &QPushButton::clicked, this, &SurferForm::ComHome_Click);
    connect(ComReload, &QPushButton::clicked, this, &SurferForm::ComReload_Click);
    connect(ComStop, &QPushButton::clicked, this, &SurferForm::ComStop_Click);
    connect(ComCancel, &QPushButton::clicked, this, &SurferForm::ComCancel_Click);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) { Display->move(0, -v); });
    connect(TextURL, &QComboBox::activated, this, [this] { Navigate(Trim(TextURL->currentText())); });
    connect(TextURL->lineEdit(), &QLineEdit::returnPressed, this, [this] { Navigate(Trim(TextURL->currentText())); });

    connect(fetch_.get(), &HttpFetch::status, this, &SurferForm::setStatus);
    connect(fetch_.get(), &HttpFetch::resolved, this, &SurferForm::onResolved);
    connect(fetch_.get(), &HttpFetch::connected, this, &SurferForm::onConnected);
    connect(fetch_.get(), &HttpFetch::finished, this, &SurferForm::onFinished);
    connect(fetch_.get(), &HttpFetch::downloadStarted, this, &SurferForm::downloadStarted);
    connect(fetch_.get(), &HttpFetch::downloadProgress, this, &SurferForm::downloadProgress);
    renderTimer_.setInterval(0);
    connect(&renderTimer_, &QTimer::timeout, this, &SurferForm::renderTick);

    resize(TwipsToPixelsX(kDesignWidth), TwipsToPixelsY(kDesignHeight));
    Form_Load();
}

SurferForm::~SurferForm()
{
    // A normal close has already run Form_Unload() and cleared SurferFormOpen, so this covers a
    // window destroyed without being closed. The pointer still names this object here, as it is
    // cleared only in the base class destructors.
    if (SurferFormOpen && g_surferForm == this)
        Form_Unload();
}

void SurferForm::Form_Load()
{
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    SurferFormOpen = true;
    history_.clear();
    TextURL->setEditText(HomePage());
    Display->setFont(QFont(QStringLiteral("Times New Roman"), 10));
    QFont f = Display->font();
    f.setPointSizeF(9.75);
    Display->setFont(f);
    BaseFontName = f.family();
    BaseFontSize = f.pointSizeF();
    StopRequested = false;
    ComBack->setEnabled(false);
    ComNext->setEnabled(false);
    ComReload->setEnabled(false);
    layoutControls();
}

void SurferForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    SetBusy(false);
    if (activated_)
        return;
    activated_ = true;
    BrowserBusy = true;
    repaint();
    QPointer<SurferForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->Navigate(HomePage());
    });
}

void SurferForm::closeEvent(QCloseEvent *e)
{
    Form_Unload();
    QMainWindow::closeEvent(e);
}

void SurferForm::Form_Unload()
{
    fetch_->stop(); // a download's file is closed with it
    renderTimer_.stop();
    // Must be cleared together with the timer. If it stayed true, RenderPage() would only ask the
    // running render to start over, and no timer turn would come to do it.
    RenderRunning = false;
    setStatus(QString());
    history_.clear();
    BrowserBusy = false;
    StopRequested = true;
    Downloading = false;
    // Lets the same window load the home page again if it is shown after a close.
    activated_ = false;
    SetBusy(false);
    SurferFormOpen = false;
}

void SurferForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    const int w = PixelsToTwipsX(centralWidget()->width()), h = PixelsToTwipsY(centralWidget()->height());
    // At 5200 twips wide or 3000 high and below, the controls keep their last places and the page
    // is not laid out again.
    if (w <= 5200 || h <= 3000)
        return;
    layoutControls();
    if (history_.current() > 0)
        RenderPage(); // a render running now starts over at the new width
}

void SurferForm::layoutControls()
{
    const int w = PixelsToTwipsX(centralWidget()->width()), h = PixelsToTwipsY(centralWidget()->height());
    PlaceTwips(Label1, 120, 135, 900, 285);
    PlaceTwips(TextURL, 1080, 90, qMax(2000, w - 1080 - 120), 330);
    const int top = 960;
    PlaceTwips(ComBack, 120, 500, 660, 375);
    PlaceTwips(ComNext, 840, 500, 660, 375);
    PlaceTwips(ComHome, 1620, 500, 960, 375);
    PlaceTwips(ComReload, 2640, 500, 960, 375);
    PlaceTwips(ComStop, 3660, 500, 960, 375);
    // The floors keep the page area usable in a small window. For w = 9600 and h = 7000, Holder is
    // 8900 x 5390, the scroll bar starts at 9120 and ends at 9375, the status line starts at 6470,
    // and the download panel sits at (2170, 2905).
    const int holderW = qMax(1000, w - 700), holderH = qMax(600, h - top - 650);
    PlaceTwips(Holder, 120, top, holderW, holderH);
    PlaceTwips(VScroll1, 120 + holderW + 100, top, 255, holderH);
    // Keeps the current y, so placing the controls does not move the page away from the scroll
    // bar's value.
    Display->setGeometry(0, Display->y(), Holder->width(), TwipsToPixelsY(int(HtmlLayout::PageHeight)));
    PlaceTwips(PicStatus, 120, top + holderH + 120, holderW + 355, 360);
    LabelStatus->setGeometry(4, 2, PicStatus->width() - 8, PicStatus->height() - 4);
    PlaceTwips(Frame1, 120 + (holderW - 4800) / 2, top + (holderH - 1500) / 2, 4800, 1500);
    VScroll1->setPageStep(Holder->height());
    VScroll1->setSingleStep(TwipsToPixelsY(200));
}

double SurferForm::pageWidthTwips() const
{
    return PixelsToTwipsX(Holder->width());
}

QString SurferForm::currentPageUrl() const
{
    // History entries count from 1, and a current position of 0 means there is none.
    return history_.current() > 0 ? history_.entry(history_.current()).url : QString();
}

double SurferForm::scrollTwips() const
{
    return Display->toTwipsY(VScroll1->value());
}

void SurferForm::setStatus(const QString &text)
{
    LabelStatus->setText(text);
    // Paints at once rather than on the next turn of the event loop, so the text is visible even
    // if the caller goes on working.
    LabelStatus->repaint();
}

// While BrowserBusy is set the page shows the wait cursor and gives no link feedback, so a
// navigation that ends without a render has to clear it, here or by hand.
void SurferForm::backToIdle()
{
    SetBusy(false);
    BrowserBusy = false;
}

// ---- Fetching ----

void SurferForm::Navigate(const QString &url)
{
    navigate(url, false);
}

void SurferForm::navigate(const QString &url, bool redirected)
{
    // Only a fresh request resets the count. A redirect passes true and keeps it, which is what
    // lets pageArrived() end a loop.
    if (!redirected)
        redirects_ = 0;
    SetBusy(true);
    StopRequested = false;
    fetch_->stop(); // the last request wins
    if (!IsAcceptedUrl(url)) {
        // The earlier fetch is already stopped, so a rejected address ends it too. The window goes
        // idle before the box, whose event loop lets the user act on it.
        backToIdle();
        MsgBox(QStringLiteral("Sorry, Not A Valid URL..."));
        return;
    }
    // Kept apart from location_ until the host is reached: links on the page still drawn must
    // resolve against that page's address, not against one that may never connect.
    pending_ = SplitWebUrl(url);
    writtenHost_ = pending_.host;
    const DownloadKind kind = DownloadKindOf(pending_);
    pendingKind_ = kind;
    // Prepares the save dialog that opens after the probe; a download that is not an Exe gets
    // .zip.
    if (kind != DownloadKind::None)
        FileDialogExt = kind == DownloadKind::Exe ? QStringLiteral(".exe") : QStringLiteral(".zip");
    // A file is asked for twice. The probe comes first, and only when it ends as Done is the user
    // asked where to save and the real download started.
    fetch_->start(pending_, kind == DownloadKind::None ? HttpFetch::Mode::Page : HttpFetch::Mode::Probe);
}

void SurferForm::onResolved(const QString &)
{
}

void SurferForm::onConnected()
{
    // Probes and downloads leave the history and location_ alone, since the page on the screen
    // stays the same.
    if (fetch_->mode() != HttpFetch::Mode::Page)
        return;
    location_ = pending_;
    location_.host = fetch_->reachedHost();
    // The entry exists from the moment of connection, with its source filled in later, so a
    // stopped or broken transfer has a place for what arrived.
    fetchEntry_ = history_.enter(location_.entryUrl());
    ComBack->setEnabled(history_.count() > 1 && history_.current() > 1);
}

void SurferForm::keepWhatArrived()
{
    if (fetchEntry_ < 1 || fetchEntry_ > history_.count())
        return;
    BrowserHistory::Entry &e = history_.entry(fetchEntry_);
    e.header = fetch_->header();
    e.source = HttpFetch::PageText(e.header, fetch_->body());
}

void SurferForm::onFinished(HttpFetch::Outcome outcome)
{
    SetBusy(false);
    // Read before anything below can start another fetch, which would change the mode.
    const HttpFetch::Mode mode = fetch_->mode();
    // The window's state is settled before any message box: the box lets the event loop run,
    // and nothing of this window is touched after it.
    auto fail = [this, mode](const QString &message, bool emptyStatus) {
        if (mode == HttpFetch::Mode::Download) {
            Downloading = false;
            endDownloadControls();
        }
        if (emptyStatus)
            setStatus(QString());
        BrowserBusy = false;
        MsgBox(message);
    };
    switch (outcome) {
    case HttpFetch::Outcome::HostNotFound:
        // Names the host as it was written in the address, because no host was reached.
        fail(QStringLiteral("Sorry, WebSkiff Couldn't Find A DNS Entry For ") + writtenHost_ + QStringLiteral("."), true);
        break;
    case HttpFetch::Outcome::TimedOut:
        fail(QStringLiteral("Timed Out Connecting To Specified Host.  The Host Is Likely Off Line."), true);
        break;
    case HttpFetch::Outcome::ConnectFailed:
        fail(QStringLiteral("Connection error: ") + fetch_->failureText(), true);
        break;
    case HttpFetch::Outcome::Failed:
        StopRequested = false;
        fail(QStringLiteral("Error!! ") + fetch_->failureText(), true);
        break;
    case HttpFetch::Outcome::Broken:
        if (mode == HttpFetch::Mode::Page)
            keepWhatArrived(); // kept, but a partial page is not drawn
        // Passing false leaves the last status text standing, such as a download's byte count at
        // the moment the connection broke.
        fail(QStringLiteral("Connection broken: ") + fetch_->failureText(), false);
        break;
    case HttpFetch::Outcome::Refused:
        fail(QStringLiteral("Host Reports A Problem. Can't Transfer File."), true);
        break;
    case HttpFetch::Outcome::Done:
        if (mode == HttpFetch::Mode::Probe) {
            // The probe found the file, so the save dialog comes next.
            startDownload();
        } else if (mode == HttpFetch::Mode::Download) {
            // The final count is the file's size on disk, not the last progress figure.
            const qint64 length = QFileInfo(DownloadTarget).size();
            endDownloadControls();
            Downloading = false;
            BrowserBusy = false;
            setStatus(QStringLiteral("Received") + Str(length) + QStringLiteral(" bytes of") + Str(ExpectedSize)
                      + QStringLiteral(". Transfer Complete."));
        } else {
            // The order matters: pageArrived() looks for a redirect in the stored header and draws
            // the stored source.
            keepWhatArrived();
            pageArrived();
        }
        break;
    }
}

void SurferForm::pageArrived()
{
    if (fetchEntry_ < 1 || fetchEntry_ > history_.count())
        return;
    const QString target = HttpFetch::RedirectTarget(history_.entry(fetchEntry_).header);
    if (!target.isEmpty()) {
        const QString scheme = SchemeOf(target);
        // A target without a scheme, or one starting with a slash, is resolved against the
        // redirecting page.
        const bool relative = scheme.isEmpty() || target.startsWith(QLatin1Char('/'));
        if (scheme == QLatin1String("http:") || relative) {
            // The redirecting page gives up its entry, so Back does not land on it; the target
            // gets its own entry when it connects.
            history_.dropCurrentAndAfter();
            ComNext->setEnabled(false);
            ComBack->setEnabled(history_.current() > 1);
            // With MaxRedirects at 10, the tenth redirect in a row is followed and the eleventh
            // makes the count 11 and stops.
            if (++redirects_ > MaxRedirects) {
                setStatus(QStringLiteral("Too Many Redirections.  WebSkiff Stopped Following Them."));
                backToIdle();
                return;
            }
            // location_ is still the redirecting page, with the host actually reached, which is
            // the right base for a relative target.
            navigate(relative ? ResolveRelative(location_, target) : target, true);
            return;
        }
        // A target this browser cannot fetch: the page is not shown.
        if (scheme == QLatin1String("ftp:"))
            Beep();
        setStatus(QString());
        backToIdle();
        return;
    }
    Display->update();
    setStatus(QStringLiteral("Formatting Document..."));
    SetBusy(false);
    RenderPage();
}

// ---- Downloads ----

QString SurferForm::chooseSaveTarget()
{
    // Both dialogs below run the event loop, in which the window can be closed and freed, so this
    // pointer is tested after each one before a member is touched.
    QPointer<SurferForm> self(this);
    SetBusy(true);
    ShowFileDialog();
    if (!self)
        return {};
    const QString path = FileDialogPath;
    if (Trim(path).isEmpty()) {
        backToIdle();
        return {};
    }
    // An existing file of 0 bytes is replaced without asking. Otherwise Cancel is the default
    // button, so pressing Enter does not overwrite.
    if (QFileInfo(path).exists() && QFileInfo(path).size() > 0) {
        SetBusy(false);
        const MsgResult r = MsgBox(path.toUpper() + QStringLiteral(" already exists.  Overwrite it?"),
                                   MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("File Exists"),
                                   MsgDefault::Second);
        if (!self)
            return {};
        if (r != MsgResult::OK) {
            backToIdle();
            return {};
        }
    }
    // The download then begins with no older file at that path; where there was none, this does
    // nothing.
    QFile::remove(path);
    return path;
}

void SurferForm::startDownload()
{
    setStatus(QString());
    FileDialogMode = 15;
    DownloadFileName = pending_.file;
    const QString path = chooseSaveTarget();
    // An empty path can also mean the window is gone, so nothing of it may be touched here. In the
    // other cases chooseSaveTarget() has already made it idle.
    if (path.isEmpty())
        return;
    Downloading = true;
    DownloadTarget = path;
    ExpectedSize = 0;
    SetBusy(true);
    // pending_ still holds the address just probed, so the same file is asked for again, this time
    // with a path to write to.
    fetch_->start(pending_, HttpFetch::Mode::Download, path);
}

void SurferForm::downloadStarted(qint64 expected)
{
    ExpectedSize = expected;
    setStatus(QStringLiteral("Transferring File..."));
    // The panel, with its Cancel, comes up for every download: Stop and the other commands are
    // off while one runs, and a download without a size may never end by itself. The gauge
    // only shows a size the server announced.
    const bool sized = ExpectedSize > 0;
    PicProgHolder->setVisible(sized);
    PicProgress->setVisible(sized);
    if (sized)
        UpdateGauge(0, ExpectedSize);
    Frame1->show();
    Frame1->raise();
    for (QWidget *w : {static_cast<QWidget *>(Display), static_cast<QWidget *>(ComHome),
                       static_cast<QWidget *>(ComReload), static_cast<QWidget *>(ComStop),
                       static_cast<QWidget *>(ComBack), static_cast<QWidget *>(ComNext)})
        w->setEnabled(false);
    MenuFile->setEnabled(false);
}

void SurferForm::downloadProgress(qint64 written, qint64 expected)
{
    UpdateGauge(written, expected);
    setStatus(QStringLiteral("Received") + Str(written) + QStringLiteral(" bytes of") + Str(expected));
}

void SurferForm::UpdateGauge(qint64 received, qint64 expected)
{
    // Also guards the division below.
    if (expected <= 0)
        return;
    const double share = double(received) / double(expected);
    PicProgHolder->setShare(share);
    // The percentage is cut, not rounded: 1999 of 2000 bytes is 99.95 and shows 99%, so 100%
    // appears only when everything has arrived.
    PicProgress->setText(QString::number(qint64(100.0 * share)) + QLatin1Char('%'));
}

void SurferForm::endDownloadControls()
{
    Frame1->hide();
    SetBusy(false);
    MenuFile->setEnabled(true);
    Display->setEnabled(true);
    ComHome->setEnabled(true);
    ComReload->setEnabled(true);
    ComStop->setEnabled(true);
    // Back and Next are not simply switched on but set from the position in the history: at entry
    // 2 of 3 both work, at 3 of 3 only Back.
    ComBack->setEnabled(history_.current() > 1);
    ComNext->setEnabled(history_.current() < history_.count());
}

void SurferForm::ComCancel_Click()
{
    fetch_->stop(); // the partial file stays on disk, closed
    BrowserBusy = false;
    Downloading = false;
    DownloadTarget.clear();
    ExpectedSize = 0;
    endDownloadControls();
    setStatus(QStringLiteral("Transfer Aborted."));
}

// ---- Buttons ----

void SurferForm::ComStop_Click()
{
    // Both facts have to be read before stop() ends the fetch they describe.
    const bool wasConnected = fetch_->hasConnection();
    const bool pageFetch = fetch_->isRunning() && fetch_->mode() == HttpFetch::Mode::Page;
    if (wasConnected && pageFetch)
        keepWhatArrived();
    fetch_->stop();
    // The entry of an interrupted page is dropped with those after it, except when it is the
    // first, which stays with what was kept above.
    if (wasConnected && !Downloading && history_.current() > 1) {
        history_.dropCurrentAndAfter();
        ComNext->setEnabled(false);
    }
    setStatus(QString());
    BrowserBusy = false;
    // A render in progress sees this on its next turn and ends with the part laid out so far.
    StopRequested = true;
    SetBusy(false);
}

void SurferForm::ComBack_Click()
{
    if (history_.current() <= 1)
        return;
    ComStop_Click();
    // ComStop_Click() may have shortened the history, so the test at the top no longer settles the
    // matter and back() decides.
    if (history_.back())
        showCurrentEntry();
}

void SurferForm::ComNext_Click()
{
    if (history_.current() >= history_.count())
        return;
    ComStop_Click();
    if (history_.next())
        showCurrentEntry();
}

void SurferForm::showCurrentEntry()
{
    SetBusy(true);
    BrowserBusy = true;
    ComBack->setEnabled(history_.current() > 1);
    ComNext->setEnabled(history_.current() < history_.count());
    // A running render starts over on this entry instead of a second one starting.
    RenderAbort = true;
    // Relative links and the anchor to scroll to are taken from location_, so it has to follow the
    // entry shown.
    location_ = SplitWebUrl(history_.entry(history_.current()).url, true);
    // A running render picks up the change by itself: renderTick() tests RenderAbort before
    // StopRequested, so the stop made by ComStop_Click() does not end it, and startRender() clears
    // both.
    if (!RenderRunning)
        startRender();
}

void SurferForm::ComHome_Click()
{
    BrowserBusy = true;
    repaint();
    history_.clear();
    ComNext->setEnabled(false);
    ComBack->setEnabled(false);
    Navigate(HomePage());
}

void SurferForm::ComReload_Click()
{
    if (history_.current() <= 0)
        return;
    SetBusy(true);
    BrowserBusy = true;
    fetch_->stop();
    // Reloading an earlier page gives up the pages after it, so Next has nowhere to go.
    history_.dropAfterCurrent();
    ComNext->setEnabled(false);
    if (history_.count() == 1)
        ComBack->setEnabled(false);
    Navigate(history_.entry(history_.current()).url);
}

} // namespace nox
