#pragma once
// uuencode and uudecode: the "begin <mode> <name>" / length-prefixed lines / "`" / "end" layout
// that mail programs and the classic uuencode tools exchange. Encoding writes the tools' own form
// (a "`" for a zero value, LF line ends); decoding reads LF or CR LF lines, a blank or "`" for
// zero, and lines whose trailing blanks a mailer has stripped.
//
// The name a decoded file is saved under comes from the mail, so it is cut to a bare file name
// before it touches a path.
#include <QByteArray>
#include <QString>

#include "platform/core/controlerror.h"

namespace nox::uucode {

inline constexpr int BytesPerLine = 45;

// Error numbers thrown by the file actions.
inline constexpr int NoBeginLine = 30001;
inline constexpr int BadName = 30002;
inline constexpr int FileFailed = 30003;
inline constexpr int Exists = 30004;

// The lines of an encoding, begin to end.
QByteArray Encode(const QByteArray &data, const QString &name, int mode = 0644);

// The bytes of one encoded line's payload appended to out; false for a line that is not part of
// the encoding (no valid length character).
bool DecodeLine(const char *line, qsizetype length, QByteArray &out);

// Decodes the first encoding in text; nullopt-like: ok false when no begin line is found.
struct Decoded {
    bool ok = false;
    QString name; // as written in the begin line (not yet made safe)
    QByteArray data;
};
Decoded Decode(const QByteArray &text);

// The begin line's name as a bare file name: the text after the last "/" or "\", control
// characters removed, surrounding blanks removed; "" when nothing usable is left ("." and ".."
// are not names).
QString SafeFileName(const QString &name);

// Encodes the file plainPath into encodedPath (replaced whole), naming it nameInFile.
// Throws ControlError when a file cannot be read or written.
void EncodeFile(const QString &plainPath, const QString &encodedPath, const QString &nameInFile);

// Decodes the first encoding found in encodedPath into folder (which ends in "/") under the safe
// form of its begin-line name; returns the full path of the saved file. An existing file of that
// name is replaced only when overwrite is set. Throws ControlError on failure.
QString DecodeFile(const QString &encodedPath, const QString &folder, bool overwrite = true);

} // namespace nox::uucode
