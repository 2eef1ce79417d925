#pragma once
// The shorthand dictionary (nxefiles/shorthnd.nxl). Each entry is one text: the expression,
// " | ", the rich-text (RTF) form of its replacement, " | " and the plain-text form. In the file
// each entry's text (which may span lines) is followed by a CR and the line "~@~@".
#include <QString>
#include <QStringList>

namespace nox {

struct ShorthandEntry {
    QString Key;   // kept for the record layout; the key is the part of Text before its first "|"
    QString Text;
};

// The separator line that ends an entry in the file.
inline const QString ShorthandTerminator = QStringLiteral("~@~@");

// ShorthandTable / ShorthandCount (Globals.h) from shorthnd.nxl; the file is created empty when
// missing.
void LoadShorthandTable();
// Replaces shorthnd.nxl with these entry texts through a save file, and the table in memory with
// them whether or not the file could be written. False when the write failed.
bool SaveShorthandTable(const QStringList &texts);

// The file's text for these entries, and the entries read back from such a text.
QString FormatShorthandFile(const QStringList &texts);
QStringList ParseShorthandFile(const QString &fileText);

// The entry the editor offers when the dictionary is empty: "greet".
QString DefaultShorthandEntry();

// The parts of an entry's text: the expression (before the first " | "), the rich text (between
// the first and the second " | "; to the end when there is no second) and the plain text (after
// the second " | "; "" when there is none).
QString ShorthandExpression(const QString &text);
QString ShorthandRichText(const QString &text);
QString ShorthandPlainText(const QString &text);

} // namespace nox
