#pragma once
// One copy of the program driven line by line from stdin (see E2eLine.h for the line protocol).
// The copy is the real main window on a data folder of its own; every command acts through the
// controls a user would use (clicks on the buttons, keys into the composing pane) and answers the
// message boxes and prompts that come up the way a user would.
//
// Commands come from a table. Each area of the program adds its commands in a file of its own
// (Commands_<Area>.cpp); a command is one small function that gets the copy and the command's
// words and gives one answer. A command that depends on a window looks the window up when it
// runs and answers "ERR" with the reason when the window is not there.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "e2e/E2eLine.h"

class QAbstractButton;
class QListWidget;

namespace nox {
class MsgBoxScript;
class NoxForm;
class RecordingSoundPlayer;
} // namespace nox

namespace nox::e2e {

struct Reply {
    bool ok = true;
    QString text;
    static Reply Ok(const QString &text = QString()) { return {true, text}; }
    static Reply Err(const QString &text) { return {false, text}; }
    QString line() const { return (ok ? QStringLiteral("OK") : QStringLiteral("ERR")) + (text.isEmpty() ? QString() : u' ' + text); }
};

class Copy;
using CommandHandler = std::function<Reply(Copy &copy, const CommandArgs &args)>;

struct CommandEntry {
    QString name;
    QString usage;
    CommandHandler run;
};

class CommandTable {
public:
    void add(const QString &name, const QString &usage, CommandHandler run);
    const CommandEntry *find(const QString &name) const;
    QStringList usages() const;

private:
    QList<CommandEntry> m_entries;
    QHash<QString, int> m_index;
};

// The areas' commands (one file each).
void AddSessionCommands(CommandTable &table);  // Commands_Session.cpp: ping, help, state, status, waits, boxes, sounds, quit
void AddChatCommands(CommandTable &table);     // Commands_Chat.cpp: chat, book, call, hangup, say, action
void AddUserCommands(CommandTable &table);     // Commands_Users.cpp: users, select, ring, profile, bye, surf
void AddRoomCommands(CommandTable &table);     // Commands_Rooms.cpp: invite, invitation, accept, decline, room-*
void AddTransferCommands(CommandTable &table); // Commands_Transfer.cpp: offer, file prompts, picture, notes

// What the copy was started with (nox_copy's command line).
struct CopyOptions {
    QString dataFolder;      // absolute, ending in "/"
    QString userName;
    QString email;
    QString password;
    QString city;
    QString country;
    QString interests;
    QString nameServerIP;
    int nameServerPort = 0;
    int sendTimeout = 5;
    QString browser;         // the external browser program ("" = none)
};

class Copy {
public:
    Copy(CopyOptions options, MsgBoxScript &boxes, RecordingSoundPlayer &sounds);

    const CopyOptions &options() const { return m_options; }
    NoxForm *form() const;
    MsgBoxScript &boxes() { return m_boxes; }
    RecordingSoundPlayer &sounds() { return m_sounds; }

    // Runs one command line (without its id) and gives its answer.
    Reply run(const QString &line);
    const CommandTable &table() const { return m_table; }

    // ---- Helpers for the commands ----
    // Clicks a button the way a user does; refuses a button the user could not click.
    Reply click(QAbstractButton *button, const QString &what);
    // Lets the program run until done() or the seconds have passed.
    static bool waitFor(const std::function<bool()> &done, double seconds);
    // The first visible top-level window of the class ("nox::InputForm"), else nullptr.
    static QWidget *visibleWindow(const char *className);
    static QList<QWidget *> visibleWindows(const char *className);
    // Runs act on the first visible window of the class that shows up within the seconds (it
    // may be one that opens inside the click that follows). The act runs once at most.
    // The returned watch can be stopped early (stopWatch), so that an act meant for a window that
    // never came cannot hit a later window of the same class.
    static QPointer<QObject> whenVisible(const char *className, std::function<void(QWidget *)> act, double seconds);
    static void stopWatch(const QPointer<QObject> &watch);
    // A window's control by its name, of the wanted type.
    template <class T>
    static T *control(QWidget *window, const char *name)
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    // The text a text control shows (plain text box, rich text box, line edit, label, combo box).
    static QString textOf(QWidget *control);

    // The main window's user list: the item names (marks cut off) and whether each is present.
    QStringList userNames() const;
    // Selects exactly these users in the main window's list, with the mouse. "" when done,
    // else the reason.
    QString selectUsers(const QStringList &names);

    // The status pane and the discussion pane as the user sees them (CR LF line ends).
    QString statusText() const;
    QString discussionText() const;

    // The program is to end after this command's answer.
    void requestQuit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

private:
    CopyOptions m_options;
    MsgBoxScript &m_boxes;
    RecordingSoundPlayer &m_sounds;
    CommandTable m_table;
    bool m_quit = false;
};

// Splits "alice,bob" (or "alice, bob") into names.
QStringList SplitNames(const QString &text);

} // namespace nox::e2e
