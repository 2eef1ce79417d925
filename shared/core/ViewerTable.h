#pragma once
// The viewer table (nxefiles/viewers.nxl): which outside program opens files of which extensions.
// A record is 400 bytes: the entry text (200, blank-padded) - the program's path, " | " and the
// extensions it opens separated by blanks, e.g. "/usr/bin/gedit | .txt .doc" - and 200 spare bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace nox {

struct ViewerEntry {
    static constexpr int RecordLength = 400;
    static constexpr int EntryWidth = 200;
    QString Entry;  // trimmed
    QString Spare;

    static ViewerEntry fromRecord(const QByteArray &record);
    QByteArray toRecord() const;
};

// ViewerTable / ViewerCount (Globals.h) from viewers.nxl; an empty table when the file is missing.
void LoadViewerTable();
// Replaces viewers.nxl with these lines (one record each) through a save file, and the table in
// memory with them whether or not the file could be written. False when the write failed.
bool SaveViewerTable(const QStringList &lines);

// The line the editor offers when the table is empty: a text editor found on the PATH (looked up
// once per run) followed by " | .txt".
QString DefaultViewerLine();

// The look-up rule shared by every caller: the extension is the text after the last "." of the
// file name, lower-cased; none (no dot, or a dot at the end) means no viewer. The first entry
// whose text after its first "|", lower-cased, lists the whole extension wins (entries separated by
// blanks, commas or semicolons, each with or without its leading "." or "*.").
// Returns the 0-based index into ViewerTable.
std::optional<int> FindViewer(const QString &fileName);

// The program of an entry: the text before its first " | " (before its first "|" when it has no
// " | "), trimmed.
QString ViewerProgram(const QString &entry);

struct ViewerStart {
    bool matched = false;  // false: no entry for this file; ViewerCommand is ""
    bool started = false;
    QString error;         // the system's text when the start failed
};

// Looks the file up and starts its viewer with the path as one argument, never through a shell.
// Sets ViewerCommand to the command line as the program shows it (program, a blank and the path in
// double quotes), or "" when no entry matched.
ViewerStart StartViewer(const QString &fileName, const QString &fullPath);

} // namespace nox
