// The copy's own commands: what it shows (status and discussion panes, state of the chat
// buttons, message boxes, sounds), bounded waits for a text to appear, and the end.
#include <QDateTime>
#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "chat/NoxForm.h"
#include "chat/core/ChatClient.h"
#include "e2e/copy/Copy.h"
#include "host/NoxCForm.h"
#include "platform/msgbox.h"
#include "platform/sound.h"

namespace nox::e2e {

namespace {

Reply ping(Copy &, const CommandArgs &) { return Reply::Ok(QStringLiteral("pong")); }

Reply help(Copy &copy, const CommandArgs &)
{
    return Reply::Ok(EscapeLine(copy.table().usages().join(u'\n')));
}

// "host=on socket=on connect=<caption> switch=<caption> title=<caption>"
Reply state(Copy &copy, const CommandArgs &)
{
    NoxForm *f = copy.form();
    NoxCForm *host = HostWindow();
    const bool listening = host && host->service().isListening();
    return Reply::Ok(QStringLiteral("host=%1 socket=%2 connect=%3 switch=%4 title=%5")
                         .arg(listening ? "on" : "off", f->IPPort1->isEstablished() ? "on" : "off",
                              EscapeLine(f->ComConnect->text()).replace(u' ', u'_'),
                              EscapeLine(f->Command5->text()).replace(u' ', u'_'),
                              EscapeLine(f->windowTitle()).replace(u' ', u'_')));
}

Reply status(Copy &copy, const CommandArgs &) { return Reply::Ok(EscapeLine(copy.statusText())); }

Reply discussion(Copy &copy, const CommandArgs &) { return Reply::Ok(EscapeLine(copy.discussionText())); }

// wait-<pane> <text> <seconds>: OK with the pane once it holds the text, ERR with it otherwise.
Reply waitPane(const CommandArgs &args, const std::function<QString()> &pane, const char *usage)
{
    QString text;
    double seconds = 0;
    if (!args.textAndSeconds(1, &text, &seconds))
        return Reply::Err(QStringLiteral("usage: ") + QLatin1String(usage));
    if (Copy::waitFor([&] { return pane().contains(text); }, seconds))
        return Reply::Ok(EscapeLine(pane()));
    return Reply::Err(QStringLiteral("timed out waiting for \"%1\": %2").arg(text, EscapeLine(pane())));
}

Reply waitStatus(Copy &copy, const CommandArgs &args)
{
    return waitPane(args, [&copy] { return copy.statusText(); }, "wait-status <text> <seconds>");
}

Reply waitDiscussion(Copy &copy, const CommandArgs &args)
{
    return waitPane(args, [&copy] { return copy.discussionText(); }, "wait-discussion <text> <seconds>");
}

// boxes [clear]: the texts of the message boxes shown so far, one a line.
Reply boxes(Copy &copy, const CommandArgs &args)
{
    if (args.word(1) == QLatin1String("clear")) {
        copy.boxes().clear();
        return Reply::Ok();
    }
    QStringList texts;
    for (const MsgBoxCall &c : copy.boxes().calls())
        texts << c.text;
    return Reply::Ok(EscapeLine(texts.join(u'\n')));
}

// answer-box <ok|cancel|yes|no|retry|ignore|abort>: how the next message box is answered
// (unanswered boxes take their default button).
Reply answerBox(Copy &copy, const CommandArgs &args)
{
    static const QHash<QString, MsgResult> answers = {
        {QStringLiteral("ok"), MsgResult::OK},       {QStringLiteral("cancel"), MsgResult::Cancel},
        {QStringLiteral("yes"), MsgResult::Yes},     {QStringLiteral("no"), MsgResult::No},
        {QStringLiteral("retry"), MsgResult::Retry}, {QStringLiteral("ignore"), MsgResult::Ignore},
        {QStringLiteral("abort"), MsgResult::Abort},
    };
    const auto it = answers.constFind(args.word(1).toLower());
    if (it == answers.cend())
        return Reply::Err(QStringLiteral("usage: answer-box ok|cancel|yes|no|retry|ignore|abort"));
    copy.boxes().answer(*it);
    return Reply::Ok();
}

// answer-input <text>: the text the next input box is answered with.
Reply answerInput(Copy &copy, const CommandArgs &args)
{
    copy.boxes().answerInput(args.rest(1));
    return Reply::Ok();
}

// sounds [clear]: the wave files played so far (file names), then "beeps=<n>".
Reply sounds(Copy &copy, const CommandArgs &args)
{
    RecordingSoundPlayer &player = copy.sounds();
    if (args.word(1) == QLatin1String("clear")) {
        player.played.clear();
        player.beeps = 0;
        return Reply::Ok();
    }
    QStringList names;
    for (const QString &path : player.played)
        names << path.section(u'/', -1);
    return Reply::Ok(QStringLiteral("beeps=%1 %2").arg(player.beeps).arg(EscapeLine(names.join(u'\n'))));
}

// wait-sound <file name> <seconds>
Reply waitSound(Copy &copy, const CommandArgs &args)
{
    QString name;
    double seconds = 0;
    if (!args.textAndSeconds(1, &name, &seconds))
        return Reply::Err(QStringLiteral("usage: wait-sound <file name> <seconds>"));
    RecordingSoundPlayer &player = copy.sounds();
    auto played = [&] {
        for (const QString &path : player.played) {
            if (path.section(u'/', -1).compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (Copy::waitFor(played, seconds))
        return Reply::Ok();
    return Reply::Err(QStringLiteral("timed out; played: ") + sounds(copy, CommandArgs(QStringLiteral("sounds"))).text);
}

// The frames the chat socket received, in order, each as "<ms> <word>" (the clock's last five
// digits of milliseconds, to see delays; the user-list words with their payloads). Recorded from
// the start for failure messages; the record changes nothing the program does with the frames.
QStringList &receivedWords()
{
    static QStringList words;
    return words;
}

// received: those words, one a line.
Reply received(Copy &, const CommandArgs &) { return Reply::Ok(EscapeLine(receivedWords().join(u'\n'))); }

// exit: answers, then File > Exit is chosen in the main window (from the event loop, inside
// whatever the program is doing); its shut-down ends the program, with no time limit of its own.
Reply exitProgram(Copy &copy, const CommandArgs &)
{
    QPointer<NoxForm> form(copy.form());
    QTimer::singleShot(1, Qt::PreciseTimer, form, [form] {
        if (form && form->MenuFileExit->isEnabled())
            form->MenuFileExit->trigger();
    });
    return Reply::Ok(QStringLiteral("bye"));
}

// quit: answers, then the main window is closed as by its close box and the program ends.
Reply quit(Copy &copy, const CommandArgs &)
{
    copy.requestQuit();
    return Reply::Ok(QStringLiteral("bye"));
}

} // namespace

void AddSessionCommands(CommandTable &t)
{
    t.add("ping", "ping", ping);
    t.add("help", "help", help);
    t.add("state", "state", state);
    t.add("status", "status", status);
    t.add("discussion", "discussion", discussion);
    t.add("wait-status", "wait-status <text> <seconds>", waitStatus);
    t.add("wait-discussion", "wait-discussion <text> <seconds>", waitDiscussion);
    t.add("boxes", "boxes [clear]", boxes);
    t.add("answer-box", "answer-box ok|cancel|yes|no|retry|ignore|abort", answerBox);
    t.add("answer-input", "answer-input <text>", answerInput);
    t.add("sounds", "sounds [clear]", sounds);
    t.add("wait-sound", "wait-sound <file name> <seconds>", waitSound);
    t.add("received", "received", received);
    t.add("quit", "quit", quit);
    t.add("exit", "exit", exitProgram);
    if (NoxForm *f = MainFormIfLoaded()) {
        f->chatClient().setEchoFilter([](const Frame &frame) {
            receivedWords() << QString::number(QDateTime::currentMSecsSinceEpoch() % 100000) + u' ' + (frame.word == QLatin1String("NOX_LIST") || frame.word == QLatin1String("NOX_WHON") ? frame.word + u' ' + frame.payload : frame.word);
            return false;
        });
    }
}

} // namespace nox::e2e
