#pragma once
// What both mail windows do with their message text: the word under the caret on a mouse press,
// and the double click that opens a web address or offers an address to the address book; and the
// buttons every mail window builds.
#include <QString>
#include <optional>

class QBoxLayout;
class QPushButton;
class QTextEdit;
class QWidget;

namespace nox {

// The word around the caret of the box (its lines counted with CR LF ends).
std::optional<QString> PickWordAtCaret(const QTextEdit *box);
// PickedAddress beginning with "http://" goes to the external browser; otherwise the address book
// is asked whether it knows it, and a known address is reported.
void MessageTextDoubleClick();

// A push button named name (found so by tests and desktop tools) that Enter does not press;
// added to row when one is given.
QPushButton *NamedButton(QWidget *parent, const char *name, const QString &caption, QBoxLayout *row = nullptr);

} // namespace nox
