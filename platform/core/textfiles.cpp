/*
 * Moves text between files and strings through the toAnsi and fromAnsi conversions. The line
 * functions are built on the whole-file ones: readLines splits what readAll returns, and
 * writeLines joins its lines and passes them to writeAll. appendLine and touch open the real file
 * directly instead of a save file.
 */
#include "platform/core/textfiles.h"

#include "platform/core/ansi.h"

#include <QFile>
#include <QSaveFile>

namespace nox::textfiles {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines and not an empty one
            // between them.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString ToLf(const QString &text)
{
    QString t = text;
    // The pairs must go first; replacing lone CRs first would turn each CR LF into two LFs.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString ToCrLf(const QString &text)
{
    // Going through LF first keeps an existing CR LF from growing into CR CR LF.
    QString t = ToLf(text);
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

std::optional<QString> readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromAnsi(f.readAll());
}

std::optional<QStringList> readLines(const QString &path)
{
    auto all = readAll(path);
    if (!all)
        return std::nullopt;
    return splitLines(*all);
}

bool writeAll(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray b = toAnsi(text);
    if (f.write(b) != b.size()) {
        // Dropping the temporary file here leaves the old file as it was.
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return writeAll(path, text);
}

bool appendLine(const QString &path, const QString &line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray b = toAnsi(line) + "\r\n";
    return f.write(b) == b.size();
}

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append);
}

} // namespace nox::textfiles
