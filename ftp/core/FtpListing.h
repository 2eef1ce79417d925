#pragma once
// The FTP window's text rules, free of widgets: reading a line of a server's listing, the byte
// count of a transfer's start reply, the shortened path labels and the local extended listing.
#include <QDateTime>
#include <QString>

namespace nox {

struct ListingEntry {
    enum Kind { None, Folder, File };
    Kind kind = None;
    QString name;
};

// One line of a remote listing. A folder line starts with "d" (either case) or holds "<dir>";
// anything else is a file line. The name is everything after the eighth field of the Unix long
// format (with " -> target" cut from link lines), everything after the third field of the DOS
// format, else the last word. Folders other than "." and ".." are entries; files only when their
// name holds a "." (names without one appear only in the extended listing). A name that is not a
// bare file name (see IsBareFileName) gives no entry: it never becomes a path.
ListingEntry ParseListingLine(const QString &line);

// A name that may be joined to a folder: not empty, not "." or "..", and without "/", "\", NUL
// or any other control character.
bool IsBareFileName(const QString &name);

// The byte count of a "150" reply: the decimal digits right before " bytes" (case ignored);
// empty when the character before " bytes" is not a digit; current when the reply has no
// " bytes", does not start with "150", or is digits all the way back to its start.
QString ExpectedSizeFromReply(const QString &reply, const QString &current);

// A path for a folder label: at most 40 characters shown whole; longer, the text up to and
// including the first separator, "... ", and the text from the last separator, where a separator
// in the first position is not taken as the last (the tail is then the whole path).
QString ShowPathText(const QString &path, QChar separator, int limit = 40);

// The local extended listing: one file's line (name and size joined by dots over 30 columns,
// four blanks, the modification time, CR LF) and the closing total line.
QString ExtendedFileLine(const QString &name, qint64 size, const QDateTime &modified);
QString ExtendedTotalLine(qint64 files, qint64 bytes);

// The text of a percentage label: the whole part of 100 * done / total, then "%".
QString PercentText(qint64 done, qint64 total);

} // namespace nox
