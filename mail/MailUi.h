#pragma once
// What both mail windows do with their message text: the word under the caret on a mouse press,
// and the double click that opens a web address or offers an address to the address book.
#include <QString>
#include <optional>

class QTextEdit;

namespace nox {

// The word around the caret of the box (its lines counted with CR LF ends).
std::optional<QString> PickWordAtCaret(const QTextEdit *box);
// PickedAddress beginning with "http://" goes to the external browser; otherwise the address book
// is asked whether it knows it, and a known address is reported.
void MessageTextDoubleClick();

} // namespace nox
