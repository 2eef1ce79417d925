// The FTP window's text rules: listing lines, the start reply's byte count, path labels and the
// local extended listing.
#include <QLocale>
#include <gtest/gtest.h>

#include "ftp/core/FtpListing.h"

using namespace nox;

// Checks the text helpers with fixed input and expected output, without a server or a window.
// Tables cover listing lines, bare file names and start replies; the path labels and the extended
// listing are checked with strings built to a known length. The expected texts are exact down to
// blanks and dots, so a change in padding or shortening shows up here.
TEST(FtpListingLines, NamesByFormat)
{
    // In the Unix format the name begins after eight fields: in the first row "drwxr-xr-x" to
    // "14:00" are skipped, "pub" is left, and the leading d makes it a folder. The DOS format
    // skips three: date, time, and size or "<DIR>". Any other line gives its last word, if there
    // is more than one word and that word has a dot: "here.txt" is taken, while "12" from "total
    // 12" and the lone "nospace.txt" are not.
    struct Case {
        const char *line;
        ListingEntry::Kind kind;
        const char *name;
    } cases[] = {
        {"drwxr-xr-x    2 0        0            4096 Dec 26 14:00 pub", ListingEntry::Folder, "pub"},
        {"-rw-r--r--    1 0        0               6 Dec 26 14:00 a.txt", ListingEntry::File, "a.txt"},
        // Everything after the eighth field: blanks inside names (even doubled) stay.
        {"-rw-r--r--    1 ftp      ftp            20 Jan  1  2024 two  words.txt", ListingEntry::File, "two  words.txt"},
        {"drwxr-xr-x    2 ftp      ftp          4096 Jan  1  2024 My Folder", ListingEntry::Folder, "My Folder"},
        // Link lines lose their target.
        {"lrwxrwxrwx    1 0        0               5 Dec 26 14:00 link name.txt -> a.txt", ListingEntry::File,
         "link name.txt"},
        // A file without a dot is listed only in the extended listing.
        {"-rw-r--r--    1 0        0               6 Dec 26 14:00 README", ListingEntry::None, ""},
        {"drwxr-xr-x    2 0        0            4096 Dec 26 14:00 .", ListingEntry::None, ""},
        {"drwxr-xr-x    2 0        0            4096 Dec 26 14:00 ..", ListingEntry::None, ""},
        // DOS format: after the third field; "<dir>" in any case marks a folder.
        {"01-02-24  10:30AM       <DIR>          Old Stuff", ListingEntry::Folder, "Old Stuff"},
        {"01-02-24  10:30AM       <dir>          x", ListingEntry::Folder, "x"},
        {"01-02-2024  10:30PM             1234 report 2024.doc", ListingEntry::File, "report 2024.doc"},
        // Neither format: the last word.
        {"total 12", ListingEntry::None, ""},
        {"something odd here.txt", ListingEntry::File, "here.txt"},
        {"nospace.txt", ListingEntry::None, ""},
        {"   ", ListingEntry::None, ""},
        // Names that would leave the folder never become entries.
        {"-rw-r--r--    1 0        0               6 Dec 26 14:00 ../../x.txt", ListingEntry::None, ""},
        {"-rw-r--r--    1 0        0               6 Dec 26 14:00 /etc/passwd.txt", ListingEntry::None, ""},
        {"01-02-24  10:30AM                6 ..\\..\\evil.txt", ListingEntry::None, ""},
        {"drwxr-xr-x    2 0        0            4096 Dec 26 14:00 ../up", ListingEntry::None, ""},
        {"odd line ../../x.txt", ListingEntry::None, ""},
    };
    for (const Case &c : cases) {
        const ListingEntry e = ParseListingLine(QString::fromLatin1(c.line));
        EXPECT_EQ(e.kind, c.kind) << c.line;
        // Rows that expect None leave the name empty, and what the parser puts in the name then is
        // not checked.
        if (c.kind != ListingEntry::None)
            EXPECT_EQ(e.name, QString::fromLatin1(c.name)) << c.line;
    }
}

TEST(FtpListingLines, BareFileNames)
{
    // Two dots are refused only as the whole name. At the start of a longer name or inside it they
    // are ordinary characters, and so is a leading dash.
    for (const char *ok : {"a.txt", "two words.txt", "..a", "a..b", "-x.txt"})
        EXPECT_TRUE(IsBareFileName(QString::fromLatin1(ok))) << ok;
    // Both kinds of slash are refused on every platform, as are control characters such as tab and
    // newline.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "/abs", "tab\there", "new\nline"})
        EXPECT_FALSE(IsBareFileName(QString::fromLatin1(bad))) << bad;
    // The null character is added as a QChar, because fromLatin1 on a C string would stop at it
    // and test just "nul".
    EXPECT_FALSE(IsBareFileName(QStringLiteral("nul") + QChar(0) + QStringLiteral(".txt")));
    EXPECT_FALSE(IsBareFileName(QStringLiteral("del") + QChar(0x7f)));
}

TEST(FtpStartReply, ExpectedSize)
{
    // The current size is what the caller already has, and it comes back unchanged unless a 150
    // reply gives a new one. "(1234 bytes)" gives "1234", the digits just before the word. In "150
    // bytes" the number is the reply code, so 77 stays. The second row's size does not fit in 32
    // bits.
    struct Case {
        const char *reply;
        const char *current;
        const char *want;
    } cases[] = {
        {"150 Opening BINARY mode data connection for a.txt (1234 bytes).", "", "1234"},
        {"150 Opening data connection for big (6442450944 BYTES)", "", "6442450944"},
        {"150 File status okay; about to open data connection.", "77", "77"}, // no " bytes": kept
        {"150 Here it is ( bytes)", "77", ""},                               // no digit before: empty
        {"150 bytes", "77", "77"},
        {"125 Data connection already open (12 bytes).", "5", "5"},          // only a 150 sets it
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpectedSizeFromReply(QString::fromLatin1(c.reply), QString::fromLatin1(c.current)),
                  QString::fromLatin1(c.want))
            << c.reply;
}

TEST(FtpPathLabels, Shortening)
{
    const QString forty = QStringLiteral("/home/user/") + QString(29, u'a');
    // 11 + 29 = 40 characters is the longest path shown in full here. The next one has 20 + 16 + 5
    // = 41 and is shortened.
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(ShowPathText(forty, u'/'), forty);
    const QString local = QStringLiteral("/home/user/projects/") + QString(16, u'b') + QStringLiteral("/last");
    ASSERT_EQ(local.size(), 41);
    // The label keeps the text up to the first separator and the text from the last one on, with
    // "... " between them. Here the first separator is the leading slash, so the head is only "/".
    EXPECT_EQ(ShowPathText(local, u'/'), QStringLiteral("/... /last"));
    const QString rel = QStringLiteral("pub/") + QString(30, u'c') + QStringLiteral("/deeper");
    EXPECT_EQ(ShowPathText(rel, u'/'), QStringLiteral("pub/... /deeper"));
    // The only separator at the start: the tail is the whole path.
    const QString one = u'/' + QString(45, u'd');
    // The first and the last separator are the same here, so nothing is cut and the label grows
    // from 46 to 51 characters.
    EXPECT_EQ(ShowPathText(one, u'/'), QStringLiteral("/... ") + one);
}

TEST(FtpExtendedListing, LinesAndTotal)
{
    // Date and digit grouping follow the default locale, so it is fixed here and set to the
    // system's at the end. The checks between use EXPECT, so a failed one still reaches that last
    // line.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4));
    const QString when = QLocale().toString(t, QLocale::ShortFormat);
    // The name is filled with dots to 15 characters, 5 + 10, and the size is set right in another
    // 15, 14 + 1. The 20-character name below gets no dots, and its size column is 11 + 4.
    EXPECT_EQ(ExtendedFileLine(QStringLiteral("a.txt"), 3, t),
              QStringLiteral("a.txt") + QString(10, u'.') + QString(14, u'.') + QStringLiteral("3    ") + when + "\r\n");
    // A long name gets no dots of its own.
    EXPECT_EQ(ExtendedFileLine(QStringLiteral("twenty-characters.xy"), 1024, t),
              QStringLiteral("twenty-characters.xy") + QString(11, u'.') + QStringLiteral("1024    ") + when + "\r\n");
    EXPECT_EQ(ExtendedTotalLine(2, 1027), QStringLiteral("\r\n 2 Files, 1,027 Bytes."));
    // A total of zero is written without a digit, which leaves two blanks before "Bytes".
    EXPECT_EQ(ExtendedTotalLine(0, 0), QStringLiteral("\r\n 0 Files,  Bytes."));
    // The total needs a 64-bit count, since five thousand million is past the 32-bit range.
    EXPECT_EQ(ExtendedTotalLine(1, 5000000000LL), QStringLiteral("\r\n 1 Files, 5,000,000,000 Bytes."));
    QLocale::setDefault(QLocale::system());
}
