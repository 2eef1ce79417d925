#pragma once
// Plain text settings files: single-byte text, lines ended by CR LF on writing; on reading a line
// ends at CR LF, a lone CR or a lone LF. Whole-file rewrites go through a save file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace nox::textfiles {

// Splits text into lines at CR LF, CR or LF. A final line without an end is kept; a text that
// ends with a line end gives no empty last line.
QStringList splitLines(const QString &text);

// CR LF and lone CR become LF (what text boxes hold); and back: every LF becomes CR LF.
QString ToLf(const QString &text);
QString ToCrLf(const QString &text);

// The lines of a file; nullopt when it cannot be opened.
std::optional<QStringList> readLines(const QString &path);
// The whole file as text; nullopt when it cannot be opened.
std::optional<QString> readAll(const QString &path);

// Replaces the file with these lines, each followed by CR LF; the old file survives a failure.
bool writeLines(const QString &path, const QStringList &lines);
// Replaces the file with exactly this text (no line ends added).
bool writeAll(const QString &path, const QString &text);
// Appends one line and CR LF, creating the file when missing.
bool appendLine(const QString &path, const QString &line);

// Creates an empty file when none exists (like opening it for appending); true when the file
// exists afterwards and can be written.
bool touch(const QString &path);

} // namespace nox::textfiles
