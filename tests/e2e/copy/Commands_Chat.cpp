// The chat's commands: the chat switch, the address book entry a call picks from, calling a
// user and hanging up, and typing lines into the composing pane.
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "chat/NoxForm.h"
#include "e2e/copy/Copy.h"
#include "host/NoxCForm.h"
#include "platform/core/basic.h"
#include "platform/msgbox.h"
#include "platform/richtext.h"
#include "shared/InputForm.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

namespace nox::e2e {

namespace {

const QString kDisconnectCaption = QStringLiteral("&Disconnect");

bool hostListening()
{
    NoxCForm *host = HostWindow();
    return host && host->service().isListening();
}

// The own host's answer to a logon: "<own name>'s System - Ready."
QString ownReadyLine()
{
    return Trim(OwnProfile.UserName) + QStringLiteral("'s System - Ready.");
}

int ownReadyCount(Copy &copy)
{
    return int(copy.statusText().count(ownReadyLine()));
}

// The last lines of the status pane, for the reason of a failure.
QString statusTail(Copy &copy, int lines = 6)
{
    QStringList all = copy.statusText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return EscapeLine(all.join(u'\n'));
}

QString boxesSince(Copy &copy, qsizetype from)
{
    QStringList texts;
    const auto &calls = copy.boxes().calls();
    for (qsizetype i = from; i < calls.size(); ++i)
        texts << calls[i].text;
    return EscapeLine(texts.join(u'\n'));
}

double logonSeconds() { return double(SendTimeout) * 2 + 3; }

// chat on|off: the chat switch "Nox&Talk" / "C&hat Off". On: OK once the own host answered the
// logon with its ready line.
Reply chat(Copy &copy, const CommandArgs &args)
{
    NoxForm *f = copy.form();
    const QString want = args.word(1);
    if (want == QLatin1String("on")) {
        if (hostListening() && f->IPPort1->isEstablished())
            return Reply::Ok(QStringLiteral("already on"));
        const int before = ownReadyCount(copy);
        Reply r = copy.click(f->Command5, QStringLiteral("the chat switch"));
        if (!r.ok)
            return r;
        if (!Copy::waitFor([&] { return ownReadyCount(copy) > before; }, logonSeconds()))
            return Reply::Err(QStringLiteral("no ready line from the own host: ") + statusTail(copy));
        return Reply::Ok(QStringLiteral("on"));
    }
    if (want == QLatin1String("off")) {
        if (!hostListening())
            return Reply::Ok(QStringLiteral("already off"));
        Reply r = copy.click(f->Command5, QStringLiteral("the chat switch"));
        if (!r.ok)
            return r;
        if (!Copy::waitFor([] { return !hostListening(); }, 5))
            return Reply::Err(QStringLiteral("the host still listens: ") + statusTail(copy));
        return Reply::Ok(QStringLiteral("off"));
    }
    return Reply::Err(QStringLiteral("usage: chat on|off"));
}

// book <email> [user name]: puts the address into the general address group (the list the
// connect prompt offers), as the user would have done in the address book.
Reply book(Copy &, const CommandArgs &args)
{
    const QString email = args.word(1);
    if (email.isEmpty())
        return Reply::Err(QStringLiteral("usage: book <email> [user name]"));
    QList<AddressRecord> group = ReadAddressGroup(0);
    for (const AddressRecord &a : group) {
        if (Trim(a.Email) == email)
            return Reply::Ok(QStringLiteral("already in the book"));
    }
    AddressRecord entry;
    entry.Email = email;
    entry.UserName = args.rest(2);
    group.append(entry);
    if (!WriteAddressGroup(0, group))
        return Reply::Err(QStringLiteral("the address group could not be written"));
    return Reply::Ok();
}

// call <email>: "&Connect To A User...", picks the address in the prompt and presses OK; OK once
// the other user's host admitted the logon.
Reply call(Copy &copy, const CommandArgs &args)
{
    NoxForm *f = copy.form();
    const QString email = args.word(1);
    if (email.isEmpty())
        return Reply::Err(QStringLiteral("usage: call <email>"));
    if (f->ComConnect->text() == kDisconnectCaption)
        return Reply::Err(QStringLiteral("already in a call (hang up first)"));
    auto pickFailed = std::make_shared<QString>();
    auto prompted = std::make_shared<bool>(false);
    Copy::whenVisible("nox::InputForm", [email, pickFailed, prompted](QWidget *w) {
        auto *prompt = static_cast<InputForm *>(w);
        *prompted = true;
        const int index = prompt->TextHostName->findText(email, Qt::MatchExactly);
        if (index < 0) {
            QStringList offered;
            for (int i = 0; i < prompt->TextHostName->count(); ++i)
                offered << prompt->TextHostName->itemText(i);
            *pickFailed = QStringLiteral("the prompt does not offer %1 (offers: %2; use \"book\" first)")
                              .arg(email, offered.join(QStringLiteral(", ")));
            QTest::mouseClick(prompt->Command1, Qt::LeftButton);
            return;
        }
        prompt->TextHostName->setCurrentIndex(index);
        QTest::mouseClick(prompt->ComOkay, Qt::LeftButton);
    }, 5);
    const qsizetype boxesBefore = copy.boxes().calls().size();
    Reply r = copy.click(f->ComConnect, QStringLiteral("the connect button"));
    if (!r.ok)
        return r;
    if (!*prompted)
        return Reply::Err(QStringLiteral("no connect prompt came up"));
    if (!pickFailed->isEmpty())
        return Reply::Err(*pickFailed);
    if (f->ComConnect->text() != kDisconnectCaption)
        return Reply::Err(QStringLiteral("not connected; boxes: %1; status: %2").arg(boxesSince(copy, boxesBefore), statusTail(copy)));
    return Reply::Ok(QStringLiteral("connected ") + PeerAddress);
}

// hangup: "&Disconnect"; OK once the own host admitted the client again.
Reply hangup(Copy &copy, const CommandArgs &)
{
    NoxForm *f = copy.form();
    if (f->ComConnect->text() != kDisconnectCaption)
        return Reply::Err(QStringLiteral("not in a call"));
    const int before = ownReadyCount(copy);
    Reply r = copy.click(f->ComConnect, QStringLiteral("the connect button"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([&] { return ownReadyCount(copy) > before; }, logonSeconds()))
        return Reply::Err(QStringLiteral("not back on the own host: ") + statusTail(copy));
    return Reply::Ok();
}

// Types the text into the composing pane.
Reply typeLine(Copy &copy, const QString &text)
{
    NoxForm *f = copy.form();
    if (text.isEmpty())
        return Reply::Err(QStringLiteral("nothing to type"));
    if (!f->TextToSend->isEnabled() || !f->TextToSend->isVisible())
        return Reply::Err(QStringLiteral("the composing pane cannot be used"));
    f->TextToSend->setFocus();
    QTest::keyClicks(f->TextToSend, text);
    return Reply::Ok();
}

// say <text>: types the line and presses Enter; OK once the composing pane was emptied (sent).
Reply say(Copy &copy, const CommandArgs &args)
{
    NoxForm *f = copy.form();
    Reply r = typeLine(copy, args.rest(1));
    if (!r.ok)
        return r;
    QTest::keyClick(f->TextToSend, Qt::Key_Return);
    if (!Copy::waitFor([f] { return f->TextToSend->Text().trimmed().isEmpty(); }, 2))
        return Reply::Err(QStringLiteral("the line stayed in the composing pane: ") + EscapeLine(f->TextToSend->Text()));
    return Reply::Ok();
}

// action <text>: types the text and presses "Action".
Reply action(Copy &copy, const CommandArgs &args)
{
    NoxForm *f = copy.form();
    Reply r = typeLine(copy, args.rest(1));
    if (!r.ok)
        return r;
    return copy.click(f->ComAction, QStringLiteral("Action"));
}

} // namespace

void AddChatCommands(CommandTable &t)
{
    t.add("chat", "chat on|off", chat);
    t.add("book", "book <email> [user name]", book);
    t.add("call", "call <email>", call);
    t.add("hangup", "hangup", hangup);
    t.add("say", "say <text>", say);
    t.add("action", "action <text>", action);
}

} // namespace nox::e2e
