/*
 * Composes and takes apart the plain text of notes: a note to send becomes header lines plus body,
 * and a fetched note is framed for display, logged, and later scanned for the sender and subject
 * that a reply needs. ReplyFieldsOf depends on the "From: " and "Subject: " labels that
 * BuildNoteText writes. Fetched notes come from the shared NotesList, whose element 0 is not a
 * note.
 */
#include "chat/core/NotesCore.h"

#include <QFile>
#include <QLocale>

#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {

// The text after the first `label` up to the next line end (or the end of the text).
QString valueAfter(const QString &text, const QString &label)
{
    // The first hit counts, so a label repeated further down in a body is ignored. A missing label
    // and an empty value both give an empty string.
    const qsizetype at = text.indexOf(label);
    if (at < 0)
        return {};
    const qsizetype from = at + label.size();
    qsizetype end = from;
    while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
        ++end;
    return text.mid(from, end - from);
}

// Leaves out control characters and the chat frame's separators "~!" and "~@".
QString frameSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control)
            continue;
        if (c == QLatin1Char('~') && i + 1 < text.size()
            && (text.at(i + 1) == QLatin1Char('!') || text.at(i + 1) == QLatin1Char('@'))) {
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString NoteRule()
{
    return QString(26, QLatin1Char('*'));
}

QString NoteTimeLine(const QDateTime &when)
{
    const QLocale c = QLocale::c(); // month names and AM/PM the same on every desktop
    return QStringLiteral("Time: ") + c.toString(when.date(), QStringLiteral("dd-MMM-yyyy")) + QStringLiteral("; ")
           + c.toString(when.time(), QStringLiteral("hh:mm AP"));
}

QString BuildNoteText(const QString &recipient, const QString &ownEmail, const QString &timeLine,
                      const QString &subject, const QString &body)
{
    const QString crlf = QLatin1String(CrLf);
    return QStringLiteral("To: ") + recipient + crlf + QStringLiteral("From: ") + Trim(ownEmail) + crlf + timeLine
           + crlf + QStringLiteral("Subject: ") + subject + crlf + crlf + body;
}

QString NotesCaption(int count)
{
    // Str puts a blank before the number, which is why the words in front of it end without one.
    return QStringLiteral("You Have") + Str(count) + QStringLiteral(" Note") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral("...");
}

QString ShownNoteText(const QString &note, int i, int n)
{
    const QString crlf = QLatin1String(CrLf);
    const QString text = QStringLiteral("Note") + Str(i) + QStringLiteral(" of") + Str(n) + QStringLiteral(":") + crlf
                         + NoteRule() + crlf + note + crlf + NoteRule() + crlf;
    // An overlong note loses the closing rule first, then its own tail.
    return text.left(NoteTextLimit);
}

ReplyFields ReplyFieldsOf(const QString &shownText)
{
    ReplyFields f;
    f.recipient = Trim(frameSafe(valueAfter(shownText, QStringLiteral("From: ")))).left(NoteRecipientLimit);
    f.subject = frameSafe(valueAfter(shownText, QStringLiteral("Subject: "))).left(NoteSubjectLimit);
    return f;
}

QString NoteLogPath()
{
    return BaseFolder + QStringLiteral("notelog.nxl");
}

bool AppendToNoteLog(const QString &path, const QStringList &notes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString crlf = QLatin1String(CrLf);
    bool ok = true;
    for (const QString &note : notes) {
        const QByteArray bytes = toAnsi(NoteRule() + crlf + note + crlf + crlf);
        // The write stands left of `ok`, so the remaining notes are still tried after one has
        // failed.
        ok = f.write(bytes) == bytes.size() && ok;
    }
    ok = f.flush() && ok;
    f.close();
    return ok;
}

QStringList TakeFetchedNotes()
{
    // Skips element 0; with nothing behind it the result is empty and the log stays untouched.
    const QStringList notes = NotesList.mid(1);
    if (!notes.isEmpty() && !BaseFolder.isEmpty())
        AppendToNoteLog(NoteLogPath(), notes); // a log that cannot be written is not reported
    // One empty string remains as element 0, so a second call returns nothing until new notes have
    // been fetched.
    NotesList = QStringList(1);
    return notes;
}

} // namespace nox
