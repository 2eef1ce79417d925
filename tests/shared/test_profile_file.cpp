// Record 1 of the profile file: read, changed and written back in place; the password never
// reaches the file but lives in the credential store under the trimmed user name.
#include <gtest/gtest.h>

#include "platform/core/records.h"
#include "platform/core/credentials.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace nox;

namespace {

// Place and width of the password field in the record: bytes 414 to 421.
constexpr int kPasswordAt = 414, kPasswordWidth = 8;

// Gives each test its own folder, an in-memory credential store and an empty OwnProfile, so what a
// test finds in memory is what it put or loaded there.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        auto mem = std::make_unique<MemoryCredentialStore>();
        // Borrowed pointer: the global store owns the object until TearDown swaps the earlier
        // store back in.
        store = mem.get();
        previous = SetCredentialStore(std::move(mem));
        OwnProfile = SessionProfile{};
    }
    void TearDown() override
    {
        SetCredentialStore(std::move(previous));
        BaseFolder.clear();
        OwnProfile = SessionProfile{};
    }
    QByteArray fileBytes() const
    {
        QFile f(ProfileFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file. The destructor of f closes it, so the bytes are on disk when the
    // helper returns.
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(ProfileFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Has no password, so its encoded form has a blank password field and can serve directly as
    // the expected file content. Tests that need a password put it in the store or set it
    // themselves.
    static SessionProfile sample()
    {
        SessionProfile p;
        p.FirstName = "Ann";
        p.City = "Oslo";
        p.Target = "bob@x.org";
        p.UserName = "annie";
        p.Email = "ann@x.org";
        p.Interests = "chess";
        p.TimeOut = 30;
        p.Port = 2082;
        p.ProfileVisible = 1;
        p.Marker = "M1";
        p.LastMailSession = "Work";
        // Brings the texts to their field widths, so the sample can be compared as a whole with a
        // profile in memory.
        p.fitToWidths();
        return p;
    }

    QTemporaryDir dir;
    MemoryCredentialStore *store = nullptr;
    std::unique_ptr<CredentialStore> previous;
};

} // namespace

TEST_F(ProfileFileTest, StartupWritesAFreshRecordWhenTheFileIsEmptyOrMissing)
{
    // The first pass runs with no file at all and the second with a file of zero bytes; both must
    // end in the same fresh record.
    for (bool createEmpty : {false, true}) {
        QFile::remove(ProfileFilePath());
        if (createEmpty)
            writeFile({});
        // A filled profile in memory shows that start-up really clears it and doesn't write it out
        // as the new record.
        OwnProfile = sample(); // whatever was in memory before start-up
        ASSERT_TRUE(LoadOwnProfileAtStartup());
        const QByteArray bytes = fileBytes();
        ASSERT_EQ(bytes.size(), SessionProfile::RecordLength);
        // Every text blank, every number zero.
        EXPECT_EQ(bytes, SessionProfile{}.encode());
        EXPECT_EQ(bytes.mid(0, 554), QByteArray(554, ' '));
        // Ten bytes of numbers follow the first texts: one of 4 bytes at 554 and three of 2 bytes
        // at 558, 560 and 562. The texts go on at 564.
        EXPECT_EQ(bytes.mid(554, 10), QByteArray(10, '\0'));
        EXPECT_TRUE(OwnProfile.UserName.isEmpty());
        EXPECT_EQ(OwnProfile.ProfileVisible, 0);
    }
}

TEST_F(ProfileFileTest, StartupReadsAnExistingRecordWithThePasswordFromTheStore)
{
    writeFile(sample().encode());
    store->write("annie", "pw1234");
    ASSERT_TRUE(LoadOwnProfileAtStartup());
    // A password from the store has no padding, so it is compared as it is, while the address from
    // the record has to be trimmed.
    EXPECT_EQ(OwnProfile.Password, "pw1234");
    EXPECT_EQ(OwnProfile.Email.trimmed(), "ann@x.org");
    EXPECT_EQ(fileBytes(), sample().encode()); // reading writes nothing
}

TEST_F(ProfileFileTest, WritingKeepsThePasswordOutOfTheFile)
{
    writeFile(sample().encode());
    // The callback changes the record that UpdateOwnProfile then writes. The blanks around the
    // name show that the file keeps them while the store key loses them.
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
        p.UserName = "  annie ";
        p.Password = "s3cret";
    }));
    const QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes.size(), SessionProfile::RecordLength);
    EXPECT_EQ(bytes.mid(kPasswordAt, kPasswordWidth), QByteArray(kPasswordWidth, ' '));
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_EQ(store->read("annie").value_or("?"), "s3cret"); // key is the trimmed user name
    EXPECT_EQ(OwnProfile.Password, "s3cret");                // memory keeps it for the logon
    // Password stays empty in the expected record, so encoding it gives the blank field the file
    // should have.
    SessionProfile expected = sample();
    expected.UserName = "  annie ";
    EXPECT_EQ(bytes, expected.encode());
    // Looks through every file below the folder, hidden ones too, so a temporary or backup copy
    // holding the password would be found as well.
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("s3cret")) << f.fileName().toStdString();
    }

    // With memory wiped and the field blank on disk, the password can now come only from the
    // store.
    OwnProfile = SessionProfile{};
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(OwnProfile.Password, "s3cret");
}

TEST_F(ProfileFileTest, AStoredPasswordFieldIsUsedThenMovedToTheStore)
{
    SessionProfile old = sample();
    // A record with the password still in its field. Encoding pads "oldpw" to 8 bytes, so the
    // values read from it are trimmed before comparing.
    old.Password = "oldpw";
    writeFile(old.encode());
    store->write("annie", "other"); // the field wins while it is there
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(OwnProfile.Password.trimmed(), "oldpw");

    // The change has nothing to do with the password; any write is enough to blank the field and
    // put "oldpw" in the store in place of "other".
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.LastFtpSession = "ftp1"; }));
    EXPECT_EQ(fileBytes().mid(kPasswordAt, kPasswordWidth), QByteArray(kPasswordWidth, ' '));
    EXPECT_EQ(store->read("annie").value_or("?").trimmed(), "oldpw");
    EXPECT_EQ(OwnProfile.Password.trimmed(), "oldpw");

    OwnProfile = SessionProfile{};
    ASSERT_TRUE(ReadOwnProfile());
    EXPECT_EQ(OwnProfile.Password.trimmed(), "oldpw"); // still there for the next logon
    EXPECT_EQ(OwnProfile.LastFtpSession.trimmed(), "ftp1");
}

TEST_F(ProfileFileTest, EachWriterChangesOnlyItsOwnFields)
{
    writeFile(sample().encode());
    store->write("annie", "pw1234");
    ASSERT_TRUE(ReadOwnProfile());
    OwnProfile.Target = "carol@y.org"; // set in memory by a caller, never written
    OwnProfile.City = "Rome";
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.LastMailSession = "Home"; }));
    // Built from the sample and not from OwnProfile, so it holds the file's old values plus the
    // one change. A match means the callback was given the record as read from disk.
    SessionProfile expected = sample();
    expected.LastMailSession = "Home";
    EXPECT_EQ(fileBytes(), expected.encode());
    EXPECT_EQ(OwnProfile.Target.trimmed(), "bob@x.org"); // refreshed from the file
}

TEST_F(ProfileFileTest, RecordOneIsRewrittenInPlace)
{
    // A full second record and four loose bytes follow record 1. Truncating the file or rounding
    // it to whole records would lose them.
    const QByteArray second(SessionProfile::RecordLength, 'Z');
    writeFile(sample().encode() + second + "tail");
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.Target = "dan@z.org"; }));
    const QByteArray bytes = fileBytes();
    // Two records of 862 bytes and the four of "tail" make 1728.
    ASSERT_EQ(bytes.size(), 2 * SessionProfile::RecordLength + 4);
    EXPECT_EQ(bytes.mid(SessionProfile::RecordLength), second + "tail");
    EXPECT_EQ(SessionProfile::decode(bytes.left(SessionProfile::RecordLength)).Target.trimmed(), "dan@z.org");
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheirFields)
{
    writeFile(sample().encode());
    const QString email = QString(110, 'e') + "@x.org"; // 116 characters
    // The address goes from 116 to 100 characters and the password from 9 to 8. The copy in memory
    // is cut as well, so it agrees with the file after the write.
    ASSERT_TRUE(UpdateOwnProfile([&](SessionProfile &p) { p.Email = email; p.Password = "123456789"; }));
    const SessionProfile disk = SessionProfile::decode(fileBytes());
    EXPECT_EQ(disk.Email, email.left(100));
    EXPECT_EQ(OwnProfile.Email, email.left(100));
    EXPECT_EQ(store->read("annie").value_or("?"), "12345678");
}

TEST_F(ProfileFileTest, APasswordFollowsARenamedUser)
{
    writeFile(sample().encode());
    store->write("annie", "pw1234");
    // The callback doesn't touch Password. The one found under "annie" goes with the record to the
    // new name, and the old key is removed so that no stray entry stays behind.
    ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) { p.UserName = "annabel"; }));
    EXPECT_EQ(store->read("annabel").value_or("?"), "pw1234");
    EXPECT_FALSE(store->read("annie").has_value());
}

TEST_F(ProfileFileTest, APartialFileLeavesTheProfileInMemory)
{
    // 100 bytes are too few for the 862 of a record, so there is nothing to decode.
    writeFile(QByteArray(100, 'x'));
    OwnProfile = sample();
    EXPECT_FALSE(ReadOwnProfile());
    EXPECT_EQ(OwnProfile, sample());
    // Start-up still reports success here, though ReadOwnProfile returned false for the same file;
    // its return value doesn't tell whether a profile was loaded.
    ASSERT_TRUE(LoadOwnProfileAtStartup()); // not empty: nothing is written over it
    EXPECT_EQ(fileBytes(), QByteArray(100, 'x'));
}
