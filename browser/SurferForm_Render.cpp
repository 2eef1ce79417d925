// The browser's page drawing, link feedback and link following.
#include "browser/SurferForm.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "browser/PageView.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/Dialogs.h"
#include "shared/ToolHooks.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// How long one turn of a render lays out before the event loop runs again, in milliseconds.
constexpr int kRenderSliceMs = 12;
} // namespace

// Returns before the page is drawn. There is one layout and one timer, so a second request
// restarts the render in progress instead of running beside it.
void SurferForm::RenderPage()
{
    if (RenderRunning) {
        RenderAbort = true; // the running render starts over on the current entry
        return;
    }
    startRender();
}

void SurferForm::startRender()
{
    // Both flags were meant for the previous render; left set, they would restart or end this one
    // on its first turn.
    RenderAbort = false;
    RenderRunning = true;
    StopRequested = false;
    ComReload->setEnabled(false);
    const int current = history_.current();
    // With an empty history an empty source is laid out, which clears the page.
    const QString source = current > 0 ? history_.entry(current).source : QString();
    layout_.begin(source, pageWidthTwips(), BaseFontName, BaseFontSize);
    Display->setPage(&layout_.page());
    VScroll1->setValue(0);
    // A provisional range until the layout has some height to report; renderTick() then replaces
    // it.
    VScroll1->setMaximum(Holder->height());
    VScroll1->setPageStep(Holder->height());
    // Needed besides the scroll bar's reset, which sends no signal when its value was already 0.
    Display->move(0, 0);
    renderTimer_.start();
}

// Lays out one slice of the page per timer turn and shows what is there so far, so long pages
// appear piece by piece and can be scrolled meanwhile.
void SurferForm::renderTick()
{
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    // The time is checked between steps, so a slice can overrun: with steps of 5 ms it runs three,
    // starting at 0, 5 and 10, and ends at 15 ms.
    while (more && slice.elapsed() < kRenderSliceMs) {
        // Tested before StopRequested, so a restart wins when both are set. The new render
        // continues on the next turn.
        if (RenderAbort) {
            startRender();
            return;
        }
        if (StopRequested)
            break;
        more = layout_.step();
    }
    const PageLayout &p = layout_.page();
    if (p.hasCaption)
        setWindowTitle(p.caption);
    if (p.penY > 0)
        VScroll1->setMaximum(qMax(0, int(Display->toPixelsY(p.penY))));
    Display->update();
    // After a stop, more is still true, so the flag has to be tested here as well or the timer
    // would go on.
    if (!more || StopRequested)
        endRender();
}

void SurferForm::endRender()
{
    renderTimer_.stop();
    RenderRunning = false;
    const PageLayout &p = layout_.page();
    if (p.penY > 0)
        VScroll1->setMaximum(int(Display->toPixelsY(p.penY)));
    VScroll1->setSingleStep(int(Display->toPixelsY(200)));
    VScroll1->setPageStep(Holder->height());
    // The first character of the anchor is cut off before the search. Anchors are numbered from 1
    // and 0 means not found, hence n - 1 as the index. This waits for the end of the render
    // because the anchor's height is not known earlier.
    if (!location_.anchor.isEmpty()) {
        const int n = AnchorContaining(p, location_.anchor.mid(1));
        if (n > 0)
            scrollToTwips(p.anchors[n - 1].y + 1);
    }
    SetBusy(false);
    BrowserBusy = false;
    setStatus(QStringLiteral("Document Done."));
    refillUrlList();
    ComReload->setEnabled(true);
    StopRequested = false;
    // Comes last, when the window is already idle, because the box lets the event loop run and the
    // user may navigate or close the window.
    if (p.truncated())
        MsgBox(QStringLiteral("Document Was Too Large.  WebSkiff Has Truncated Page."));
}

void SurferForm::refillUrlList()
{
    TextURL->clear();
    TextURL->addItems(history_.urlsNewestFirst());
    // Filling an empty combo box selects its first item, the newest page. After Back to entry 2 of
    // 3 that would be the wrong address, so the text is set afterwards.
    TextURL->setEditText(currentPageUrl());
}

void SurferForm::scrollToTwips(double y)
{
    // The scroll bar cuts values to its range: with a maximum of 900, a target at 1000 would stop
    // at 900.
    if (VScroll1->maximum() < int(Display->toPixelsY(y)))
        VScroll1->setMaximum(int(Display->toPixelsY(y)));
    VScroll1->setValue(int(Display->toPixelsY(y)));
}

// ---- The mouse over the page ----

void SurferForm::Display_MouseMove(double x, double y)
{
    if (BrowserBusy) {
        Display->setCursor(Qt::WaitCursor);
        return;
    }
    if (LinksActive == 0) {
        Display->unsetCursor(); // no link feedback, but no stale hourglass either
        return;
    }
    const PageLayout &p = layout_.page();
    // The cursor reacts near a link, but the status line shows its address only when the pointer
    // is inside a hot spot. In between, the last text stays.
    if (LinkTextNear(p, x, y, 160)) {
        Display->setCursor(Qt::UpArrowCursor);
        for (const HotSpot &h : p.hotSpots)
            if (h.contains(x, y) && h.anchor <= p.anchors.size())
                setStatus(SplitLinkText(p.anchors[h.anchor - 1].text).value);
    } else {
        Display->setCursor(Qt::ArrowCursor);
        setStatus(QString());
    }
}

void SurferForm::Display_MouseUp(double x, double y)
{
    const int i = HotSpotAt(layout_.page(), x, y);
    if (i < 0)
        return;
    BrowserBusy = true;
    SetBusy(true);
    FollowLink(layout_.page().hotSpots[i].anchor);
}

// ---- Following a link ----

void SurferForm::FollowLink(int anchor)
{
    SetBusy(true);
    BrowserBusy = true;
    fetch_->stop(); // a running fetch is abandoned
    const PageLayout &p = layout_.page();
    // Anchor numbers start at 1; one outside the page's list is ignored.
    if (anchor < 1 || anchor > p.anchors.size()) {
        backToIdle();
        return;
    }
    const LinkParts parts = SplitLinkText(p.anchors[anchor - 1].text);
    // Only href anchors lead somewhere; a named anchor is just a place to scroll to.
    if (!parts.hasEquals || parts.attribute.toLower() != QLatin1String("href")) {
        backToIdle();
        return;
    }
    const QString value = parts.value.toLower();
    const QString scheme = SchemeOf(value);
    // The scheme includes its colon, so "mailto: someone" leaves "someone".
    const QString afterColon = Trim(value.mid(scheme.size()));
    if (scheme == QLatin1String("http:")) {
        // Following a link from page 2 of 4 gives up pages 3 and 4.
        history_.dropAfterCurrent();
        ComNext->setEnabled(false);
        Navigate(value);
    } else if (scheme == QLatin1String("ftp:")) {
        FtpLink(value);
    } else if (scheme == QLatin1String("noxtalk:")) {
        BrowserBusy = false;
        // Such a link works only while LinksActive is exactly 1; otherwise it just beeps.
        if (LinksActive != 1) {
            Beep();
            SetBusy(false);
            return;
        }
        AddressToAdd = afterColon;
        // The user's own address is refused and cleared, so it is not left behind as the one to
        // add.
        if (AddressToAdd == Trim(OwnProfile.Email)) {
            AddressToAdd.clear();
            Beep();
            SetBusy(false);
            return;
        }
        SetBusy(false);
        close(); // the waiting connect prompt reads AddressToAdd
    } else if (scheme == QLatin1String("mailto:")) {
        BrowserBusy = false;
        SetBusy(true);
        if (!OpenComposerFor(afterColon))
            Beep();
        SetBusy(false);
    } else if (!value.startsWith(QLatin1Char('#'))) {
        history_.dropAfterCurrent();
        ComNext->setEnabled(false);
        // Takes whatever no branch above matched, and resolves it against the address of the page
        // shown.
        Navigate(ResolveRelative(location_, value));
    } else {
        const QString name = Trim(value.mid(1));
        // A link within the page needs no fetch and makes no history entry, so the window is idle
        // again before it scrolls.
        backToIdle();
        if (!name.isEmpty()) {
            const int n = NamedAnchor(p, name);
            if (n > 0)
                scrollToTwips(p.anchors[n - 1].y + 1);
        }
    }
}

void SurferForm::FtpLink(const QString &url)
{
    FtpLinkHost.clear();
    FtpLinkTarget.clear();
    FtpLinkRemotePath.clear();
    const FtpLinkParts parts = SplitFtpLink(url);
    if (!parts.valid) {
        backToIdle();
        MsgBox(QStringLiteral("Sorry, Not A Valid URL..."));
        return;
    }
    FtpLinkHost = parts.host;
    if (FtpDownloadRunning == 1) {
        backToIdle();
        MsgBox(QStringLiteral("Download Already In Progress..."));
        return;
    }
    if (parts.remoteFile.isEmpty()) {
        backToIdle();
        return;
    }
    setStatus(QString());
    fetch_->stop();
    FileDialogMode = 16;
    FtpLinkTarget = parts.remoteFile;
    // The save dialog proposes the offered name in this mode: here that is the link's file.
    OfferedFileName = parts.remoteFile;
    FileDialogExt = QStringLiteral(".*");
    const QString path = chooseSaveTarget();
    if (path.isEmpty())
        return;
    FtpLinkTarget = path;
    FtpLinkRemotePath = parts.remoteDir + parts.remoteFile;
    FtpDownloadRunning = 1;
    backToIdle();
    if (StartFtpLinkDownloadHook) {
        StartFtpLinkDownloadHook();
    } else {
        FtpDownloadRunning = 0; // nothing can fetch it
        Beep();
    }
}

} // namespace nox
