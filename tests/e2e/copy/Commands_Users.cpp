// The user list's commands: reading and selecting the list, and the per-user buttons Ring,
// Profile, Bye and Surf.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "chat/NoxForm.h"
#include "chat/ProfileForm.h"
#include "e2e/copy/Copy.h"
#include "shared/InputForm.h"

namespace nox::e2e {

namespace {

// users: the list's items as shown (mark and name), one a line.
Reply users(Copy &copy, const CommandArgs &)
{
    QStringList items;
    QListWidget *list = copy.form()->ListUsers;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return Reply::Ok(EscapeLine(items.join(u'\n')));
}

// wait-user <name> <seconds>: OK once the list shows the user as present ("..").
Reply waitUser(Copy &copy, const CommandArgs &args)
{
    QString name;
    double seconds = 0;
    if (!args.textAndSeconds(1, &name, &seconds))
        return Reply::Err(QStringLiteral("usage: wait-user <name> <seconds>"));
    QListWidget *list = copy.form()->ListUsers;
    auto present = [&] {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == QStringLiteral("..") + name)
                return true;
        }
        return false;
    };
    if (Copy::waitFor(present, seconds))
        return Reply::Ok();
    return Reply::Err(QStringLiteral("timed out; the list holds: ") + users(copy, args).text);
}

// select <name>[,<name>...]: selects exactly those users with the mouse.
Reply select(Copy &copy, const CommandArgs &args)
{
    const QStringList names = SplitNames(args.rest(1));
    if (names.isEmpty())
        return Reply::Err(QStringLiteral("usage: select <name>[,<name>...]"));
    const QString problem = copy.selectUsers(names);
    return problem.isEmpty() ? Reply::Ok() : Reply::Err(problem);
}

// Selects the names and presses one of the per-user buttons.
Reply selectAndClick(Copy &copy, const QString &names, QPushButton *button, const QString &what)
{
    const QStringList list = SplitNames(names);
    if (list.isEmpty())
        return Reply::Err(what + QStringLiteral(": no user named"));
    const QString problem = copy.selectUsers(list);
    if (!problem.isEmpty())
        return Reply::Err(problem);
    return copy.click(button, what);
}

// ring <name>: selects the user and presses "&Ring".
Reply ring(Copy &copy, const CommandArgs &args)
{
    return selectAndClick(copy, args.rest(1), copy.form()->ComPage, QStringLiteral("Ring"));
}

// bye <name>: selects the user and presses "&Bye".
Reply bye(Copy &copy, const CommandArgs &args)
{
    return selectAndClick(copy, args.rest(1), copy.form()->ComExtra, QStringLiteral("Bye"));
}

// profile <name> [seconds]: selects the user, presses "Pr&ofile" and gives the profile window's
// text once it shows that user.
Reply profile(Copy &copy, const CommandArgs &args)
{
    const QString name = args.word(1);
    const double seconds = args.count() > 2 ? args.word(2).toDouble() : 10;
    if (ProfileForm *old = ProfileWindowIfLoaded())
        old->Label1->clear(); // the reply asked for now must refill it
    Reply r = selectAndClick(copy, name, copy.form()->ComListUsers, QStringLiteral("Profile"));
    if (!r.ok)
        return r;
    auto shown = [&name] {
        ProfileForm *w = ProfileWindowIfLoaded();
        return w && w->isVisible() && w->Label1->toPlainText().contains(name);
    };
    if (!Copy::waitFor(shown, seconds))
        return Reply::Err(QStringLiteral("no profile window for ") + name);
    return Reply::Ok(EscapeLine(ProfileWindowIfLoaded()->Label1->toPlainText()));
}

// close-profile: the profile window's "&Close".
Reply closeProfile(Copy &copy, const CommandArgs &)
{
    ProfileForm *w = ProfileWindowIfLoaded();
    if (!w || !w->isVisible())
        return Reply::Err(QStringLiteral("no profile window"));
    return copy.click(w->Command1, QStringLiteral("Close"));
}

// surf <url> <name>[,<name>...]: selects the users, presses "S&urf" and enters the address in
// the prompt "Send User Surfing...".
Reply surf(Copy &copy, const CommandArgs &args)
{
    const QString url = args.word(1);
    if (url.isEmpty() || args.count() < 3)
        return Reply::Err(QStringLiteral("usage: surf <url> <name>[,<name>...]"));
    const QString problem = copy.selectUsers(SplitNames(args.rest(2)));
    if (!problem.isEmpty())
        return Reply::Err(problem);
    auto prompted = std::make_shared<bool>(false);
    Copy::whenVisible("nox::InputForm", [url, prompted](QWidget *w) {
        auto *prompt = static_cast<InputForm *>(w);
        *prompted = true;
        prompt->TextInput->selectAll();
        QTest::keyClick(prompt->TextInput, Qt::Key_Delete);
        QTest::keyClicks(prompt->TextInput, url);
        QTest::mouseClick(prompt->ComOkay, Qt::LeftButton);
    }, 5);
    Reply r = copy.click(copy.form()->ComSurf, QStringLiteral("Surf"));
    if (!r.ok)
        return r;
    return *prompted ? Reply::Ok() : Reply::Err(QStringLiteral("no surf prompt came up"));
}

} // namespace

void AddUserCommands(CommandTable &t)
{
    t.add("users", "users", users);
    t.add("wait-user", "wait-user <name> <seconds>", waitUser);
    t.add("select", "select <name>[,<name>...]", select);
    t.add("ring", "ring <name>", ring);
    t.add("bye", "bye <name>", bye);
    t.add("profile", "profile <name> [seconds]", profile);
    t.add("close-profile", "close-profile", closeProfile);
    t.add("surf", "surf <url> <name>[,<name>...]", surf);
}

} // namespace nox::e2e
