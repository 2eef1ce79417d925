#pragma once
// Single-byte text at every file and socket boundary: Windows-1252, one byte per character, so that
// lengths and positions are the same on both sides of the boundary.
#include <QByteArray>
#include <QString>

namespace nox {

// Every byte maps to one character; the five bytes Windows-1252 leaves undefined map to the code
// point of the same value, so any byte string round-trips through QString unchanged.
QString fromAnsi(const QByteArray &bytes);
QString fromAnsi(const char *data, qsizetype size);

// A character with no byte in Windows-1252 becomes "?".
QByteArray toAnsi(const QString &text);

// The byte a single character maps to, or '?' when it has none.
char toAnsiChar(QChar c);

} // namespace nox
