/*
 * Looks up one command line in a table and runs its handler, and gives the handlers the means to
 * act on the real widgets: clicking, waiting, finding windows and reading text. The table is
 * filled once while the copy is constructed; after that, run splits each line, finds the entry by
 * its first word and passes the copy itself to the handler. Failures travel back as an error reply
 * or a non-empty reason string. Waiting lets the event loop run, so handlers, timers and window
 * watches can fire in the middle of a command.
 */
#include "e2e/copy/Copy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "chat/NoxForm.h"
#include "platform/core/wait.h"
#include "platform/msgbox.h"
#include "platform/richtext.h"
#include "platform/sound.h"

namespace nox::e2e {

void CommandTable::add(const QString &name, const QString &usage, CommandHandler run)
{
    // Adding a known name again replaces its entry in place, so the positions held in the index
    // stay right and usages() keeps its order.
    if (m_index.contains(name)) {
        m_entries[m_index.value(name)] = {name, usage, std::move(run)};
        return;
    }
    // The position is taken before the append: with three entries stored, the new one gets index
    // 3, which is where the append puts it.
    m_index.insert(name, int(m_entries.size()));
    m_entries.append({name, usage, std::move(run)});
}

// The pointer refers into the entry list, so it holds only until the next add; an unknown name
// gives nullptr.
const CommandEntry *CommandTable::find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[*it];
}

QStringList CommandTable::usages() const
{
    QStringList out;
    for (const CommandEntry &e : m_entries)
        out << e.usage;
    return out;
}

QStringList SplitNames(const QString &text)
{
    QStringList out;
    // "alice, ,bob" splits into "alice", " " and "bob"; the blank middle part survives
    // SkipEmptyParts and is dropped only after trimming.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// The boxes and sounds are kept by reference and must outlive the copy.
Copy::Copy(CopyOptions options, MsgBoxScript &boxes, RecordingSoundPlayer &sounds)
    : m_options(std::move(options)), m_boxes(boxes), m_sounds(sounds)
{
    AddSessionCommands(m_table);
    AddChatCommands(m_table);
    AddUserCommands(m_table);
    AddRoomCommands(m_table);
    AddTransferCommands(m_table);
}

NoxForm *Copy::form() const
{
    return MainFormIfLoaded();
}

Reply Copy::run(const QString &line)
{
    const CommandArgs args(line);
    if (args.count() == 0)
        return Reply::Err(QStringLiteral("empty command"));
    const CommandEntry *entry = m_table.find(args.word(0));
    if (!entry)
        return Reply::Err(QStringLiteral("unknown command \"%1\" (try \"help\")").arg(args.word(0)));
    // Handlers such as users and select use form() without testing it, so this check has to come
    // before they run.
    if (!form() && entry->name != QLatin1String("quit") && entry->name != QLatin1String("ping"))
        return Reply::Err(QStringLiteral("the main window is gone"));
    return entry->run(*this, args);
}

// An OK means that the click was delivered, not that the button's action succeeded; callers check
// the effect themselves.
Reply Copy::click(QAbstractButton *button, const QString &what)
{
    if (!button)
        return Reply::Err(what + QStringLiteral(": no such button"));
    if (!button->isVisible())
        return Reply::Err(what + QStringLiteral(" is hidden"));
    if (!button->isEnabled())
        return Reply::Err(what + QStringLiteral(" is disabled"));
    QPointer<QAbstractButton> guard(button);
    // The button's handler may run for seconds (its waits let the program run meanwhile) and
    // returns when the user could use the window again.
    QTest::mouseClick(button, Qt::LeftButton);
    return Reply::Ok();
}

bool Copy::waitFor(const std::function<bool()> &done, double seconds)
{
    // A condition that already holds returns at once, without letting any events run.
    if (done())
        return true;
    return WaitUntil(done, seconds);
}

QList<QWidget *> Copy::visibleWindows(const char *className)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            out << w;
    }
    return out;
}

QWidget *Copy::visibleWindow(const char *className)
{
    const QList<QWidget *> all = visibleWindows(className);
    return all.isEmpty() ? nullptr : all.first();
}

// A watch that has already fired or run out leaves a null pointer once its timer is deleted, and
// both steps then do nothing. deleteLater waits for the event loop, so stop() is what ends the
// polling immediately.
void Copy::stopWatch(const QPointer<QObject> &watch)
{
    if (watch)
        watch->deleteLater();
    if (auto *timer = qobject_cast<QTimer *>(watch.data()))
        timer->stop();
}

// Polls every 20 ms from the event loop, so it also fires while a click made afterwards is still
// inside a dialog's nested loop. It must therefore be set up before that click.
QPointer<QObject> Copy::whenVisible(const char *className, std::function<void(QWidget *)> act, double seconds)
{
    auto *timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const QByteArray cls(className);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, cls, act = std::move(act), seconds] {
        // The deadline is tested first, so a window found after it is left alone.
        if (clock->elapsed() > qint64(seconds * 1000)) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget *w = visibleWindow(cls.constData());
        if (!w)
            return;
        // Stopped before act runs, because act may let events through and a live timer could then
        // call it a second time.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
    return QPointer<QObject>(timer);
}

// The first matching type decides; a widget of no listed type gives its window title, and null
// gives an empty string.
QString Copy::textOf(QWidget *control)
{
    if (!control)
        return QString();
    if (auto *box = qobject_cast<RichTextBox *>(control))
        return box->Text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        return rich->toPlainText();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    return control->windowTitle();
}

QStringList Copy::userNames() const
{
    QStringList out;
    NoxForm *f = form();
    if (!f)
        return out;
    // Each item starts with a two-character mark, so "..alice" gives "alice".
    for (int i = 0; i < f->ListUsers->count(); ++i)
        out << f->ListUsers->item(i)->text().mid(2);
    return out;
}

QString Copy::selectUsers(const QStringList &wanted)
{
    NoxForm *f = form();
    QListWidget *list = f->ListUsers;
    if (!list->isVisible() || !list->isEnabled())
        return QStringLiteral("the user list cannot be used");
    QList<QListWidgetItem *> items;
    // All names are resolved before the first click, so an unknown name leaves the selection
    // untouched.
    for (const QString &name : wanted) {
        QListWidgetItem *found = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().mid(2) == name) {
                found = list->item(i);
                break;
            }
        }
        if (!found)
            return QStringLiteral("no user \"%1\" in the list (%2)").arg(name, userNames().join(QStringLiteral(", ")));
        items << found;
    }
    auto clickItem = [list](QListWidgetItem *item, Qt::KeyboardModifiers mods) {
        // The click needs a point inside the viewport, so the item is scrolled into view before
        // its rectangle is read.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(item).center());
    };
    // In MultiSelection a plain click toggles one item, so only unselected items are clicked here
    // and surplus ones are clicked off below. In other modes the first plain click replaces the
    // old selection and Ctrl+click adds the rest.
    const bool toggles = list->selectionMode() == QAbstractItemView::MultiSelection;
    for (int i = 0; i < items.size(); ++i) {
        if (toggles) {
            if (!items[i]->isSelected())
                clickItem(items[i], Qt::NoModifier);
        } else {
            clickItem(items[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
    }
    if (toggles) {
        for (QListWidgetItem *item : list->selectedItems()) {
            if (!items.contains(item))
                clickItem(item, Qt::NoModifier);
        }
    }
    QStringList selected;
    for (QListWidgetItem *item : list->selectedItems())
        selected << item->text().mid(2);
    // Both lists are sorted because selection order does not matter. Duplicates do count:
    // "alice,alice" can never match, since the list holds an item selected at most once.
    selected.sort();
    QStringList want = wanted;
    want.sort();
    if (selected != want)
        return QStringLiteral("the list selected %1 instead").arg(selected.join(QStringLiteral(", ")));
    return QString();
}

QString Copy::statusText() const
{
    return form() ? form()->statusText() : QString();
}

QString Copy::discussionText() const
{
    return form() ? form()->TextReceive->Text() : QString();
}

} // namespace nox::e2e
