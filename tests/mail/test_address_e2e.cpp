// The address book meets the chat through the real windows, offscreen: a user added from the
// profile window, or from the connect prompt's "&Address Book" button, shows in the prompt's list,
// and calling that user from the list reaches the user's host.
#include "chat/chatflow_support.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "chat/ProfileForm.h"
#include "chat/WhoForm.h"
#include "chat/whois_test_support.h"
#include "host/RestrictForm.h"
#include "mail/AddressForm.h"
#include "platform/core/basic.h"
#include "shared/core/SessionProfile.h"

using namespace nox;
using namespace nox::test;

namespace {

// Runs `act` from the event loop once `when` holds (the commands under test wait in nested loops).
void WhenThen(QObject *owner, std::function<bool()> when, std::function<void()> act)
{
    // The timer is a child of owner, so destroying that widget also drops the pending action. If
    // the condition never comes true, act never runs and no error is reported; the test notices
    // only through its later expectations.
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, when, act] {
        if (!when())
            return;
        // Stopped before act runs, because act may itself enter a nested event loop, where a timer
        // still running would fire again and repeat the action. Deletion is deferred since this
        // code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// Finds the prompt among the application's top-level windows, because the command under test
// creates it and hands out no pointer. Null while none is showing, which lets the same call serve
// as a WhenThen condition.
InputForm *visiblePrompt()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<InputForm *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// Copies the texts in list order, so a test compares both the content and the sequence of what the
// prompt offered. The prompt must still exist, so this is called from within a WhenThen action.
QStringList promptItems(InputForm *p)
{
    QStringList out;
    for (int i = 0; i < p->TextHostName->count(); ++i)
        out << p->TextHostName->itemText(i);
    return out;
}

// Adds an empty address book to the chat fixture. The tests drive blocking windows by arming
// WhenThen first and then triggering the command; once the command returns, the values noted by
// the action are checked.
class AddressChatTest : public ChatFlowTest {
protected:
    void SetUp() override
    {
        ChatFlowTest::SetUp();
        // The group's file and the list held in memory are emptied separately: the first is
        // written here, the second published on the next line. Leaving either filled could put
        // another test's addresses into the offered list.
        ASSERT_TRUE(WriteAddressGroup(0, {})); // nobody in the book yet
        PublishAddressGroup(0, {});
    }
    void TearDown() override
    {
        // The profile window goes first, while the chat fixture below it is still set up.
        UnloadProfileWindow();
        ChatFlowTest::TearDown();
        PublishAddressGroup(0, {});
        // A global that outlives the test; left set, it would carry over into the next opening of
        // the book.
        AddressFormPrefill = 0;
    }
    // Answers the next connect prompt with the address, noting the list it offered.
    void pickInPrompt(const QString &address, QStringList *offered)
    {
        // Must be called before the click that opens the prompt, since that click waits in a
        // nested loop. Visible alone is not enough: the prompt stays visible but disabled while
        // the address book is open over it. The list is written through offered later, so the
        // caller's variable has to live until the prompt is answered.
        WhenThen(form, [] { return visiblePrompt() && visiblePrompt()->isEnabled(); }, [address, offered] {
            InputForm *p = visiblePrompt();
            *offered = promptItems(p);
            // findText gives -1 for an address missing from the list, which clears the choice
            // instead of picking another user, so the later check for the reached host would fail.
            p->TextHostName->setCurrentIndex(p->TextHostName->findText(address));
            p->ComOkay->click();
        });
    }
    // Needs both ends to agree: the far host has received exactly one logon frame, and the own
    // status shows its ready text. A second logon makes the count 2 and the result false.
    bool reachedBob(const ForeignHost &bob) const
    {
        return bob.received.count("NOXLOGON") == 1 && status().contains("NoxTalk: bob's System - Ready.");
    }
};

} // namespace

TEST_F(AddressChatTest, AUserAddedFromTheProfileWindowCanBeCalledFromTheList)
{
    ForeignHost bob(ForeignHost::Mode::Answer);
    chatOn();
    SessionProfile p;
    p.UserName = "bob";
    p.Email = "bob@y.org";
    p.City = "Bergen";
    ProfileForm *profile = ProfileWindow();
    profile->showProfile(p);
    ASSERT_TRUE(profile->Command2->isEnabled());

    QString offeredInBook;
    // Armed before the click on Command2, which returns only when the book is closed. The book is
    // accepted as it stands, so the single entry found afterwards comes from the profile's Email
    // alone.
    WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [&offeredInBook] {
        offeredInBook = TheAddressForm()->TextHostName->text();
        TheAddressForm()->ComOkay->click();
    });
    QTest::mouseClick(profile->Command2, Qt::LeftButton);
    EXPECT_EQ(offeredInBook, "bob@y.org");
    // The prefill request has been used up and the open flag cleared, so a later opening starts
    // from a neutral state.
    EXPECT_EQ(AddressFormPrefill, 0);
    EXPECT_FALSE(AddressFormOpen);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();
    // An assertion rather than an expectation, because the next line indexes the first record.
    ASSERT_EQ(ReadAddressGroup(0).size(), 1);
    EXPECT_EQ(ReadAddressGroup(0)[0].Email, "bob@y.org");

    // Asked again, the profile window knows the address is in the book.
    QTest::mouseClick(profile->Command2, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList({"This Address Is Already In The Book!"}));
    // Drops the box just checked so it cannot be mistaken for one raised by the call that follows.
    boxes->clear();

    routeCallsTo(bob);
    QStringList offered;
    pickInPrompt("bob@y.org", &offered);
    // The prompt runs inside this click, so offered is already filled on the next line. The logon
    // exchange goes on afterwards and therefore needs WaitUntil.
    QTest::mouseClick(form->ComConnect, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList({"bob@y.org"}));
    EXPECT_TRUE(WaitUntil([&] { return reachedBob(bob); }, 5)) << status().toStdString();
    EXPECT_EQ(form->ComConnect->text(), "&Disconnect");
    EXPECT_EQ(Trim(OwnProfile.Target), "bob@y.org");
}

TEST_F(AddressChatTest, ThePromptsAddressBookButtonRefillsTheListWithTheNewUser)
{
    ForeignHost bob(ForeignHost::Mode::Answer);
    chatOn();
    routeCallsTo(bob);
    QStringList before, after;
    bool promptDisabled = false;
    // Three actions are chained, each arming the next before or after the step that leads to it:
    // note the empty list and open the book, add the user and close the book, then read the
    // refilled list and call. The locals captured by reference stay alive because the click on
    // ComConnect returns only after the prompt is answered.
    WhenThen(form, [] { return visiblePrompt() && visiblePrompt()->isEnabled(); }, [&] {
        before = promptItems(visiblePrompt());
        // The book opens without blocking the prompt's event loop.
        WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [&] {
            promptDisabled = !visiblePrompt()->isEnabled();
            AddressForm *book = TheAddressForm();
            book->TextHostName->TextLine->setText("bob@y.org");
            book->ComAdd->click();
            book->ComOkay->click();
            // Waits for the prompt to be enabled again, the sign that the book has let go of it.
            // Reading the list straight after ComOkay could still catch the old, empty one.
            WhenThen(form, [] { return visiblePrompt() && visiblePrompt()->isEnabled(); }, [&] {
                InputForm *p = visiblePrompt();
                after = promptItems(p);
                p->TextHostName->setCurrentIndex(p->TextHostName->findText("bob@y.org"));
                p->ComOkay->click();
            });
        });
        visiblePrompt()->Command2->click();
    });
    QTest::mouseClick(form->ComConnect, Qt::LeftButton);
    EXPECT_TRUE(before.isEmpty());
    EXPECT_TRUE(promptDisabled);
    EXPECT_EQ(after, QStringList({"bob@y.org"}));
    EXPECT_TRUE(WaitUntil([&] { return reachedBob(bob); }, 5)) << status().toStdString();
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();
    // Closing and destroying this book are separate steps, so its disappearance is awaited rather
    // than expected at once.
    EXPECT_TRUE(WaitUntil([] { return !TheAddressForm(); }, 2)) << "the book opened without waiting is gone";
}

TEST_F(AddressChatTest, TheToolsMenuOpensTheBookAndTheGroupGateTakesTheCurrentGroup)
{
    AddressGroups[2] = "Friends";
    ASSERT_TRUE(WriteAddressGroup(2, {}));
    chatOn();
    ASSERT_TRUE(form->MenuSystemAdd->isEnabled());
    bool mainDisabled = false;
    WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [&] {
        // Noted while the book is up; by the time trigger() returns the main window is enabled
        // again, as the second expectation checks.
        mainDisabled = !form->isEnabled();
        AddressForm *book = TheAddressForm();
        book->Option1[2]->click();
        book->TextHostName->TextLine->setText("friend@x.org");
        // Accepted without pressing ComAdd: closing the book adds the typed address itself, here
        // to group 2, which the button above has just made current.
        book->ComOkay->click();
    });
    form->MenuSystemAdd->trigger();
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(CurrentAddressGroup, 2);
    const AccessGroup gate = CurrentAccessGroup();
    EXPECT_EQ(gate.group, 2);
    EXPECT_EQ(gate.emails, QStringList({"friend@x.org"}));
    // Callers of the own host: only the group's member gets in.
    auto callAs = [this](const QString &name, const QString &email, const QString &awaited) {
        SessionProfile caller;
        caller.UserName = name;
        caller.Email = email;
        QTcpSocket s;
        QString got;
        // Data may arrive in several pieces, so it is collected and the whole is searched for the
        // awaited text.
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += fromAnsi(s.readAll()); });
        s.connectToHost(QHostAddress::LocalHost, quint16(ownPort));
        if (!s.waitForConnected(3000))
            return QStringLiteral("<no connection>");
        s.write(toAnsi(BuildFrame("NOXLOGON", ProfileFieldText(caller, true))));
        // Waiting runs the event loop, which the own host in this process needs in order to read
        // the frame and reply. After five seconds whatever came in is returned, and the caller's
        // contains() decides.
        WaitUntil([&] { return got.contains(awaited); }, 5);
        return got;
    };
    EXPECT_TRUE(callAs("mallory", "mallory@x.org", "Access Is Denied").contains("Sorry, Access Is Denied."));
    EXPECT_TRUE(callAs("pal", "friend@x.org", "alice's System - Ready.").contains("alice's System - Ready."));
    // The shut-down closes nothing it cannot: an open book refuses and the exit is cancelled.
    WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [this] {
        form->close();
        // The book is cancelled from a later timer tick, after close() has returned. Without it
        // trigger() would never return, as the refused exit leaves the book open.
        WhenThen(form, [] { return true; }, [] { TheAddressForm()->Command1->click(); });
    });
    form->MenuSystemAdd->trigger();
    EXPECT_TRUE(boxTexts().contains("There are open windows you need to close before exiting."))
        << boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(form);
    // The current group is a global that this test moved to 2, so it is put back for the tests
    // after it.
    CurrentAddressGroup = 0;
}

TEST_F(AddressChatTest, TheBooksWhoisLooksTheDomainUpOverTheModalBook)
{
    ScriptedWhoisServer whois;
    ASSERT_TRUE(whois.start());
    whois.setAnswer("Domain Name: EXAMPLE.INVALID\r\n");
    // Maps the invented domain to the local machine, so the lookup needs no outside name service.
    // The previous resolver and both whois settings are kept and restored at the end.
    auto resolver = std::make_shared<ScriptedResolver>();
    resolver->addresses.insert("example.invalid", "127.0.0.1");
    const auto previousResolver = SetHostResolver(resolver);
    const QString savedServer = WhoisServer;
    const int32_t savedPort = WhoisPort;
    WhoisServer = "127.0.0.1";
    WhoisPort = whois.port();

    QString domain, response;
    bool overTheBook = false;
    WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [&] {
        AddressForm *book = TheAddressForm();
        book->TextHostName->TextLine->setText("bob@example.invalid");
        // Armed before ComWho is clicked, so it is ready when the whois window appears over the
        // book.
        WhenThen(form, [] { return TheWhoForm() && TheWhoForm()->isVisible(); }, [&] {
            WhoForm *w = TheWhoForm();
            overTheBook = QApplication::activeModalWidget() == w;
            domain = w->tDomain->text();
            // Waits for both the end of the lookup and the scripted text. The answer has the name
            // in capitals while the domain asked for is in small letters, so an echo of the
            // question does not match. The pointer w is captured by copy, because the enclosing
            // action's local is gone when this runs.
            WhenThen(w, [w] { return !w->isLookingUp() && w->responseText().contains("EXAMPLE.INVALID"); }, [&, w] {
                response = w->responseText();
                w->ComClose->click();
            });
        });
        book->ComWho->click();
        book->Command1->click();
    });
    form->MenuSystemAdd->trigger();
    EXPECT_TRUE(overTheBook);
    EXPECT_EQ(domain, "example.invalid");
    EXPECT_TRUE(response.contains("Domain Name: EXAMPLE.INVALID"));
    EXPECT_FALSE(TheAddressForm());

    SetHostResolver(previousResolver);
    WhoisServer = savedServer;
    WhoisPort = savedPort;
}

TEST_F(AddressChatTest, ADoubleClickOnAnUnknownAddressInTheDiscussionOffersItToTheBook)
{
    ForeignHost bob(ForeignHost::Mode::Answer);
    chatOn();
    form->TextReceive->setText("carol: write to\r\n<bob@y.org>. bye\r\n");
    QTextCursor at(form->TextReceive->document());
    at.setPosition(int(form->TextReceive->document()->toPlainText().indexOf("y.org")));
    const QPoint word = form->TextReceive->cursorRect(at).center();

    QString offered;
    WhenThen(form, [] { return TheAddressForm() && TheAddressForm()->isVisible(); }, [&offered] {
        offered = TheAddressForm()->TextHostName->text();
        TheAddressForm()->ComOkay->click(); // added: the book knows the address now
    });
    QTest::mouseDClick(form->TextReceive->viewport(), Qt::LeftButton, {}, word);
    // The book may open after the mouse event has been delivered, so the test waits until an
    // address was offered and the book is gone again.
    EXPECT_TRUE(WaitUntil([&] { return !offered.isEmpty() && !TheAddressForm(); }, 5));
    EXPECT_EQ(offered, "bob@y.org");
    EXPECT_EQ(PickedAddress, "bob@y.org");
    EXPECT_EQ(bob.accepted, 0) << "an address just offered to the book calls nobody";

    // Known now, the same double click calls the user from the own host.
    routeCallsTo(bob);
    QStringList list;
    pickInPrompt("bob@y.org", &list);
    QTest::mouseDClick(form->TextReceive->viewport(), Qt::LeftButton, {}, word);
    EXPECT_TRUE(WaitUntil([&] { return reachedBob(bob); }, 5)) << status().toStdString();
    EXPECT_EQ(list, QStringList({"bob@y.org"}));
}
