// Taking the word under a caret, the address tests, and the working copy of a group.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "mail/core/AddressBook.h"
#include "shared/core/Globals.h"
#include "test_address_support.h"

using namespace nox;
using nox::test::emails;
using nox::test::entry;

namespace {

// No case text equals this marker, so a call that leaves PickedAddress alone can be told from one
// that stores an empty string, as the case "nothing between two blanks" does.
const QString kUnchanged = QStringLiteral("<unchanged>");

// The result is read from the global PickedAddress. It is reset before the call, because a case
// that expects no change would otherwise see the word picked by the case before it.
QString pick(const QString &text, int caret)
{
    PickedAddress = kUnchanged;
    PickAddressAt(text, caret);
    return PickedAddress;
}

} // namespace

TEST(PickAddressAt, TableOfCases)
{
    // With its two substrings this gives three lengths around the limit: 96 letters and the six of
    // "@x.org" make 102, which is refused, while mid(1) has 101 and mid(2) has 100, and both are
    // taken.
    const QString w101 = QString(96, u'a') + QStringLiteral("@x.org"); // 102 characters
    const QString w100 = w101.mid(2);                                   // 100 characters
    struct Case {
        const char *name;
        QString text;
        int caret;
        QString expected;
    };
    const Case cases[] = {
        {"inside angle brackets", "Mail <bob@y.org> now", 9, "bob@y.org"},
        {"inside parentheses", "see (bob@y.org)", 8, "bob@y.org"},
        {"inside square brackets and quotes", "[\"bob@y.org\"]", 5, "bob@y.org"},
        {"at the end of a sentence", "Write to bob@y.org.", 12, "bob@y.org"},
        {"several full stops", "Write to bob@y.org...", 12, "bob@y.org"},
        {"caret at the start", "bob@y.org", 0, kUnchanged},
        {"caret below the start", "bob@y.org", -3, kUnchanged},
        {"caret at the very end", "hello bob@y.org", 15, "bob@y.org"},
        {"caret just after a blank takes the word before it", "bob@y.org carol@z.org", 10, "bob@y.org"},
        {"caret on the second word", "bob@y.org carol@z.org", 13, "carol@z.org"},
        {"a line of its own", "first line\r\nbob@y.org\r\nlast", 15, "bob@y.org"},
        {"after a comma and a semicolon", "a@b.c,bob@y.org;c@d.e", 9, "bob@y.org"},
        {"after a tab", "x\tbob@y.org", 5, "bob@y.org"},
        {"an apostrophe closes the word", "'bob@y.org'", 4, "bob@y.org"},
        {"a web address", "see http://example.org/a?b=c, ok", 10, "http://example.org/a?b=c"},
        {"a bare LF is no break", "one\nbob@y.org", 6, "one\nbob@y.org"},
        {"a 101-character word is taken", "x " + w101.mid(1) + " y", 5, w101.mid(1)},
        {"a 102-character word leaves it unchanged", "x " + w101 + " y", 5, kUnchanged},
        {"a 100-character word is taken", w100, 3, w100},
        {"caret on the first of two blanks", "a  b", 2, "a"},
        {"nothing between two blanks", "a  b", 3, ""},
        {"caret at a leading blank takes all", " abc", 1, " abc"},
    };
    for (const Case &c : cases) {
        // Puts the case name into a failure message, since all rows share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick(c.text, c.caret), c.expected);
    }
}

TEST(PickAddressAt, BoxTextCountsItsLineEndsAsCrLf)
{
    // A text box reports single-character line ends and counts the caret in them.
    const QString box = QStringLiteral("Name       : bob\nE-Mail     : bob@y.org\n\nInterests  : x");
    PickedAddress = kUnchanged;
    // Searching for "bob@" skips the plain "bob" of the Name line and finds index 30, so the caret
    // is 32. A bare LF does not end a word for PickAddressAt, so without a conversion of the line
    // ends the pick would run on into "Interests".
    PickAddressInBox(box, int(box.indexOf("bob@")) + 2);
    EXPECT_EQ(PickedAddress, "bob@y.org");
    // The separator is one character, so carol starts at index 6 and caret 8 is two letters into
    // it. PickedAddress still holds bob's address here, so a call that stored nothing would fail
    // the check.
    PickAddressInBox(QStringLiteral("first") + QChar::ParagraphSeparator + "carol@z.org", 8);
    EXPECT_EQ(PickedAddress, "carol@z.org");
}

TEST(AddressTests, LooksLikeAddress)
{
    // An address needs an "@", a "." and more than three characters once trimmed: "a@b." passes
    // with four, "@.x" fails with three, and " @. " fails because its outer blanks do not count.
    const std::pair<QString, bool> cases[] = {
        {"a@b.", true}, {"@.x", false}, {" @. ", false}, {"abcd", false}, {"ab@cd", false},
        {"ab.cd", false}, {"  a@b.c  ", true}, {"", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(LooksLikeAddress(text), ok) << text.toStdString();
}

// Gives each test its own base folder on disk and puts the shared address globals back afterwards,
// as they outlive a single test.
class AddressGroupCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Paths are made by plain concatenation, so the base folder must end in a slash.
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        savedGroup = CurrentAddressGroup;
    }
    void TearDown() override
    {
        // Publishing an empty list under the saved number drops this test's entries from memory as
        // well as restoring the group number.
        PublishAddressGroup(savedGroup, {});
        OwnProfile = SessionProfile{};
        BaseFolder.clear();
    }
    QTemporaryDir dir;
    int16_t savedGroup = 0;
};

TEST_F(AddressGroupCopyTest, SortsWithoutRegardToCaseAndKeepsCaseApartEntries)
{
    // Written out of order, so the sorted result below must come from load().
    ASSERT_TRUE(WriteAddressGroup(2, {entry("zed@x.org"), entry("Bob@x.org"), entry("amy@x.org")}));
    AddressGroupCopy book;
    book.load(2);
    EXPECT_EQ(CurrentAddressGroup, 2);
    EXPECT_EQ(emails(book.entries()), QStringList({"amy@x.org", "Bob@x.org", "zed@x.org"}));
    // The list is amy, Bob, zed at 0 to 2. "bob" equals "Bob" when case is ignored and goes in
    // behind it at 2, which moves zed to 3; carl then takes 3. Unlike the sort, indexOf compares
    // with case, so "BOB" is not found.
    EXPECT_EQ(book.insert("bob@x.org"), 2); // differs only in case: a second entry after the first
    EXPECT_EQ(book.insert("carl@x.org"), 3);
    EXPECT_EQ(book.indexOf("bob@x.org"), 2);
    EXPECT_EQ(book.indexOf("BOB@x.org"), -1);
    ASSERT_TRUE(book.save());
    EXPECT_EQ(emails(ReadAddressGroup(2)),
              QStringList({"amy@x.org", "Bob@x.org", "bob@x.org", "carl@x.org", "zed@x.org"}));
}

TEST_F(AddressGroupCopyTest, TheGroupInMemoryChangesOnlyWhenPublished)
{
    ASSERT_TRUE(WriteAddressGroup(1, {entry("a@x.org")}));
    AddressGroupCopy book;
    book.load(1);
    book.insert("b@x.org");
    book.at(0).UserName = "changed";
    // load() has also filled the shared group, so the count is 1 here; the insert and the changed
    // user name have reached the copy alone.
    EXPECT_EQ(AddressCount, 1);
    EXPECT_EQ(AddressBook.at(0).UserName, "");
    EXPECT_EQ(CurrentAccessGroup().emails, QStringList({"a@x.org"}));
    // Another window reloads the shared group meanwhile: the copy is not touched.
    PublishAddressGroup(1, {});
    EXPECT_EQ(book.count(), 2);
    book.publish();
    EXPECT_EQ(AddressCount, 2);
    EXPECT_EQ(CurrentAccessGroup().group, 1);
    EXPECT_EQ(CurrentAccessGroup().emails, QStringList({"a@x.org", "b@x.org"}));
    // Group entries must match exactly, in case and in blanks. The user's own address is trimmed
    // before it is compared, as the last check shows.
    EXPECT_TRUE(IsKnownAddress("b@x.org"));
    EXPECT_FALSE(IsKnownAddress("B@x.org"));
    EXPECT_FALSE(IsKnownAddress(" b@x.org"));
    OwnProfile.Email = " me@x.org ";
    EXPECT_TRUE(IsKnownAddress("me@x.org"));
}

TEST_F(AddressGroupCopyTest, TheGateReadsAGroupNeverPublishedFromItsFile)
{
    ASSERT_TRUE(WriteAddressGroup(4, {entry("friend@x.org")}));
    PublishAddressGroup(1, {entry("other@x.org")});
    CurrentAddressGroup = 4; // switched to without a load
    EXPECT_EQ(CurrentAccessGroup().group, 4);
    EXPECT_EQ(CurrentAccessGroup().emails, QStringList({"friend@x.org"}));
}
