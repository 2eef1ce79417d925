#pragma once
// The line protocol between the end-to-end harness and the processes it drives (a copy of the
// program, the scripted name server): one command a line on stdin, one answer a line on stdout,
// "OK" or "ERR" followed by a blank and the answer's text.
//
// Texts that span lines (the status pane, the discussion) travel escaped on one line: "\\" for a
// backslash, "\r", "\n" and "\t" for those characters and "\xHH" for the other control characters.
//
// A command may start with an id "#<digits> "; its answer then starts with the same id, so a
// late answer to an earlier command can never be taken for the answer to the next one.
#include <QString>
#include <QStringList>

namespace nox::e2e {

inline QString EscapeLine(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

inline QString UnescapeLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[++i];
        switch (n.unicode()) {
        case '\\': out += u'\\'; break;
        case 'r': out += u'\r'; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'x': {
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok && i + 2 < text.size()) {
                out += QChar(v);
                i += 2;
            } else {
                out += QLatin1String("\\x");
            }
            break;
        }
        default:
            out += u'\\';
            out += n;
        }
    }
    return out;
}

// Splits "#12 rest" into the id ("#12") and the rest; no id: "" and the whole line.
inline QString TakeCommandId(QString &line)
{
    if (!line.startsWith(u'#'))
        return QString();
    qsizetype end = 1;
    while (end < line.size() && line[end].isDigit())
        ++end;
    if (end == 1 || end >= line.size() || line[end] != u' ')
        return QString();
    const QString id = line.left(end);
    line = line.mid(end + 1);
    return id;
}

// The words of a command line and the text that follows a given number of words, blanks kept.
class CommandArgs {
public:
    explicit CommandArgs(const QString &line) : m_line(line)
    {
        m_words = line.split(u' ', Qt::SkipEmptyParts);
    }
    const QString &line() const { return m_line; }
    const QStringList &words() const { return m_words; }
    int count() const { return int(m_words.size()); }
    QString word(int i) const { return m_words.value(i); }
    // The text after the first n words (blanks between the later words kept as typed).
    QString rest(int n) const
    {
        qsizetype pos = 0;
        for (int i = 0; i < n; ++i) {
            while (pos < m_line.size() && m_line[pos] == u' ')
                ++pos;
            while (pos < m_line.size() && m_line[pos] != u' ')
                ++pos;
        }
        if (pos < m_line.size() && m_line[pos] == u' ')
            ++pos;
        return m_line.mid(pos);
    }
    // "<words...> <text> <seconds>": the text between the first n words and a last word that
    // reads as seconds. False when the last word is not a number or no text is left.
    bool textAndSeconds(int n, QString *text, double *seconds) const
    {
        if (count() < n + 2)
            return false;
        bool ok = false;
        const double s = m_words.last().toDouble(&ok);
        if (!ok || s < 0)
            return false;
        QString t = rest(n);
        t.chop(m_words.last().size());
        if (t.endsWith(u' '))
            t.chop(1);
        if (t.isEmpty())
            return false;
        *text = t;
        *seconds = s;
        return true;
    }

private:
    QString m_line;
    QStringList m_words;
};

} // namespace nox::e2e
