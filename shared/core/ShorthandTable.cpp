/*
 * Turns the list of shorthand texts into the dictionary file and back, and cuts one text into its
 * three parts. Loading parses the file into ShorthandTable and saving formats the given texts;
 * both rebuild the table from empty and then set ShorthandCount from its size, so the two globals
 * stay in step. The part functions work on the text they are given and touch neither the table nor
 * the file.
 */
#include "shared/core/ShorthandTable.h"

#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

namespace nox {
namespace {
QString filePath() { return BaseFolder + QStringLiteral("nxefiles/shorthnd.nxl"); }
const QString Separator = QStringLiteral(" | ");
} // namespace

QString FormatShorthandFile(const QStringList &texts)
{
    QString out;
    for (const QString &t : texts) {
        out += t;
        // The CR ends the text's last line, so the terminator stands on a line of its own, the
        // form ParseShorthandFile compares with.
        out += u'\r';
        out += ShorthandTerminator;
        out += QLatin1String(CrLf);
    }
    return out;
}

QStringList ParseShorthandFile(const QString &fileText)
{
    QStringList entries;
    QStringList collected;
    for (const QString &line : textfiles::splitLines(fileText)) {
        if (line != ShorthandTerminator) {
            collected.append(line);
            continue;
        }
        QString text = collected.join(QLatin1String(CrLf));
        qsizetype end = text.size();
        // Line breaks at the end of an entry are dropped; those inside it stay, as CR LF. Two
        // terminators in a row give an empty entry.
        while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n'))
            --end;
        text.truncate(end);
        entries.append(text);
        collected.clear();
    }
    return entries; // lines after the last "~@~@" form no entry
}

void LoadShorthandTable()
{
    ShorthandTable.clear();
    textfiles::touch(filePath());
    // A failed read leaves the table empty and the count at 0.
    if (const auto text = textfiles::readAll(filePath())) {
        for (const QString &t : ParseShorthandFile(*text))
            ShorthandTable.append(ShorthandEntry{QString(), t});
    }
    ShorthandCount = int(ShorthandTable.size());
}

bool SaveShorthandTable(const QStringList &texts)
{
    ShorthandTable.clear();
    for (const QString &t : texts)
        ShorthandTable.append(ShorthandEntry{QString(), t});
    ShorthandCount = int(ShorthandTable.size());
    return textfiles::writeAll(filePath(), FormatShorthandFile(texts));
}

QString DefaultShorthandEntry()
{
    return QStringLiteral(
               "greet | {\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 "
               "Symbol;}{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Arial;}{\\f4\\fnil\\fprq2 MS Sans Serif;}{\\f5\\fnil "
               "Times New Roman;}}")
        + QStringLiteral("{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green255\\blue255;"
                         "\\red255\\green255\\blue255;}")
        + QStringLiteral("\\deflang1033\\pard\\plain\\f5\\fs24\\cf2\\b\\i Hello!  \\plain\\f5\\fs24\\cf1\\b Welcome To "
                         "My NoxTalk System!\\plain\\f0\\fs24\\cf3\\b")
        + QStringLiteral("\\par } | Hello!  Welcome To My NoxTalk System!");
}

QString ShorthandExpression(const QString &text)
{
    const int p = InStr(text, Separator);
    return p == 0 ? text : Left(text, p - 1);
}

QString ShorthandRichText(const QString &text)
{
    const int p = InStr(text, Separator);
    if (p == 0)
        return QString();
    const int q = InStr(text, Separator, p + 3);
    // In "greet | R | P" p is 6 and q is 10, so the length is 10 - 6 - 3 = 1 and the result is
    // "R".
    return q == 0 ? Mid(text, p + 3) : Mid(text, p + 3, q - p - 3);
}

QString ShorthandPlainText(const QString &text)
{
    const int p = InStr(text, Separator);
    if (p == 0)
        return QString();
    const int q = InStr(text, Separator, p + 3);
    // A third separator stays part of the plain text.
    return q == 0 ? QString() : Mid(text, q + 3);
}

} // namespace nox
