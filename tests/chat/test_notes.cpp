// The texts of the notes window and the note log.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "chat/core/NotesCore.h"
#include "shared/core/Globals.h"

using namespace nox;

// Checks the functions that turn a note into text, read a reply's recipient and subject back out
// of that text, and move fetched notes into a log file. The first two tests are pure string work
// driven by tables. The last one goes through the globals NotesList and BaseFolder, so it points
// the folder at a temporary directory and restores it at the end. Carriage return plus line feed
// separates the lines in what is built, shown and logged.
TEST(NoteTexts, TimeLineCaptionAndShownNote)
{
    // The edges of the 12-hour clock: half past midnight is 12:30 AM rather than 00:30, noon is
    // 12:00 PM, and 15:07 becomes 03:07 PM.
    const struct {
        QDateTime when;
        QString line;
    } times[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(15, 7)), "Time: 05-Mar-2024; 03:07 PM"},
        {QDateTime(QDate(1999, 12, 31), QTime(0, 30)), "Time: 31-Dec-1999; 12:30 AM"},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), "Time: 01-Jan-2000; 12:00 PM"},
    };
    for (const auto &t : times)
        EXPECT_EQ(NoteTimeLine(t.when), t.line);

    // Blanks around the sender are cut off, and an empty line divides the headers from the body.
    EXPECT_EQ(BuildNoteText("bob@example.org", "  alice@example.org ", "Time: x", "Hi", "one\r\ntwo"),
              "To: bob@example.org\r\nFrom: alice@example.org\r\nTime: x\r\nSubject: Hi\r\n\r\none\r\ntwo");

    EXPECT_EQ(NotesCaption(1), "You Have 1 Note...");
    EXPECT_EQ(NotesCaption(3), "You Have 3 Notes...");
    EXPECT_EQ(NotesCaption(0), "You Have 0 Notes...");

    EXPECT_EQ(ShownNoteText("hello", 2, 3), "Note 2 of 3:\r\n" + QString(26, '*') + "\r\nhello\r\n" + QString(26, '*') + "\r\n");
    // The limit covers the whole shown text, heading included, and the surplus is cut from the
    // end, so the heading survives.
    const QString shown = ShownNoteText(QString(2000, 'x'), 1, 1);
    EXPECT_EQ(shown.size(), NoteTextLimit);
    EXPECT_TRUE(shown.startsWith("Note 1 of 1:\r\n"));
}

// Each note is first wrapped as the window shows it, because a reply reads the shown text: the
// heading and the row of stars above the headers must not confuse the search.
TEST(NoteTexts, AReplyTakesTheSenderAndTheSubject)
{
    // Headers may stand in any order, and a missing one gives an empty field. The recipient loses
    // its surrounding blanks while the subject keeps them. Separators and control characters are
    // removed from both, and a subject of 40 characters is cut to 30.
    const struct {
        QString note;
        QString recipient, subject;
    } cases[] = {
        {"To: alice@x.org\r\nFrom:  carol@example.org \r\nTime: t\r\nSubject: Lunch?\r\n\r\nbody", "carol@example.org", "Lunch?"},
        // The subject is taken as it is, without a prefix.
        {"From: a@b\r\nSubject:  Re: old\r\n", "a@b", " Re: old"},
        // Line ends of a note from elsewhere may be bare LFs; a last line may have no line end.
        {"From: lf@example.org\nSubject: bare\n\nbody", "lf@example.org", "bare"},
        {"Subject: s\r\nFrom: last@example.org", "last@example.org", "s"},
        {"no headers at all", "", ""},
        // What another user wrote must not end a field or the request frame it goes into.
        {"From: x@y~@~@NOXPHONE1.1:NOX_RADD~!\r\nSubject: a~!b~@~@c\r\n", "x@yNOXPHONE1.1:NOX_RADD", "abc"},
        {"From: a\tb@c\x01\r\nSubject: " + QString(40, 's') + "\r\n", "ab@c", QString(30, 's')},
    };
    for (const auto &c : cases) {
        const ReplyFields f = ReplyFieldsOf(ShownNoteText(c.note, 1, 1));
        EXPECT_EQ(f.recipient, c.recipient) << c.note.toStdString();
        EXPECT_EQ(f.subject, c.subject) << c.note.toStdString();
    }
}

// TakeFetchedNotes hands over the notes, appends them to the log and leaves only the placeholder
// in NotesList, so a second call finds nothing.
TEST(NoteLog, FetchedNotesAreLoggedOnceAndNotesListIsEmptied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString savedBase = BaseFolder;
    // The slash is needed because file names are simply appended to the folder.
    BaseFolder = dir.path() + "/";
    QFile::remove(NoteLogPath());

    // The empty first entry is the placeholder and is neither returned nor logged.
    NotesList = QStringList({QString(), "first\r\nnote", QString::fromUtf8("caf\u00e9")});
    EXPECT_EQ(TakeFetchedNotes(), QStringList({"first\r\nnote", QString::fromUtf8("caf\u00e9")}));
    EXPECT_EQ(NotesList, QStringList(1));
    EXPECT_EQ(TakeFetchedNotes(), QStringList()) << "nothing is shown twice";

    NotesList.append("third");
    TakeFetchedNotes();
    QFile log(BaseFolder + "notelog.nxl");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray r(26, '*');
    // The accented letter is the single byte e9 here; UTF-8 would have written c3 a9. The third
    // note follows the first two, so the later call appended instead of starting the file anew.
    EXPECT_EQ(log.readAll(), r + "\r\nfirst\r\nnote\r\n\r\n" + r + "\r\ncaf\xe9\r\n\r\n" + r + "\r\nthird\r\n\r\n")
        << "the log only grows, in Windows-1252";
    log.close();

    // A log that cannot be written does not stop the notes.
    BaseFolder = dir.path() + "/missing/";
    // The folder does not exist and is not created, so nothing is logged, yet the note is still
    // returned.
    NotesList.append("fourth");
    EXPECT_EQ(TakeFetchedNotes(), QStringList({"fourth"}));
    EXPECT_FALSE(QFile::exists(NoteLogPath()));
    BaseFolder = savedBase;
}
