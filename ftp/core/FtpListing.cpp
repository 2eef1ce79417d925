/*
 * Turns listing lines and server replies into names and sizes, and formats the texts for the
 * labels and the local listing. ParseListingLine takes a name from nameOf, which relies on the
 * field positions from fieldsOf, and drops it unless IsBareFileName accepts it. The functions keep
 * no state between calls.
 */
#include "ftp/core/FtpListing.h"

#include <QLocale>
#include <QRegularExpression>

#include "platform/core/basic.h"

namespace nox {

namespace {

// The blank-separated fields of a line with the position each starts at.
struct Field {
    qsizetype start;
    QString text;
};
// Only blanks separate fields; a run of them counts as one. The start positions let nameOf cut a
// name from the line with its inner blanks intact.
QList<Field> fieldsOf(const QString &s)
{
    QList<Field> out;
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && s.at(i) == u' ')
            ++i;
        if (i >= s.size())
            break;
        const qsizetype start = i;
        while (i < s.size() && s.at(i) != u' ')
            ++i;
        out.append({start, s.mid(start, i - start)});
    }
    return out;
}

QString nameOf(const QString &s)
{
    static const QRegularExpression unixMode(QStringLiteral("^[-dlbcpsD][-rwxsStTlL]{9}[.+@]?$"));
    static const QRegularExpression dosDate(QStringLiteral("^\\d{1,2}-\\d{1,2}-\\d{2,4}$"));
    static const QRegularExpression dosTime(QStringLiteral("^\\d{1,2}:\\d{2}([AaPp][Mm])?$"));
    const QList<Field> f = fieldsOf(s);
    if (f.size() >= 9 && unixMode.match(f.at(0).text).hasMatch()) {
        // In "-rw-r--r-- 1 ftp ftp 120 Jan 5 10:00 my file.txt" field 8 starts at "my", and the
        // cut to the end of the line gives "my file.txt".
        QString name = s.mid(f.at(8).start);
        if (s.startsWith(u'l')) {
            const qsizetype arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        return name;
    }
    if (f.size() >= 4 && dosDate.match(f.at(0).text).hasMatch() && dosTime.match(f.at(1).text).hasMatch())
        return s.mid(f.at(3).start);
    const int blank = InStrRev(s, QStringLiteral(" "));
    if (blank == 0)
        return {};
    // blank counts from 1, so as a 0-based index it is the character after the last blank.
    return Trim(s.mid(blank));
}

} // namespace

bool IsBareFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        // The category test adds the control characters from 0x80 to 0x9F.
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

ListingEntry ParseListingLine(const QString &line)
{
    const QString s = Trim(line);
    if (s.isEmpty())
        return {};
    const bool folder = s.startsWith(u'd') || s.startsWith(u'D') || line.toLower().contains(QStringLiteral("<dir>"));
    const QString name = nameOf(s);
    if (!IsBareFileName(name))
        return {};
    // Decided before the test for a dot, so a folder "pub" is kept while a file "README" is not.
    if (folder)
        return {ListingEntry::Folder, name};
    if (!name.contains(u'.'))
        return {};
    return {ListingEntry::File, name};
}

// In "150 Opening a.txt (1234 bytes)" the walk back from " bytes" stops at "(" and gives "1234".
// In "150 bytes" it runs off the start, so the reply code is not taken for a size.
QString ExpectedSizeFromReply(const QString &reply, const QString &current)
{
    if (!reply.startsWith(QStringLiteral("150")))
        return current;
    const qsizetype p = reply.toLower().indexOf(QStringLiteral(" bytes"));
    if (p < 0)
        return current;
    qsizetype i = p - 1;
    while (i >= 0 && reply.at(i).isDigit() && reply.at(i).unicode() < 128)
        --i;
    if (i < 0)
        return current;
    return reply.mid(i + 1, p - i - 1);
}

QString ShowPathText(const QString &path, QChar separator, int limit)
{
    if (path.size() <= limit)
        return path;
    const qsizetype first = path.indexOf(separator);
    const QString head = first >= 0 ? path.left(first + 1) : QString();
    const qsizetype last = path.lastIndexOf(separator);
    // With a limit of 10, "/pub/linux/docs" becomes "/... /docs". The limit decides only whether
    // to shorten, not how long the result is.
    const QString tail = last > 0 ? path.mid(last) : path;
    return head + QStringLiteral("... ") + tail;
}

QString ExtendedFileLine(const QString &name, qint64 size, const QDateTime &modified)
{
    const QString sizeText = QString::number(size);
    // "a.txt" gets 10 dots and "1234" gets 11, 30 columns in all. qMax stops the count at zero, so
    // a longer name widens the line and is not cut.
    return name + QString(qMax<qsizetype>(0, 15 - name.size()), u'.') + QString(qMax<qsizetype>(0, 15 - sizeText.size()), u'.')
           + sizeText + QStringLiteral("    ") + QLocale().toString(modified, QLocale::ShortFormat) + QLatin1String(CrLf);
}

QString ExtendedTotalLine(qint64 files, qint64 bytes)
{
    const QString total = bytes == 0 ? QString() : QLocale().toString(bytes);
    return QLatin1String(CrLf) + Str(files) + QStringLiteral(" Files, ") + total + QStringLiteral(" Bytes.");
}

QString PercentText(qint64 done, qint64 total)
{
    // The fraction is cut, not rounded: 2 of 3 gives "66%". A total of zero or less gives "0%".
    const qint64 pct = total > 0 ? qint64(100.0 * double(done) / double(total)) : 0;
    return QString::number(pct) + u'%';
}

} // namespace nox
