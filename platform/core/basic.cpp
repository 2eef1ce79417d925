/*
 * Cuts, searches, parses and pads text with 1-based positions on top of Qt's 0-based calls, so an
 * argument out of range is clamped or gives an empty or zero result. The functions keep no state;
 * Trim combines the two one-sided trims, and ValInt and ValFitsInt16 build on Val, the number
 * parser.
 */
#include "platform/core/basic.h"

#include <cmath>
#include <limits>

namespace nox {

QString LTrim(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    return s.mid(i);
}

QString RTrim(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

QString Trim(const QString &s)
{
    return LTrim(RTrim(s));
}

int InStr(const QString &hay, const QString &needle, int start)
{
    if (start < 1)
        start = 1;
    if (start > hay.size() + 1)
        return 0;
    // A start of size + 1 passes the check above but lies past the last character, so an empty
    // needle gives 0 there: in "abc", start 3 gives 3 and start 4 gives 0.
    if (needle.isEmpty())
        return start <= hay.size() ? start : 0;
    const qsizetype at = hay.indexOf(needle, start - 1);
    return at < 0 ? 0 : int(at) + 1;
}

int InStrRev(const QString &hay, const QString &needle)
{
    if (needle.isEmpty())
        return hay.size();
    const qsizetype at = hay.lastIndexOf(needle);
    return at < 0 ? 0 : int(at) + 1;
}

QString Mid(const QString &s, int start, int length)
{
    if (start < 1)
        start = 1;
    if (start > s.size())
        return {};
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString Left(const QString &s, int length)
{
    return length <= 0 ? QString() : s.left(length);
}

QString Right(const QString &s, int length)
{
    return length <= 0 ? QString() : s.right(length);
}

double Val(const QString &s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && (s.at(i) == u' ' || s.at(i) == u'\t'))
            ++i;
    };
    skipBlanks();
    if (i + 1 < n && s.at(i) == u'&' && (s.at(i + 1) == u'H' || s.at(i + 1) == u'h')) {
        i += 2;
        long long v = 0;
        bool any = false;
        while (i < n) {
            const int d = QChar(s.at(i)).isDigit() ? s.at(i).unicode() - '0'
                          : (s.at(i).toLower() >= u'a' && s.at(i).toLower() <= u'f')
                              ? s.at(i).toLower().unicode() - 'a' + 10
                              : -1;
            if (d < 0)
                break;
            any = true;
            // Further digits are still consumed but no longer added, so a long hex run cannot
            // overflow v.
            if (v < (1LL << 48))
                v = v * 16 + d;
            ++i;
        }
        return any ? double(v) : 0.0;
    }
    bool negative = false;
    if (i < n && (s.at(i) == u'-' || s.at(i) == u'+')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    double value = 0;
    bool any = false;
    while (i < n && s.at(i) >= u'0' && s.at(i) <= u'9') {
        value = value * 10 + (s.at(i).unicode() - '0');
        any = true;
        ++i;
    }
    if (i < n && s.at(i) == u'.') {
        ++i;
        double scale = 0.1;
        while (i < n && s.at(i) >= u'0' && s.at(i) <= u'9') {
            value += (s.at(i).unicode() - '0') * scale;
            scale /= 10;
            // A digit after the point is enough, so "-.5" reads as -0.5 while "-." is 0.
            any = true;
            ++i;
        }
    }
    if (!any)
        return 0.0;
    return negative ? -value : value;
}

long long ValInt(const QString &s)
{
    const double v = std::trunc(Val(s));
    // The largest long long rounds up to 2^63 as a double, so >= catches a value the cast below
    // could not hold.
    if (v >= double(std::numeric_limits<long long>::max()))
        return std::numeric_limits<long long>::max();
    if (v <= double(std::numeric_limits<long long>::min()))
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

bool ValFitsInt16(const QString &s)
{
    // Halves go to the even neighbour in the default rounding mode: 32767.5 becomes 32768 and is
    // out, -32768.5 becomes -32768 and fits.
    const double v = std::nearbyint(Val(s));
    return v >= -32768.0 && v <= 32767.0;
}

QString Str(long long n)
{
    return n < 0 ? QString::number(n) : u' ' + QString::number(n);
}

QString FixWidth(const QString &s, int width)
{
    if (s.size() >= width)
        return s.left(width);
    return s + QString(width - s.size(), u' ');
}

QString HoursMinutes(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long long h = seconds / 3600;
    const long long m = (seconds % 3600) / 60;
    // 90061 seconds give h = 25 and m = 61 / 60 = 1, so "25:01"; two digits are a minimum, and 100
    // hours print as "100:00".
    return QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0'));
}

} // namespace nox
