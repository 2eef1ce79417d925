// The main window's launchers of the notes, whois and access-editor windows, the Tools and
// Advanced menus' enabling rules, the profile's modal whois, and the notes and whois windows at
// shut-down (one that refuses keeps the program open).
#include "wiring_support.h"

#include <QPlainTextEdit>

#include "browser/SurferForm.h"
#include "browser/core/BrowserSettings.h"
#include "chat/MsgForm.h"
#include "shared/PromptHooks.h"
#include "chat/Notes.h"
#include "chat/ProfileForm.h"
#include "chat/WhoForm.h"
#include "chat/core/NameServerClient.h"
#include "host/RestrictForm.h"
#include "shared/dialogs_test_support.h"
#include "whois_test_support.h"

using namespace nox;
using namespace nox::testing;

namespace {

// The whois settings, timings and host resolver are program-wide, so SetUp keeps their old values
// and TearDown puts them back for the tests that follow. Look-ups here reach a scripted server on
// the loopback address, through a resolver that knows only the names a test gives it.
class WiringTools : public WiringFixture {
protected:
    void SetUp() override
    {
        WiringFixture::SetUp();
        ASSERT_TRUE(whoisServer.start());
        whoisServer.setAnswer("Domain Name: EXAMPLE.INVALID\r\n");
        // The values go in by position, so their order has to match the fields of the saved struct
        // below: server, port, timeout.
        saved = {WhoisServer, WhoisPort, SendTimeout};
        WhoisServer = QStringLiteral("127.0.0.1");
        WhoisPort = whoisServer.port();
        SendTimeout = 1;
        savedTimings = WhoisClient::CurrentTimings();
        WhoisClient::Timings t;
        // Two tries of 0.3 s let a name that gets no answer give up after roughly 0.6 s. That is
        // short for the test run, but still longer than the 100 ms after which one test closes the
        // main window in the middle of a look-up.
        t.resolveTrySeconds = 0.3;
        t.resolveTries = 2;
        t.connectTrySeconds = 2.0;
        t.connectTries = 1;
        t.settleSeconds = 0.0;
        WhoisClient::SetTimings(t);
        resolver = std::make_shared<nox::test::ScriptedResolver>();
        resolver->addresses.insert("example.invalid", "127.0.0.1");
        previousResolver = SetHostResolver(resolver);
    }
    void TearDown() override
    {
        if (QPointer<WhoForm> f = TheWhoForm()) {
            // A look-up still running gets up to 10 s to end before the window is closed. The
            // waits run the event loop, in which the window may be deleted, so the guarded pointer
            // is tested again after each one.
            WaitUntil([&] { return !f || !f->isLookingUp(); }, 10);
            if (f)
                f->close();
            WaitUntil([&] { return !f; }, 2);
        }
        if (QPointer<MsgForm> m = TheMsgForm()) {
            m->close();
            WaitUntil([&] { return !m; }, 2);
        }
        SetHostResolver(previousResolver);
        WhoisClient::SetTimings(savedTimings);
        WhoisServer = saved.server;
        WhoisPort = saved.port;
        SendTimeout = saved.timeout;
        MailToAddress.clear();
        // This leaves one empty entry, not an empty list. The tests append their note behind it,
        // so the first real note has index 1.
        NotesList = QStringList(1);
        NoteMode = 0;
        WiringFixture::TearDown();
    }

    nox::test::ScriptedWhoisServer whoisServer;
    std::shared_ptr<nox::test::ScriptedResolver> resolver;
    std::shared_ptr<HostResolver> previousResolver;
    WhoisClient::Timings savedTimings;
    struct {
        QString server;
        int32_t port;
        int16_t timeout;
    } saved{};
};

} // namespace

TEST_F(WiringTools, NotesLaunchersCheckTheNotesOrSayWhyNot)
{
    EXPECT_TRUE(form->MenuWWWNoteSend->isEnabled());
    EXPECT_TRUE(form->MenuWWWNotes->isEnabled());
    ASSERT_TRUE(form->Command4->isEnabled());
    const QString refusal = "The Chat Host Must Be Started In Order To Check Notes. Click On The 'NoxTalk' Button "
                            "To Start Your Chat Host.";
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    form->MenuWWWNotes->trigger();
    ASSERT_EQ(boxes.calls().size(), 2);
    EXPECT_EQ(boxes.calls()[0].text, refusal);
    EXPECT_EQ(boxes.calls()[1].text, refusal);
    EXPECT_FALSE(IsBusy());

    // The name server's note count opens the read face through the main window's client.
    ASSERT_TRUE(form->nameServerClient());
    NotesList = QStringList(1) << "To: alice@example.invalid\r\nFrom: bob@y.org\r\nTime: x\r\nSubject: Hi\r\n\r\nHello";
    NoteMode = 0;
    // The frame goes straight into the client's data handler, so no name server connection is
    // needed. NoteMode was set to 0 just before, so the mode of 2 checked below comes from
    // handling this frame.
    form->nameServerClient()->IPPort2_DataIn(BuildFrame("NOX_AMSG", "1 Note"), false);
    ASSERT_TRUE(TheMsgForm());
    EXPECT_EQ(TheMsgForm()->mode(), 2);
}

TEST_F(WiringTools, WhoisOpensFromToolsOnlyWhileTheChatIsOff)
{
    form->MenuWWW_Click();
    ASSERT_TRUE(form->MenuWWWWhois->isEnabled());
    form->MenuWWWWhois->trigger();
    ASSERT_TRUE(TheWhoForm());
    EXPECT_TRUE(TheWhoForm()->isVisible());
    EXPECT_FALSE(TheWhoForm()->isModal());
    // The window must be gone before the chat connects, so that the second half checks only the
    // menu item.
    ASSERT_TRUE(CloseWhoForm());

    connectChat();
    form->MenuWWW_Click();
    EXPECT_FALSE(form->MenuWWWWhois->isEnabled());
}

TEST_F(WiringTools, LatestConnectionsOpensTheOwnBrowserWithChatLinksInert)
{
    const QString savedHome = HomeUrl;
    HomeUrl = QStringLiteral("http://127.0.0.1:1/latest.html"); // nothing listens: the fetch fails here
    MsgBoxScript boxes;
    // Starting from 1 makes the later check for 0 prove that the launcher itself cleared the flag.
    LinksActive = 1;
    ASSERT_TRUE(form->MenuWWWLatest->isEnabled());
    form->MenuWWWLatest->trigger();
    QPointer<SurferForm> browser = TheSurferForm();
    ASSERT_TRUE(browser);
    EXPECT_EQ(LinksActive, 0);
    EXPECT_TRUE(SurferFormOpen);
    EXPECT_EQ(form->toolWindow(ToolWindow::Browser), browser.data()); // closed at shut-down
    ASSERT_TRUE(OpenBrowserHook);
    EXPECT_EQ(NoxForm::OwnBrowserPageHook(), ""); // no page shown yet
    browser->close();
    EXPECT_TRUE(WaitUntil([&] { return !browser; }, 2));
    EXPECT_FALSE(SurferFormOpen);
    HomeUrl = savedHome;
}

TEST_F(WiringTools, TheProfilesWhoisLooksTheDomainUpModally)
{
    SessionProfile p;
    p.UserName = "bob";
    p.Email = "bob@example.invalid";
    ProfileWindow()->showProfile(p);
    QPointer<ProfileForm> profile = ProfileWindowIfLoaded();
    ASSERT_TRUE(profile->Command3->isEnabled());
    bool modal = false;
    QString domain, response;
    // The handler has to be in place before the click, because the click does not return until the
    // modal window has been closed.
    WhenModal<WhoForm> who([&](WhoForm *w) {
        modal = w->isModal();
        domain = w->tDomain->text();
        // The look-up runs below this call: the window is closed from the loop once it is done.
        auto *poll = new QTimer(w);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, w, [w, poll, &response] {
            // Both conditions are needed. Before the look-up has started isLookingUp() is already
            // false, and only the server's text shows that an answer has arrived.
            if (w->isLookingUp() || !w->responseText().contains("EXAMPLE.INVALID"))
                return;
            poll->stop();
            response = w->responseText();
            w->ComClose->click();
        });
        poll->start();
    });
    QTest::mouseClick(profile->Command3, Qt::LeftButton);
    EXPECT_EQ(who.seen(), 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(domain, "example.invalid");
    EXPECT_TRUE(response.contains("Domain Name: EXAMPLE.INVALID"));
    EXPECT_TRUE(WaitUntil([&] { return !profile || !profile->isVisible(); }, 2));
}

TEST_F(WiringTools, AWhoisLookUpKeepsTheProgramOpenAndTheNotesWindowCloses)
{
    NotesList = QStringList(1) << "To: alice@example.invalid\r\nFrom: bob@y.org\r\nTime: x\r\nSubject: Hi\r\n\r\nHello";
    NoteMode = 2;
    ShowNotesWindow();
    QPointer<MsgForm> notes = TheMsgForm();
    ASSERT_TRUE(notes);

    // A name listed as silent gets no answer, which keeps the look-up running while the main
    // window is asked to close.
    resolver->silent.append("slow.invalid");
    QPointer<WhoForm> who = OpenWhoForm();
    who->tDomain->setText("slow.invalid");
    // Starting from true means the check below passes only if the timer fired and close() really
    // returned false.
    bool closed = true;
    // The timer is armed before the click because the click blocks for the whole look-up. The
    // close request therefore arrives from the event loop running inside it.
    QTimer::singleShot(100, form, [&] { closed = form->close(); });
    QTest::mouseClick(who->bLookUp, Qt::LeftButton); // returns when the look-up gave up
    ASSERT_TRUE(form);
    EXPECT_FALSE(closed);
    EXPECT_EQ(programEnds, 0);
    ASSERT_FALSE(boxes.calls().isEmpty());
    EXPECT_EQ(boxes.calls().last().text, "There are open windows you need to close before exiting.");
    EXPECT_TRUE(who);

    // Without a look-up both go with the program.
    ASSERT_TRUE(WaitUntil([&] { return !who->isLookingUp(); }, 5));
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(WaitUntil([&] { return !who && !notes; }, 2));
}

TEST_F(WiringTools, DenyAccessOpensTheDenyListWhileTheHostIsOnlyOurs)
{
    // The 1 stands for what an earlier opener left. The menu has to set it to 0, or the window
    // would not show the deny list.
    RestrictFormMode = 1;
    // No real mode is expected to be -1, so the check for 0 fails if the handler never ran.
    int mode = -1;
    QString title;
    WhenModal<RestrictForm> editor([&](RestrictForm *r) {
        mode = r->mode();
        title = r->windowTitle();
        r->ComClose->click();
    });
    form->MenuAdvance_Click();
    ASSERT_TRUE(form->MenuAdvanceDeny->isEnabled());
    form->MenuAdvanceDeny->trigger();
    EXPECT_EQ(editor.seen(), 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(RestrictFormMode, 0);
    EXPECT_EQ(title, "IP's To Deny");
    EXPECT_FALSE(IsBusy());

    connectChat();
    feed("NOX_LIST", "alice~!1~!bob~!1~!");
    form->MenuAdvance_Click();
    EXPECT_FALSE(form->MenuAdvanceDeny->isEnabled());
}
