#pragma once
// The texts and the log behind the notes window: the note that is sent, the note shown, the
// window caption, what a reply takes from the note it answers, and the note log notelog.nxl
// (a text file that only grows and that nothing reads back).
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace nox {

inline constexpr int NoteTextLimit = 1600;   // the body and the shown note box
inline constexpr int NoteSubjectLimit = 30;
inline constexpr int NoteRecipientLimit = 100;

// 26 asterisks, the rule around a note in the log and on the read face.
QString NoteRule();

// "Time: " + "dd-mmm-yyyy" + "; " + "hh:mm AM" (12-hour clock).
QString NoteTimeLine(const QDateTime &when);

// The text sent as the last field of the note request: To, From, the time line, Subject, an
// empty line and the body, joined by CR LF. The body goes unchanged.
QString BuildNoteText(const QString &recipient, const QString &ownEmail, const QString &timeLine,
                      const QString &subject, const QString &body);

// The read face's caption: "You Have 3 Notes...", "You Have 1 Note...".
QString NotesCaption(int count);

// Note i of n as shown: "Note 1 of 3:", the rule, the note, the rule; cut at NoteTextLimit.
QString ShownNoteText(const QString &note, int i, int n);

// What a reply takes from the note shown: the text after the first "From: " and after the first
// "Subject: ", each up to the next line end. The recipient is trimmed; since both go into the
// note request frame, text that would end a field or the frame ("~!", "~@") and control
// characters are left out, and each is cut to its box's width.
struct ReplyFields {
    QString recipient;
    QString subject;
};
ReplyFields ReplyFieldsOf(const QString &shownText);

// BaseFolder + "notelog.nxl".
QString NoteLogPath();
// Appends each note as the rule, CR LF, the note, CR LF, CR LF. false when the log cannot be
// written (nobody is told: the notes are shown all the same).
bool AppendToNoteLog(const QString &path, const QStringList &notes);

// Hands the fetched notes (elements 1.. of NotesList) to a read face: appends them to the note
// log and empties NotesList back to element 0 only.
QStringList TakeFetchedNotes();

} // namespace nox
