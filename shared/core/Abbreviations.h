#pragma once
// The fixed table of chat abbreviations ("BRB", "LOL", ...) and the action text each stands for.
// The client uses it for actions typed in rich-text mode; the host applies it to the plain lines
// it relays, so both ends turn the same shorthand into the same action.
#include <QString>
#include <optional>

namespace nox {

// copy = text as it came; when the whole text (letter case ignored) is an abbreviation key, text
// becomes the key's action text, otherwise it stays as it is. Callers detect a hit by comparing
// the two. A text with a leading or trailing blank, or with other words, is no abbreviation.
void ExpandAbbreviation(QString &text, QString &copy);

// The action text for a whole-text abbreviation, or nothing.
std::optional<QString> AbbreviationAction(const QString &text);

} // namespace nox
