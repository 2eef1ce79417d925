// The WebSkiff window driven offscreen against python3's http.server and nginx: rendering,
// links, history, redirects, downloads and the hand-overs to the other windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "browser/PageView.h"
#include "browser/SurferForm.h"
#include "browser/core/BrowserSettings.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "shared/FileDialog.h"
#include "shared/InputForm.h"
#include "shared/PromptHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/ToolHooks.h"
#include "shared/core/Globals.h"
#include "fixtures/web_servers.h"
#include "support/accessible_names.h"
#include "support/surfer_support.h"

using namespace nox;
using nox::testing::NginxWebServer;
using nox::testing::PythonWebServer;
using namespace nox::testing;

namespace {

const QByteArray kHome = "<html><head><title>Home Page</title></head><body>\n"
                         "<h1>Welcome</h1>\n"
                         "<p>Fish &amp; chips &lt;today&gt;\n"
                         "<ul><li>first item<li>second item</ul>\n"
                         "<hr width=50>\n"
                         "<a href=\"second.html\">Second page</a><br>\n"
                         "<a href=\"mailto:Friend@Example.org\">Write</a><br>\n"
                         "<a href=\"ftp://ftp.example.org/pub/files/tool.tar\">Tool</a><br>\n"
                         "<a href=\"noxtalk:peer@example.org\">Peer</a><br>\n"
                         "<a href=\"noxtalk:me@example.org\">Me</a><br>\n"
                         "</body></html>\n";
const QByteArray kSecond = "<html><body><p>Page two<br><a href=\"/sub\">Folder</a><br></body></html>\n";

class SurferFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(QDir(data.path()).mkpath("download"));
        BaseFolder = data.path() + "/";
        FileDialogFolder = data.path() + "/";
        LinksActive = 0;
        AddressToAdd.clear();
        MailToAddress.clear();
        FtpDownloadRunning = 0;
        OwnProfile.Email = "me@example.org";
    }
    void TearDown() override
    {
        if (SurferForm *f = TheSurferForm())
            f->close();
        WaitUntil([] { return TheSurferForm() == nullptr; }, 2);
        HomeUrl = savedHome;
        OpenComposerHook = {};
        OpenBrowserHook = {};
        StartFtpLinkDownloadHook = {};
        FtpLinkHost.clear();
        FtpLinkRemotePath.clear();
        FtpLinkTarget.clear();
        FtpDownloadRunning = 0;
        BaseFolder.clear();
        FileDialogFolder.clear();
        FileDialogPath.clear();
        OwnProfile.Email.clear();
        LinksActive = 0;
        SurferFormOpen = false;
        OfferedFileName.clear();
        HttpFetch::SetTimings(savedTimings);
    }
    // Opens the browser on url and waits until the page is drawn.
    SurferForm *open(const QString &url)
    {
        HomeUrl = url;
        SurferForm *f = OpenSurferForm();
        EXPECT_TRUE(WaitPageDone(f));
        return f;
    }
    // Serves page as /index.html from web and opens the browser on it; nullptr when the server
    // would not start.
    SurferForm *openServed(PythonWebServer &web, const QByteArray &page)
    {
        if (!web.start() || !web.writeDoc("index.html", page)) {
            ADD_FAILURE() << web.lastError().toStdString();
            return nullptr;
        }
        return open(web.url("/index.html"));
    }
    // Presses OK in the next file dialog that opens, noting the name it proposes; a dialog that
    // stays open after OK is cancelled.
    static void acceptNextFileDialog(QString *proposed = nullptr)
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(30);
        auto pressed = std::make_shared<bool>(false);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, proposed, pressed] {
            auto *d = qobject_cast<frmform *>(QApplication::activeModalWidget());
            if (*pressed) {
                poll->deleteLater();
                if (d)
                    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
                return;
            }
            if (d) {
                *pressed = true;
                if (proposed)
                    *proposed = d->txtFileName->text();
                QTest::mouseClick(d->cmdOk, Qt::LeftButton);
            }
        });
        poll->start();
    }
    // Sets the fetch's read time-out for one test.
    void setReadTimeOut(double seconds)
    {
        HttpFetch::Timings t = HttpFetch::CurrentTimings();
        t.readSeconds = seconds;
        HttpFetch::SetTimings(t);
    }

    QTemporaryDir data;
    QString savedHome = HomeUrl;
    HttpFetch::Timings savedTimings = HttpFetch::CurrentTimings();
    MsgBoxScript boxes;
};

} // namespace

TEST_F(SurferFormTest, RendersFollowsLinksAndWalksTheHistory)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    ASSERT_TRUE(web.writeDoc("second.html", kSecond));
    ASSERT_TRUE(web.writeDoc("sub/index.html", "<p>In the folder<br>"));
    SurferForm *f = open(web.url("/index.html"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), "[Home Page]");
    const QString text = PageText(f);
    for (const char *shown : {"Welcome", "Fish & chips <today>", "first item", "second item", "Second page"})
        EXPECT_TRUE(text.contains(shown)) << shown << " in " << text.toStdString();
    bool rule = false, bullet = false, heading = false;
    for (const DrawOp &op : f->page().ops) {
        rule = rule || op.kind == DrawOp::Box;
        bullet = bullet || (op.kind == DrawOp::FilledBox && op.color == 3);
        heading = heading || (op.kind == DrawOp::Text && op.text == "Welcome" && op.style.bold
                              && op.style.fontSize > f->BaseFontSize + 6);
    }
    EXPECT_TRUE(rule && bullet && heading);
    EXPECT_FALSE(f->BrowserBusy);

    ASSERT_TRUE(ClickLink(f, "second.html"));
    ASSERT_TRUE(WaitPageDone(f));
    EXPECT_TRUE(PageText(f).contains("Page two"));
    EXPECT_EQ(f->history().count(), 2);
    EXPECT_EQ(f->currentPageUrl(), web.url("/second.html"));
    EXPECT_EQ(f->TextURL->count(), 2);
    EXPECT_EQ(f->TextURL->itemText(0), web.url("/second.html"));

    // python answers "/sub" with a redirect to "/sub/", a target without a scheme.
    ASSERT_TRUE(ClickLink(f, "/sub"));
    ASSERT_TRUE(WaitPageDone(f));
    EXPECT_TRUE(PageText(f).contains("In the folder"));
    EXPECT_EQ(f->currentPageUrl(), web.url("/sub/"));
    EXPECT_EQ(f->history().count(), 3);

    QTest::mouseClick(f->ComBack, Qt::LeftButton);
    ASSERT_TRUE(WaitPageDone(f));
    EXPECT_EQ(f->history().current(), 2);
    QTest::mouseClick(f->ComBack, Qt::LeftButton);
    ASSERT_TRUE(WaitPageDone(f));
    EXPECT_EQ(f->history().current(), 1);
    EXPECT_TRUE(PageText(f).contains("Welcome"));
    EXPECT_FALSE(f->ComBack->isEnabled());
    QTest::mouseClick(f->ComNext, Qt::LeftButton);
    ASSERT_TRUE(WaitPageDone(f));
    EXPECT_EQ(f->history().current(), 2);
    EXPECT_TRUE(PageText(f).contains("Page two"));
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(SurferFormTest, RedirectsFromNginxAndALoopStopsAtTen)
{
    NginxWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("page.html", "<p>Arrived<br>"));
    SurferForm *f = open(web.url("/moved"));
    EXPECT_TRUE(PageText(f).contains("Arrived"));
    EXPECT_EQ(f->history().count(), 1);
    EXPECT_EQ(f->currentPageUrl(), web.url("/page.html"));

    f->Navigate(web.url("/loop"));
    ASSERT_TRUE(WaitUntil([&] { return web.requestsFor("/loop") >= 11 && !f->BrowserBusy; }, 20));
    WaitUntil([] { return false; }, 0.5); // a twelfth request would come now
    EXPECT_EQ(web.requestsFor("/loop"), 11);
    EXPECT_FALSE(f->fetch()->isRunning());
    EXPECT_EQ(f->history().count(), 1); // the redirecting entries are dropped
}

TEST_F(SurferFormTest, DownloadThroughTheSaveDialogWithProgress)
{
    NginxWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    // 17 bytes over 8 MiB leave an incomplete last block, and the marks every 4093 bytes cycle
    // through all 256 values, so lost or shifted data shows in the comparison.
    QByteArray data(8 * 1024 * 1024 + 17, 'z');
    for (int i = 0; i < data.size(); i += 4093)
        data[i] = char(i);
    ASSERT_TRUE(web.writeDoc("page.html", "<p>Start<br>"));
    ASSERT_TRUE(web.writeDoc("f/pack.zip", data));
    SurferForm *f = open(web.url("/page.html"));
    bool panelSeen = false;
    // The panel is hidden again when the transfer ends, so it can only be caught while progress is
    // being reported.
    QObject::connect(f->fetch(), &HttpFetch::downloadProgress, f, [&] { panelSeen = panelSeen || f->Frame1->isVisible(); });
    acceptNextFileDialog();
    f->Navigate(web.url("/f/pack.zip"));
    const QString done = QStringLiteral("Received %1 bytes of %1. Transfer Complete.").arg(data.size());
    ASSERT_TRUE(WaitUntil([&] { return f->LabelStatus->text() == done; }, 30)) << f->LabelStatus->text().toStdString();
    EXPECT_TRUE(panelSeen);
    EXPECT_FALSE(f->Frame1->isVisible());
    EXPECT_EQ(f->PicProgress->text(), "100%");
    QFile file(FileDialogFolder + "pack.zip");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);
    EXPECT_EQ(f->history().count(), 1); // a download leaves the history alone
    EXPECT_TRUE(f->ComHome->isEnabled());
}

TEST_F(SurferFormTest, MailFtpAndChatLinksHandOver)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    int composerOpened = 0;
    QString composerAddress;
    OpenComposerHook = [&] {
        ++composerOpened;
        composerAddress = MailToAddress;
    };
    int ftpStarted = 0;
    StartFtpLinkDownloadHook = [&] { ++ftpStarted; };

    SurferForm *f = open(web.url("/index.html"));
    ASSERT_TRUE(ClickLink(f, "mailto:"));
    EXPECT_EQ(composerOpened, 1);
    EXPECT_EQ(composerAddress, "friend@example.org"); // a followed link is lower-cased whole
    EXPECT_FALSE(f->BrowserBusy);

    OfferedFileName.clear(); // the save dialog proposes the link's file name
    QString proposed;
    acceptNextFileDialog(&proposed);
    ASSERT_TRUE(ClickLink(f, "ftp:"));
    EXPECT_EQ(proposed, "tool.tar");
    EXPECT_EQ(ftpStarted, 1);
    EXPECT_EQ(FtpLinkHost, "ftp.example.org");
    EXPECT_EQ(FtpLinkRemotePath, "/pub/files/tool.tar");
    EXPECT_EQ(FtpLinkTarget, BaseFolder + "download/tool.tar");
    EXPECT_EQ(FtpDownloadRunning, 1);
    ASSERT_TRUE(ClickLink(f, "ftp:")); // one at a time
    ASSERT_FALSE(boxes.calls().isEmpty());
    EXPECT_EQ(boxes.calls().last().text, "Download Already In Progress...");
    EXPECT_EQ(ftpStarted, 1);

    // Opened from the main window, a chat link only beeps.
    ASSERT_TRUE(ClickLink(f, "noxtalk:peer"));
    EXPECT_TRUE(SurferFormOpen);
    EXPECT_TRUE(AddressToAdd.isEmpty());
}

TEST_F(SurferFormTest, ChatLinkHandsTheAddressToTheWaitingPrompt)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    LinksActive = 1;
    SurferForm *f = open(web.url("/index.html"));
    // The window is deleted after it closes, and a QPointer turns null at that moment where a
    // plain pointer would dangle.
    QPointer<SurferForm> form(f);
    ASSERT_TRUE(ClickLink(f, "noxtalk:me")); // the own address: a beep, the window stays
    EXPECT_TRUE(SurferFormOpen);
    EXPECT_TRUE(AddressToAdd.isEmpty());
    ASSERT_TRUE(ClickLink(f, "noxtalk:peer"));
    // The flag falls at once with the click, while the window object goes later, which is why only
    // the object is waited for.
    EXPECT_FALSE(SurferFormOpen);
    EXPECT_EQ(AddressToAdd, "peer@example.org");
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }, 2));
}

TEST_F(SurferFormTest, ResizeDuringARenderStartsItOverAtTheNewWidth)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    QByteArray big = "<hr>";
    // 20000 bold words make the render take long enough for the resize to land in the middle,
    // after the rule at the top was laid out at the old width.
    for (int i = 0; i < 20000; ++i)
        big += "<b>w</b> ";
    big += "<br>";
    ASSERT_TRUE(web.writeDoc("big.html", big));
    HomeUrl = web.url("/big.html");
    SurferForm *f = OpenSurferForm();
    ASSERT_TRUE(WaitUntil([&] { return f->RenderRunning; }, 15));
    f->resize(f->width() + 200, f->height());
    ASSERT_TRUE(WaitPageDone(f));
    double ruleWidth = 0;
    int rules = 0;
    for (const DrawOp &op : f->page().ops)
        if (op.kind == DrawOp::Box) {
            ++rules;
            ruleWidth = op.x2 - op.x1;
        }
    // A second rule would mean that results of the abandoned pass were kept.
    EXPECT_EQ(rules, 1);
    const double textWidth = f->Display->toTwipsX(f->Holder->width()) - 700;
    // The window grew by 200 pixels, far more than 20 twips, so a rule from the old width would
    // fail.
    EXPECT_NEAR(ruleWidth, textWidth, 20);
}

TEST_F(SurferFormTest, WhosBeenOnPageFillsTheConnectPrompt)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    HomeUrl = web.url("/index.html");
    ASSERT_TRUE(QDir(data.path()).mkpath("nxcfiles"));
    std::unique_ptr<InputForm> prompt = OpenConnectPrompt({"other@example.org", "peer@example.org"});
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(prompt->Label20->isEnabled());
    ASSERT_EQ(prompt->TextHostName->count(), 2);
    prompt->TextHostName->setCurrentIndex(prompt->TextHostName->findText("other@example.org"));
    ASSERT_TRUE(FollowFromWhosBeenOn(*prompt, {"noxtalk:peer"}));
    WaitUntil([&] { return prompt->TextHostName->currentText() == "peer@example.org"; }, 2);
    EXPECT_EQ(prompt->TextHostName->currentText(), "peer@example.org");
    EXPECT_EQ(AddressToAdd, "peer@example.org");
    CloseConnectPrompt(std::move(prompt));
}

TEST_F(SurferFormTest, BackWhileTheSecondPageArrivesStaysOnTheFirst)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    // The second page never ends: no length, and the peer keeps the connection.
    nox::testing::ScriptedWebPeer slow("HTTP/1.0 200 OK\r\n\r\n<p>Half a page");
    SurferForm *f = open(web.url("/index.html"));
    f->Navigate(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(slow.port()));
    ASSERT_TRUE(WaitUntil([&] { return f->history().count() == 2 && f->LabelStatus->text() == "Transferring data..."; }, 10));
    EXPECT_TRUE(f->ComBack->isEnabled());
    QTest::mouseClick(f->ComBack, Qt::LeftButton);
    EXPECT_EQ(f->history().count(), 1);
    EXPECT_EQ(f->history().current(), 1);
    EXPECT_FALSE(f->fetch()->isRunning());
    EXPECT_TRUE(PageText(f).contains("Welcome")); // the first page's drawing stays
    EXPECT_FALSE(f->BrowserBusy);
}

TEST_F(SurferFormTest, StopDuringTheFirstPageKeepsWhatArrived)
{
    nox::testing::ScriptedWebPeer slow("HTTP/1.0 200 OK\r\n\r\n<p>Half a page");
    HomeUrl = QStringLiteral("http://127.0.0.1:%1/slow.html").arg(slow.port());
    SurferForm *f = OpenSurferForm();
    ASSERT_TRUE(WaitUntil([&] { return f->LabelStatus->text() == "Transferring data..."; }, 10));
    // The status can show before the body has been read; the pause lets the half page in.
    WaitUntil([] { return false; }, 0.2);
    QTest::mouseClick(f->ComStop, Qt::LeftButton);
    // In contrast to Back, Stop keeps the unfinished entry with header and body as far as
    // received.
    ASSERT_EQ(f->history().count(), 1);
    EXPECT_EQ(f->history().entry(1).source, "<p>Half a page");
    EXPECT_TRUE(f->history().entry(1).header.startsWith("HTTP/1.0 200 OK"));
    EXPECT_FALSE(f->BrowserBusy);
    EXPECT_TRUE(f->LabelStatus->text().isEmpty());
}

TEST_F(SurferFormTest, RefusedAddressesSayWhy)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    SurferForm *f = open(web.url("/index.html"));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port is read before close(), because a QTcpServer that no longer listens reports 0.
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/x.html").arg(closed.serverPort());
    closed.close();
    struct Case {
        QString url;
        QString message; // the start of the box's text
    } cases[] = {
        {"http://a.b", "Sorry, Not A Valid URL..."},
        {"ftp://ftp.example.org/file.txt", "Sorry, Not A Valid URL..."},
        {refusedUrl, "Connection error: "},
    };
    // An ftp address typed into the address box is refused, although an FTP link inside a page is
    // handed over for download.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Cleared for each case, or the box of the case before would satisfy the wait.
        boxes.clear();
        f->TextURL->setEditText(c.url);
        QTest::keyClick(f->TextURL->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !boxes.calls().isEmpty(); }, 10));
        EXPECT_TRUE(boxes.calls().first().text.startsWith(c.message)) << boxes.calls().first().text.toStdString();
        EXPECT_FALSE(f->BrowserBusy);
        EXPECT_EQ(f->history().count(), 1);
    }
}

TEST_F(SurferFormTest, HoverOverALinkShowsItsTarget)
{
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("index.html", kHome));
    LinksActive = 1;
    SurferForm *f = open(web.url("/index.html"));
    const HotSpot *link = HotSpotOf(f, "second.html");
    ASSERT_TRUE(link);
    // Calls the handler directly with page coordinates, the same unit the hot spots use, so no
    // mouse position in pixels is needed.
    f->Display_MouseMove((link->left + link->right) / 2, (link->top + link->bottom) / 2);
    EXPECT_EQ(f->LabelStatus->text(), "second.html");
    EXPECT_EQ(f->Display->cursor().shape(), Qt::UpArrowCursor);
    f->Display_MouseMove(link->right + 2000, link->top - 1000);
    EXPECT_EQ(f->LabelStatus->text(), "");
    EXPECT_EQ(f->Display->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SurferFormTest, ADownloadThatNeverEndsCanStillBeCancelled)
{
    PythonWebServer web;
    // No length, and the server never closes.
    nox::testing::ScriptedWebPeer endless("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK");
    SurferForm *f = openServed(web, kSecond);
    ASSERT_TRUE(f);
    acceptNextFileDialog();
    f->Navigate(QStringLiteral("http://127.0.0.1:%1/endless.zip").arg(endless.port()));
    ASSERT_TRUE(WaitUntil([&] { return f->Downloading && f->LabelStatus->text() == "Transferring File..."; }, 10));
    EXPECT_FALSE(f->ComStop->isEnabled());
    ASSERT_TRUE(f->ComCancel->isVisibleTo(f));
    EXPECT_TRUE(f->ComCancel->isEnabled());
    EXPECT_FALSE(f->PicProgHolder->isVisibleTo(f)); // no size: no gauge
    QTest::mouseClick(f->ComCancel, Qt::LeftButton);
    EXPECT_EQ(f->LabelStatus->text(), "Transfer Aborted.");
    EXPECT_FALSE(f->Downloading);
    EXPECT_FALSE(f->Frame1->isVisible());
    EXPECT_TRUE(f->ComStop->isEnabled());
    QFile file(FileDialogFolder + "endless.zip");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("PK"));
}

TEST_F(SurferFormTest, AServerThatFallsSilentOrCutsThePageShortBreaksTheFetch)
{
    PythonWebServer web;
    SurferForm *f = openServed(web, kSecond);
    ASSERT_TRUE(f);
    setReadTimeOut(1);
    nox::testing::ScriptedWebPeer silent("");
    nox::testing::ScriptedWebPeer shortPage("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n<p>Cut short", true);
    nox::testing::ScriptedWebPeer silentDownload("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK");
    struct Case {
        QString url;
        QString message;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/silent.html").arg(silent.port()),
         "Connection broken: No data from the host for 1 seconds"},
        {QStringLiteral("http://127.0.0.1:%1/short.html").arg(shortPage.port()),
         "Connection broken: The host closed the connection after 12 of 500 bytes"},
        {QStringLiteral("http://127.0.0.1:%1/stalled.zip").arg(silentDownload.port()),
         "Connection broken: No data from the host for 1 seconds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        boxes.clear();
        if (c.url.endsWith(".zip"))
            acceptNextFileDialog();
        f->Navigate(c.url);
        ASSERT_TRUE(WaitUntil([&] { return !boxes.calls().isEmpty(); }, 10));
        EXPECT_EQ(boxes.calls().first().text, c.message);
        EXPECT_FALSE(f->BrowserBusy);
        EXPECT_FALSE(f->Downloading);
        EXPECT_TRUE(f->ComHome->isEnabled());
        EXPECT_FALSE(PageText(f).contains("Cut short")); // a partial page is not drawn
    }
}

TEST_F(SurferFormTest, TheWheelAndTheKeysScrollThePage)
{
    PythonWebServer web;
    QByteArray page;
    for (int i = 0; i < 200; ++i)
        page += "<p>Line " + QByteArray::number(i) + "\n";
    SurferForm *f = openServed(web, page);
    ASSERT_TRUE(f);
    QScrollBar *bar = f->VScroll1;
    ASSERT_GT(bar->maximum(), 2 * bar->pageStep());
    ASSERT_EQ(bar->value(), 0);

    const QPointF at(f->Display->width() / 2.0, 50);
    QWheelEvent down(at, f->Display->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(f->Display, &down);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(f->Display->y(), -bar->value()); // the page moved with its bar

    bar->setValue(0);
    QTest::keyClick(f->Display, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QTest::keyClick(f->Display, Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->pageStep() + bar->singleStep());
    QTest::keyClick(f->Display, Qt::Key_Up);
    QTest::keyClick(f->Display, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(SurferFormTest, TheStatusLineIsReadOutByItsWords)
{
    PythonWebServer web;
    SurferForm *f = openServed(web, kSecond);
    ASSERT_TRUE(f);
    EXPECT_EQ(test::AccessibleText(f->LabelStatus), "Document Done.");
    EXPECT_EQ(test::LabelsNamedOverTheirWords(f), QStringList());
}
