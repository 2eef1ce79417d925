// The folder store: the header record byte for byte, counters, list lines, the sort, moves,
// filing and stored messages, the read mark, folder names.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "mail/core/MailStore.h"
#include "mail_test_support.h"
#include "platform/core/textfiles.h"

using namespace nox;
using namespace nox::test;

namespace {

// leftJustified pads but does not cut, so a text wider than its field would shift all later fields
// and show up in the size check.
QByteArray pad(const char *text, int width)
{
    return QByteArray(text).leftJustified(width, ' ');
}

// One record with a value in nearly every field. The negative file number shows the sign in the
// encoded bytes, and 45000.5 has an exact binary form, so the round trip can be compared for
// equality.
MailHeaderRecord sample()
{
    MailHeaderRecord r;
    r.To = QStringLiteral("alice@example.org");
    r.From = QStringLiteral("Bob <bob@example.org>");
    r.Subject = QStringLiteral("Hello");
    r.Date = QStringLiteral("Sat, 19 Dec 2026 13:21:24");
    r.ReplyTo = QStringLiteral("reply@example.org");
    r.ReturnReceiptTo = QStringLiteral("<bob@example.org>");
    r.Size = 42;
    r.FileNumber = -2;
    r.Organization = QStringLiteral("Org");
    r.ReadFlag = 1;
    r.SpareInt = 0;
    r.DateStored = 45000.5;
    return r;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StoreTest : public MailFolderFixture {};

} // namespace

TEST(MailHeaderRecordTest, FieldsStandAtTheirOffsetsInTheirWidths)
{
    // Texts are padded with blanks to fixed widths and numbers are little-endian: 42 becomes
    // 2a000000 and -2 becomes feffffff. Five texts of 100 and the date of 40 put Size at offset
    // 540 and FileNumber at 544. Organization follows at 548, the two 16-bit values at 588 and
    // 590, and the eight-byte date at 592. The 48 blanks after it bring the record to 648 bytes.
    const QByteArray expected = pad("alice@example.org", 100) + pad("Bob <bob@example.org>", 100) + pad("Hello", 100) +
                                pad("Sat, 19 Dec 2026 13:21:24", 40) + pad("reply@example.org", 100) + pad("<bob@example.org>", 100) +
                                QByteArray::fromHex("2a000000") + QByteArray::fromHex("feffffff") + pad("Org", 40) +
                                QByteArray::fromHex("0100") + QByteArray::fromHex("0000") + QByteArray::fromHex("0000000010f9e540") +
                                pad("", 48);
    ASSERT_EQ(expected.size(), 648);
    const QByteArray bytes = sample().encode();
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(MailHeaderRecord::decode(expected), sample());

    // A value longer than its field is cut; reading trims both ends.
    MailHeaderRecord r;
    // The 50 letters meet a 40-character field, so ten are lost. Leading blanks of a text do not
    // survive a round trip either, because decode trims them.
    r.Date = QString(50, QLatin1Char('d'));
    r.Subject = QStringLiteral("  padded  ");
    const MailHeaderRecord back = MailHeaderRecord::decode(r.encode());
    EXPECT_EQ(back.Date, QString(40, QLatin1Char('d')));
    EXPECT_EQ(back.Subject, "padded");
}

TEST(MailListLine, ColumnsAreCutAndPaddedAtTheirWidths)
{
    // The number is right-aligned in three places, followed by the read mark or a blank, then
    // another blank. Subjects of up to 24 characters stay whole and longer ones keep 22 plus
    // "..."; for the sender the limits are 19 and 17. Position 1234 is not cut but pushes the rest
    // of the line one place to the right.
    const struct {
        int position;
        const char *subject;
        const char *from;
        int16_t read;
        const char *line;
    } cases[] = {
        {1, "Hi", "bob@x.org", 0, "  1  Hi                         bob@x.org             (42 Bytes)"},
        {12, "123456789012345678901234", "1234567890123456789", 1,
         " 12~ 123456789012345678901234   1234567890123456789   (42 Bytes)"},
        {3, "1234567890123456789012345", "12345678901234567890", 0,
         "  3  1234567890123456789012...  12345678901234567...  (42 Bytes)"},
        {1234, "s", "f", 1, "1234~ s                          f                     (42 Bytes)"},
    };
    for (const auto &c : cases) {
        MailHeaderRecord r;
        r.Subject = QString::fromLatin1(c.subject);
        r.From = QString::fromLatin1(c.from);
        r.To = QStringLiteral("to@x");
        r.Size = 42;
        r.ReadFlag = c.read;
        EXPECT_EQ(ListLine(c.position, r, false), QString::fromLatin1(c.line)) << c.subject;
    }
    MailHeaderRecord r;
    r.To = QStringLiteral("to@x");
    r.From = QStringLiteral("from@x");
    // The last argument swaps the sender column for the recipient, as a list of sent mail needs.
    EXPECT_TRUE(ListLine(1, r, true).contains(QLatin1String("to@x")));
    EXPECT_FALSE(ListLine(1, r, true).contains(QLatin1String("from@x")));
}

TEST(MailSort, ShellSortOrdersByEachKeyAndTiesBySourcePosition)
{
    auto make = [](std::initializer_list<std::tuple<const char *, const char *, const char *, double>> rows) {
        // Headers count from 1, so the list starts with a placeholder at index 0 that the sort
        // must leave in place. Parentheses matter here: they ask for one default element.
        QList<MessageHeader> h(1);
        int pos = 0;
        for (const auto &[subject, from, to, date] : rows) {
            MessageHeader m;
            m.rec.Subject = QString::fromLatin1(subject);
            m.rec.From = QString::fromLatin1(from);
            m.rec.To = QString::fromLatin1(to);
            m.rec.DateStored = date;
            m.OriginalPosition = ++pos;
            h << m;
        }
        return h;
    };
    // Reads the result as source positions and skips the placeholder.
    auto order = [](const QList<MessageHeader> &h) {
        QList<int> o;
        for (int i = 1; i < h.size(); ++i)
            o << h[i].OriginalPosition;
        return o;
    };
    const auto rows = {std::make_tuple("beta", "Zed", "b", 5.0), std::make_tuple("Alpha", "amy", "C", 3.0),
                       std::make_tuple("beta", "bob", "a", 9.0), std::make_tuple("alpha", "Amy", "d", 1.0),
                       std::make_tuple("gamma", "carl", "B", 7.0)};
    // Key 0 sorts by date stored, 1 by subject, 2 by sender and 3 by recipient, and the texts
    // ignore case. With key 0 the dates 1, 3, 5, 7, 9 belong to rows 4, 2, 1, 5, 3. With key 2
    // "amy" and "Amy" tie, so row 2 stays before row 4.
    const struct {
        int key;
        QList<int> expected;
    } cases[] = {
        {0, {4, 2, 1, 5, 3}},
        {1, {2, 4, 1, 3, 5}}, // "alpha0002" < "alpha0004"; equal subjects by position
        {2, {2, 4, 3, 5, 1}},
        {3, {3, 1, 5, 2, 4}},
    };
    for (const auto &c : cases) {
        QList<MessageHeader> h = make(rows);
        SortHeaders(h, c.key);
        EXPECT_EQ(order(h), c.expected) << "key " << c.key;
    }
    // A list with no messages still has its placeholder, and sorting must neither remove nor read
    // past it.
    QList<MessageHeader> empty(1);
    SortHeaders(empty, 0);
    EXPECT_EQ(empty.size(), 1);
}

TEST_F(StoreTest, TheCounterStartsAtOneWritesItAtOnceAndReadsOnlySixDigits)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    const QString counter = main + QStringLiteral("mcounter.nxl");
    // A missing counter file counts as zero; the new number is on disk before the call returns, so
    // it is not handed out again. An empty file, tested next, behaves the same.
    EXPECT_EQ(NextFileNumber(main), 1);
    EXPECT_EQ(*textfiles::readAll(counter), "000001");
    textfiles::writeAll(counter, QString());
    EXPECT_EQ(NextFileNumber(main), 1);
    ASSERT_TRUE(WriteCounter(main, 41));
    EXPECT_EQ(*textfiles::readAll(counter), "000041");
    EXPECT_EQ(NextFileNumber(main), 42);
    // Only the first six digits count: "000012" is 12, so the next number is 13 and the 9 is
    // ignored.
    textfiles::writeAll(counter, QStringLiteral("0000129"));
    EXPECT_EQ(NextFileNumber(main), 13);
    // The letter picks the body ('e') or header ('h') file. Numbers are padded to six digits, but
    // a wider one is kept whole, not cut.
    EXPECT_EQ(MessageFilePath(main, 'e', 42), main + QStringLiteral("me000042.nxl"));
    EXPECT_EQ(MessageFilePath(main, 'h', 1234567), main + QStringLiteral("mh1234567.nxl"));
}

TEST_F(StoreTest, AMoveCopiesBothFilesNumbersFromTheCounterAndDeletesTheSourceLast)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    const QString work = FolderPath(QStringLiteral("work"));
    QDir().mkpath(work);
    // The last number used in the destination is 4, so the moved message must become 5 whatever
    // number it had before.
    WriteCounter(work, 4);
    MailHeaderRecord r = sample();
    r.FileNumber = 3;
    textfiles::writeAll(MessageFilePath(main, 'e', 3), QStringLiteral("body\r\n"));
    textfiles::writeAll(MessageFilePath(main, 'h', 3), QStringLiteral("Subject: Hello\r\n"));
    const std::optional<int> m = MoveMessage(main, work, r, true);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, 5);
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'e', 5)), "body\r\n");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'h', 5)), "Subject: Hello\r\n");
    EXPECT_FALSE(QFile::exists(MessageFilePath(main, 'e', 3)));
    const QList<MailHeaderRecord> index = ReadIndex(work);
    ASSERT_EQ(index.size(), 1);
    // The file number is the one field a move changes, as the pair of files gets a new name in the
    // destination.
    MailHeaderRecord expected = r;
    expected.FileNumber = 5;
    EXPECT_EQ(index[0], expected); // read flag, date stored and the texts come along
    EXPECT_EQ(*textfiles::readAll(work + QStringLiteral("mcounter.nxl")), "000005");

    // A message whose body cannot be found stays where it is and the destination is unchanged.
    r.FileNumber = 9;
    // An empty result tells the caller that nothing was moved.
    EXPECT_FALSE(MoveMessage(main, work, r, true));
    EXPECT_EQ(ReadIndex(work).size(), 1);

    // A destination whose index cannot be written keeps the source.
    textfiles::writeAll(MessageFilePath(main, 'e', 7), QStringLiteral("seven"));
    r.FileNumber = 7;
    const QString blocked = FolderPath(QStringLiteral("blocked"));
    // A directory of that name makes opening the index fail whatever rights the user has. The
    // destination has no counter, so the copy would be number 1; its absence below shows that the
    // copied body was taken back.
    QDir().mkpath(blocked + QStringLiteral("mheaders.nxl")); // a folder where the index file should be
    EXPECT_FALSE(MoveMessage(main, blocked, r, true));
    EXPECT_TRUE(QFile::exists(MessageFilePath(main, 'e', 7)));
    EXPECT_FALSE(QFile::exists(MessageFilePath(blocked, 'e', 1)));
}

// A folder with messages 1..n (subject "s<n>", body "body <n>") indexed in that order.
class FilingTest : public StoreTest {
protected:
    QList<MailHeaderRecord> fill(const QString &folder, int n)
    {
        QList<MailHeaderRecord> list;
        for (int k = 1; k <= n; ++k) {
            MailHeaderRecord r = sample();
            r.FileNumber = k;
            r.Subject = QStringLiteral("s%1").arg(k);
            r.ReadFlag = int16_t(k % 2);
            list << r;
            textfiles::writeAll(MessageFilePath(folder, 'e', k), QStringLiteral("body %1\r\n").arg(k));
            textfiles::writeAll(MessageFilePath(folder, 'h', k), QStringLiteral("Subject: s%1\r\n").arg(k));
        }
        EXPECT_TRUE(RewriteIndex(folder, list));
        WriteCounter(folder, n);
        return list;
    }
    static QStringList subjects(const QList<MailHeaderRecord> &list)
    {
        QStringList out;
        for (const MailHeaderRecord &r : list)
            out << r.Subject + QLatin1Char('#') + QString::number(r.FileNumber);
        return out;
    }
    void SetUp() override
    {
        StoreTest::SetUp();
        main = FolderPath(QStringLiteral("folder"));
        work = FolderPath(QStringLiteral("work"));
    }
    QString main, work;
};

TEST_F(FilingTest, FilingMovesTheMarkedMessagesUnderTheDestinationsNumbersAndRewritesBothIndexes)
{
    QDir().mkpath(work);
    const QList<MailHeaderRecord> shown = fill(main, 4);
    WriteCounter(work, 7);
    // A message whose files are gone cannot be filed: it stays listed in the source.
    QFile::remove(MessageFilePath(main, 'e', 4));

    const FilingOutcome out = FileMessages(main, work, shown, {0, 2, 3});
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.indexWritten);
    EXPECT_EQ(out.notFiled, 1);
    EXPECT_EQ(out.kept, (QList<int>{1, 3}));

    EXPECT_EQ(subjects(ReadIndex(work)), (QStringList{"s1#8", "s3#9"}));
    MailHeaderRecord expected = shown[2];
    expected.FileNumber = 9;
    EXPECT_EQ(ReadIndex(work)[1], expected); // read flag, date stored, size and texts come along
    EXPECT_EQ(*textfiles::readAll(work + QStringLiteral("mcounter.nxl")), "000009");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'e', 8)), "body 1\r\n");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'h', 9)), "Subject: s3\r\n");

    EXPECT_EQ(subjects(ReadIndex(main)), (QStringList{"s2#2", "s4#4"}));
    EXPECT_EQ(*textfiles::readAll(main + QStringLiteral("mcounter.nxl")), "000004"); // never lowered
    for (int n : {1, 3})
        for (char kind : {'e', 'h'})
            EXPECT_FALSE(QFile::exists(MessageFilePath(main, kind, n))) << kind << n;
    EXPECT_TRUE(QFile::exists(MessageFilePath(main, 'e', 2)));
    EXPECT_TRUE(QFile::exists(MessageFilePath(main, 'h', 4)));

    // Nothing marked: the index is written again in list order and nothing moves.
    const FilingOutcome none = FileMessages(work, main, {ReadIndex(work)[1], ReadIndex(work)[0]}, {});
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(subjects(ReadIndex(work)), (QStringList{"s3#9", "s1#8"}));
}

TEST_F(FilingTest, ASourceIndexThatCannotBeWrittenIsReportedAndKeepsEveryMessage)
{
    QDir().mkpath(work);
    const QList<MailHeaderRecord> shown = fill(main, 3);
    // Something the index cannot be written over stands where it should go.
    QFile::remove(IndexPath(main));
    QDir().mkpath(IndexPath(main));

    const FilingOutcome out = FileMessages(main, work, shown, {0, 2});
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.indexWritten);
    EXPECT_EQ(out.notFiled, 0);
    EXPECT_EQ(out.kept, (QList<int>{0, 1, 2}));
    for (int n : {1, 2, 3})
        for (char kind : {'e', 'h'})
            EXPECT_TRUE(QFile::exists(MessageFilePath(main, kind, n))) << kind << n;
    // The copies went through whole, so the message is in both folders rather than in neither.
    EXPECT_EQ(subjects(ReadIndex(work)), (QStringList{"s1#1", "s3#2"}));
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(work, 'e', 2)), "body 3\r\n");
}

TEST_F(FilingTest, AStoredMessageTakesTheNextNumberAndAFailedStoreLeavesNoFiles)
{
    const QString self = FolderPath(QStringLiteral("self"));
    fill(self, 2);
    MailHeaderRecord r = sample();
    r.FileNumber = 0;
    const std::optional<int> n = StoreMessage(self, r, QByteArray("sent body\r\n"), QStringLiteral("X-Mailer: Nox\r\n"));
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 3);
    EXPECT_EQ(*textfiles::readAll(self + QStringLiteral("mcounter.nxl")), "000003");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(self, 'e', 3)), "sent body\r\n");
    EXPECT_EQ(*textfiles::readAll(MessageFilePath(self, 'h', 3)), "X-Mailer: Nox\r\n");
    const QList<MailHeaderRecord> index = ReadIndex(self);
    ASSERT_EQ(index.size(), 3);
    r.FileNumber = 3;
    EXPECT_EQ(index[2], r);

    // An index that cannot take the record: nothing is kept under the number.
    const QString blocked = FolderPath(QStringLiteral("blocked"));
    QDir().mkpath(IndexPath(blocked));
    EXPECT_FALSE(StoreMessage(blocked, r, QByteArray("b"), QString()));
    EXPECT_FALSE(QFile::exists(MessageFilePath(blocked, 'e', 1)));
    EXPECT_FALSE(QFile::exists(MessageFilePath(blocked, 'h', 1)));
}

TEST_F(StoreTest, TheReadMarkFindsItsRecordByFileNumberAfterTheIndexWasReordered)
{
    const QString main = FolderPath(QStringLiteral("folder"));
    QList<MailHeaderRecord> list;
    // File numbers in neither ascending nor record order, so using 9 as a position would miss the
    // third record.
    for (int n : {5, 2, 9}) {
        MailHeaderRecord r;
        r.FileNumber = n;
        r.Subject = QStringLiteral("s") + QString::number(n);
        list << r;
    }
    ASSERT_TRUE(RewriteIndex(main, list));
    EXPECT_TRUE(MarkReadInIndex(main, 9));
    const QList<MailHeaderRecord> back = ReadIndex(main);
    EXPECT_EQ(back[0].ReadFlag, 0);
    EXPECT_EQ(back[1].ReadFlag, 0);
    EXPECT_EQ(back[2].ReadFlag, 1);
    // An unknown file number is reported as false.
    EXPECT_FALSE(MarkReadInIndex(main, 77));
}

TEST_F(StoreTest, FolderNamesAreCheckedAndFoundWithoutRegardToCase)
{
    // Mixed case on disk, so the checks below cannot succeed by a plain comparison with the typed
    // name.
    QDir().mkpath(MailRoot() + QStringLiteral("Work"));
    // Length is tested before the characters: nine letters get the length message, while ".." is
    // short enough but refused as a name. "my_box.1" has exactly eight characters and shows that
    // underscore, dot and digit are allowed. SELF and new are taken in any case, like existing
    // folders.
    const struct {
        const char *typed;
        const char *message;
    } cases[] = {
        {"", "Folder Name Must Be 1 to 8 Characters Long."},
        {"abcdefghi", "Folder Name Must Be 1 to 8 Characters Long."},
        {"two word", "Invalid Folder Name."},
        {"a/b", "Invalid Folder Name."},
        {"..", "Invalid Folder Name."},
        {"work", "That Folder Already Exists. Enter A Different Name."},
        {"SELF", "That Folder Already Exists. Enter A Different Name."},
        {"new", "That Folder Already Exists. Enter A Different Name."},
        {"my_box.1", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckNewFolderName(QString::fromLatin1(c.typed)), QString::fromLatin1(c.message)) << c.typed;
    // Turns a shown name into a directory name: an existing folder keeps its spelling on disk,
    // MAIN stands for "folder", and a name without a directory becomes lower case.
    EXPECT_EQ(FolderDirectory(QStringLiteral("WORK")), "Work");
    EXPECT_EQ(FolderDirectory(QStringLiteral("MAIN")), "folder");
    EXPECT_EQ(FolderDirectory(QStringLiteral("OTHER")), "other");
    QDir().mkpath(MailRoot() + QStringLiteral("zeta"));
    // Names are shown in upper case and in order. The first argument decides whether MAIN is
    // included; the second leaves out one name, such as the folder the messages are already in.
    EXPECT_EQ(UserFolderNames(true, QString()), QStringList({"MAIN", "WORK", "ZETA"}));
    EXPECT_EQ(UserFolderNames(false, QStringLiteral("WORK")), QStringList({"ZETA"}));
}
