#pragma once
// The string habits the program's logic is written in: 1-based positions, blank-only trimming,
// and functions that never throw on out-of-range arguments.
#include <QString>
#include <QTime>

namespace nox {

inline constexpr auto CrLf = "\r\n";

// Removes leading and trailing blanks (space characters only; tabs and line ends stay).
QString Trim(const QString &s);
QString LTrim(const QString &s);
QString RTrim(const QString &s);

// 1-based position of needle in hay, searching from start (1-based); 0 when not found.
// An empty needle is found at start when start is within the text (as the old runtime did).
int InStr(const QString &hay, const QString &needle, int start = 1);
// 1-based position of the last needle in hay; 0 when not found.
int InStrRev(const QString &hay, const QString &needle);

// Substring from the 1-based start, at most length characters (length < 0: to the end).
QString Mid(const QString &s, int start, int length = -1);
QString Left(const QString &s, int length);
QString Right(const QString &s, int length);

// The leading number of a text: blanks are skipped, then an optional sign, digits and an optional
// fraction; " 12abc" is 12, "abc" is 0. Hex "&H" prefixes are read too.
double Val(const QString &s);
// Val() as a whole number, truncated toward zero and clamped to the range of long long.
long long ValInt(const QString &s);
// Whether Val(s) fits a signed 16-bit integer once rounded.
bool ValFitsInt16(const QString &s);

// A number as the old runtime printed it: a leading blank when not negative.
QString Str(long long n);

// Pads with blanks or cuts to exactly width characters.
QString FixWidth(const QString &s, int width);

// "hh:mm" for a count of seconds (hours are not wrapped at 24).
QString HoursMinutes(long long seconds);

} // namespace nox
