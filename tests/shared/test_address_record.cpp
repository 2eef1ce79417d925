// The 632-byte address-book entry and the group files that hold them.
#include <gtest/gtest.h>

#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace nox;

namespace {
AddressRecord entry(const QString &email, const QString &user = {})
{
    AddressRecord a;
    a.Email = email;
    a.UserName = user;
    return a;
}

// Points BaseFolder at a fresh temporary folder and empties the global address book before and
// after each test, so entries from one test cannot satisfy another. The nxcfiles folder is made up
// front because the group files live in it.
class AddressGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxcfiles");
        AddressBook.clear();
        AddressCount = 0;
    }
    void TearDown() override
    {
        BaseFolder.clear();
        AddressBook.clear();
        AddressCount = 0;
    }
    // Writes bytes as they are, past the record encoder, to set up files that WriteAddressGroup is
    // not asked to make. It returns void because ASSERT_TRUE requires that.
    static void writeRaw(int group, const QByteArray &bytes)
    {
        QFile f(AddressGroupPath(group));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir;
};
} // namespace

TEST(AddressRecord, LayoutIsFixedWidthBlankPaddedWithZeroSpare)
{
    AddressRecord a;
    a.Email = "ann@x.org";
    a.UserName = "annie";
    a.RealName = "Ann Lee";
    a.Comments = "met at the fair";
    const QByteArray b = a.encode();
    // The widths add up to the record size: 100 + 12 + 20 + 200 + 300 = 632, which puts the fields
    // at offsets 0, 100, 112, 132 and 332.
    ASSERT_EQ(b.size(), 632);
    EXPECT_EQ(b.mid(0, 100), QByteArray("ann@x.org").leftJustified(100, ' '));
    EXPECT_EQ(b.mid(100, 12), QByteArray("annie       "));
    EXPECT_EQ(b.mid(112, 20), QByteArray("Ann Lee").leftJustified(20, ' '));
    EXPECT_EQ(b.mid(132, 200), QByteArray("met at the fair").leftJustified(200, ' '));
    EXPECT_EQ(b.mid(332), QByteArray(300, '\0'));
}

TEST(AddressRecord, ReadingTrimsAndKeepsTheSpareBytes)
{
    QByteArray b = QByteArray("  ann@x.org").leftJustified(100, ' ') + QByteArray(" annie").leftJustified(12, ' ') +
                   QByteArray(20, ' ') + QByteArray("note  ").leftJustified(200, ' ') + QByteArray(300, 'q');
    const AddressRecord a = AddressRecord::decode(b);
    EXPECT_EQ(a.Email, "ann@x.org");
    EXPECT_EQ(a.UserName, "annie");
    EXPECT_EQ(a.RealName, "");
    EXPECT_EQ(a.Comments, "note");
    EXPECT_EQ(a.Spare, QByteArray(300, 'q'));
    // The spare bytes go back out unchanged, so loading and saving an entry does not wipe data
    // this code has no field for.
    EXPECT_EQ(a.encode().mid(332), QByteArray(300, 'q'));
}

TEST(AddressRecord, LongValuesAreCut)
{
    AddressRecord a;
    a.Email = QString(120, 'e');
    a.UserName = "a-very-long-user-name";
    // A value longer than its field is cut to the width instead of pushing later fields out of
    // place: 120 letters become 100, and the user name keeps its first 12 characters.
    const AddressRecord back = AddressRecord::decode(a.encode());
    EXPECT_EQ(back.Email, QString(100, 'e'));
    EXPECT_EQ(back.UserName, "a-very-long-");
}

TEST_F(AddressGroupTest, GroupFileRoundTripsAndIgnoresAPartialTail)
{
    EXPECT_EQ(AddressGroupPath(3), BaseFolder + "nxcfiles/group3.nxl");
    const QList<AddressRecord> list = {entry("a@x.org", "aa"), entry("b@x.org"), entry("c@x.org")};
    ASSERT_TRUE(WriteAddressGroup(3, list));
    EXPECT_EQ(QFileInfo(AddressGroupPath(3)).size(), 3 * 632);
    EXPECT_EQ(ReadAddressGroup(3), list);

    QFile f(AddressGroupPath(3));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Seven bytes are less than one record of 632, so the reader must stop after the three whole
    // ones and not return a damaged fourth.
    f.write("partial");
    f.close();
    EXPECT_EQ(ReadAddressGroup(3), list);
    EXPECT_TRUE(ReadAddressGroup(4).isEmpty()); // missing file
}

TEST_F(AddressGroupTest, LoadingFillsTheAddressBookAndAnEmptyGroupEmptiesIt)
{
    ASSERT_TRUE(WriteAddressGroup(2, {entry("a@x.org"), entry("b@x.org")}));
    LoadAddressGroup(2);
    // AddressCount and the length of AddressBook are separate globals, and loading has to keep
    // them equal.
    ASSERT_EQ(AddressCount, 2);
    ASSERT_EQ(AddressBook.size(), 2);
    EXPECT_EQ(AddressBook[1].Email, "b@x.org");

    // A group file of zero bytes is a valid group without entries. Group 2 is still loaded at this
    // point, so the checks below show that loading replaces the list and does not add to it.
    writeRaw(1, {});
    LoadAddressGroup(1);
    EXPECT_EQ(AddressCount, 0);
    EXPECT_TRUE(AddressBook.isEmpty()); // not group 2's entries

    LoadAddressGroup(5); // never saved: an empty file is left behind
    EXPECT_TRUE(QFileInfo::exists(AddressGroupPath(5)));
    EXPECT_EQ(QFileInfo(AddressGroupPath(5)).size(), 0);
    EXPECT_EQ(AddressCount, 0);
}
