// The private rooms' commands: inviting the selected users, answering an invitation, and the
// room window's buttons. The windows are found by their class and their controls by their names
// (RoomForm: RoomNumber, TextReceive, TextToSend, ComSend, ComLock, ComName, ComWhos, ComLeave;
// the invitation prompt: LabelQuery, ComAccept, ComDecline; the rooms list CurrentForm).
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "chat/NoxForm.h"
#include "e2e/copy/Copy.h"
#include "shared/InputForm.h"

namespace nox::e2e {

namespace {

const char *const kRoomWindow = "nox::RoomForm";
const char *const kRoomList = "nox::CurrentForm";

// The invitation and file-offer prompt.
QWidget *promptWindow()
{
    for (const char *cls : {"nox::InviteForm", "nox::QueryForm"}) {
        if (QWidget *w = Copy::visibleWindow(cls))
            return w;
    }
    return nullptr;
}

QString roomNumberOf(QWidget *room)
{
    return Copy::textOf(Copy::control<QWidget>(room, "RoomNumber")).trimmed();
}

QWidget *roomWindow(const QString &room)
{
    for (QWidget *w : Copy::visibleWindows(kRoomWindow)) {
        if (roomNumberOf(w) == room)
            return w;
    }
    return nullptr;
}

QStringList openRooms()
{
    QStringList out;
    for (QWidget *w : Copy::visibleWindows(kRoomWindow))
        out << roomNumberOf(w);
    return out;
}

// Waits for a room window that was not open before; its room number, or "".
QString waitForNewRoom(const QStringList &before, double seconds)
{
    QString found;
    Copy::waitFor([&] {
        for (const QString &room : openRooms()) {
            if (!room.isEmpty() && !before.contains(room)) {
                found = room;
                return true;
            }
        }
        return false;
    }, seconds);
    return found;
}

Reply noRoom(const QString &room)
{
    return Reply::Err(QStringLiteral("no room window #%1 (open: %2)").arg(room, openRooms().join(QStringLiteral(", "))));
}

// invite <name>[,<name>...]: selects the users and presses "Roo&m"; OK with the room number once
// the own room window opened.
Reply invite(Copy &copy, const CommandArgs &args)
{
    const QString problem = copy.selectUsers(SplitNames(args.rest(1)));
    if (!problem.isEmpty())
        return Reply::Err(problem);
    const QStringList before = openRooms();
    Reply r = copy.click(copy.form()->ComPrivacy, QStringLiteral("Room"));
    if (!r.ok)
        return r;
    const QString room = waitForNewRoom(before, 10);
    return room.isEmpty() ? Reply::Err(QStringLiteral("no room window opened")) : Reply::Ok(room);
}

// invitation <seconds>: the question of the invitation (or file-offer) prompt once it shows.
Reply invitation(Copy &, const CommandArgs &args)
{
    const double seconds = args.count() > 1 ? args.word(1).toDouble() : 10;
    if (!Copy::waitFor([] { return promptWindow() != nullptr; }, seconds))
        return Reply::Err(QStringLiteral("no invitation prompt"));
    return Reply::Ok(EscapeLine(Copy::textOf(Copy::control<QWidget>(promptWindow(), "LabelQuery"))));
}

// accept: "&Accept" on the invitation prompt; OK with the room number once its window opened.
Reply accept(Copy &copy, const CommandArgs &)
{
    QWidget *prompt = promptWindow();
    if (!prompt)
        return Reply::Err(QStringLiteral("no invitation prompt"));
    const QStringList before = openRooms();
    Reply r = copy.click(Copy::control<QAbstractButton>(prompt, "ComAccept"), QStringLiteral("Accept"));
    if (!r.ok)
        return r;
    const QString room = waitForNewRoom(before, 5);
    return room.isEmpty() ? Reply::Err(QStringLiteral("no room window opened")) : Reply::Ok(room);
}

// decline: "&Decline" on the invitation prompt.
Reply decline(Copy &copy, const CommandArgs &)
{
    QWidget *prompt = promptWindow();
    if (!prompt)
        return Reply::Err(QStringLiteral("no invitation prompt"));
    return copy.click(Copy::control<QAbstractButton>(prompt, "ComDecline"), QStringLiteral("Decline"));
}

// rooms: the room numbers of the open room windows.
Reply rooms(Copy &, const CommandArgs &) { return Reply::Ok(openRooms().join(u' ')); }

// room-say <room> <text>: types into the room's composing box and presses "&Send".
Reply roomSay(Copy &copy, const CommandArgs &args)
{
    QWidget *w = roomWindow(args.word(1));
    if (!w)
        return noRoom(args.word(1));
    QWidget *box = Copy::control<QWidget>(w, "TextToSend");
    if (!box || !box->isEnabled())
        return Reply::Err(QStringLiteral("the room's composing box cannot be used"));
    box->setFocus();
    QTest::keyClicks(box, args.rest(2));
    return copy.click(Copy::control<QAbstractButton>(w, "ComSend"), QStringLiteral("Send"));
}

// room-text <room>: the room's discussion box.
Reply roomText(Copy &, const CommandArgs &args)
{
    QWidget *w = roomWindow(args.word(1));
    if (!w)
        return noRoom(args.word(1));
    return Reply::Ok(EscapeLine(Copy::textOf(Copy::control<QWidget>(w, "TextReceive"))));
}

// room-wait <room> <text> <seconds>: OK once the room's discussion box holds the text.
Reply roomWait(Copy &, const CommandArgs &args)
{
    QString text;
    double seconds = 0;
    if (!args.textAndSeconds(2, &text, &seconds))
        return Reply::Err(QStringLiteral("usage: room-wait <room> <text> <seconds>"));
    const QString room = args.word(1);
    auto shown = [&] { return Copy::textOf(Copy::control<QWidget>(roomWindow(room), "TextReceive")); };
    if (!roomWindow(room))
        return noRoom(room);
    if (Copy::waitFor([&] { return shown().contains(text); }, seconds))
        return Reply::Ok(EscapeLine(shown()));
    return Reply::Err(QStringLiteral("timed out: ") + EscapeLine(shown()));
}

// Presses one of the room window's buttons.
Reply roomButton(Copy &copy, const CommandArgs &args, const char *name, const QString &what)
{
    QWidget *w = roomWindow(args.word(1));
    if (!w)
        return noRoom(args.word(1));
    return copy.click(Copy::control<QAbstractButton>(w, name), what);
}

// room-lock <room>: "L&ock" / "Unl&ock"; OK with the button's caption once the host answered.
Reply roomLock(Copy &copy, const CommandArgs &args)
{
    QWidget *w = roomWindow(args.word(1));
    if (!w)
        return noRoom(args.word(1));
    auto *button = Copy::control<QAbstractButton>(w, "ComLock");
    const QString before = button ? button->text() : QString();
    Reply r = roomButton(copy, args, "ComLock", QStringLiteral("Lock"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([&] { return button->isEnabled() && button->text() != before; }, 5))
        return Reply::Err(QStringLiteral("no lock notice from the host"));
    return Reply::Ok(button->text());
}

Reply roomWho(Copy &copy, const CommandArgs &args) { return roomButton(copy, args, "ComWhos", QStringLiteral("Who?")); }

// room-leave <room>: "&Leave"; OK once the window closed.
Reply roomLeave(Copy &copy, const CommandArgs &args)
{
    const QString room = args.word(1);
    Reply r = roomButton(copy, args, "ComLeave", QStringLiteral("Leave"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([&] { return roomWindow(room) == nullptr; }, 5))
        return Reply::Err(QStringLiteral("the room window stayed open"));
    return Reply::Ok();
}

// room-name <room> <name>: "&Name" and the name typed into the prompt.
Reply roomName(Copy &copy, const CommandArgs &args)
{
    const QString name = args.rest(2);
    if (name.isEmpty())
        return Reply::Err(QStringLiteral("usage: room-name <room> <name>"));
    QWidget *w = roomWindow(args.word(1));
    if (!w)
        return noRoom(args.word(1));
    auto prompted = std::make_shared<bool>(false);
    Copy::whenVisible("nox::InputForm", [name, prompted](QWidget *pw) {
        auto *prompt = static_cast<InputForm *>(pw);
        *prompted = true;
        QTest::keyClicks(prompt->TextInput, name);
        QTest::mouseClick(prompt->ComOkay, Qt::LeftButton);
    }, 5);
    Reply r = copy.click(Copy::control<QAbstractButton>(w, "ComName"), QStringLiteral("Name"));
    if (!r.ok)
        return r;
    return *prompted ? Reply::Ok() : Reply::Err(QStringLiteral("no name prompt came up"));
}

// room-list: "&Rooms"; the rooms list's entries (buttons and labels, top to bottom) once it shows.
Reply roomList(Copy &copy, const CommandArgs &)
{
    if (QWidget *old = Copy::visibleWindow(kRoomList))
        old->close();
    Reply r = copy.click(copy.form()->ComListRooms, QStringLiteral("Rooms"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([] { return Copy::visibleWindow(kRoomList) != nullptr; }, 5))
        return Reply::Err(QStringLiteral("no rooms list"));
    QWidget *list = Copy::visibleWindow(kRoomList);
    QList<QWidget *> entries;
    for (QWidget *child : list->findChildren<QWidget *>()) {
        if ((qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child)) && child->isVisible()
            && !Copy::textOf(child).isEmpty())
            entries << child;
    }
    std::stable_sort(entries.begin(), entries.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint()).y() < b->mapTo(list, QPoint()).y();
    });
    QStringList texts;
    for (QWidget *e : entries)
        texts << (qobject_cast<QAbstractButton *>(e) && !e->isEnabled() ? QStringLiteral("[off] ") : QString()) + Copy::textOf(e);
    return Reply::Ok(EscapeLine(texts.join(u'\n')));
}

// room-list-close: the rooms list's "&Close".
Reply roomListClose(Copy &copy, const CommandArgs &)
{
    QWidget *list = Copy::visibleWindow(kRoomList);
    if (!list)
        return Reply::Err(QStringLiteral("no rooms list"));
    Reply r = copy.click(Copy::control<QAbstractButton>(list, "ComClose"), QStringLiteral("Close"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([] { return Copy::visibleWindow(kRoomList) == nullptr; }, 5))
        return Reply::Err(QStringLiteral("the rooms list stayed open"));
    return Reply::Ok();
}

// room-enter <room>: the room's button in the rooms list; OK once its window opened.
Reply roomEnter(Copy &copy, const CommandArgs &args)
{
    const QString room = args.word(1);
    QWidget *list = Copy::visibleWindow(kRoomList);
    if (!list)
        return Reply::Err(QStringLiteral("no rooms list (use room-list first)"));
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : list->findChildren<QAbstractButton *>()) {
        if (b->isVisible() && b->text().startsWith(QStringLiteral("Room #") + room))
            button = b;
    }
    const QStringList before = openRooms();
    Reply r = copy.click(button, QStringLiteral("Room #") + room);
    if (!r.ok)
        return r;
    const QString opened = waitForNewRoom(before, 5);
    return opened == room ? Reply::Ok(room) : Reply::Err(QStringLiteral("room window #%1 did not open").arg(room));
}

} // namespace

void AddRoomCommands(CommandTable &t)
{
    t.add("invite", "invite <name>[,<name>...]", invite);
    t.add("invitation", "invitation [seconds]", invitation);
    t.add("accept", "accept", accept);
    t.add("decline", "decline", decline);
    t.add("rooms", "rooms", rooms);
    t.add("room-say", "room-say <room> <text>", roomSay);
    t.add("room-text", "room-text <room>", roomText);
    t.add("room-wait", "room-wait <room> <text> <seconds>", roomWait);
    t.add("room-lock", "room-lock <room>", roomLock);
    t.add("room-who", "room-who <room>", roomWho);
    t.add("room-leave", "room-leave <room>", roomLeave);
    t.add("room-name", "room-name <room> <name>", roomName);
    t.add("room-list", "room-list", roomList);
    t.add("room-list-close", "room-list-close", roomListClose);
    t.add("room-enter", "room-enter <room>", roomEnter);
}

} // namespace nox::e2e
