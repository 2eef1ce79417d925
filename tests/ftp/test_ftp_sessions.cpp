// The session record and the FTP window's sessions file.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ftp/core/FtpSessions.h"
#include "shared/core/ServerSessionRecord.h"
#include "ftp_window_support.h"
#include "platform/core/basic.h"
#include "platform/core/records.h"

using namespace nox;
using namespace nox::test;

namespace {
// Checks how a session travels between the record, its 825-byte form in the file, the credential
// store and the window's fields. The helper derives each password from the session name, "pw-"
// plus the name, so a test can tell whose password came back. The codec tests call encode, decode,
// LoadSessions and SaveSessions directly. The window tests call open(), work the controls, and
// then compare the combo box with FtpSessions and the file, where the same index must mean the
// same session.
ServerSessionRecord session(const char *name, const char *server)
{
    ServerSessionRecord s;
    s.SessionName = QString::fromLatin1(name);
    s.Server = QString::fromLatin1(server);
    s.User = QStringLiteral("anonymous");
    s.Password = QStringLiteral("pw-") + s.SessionName;
    s.LocalDir = QStringLiteral("/tmp/local");
    s.RemoteDir = QStringLiteral("/pub");
    return s;
}
} // namespace

TEST(ServerSessionRecordCodec, FieldsSitAtTheirOffsets)
{
    ServerSessionRecord s = session("Name", "ftp.example.org");
    s.User = QString(26, u'u');
    const QByteArray bytes = s.encode();
    // The fields start at 0, 100, 200, 225, 325, 525 and 725, and the last one is 100 bytes wide,
    // which gives 725 + 100 = 825. Moving or widening a field would make existing session files
    // unreadable.
    ASSERT_EQ(bytes.size(), 825);
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("Name"));
    EXPECT_EQ(bytes.mid(100, 15), QByteArray("ftp.example.org"));
    EXPECT_EQ(bytes.mid(200, 25), QByteArray(25, 'u')); // cut to 25
    EXPECT_EQ(bytes.mid(225, 100), QByteArray(100, ' ')); // the password stays out of the file
    EXPECT_EQ(bytes.mid(325, 10), QByteArray("/tmp/local"));
    EXPECT_EQ(bytes.mid(525, 4), QByteArray("/pub"));
    EXPECT_EQ(bytes.mid(725, 100), QByteArray(100, ' '));
    const ServerSessionRecord back = ServerSessionRecord::decode(bytes);
    EXPECT_EQ(back.SessionName, QStringLiteral("Name"));
    // The round trip is not lossless: the 26th character of the user name was cut on encoding and
    // does not come back.
    EXPECT_EQ(back.User, QString(25, u'u'));
    EXPECT_EQ(back.LocalDir, QStringLiteral("/tmp/local"));
    EXPECT_EQ(back.RemoteDir, QStringLiteral("/pub"));
    EXPECT_TRUE(back.Password.isEmpty());
}

TEST(ServerSessionRecordCodec, OldPasswordsAreUsedAndMoveToTheStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sessions.nxl"));
    MemoryCredentialStore store;
    // An older copy wrote the password into the record.
    ASSERT_TRUE(records::rewrite(path, 825, {session("Old One", "h.example.org").encode(true)}));
    // The store is still empty here, so the password can only come from the record, where
    // encode(true) put it.
    QList<ServerSessionRecord> read = LoadSessions(path, FtpSessionKeys, store);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Password, QStringLiteral("pw-Old One"));
    ASSERT_TRUE(nox::SaveSessions(path, FtpSessionKeys, read, store));
    // Saving blanks the password bytes in the file and puts the password in the store, under the
    // key prefix followed by the session name.
    EXPECT_EQ(records::read(path, 825, 1)->mid(225, 100), QByteArray(100, ' '));
    EXPECT_EQ(store.read(FtpSessionKeys + QStringLiteral("Old One")).value_or(QString()), QStringLiteral("pw-Old One"));
    // The record's password field is blank by now, so this load has to find the password in the
    // store.
    EXPECT_EQ(LoadSessions(path, FtpSessionKeys, store)[0].Password, QStringLiteral("pw-Old One"));

    // A file shorter than one record holds no session.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte short of a record. The store still holds the password for "Old One", but an entry
    // there does not make a session on its own.
    f.write(QByteArray(824, ' '));
    f.close();
    EXPECT_TRUE(LoadSessions(path, FtpSessionKeys, store).isEmpty());
}

using FtpSessionsWindow = FtpWindowFixture;

TEST_F(FtpSessionsWindow, NewDataFolderGetsTheDefaultSessionsAtOnce)
{
    open();
    // Read straight after opening, before any edit or close, so the defaults must have been
    // written by the opening itself.
    const QList<QByteArray> recs = records::readAll(FtpSessionsPath(), 825);
    ASSERT_EQ(recs.size(), 3);
    ASSERT_EQ(form->TextHostName->count(), 3);
    // Row i of the box and record i of the file must name the same session.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ServerSessionRecord::decode(recs[i]).SessionName, form->TextHostName->itemText(i));
    EXPECT_EQ(form->TextHostName->currentIndex(), 0);
    EXPECT_EQ(form->TextUserName->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(form->TextPassword->text(), QStringLiteral("tester@example.org"));
    EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Not Connected"));
}

TEST_F(FtpSessionsWindow, EntriesFollowTheBoxWhateverOrderTheFileHad)
{
    // Written in the order zeta, Alpha, mid. The box sorts without regard to case, so the rows
    // become Alpha Site, mid site, zeta site, and the records have to be reordered with them.
    ASSERT_TRUE(SaveSessions(FtpSessionsPath(), FtpSessionKeys,
                             {session("zeta site", "z.example.org"), session("Alpha Site", "a.example.org"),
                              session("mid site", "m.example.org")}));
    open();
    ASSERT_EQ(form->TextHostName->count(), 3);
    EXPECT_EQ(form->TextHostName->itemText(0), QStringLiteral("Alpha Site"));
    EXPECT_EQ(form->TextServerName->text(), QStringLiteral("a.example.org"));
    form->TextHostName->setCurrentIndex(2);
    // The handler is called by hand after the index is set. Row 2 must bring up zeta's server,
    // although zeta was the first record in the file.
    form->TextHostName_Click();
    EXPECT_EQ(form->TextServerName->text(), QStringLiteral("z.example.org"));
    EXPECT_EQ(form->TextPassword->text(), QStringLiteral("pw-zeta site"));

    // A new session between two others goes between them, in the box and in the file.
    form->TextHostName->setEditText(QStringLiteral("Beta Site"));
    form->TextServerName->setText(QStringLiteral("b.example.org"));
    // "Beta Site" sorts in at row 1 and moves mid and zeta to rows 2 and 3. FtpSessions must get
    // the record at the same index, or each later row would show another session's fields.
    form->ComAdd->click();
    EXPECT_EQ(form->TextHostName->itemText(1), QStringLiteral("Beta Site"));
    EXPECT_EQ(form->TextHostName->currentIndex(), 1);
    EXPECT_EQ(form->FtpSessions[1].Server, QStringLiteral("b.example.org"));
    form->close();
    // The file is read only after the form pointer has become null, when the window is gone and
    // its closing work is done.
    ASSERT_TRUE(WaitUntil([&] { return !form; }, 5));
    QStringList names;
    for (const ServerSessionRecord &s : LoadSessions(FtpSessionsPath(), FtpSessionKeys))
        names.append(s.SessionName);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha Site"), QStringLiteral("Beta Site"), QStringLiteral("mid site"),
                                  QStringLiteral("zeta site")}));
    // Compared after Trim, so blanks around the stored name do not matter.
    EXPECT_EQ(Trim(OwnProfile.LastFtpSession), QStringLiteral("Beta Site"));
    // The last session is selected again at the next opening.
    open();
    EXPECT_EQ(form->TextHostName->currentText(), QStringLiteral("Beta Site"));
}

TEST_F(FtpSessionsWindow, AddRefusesShortNamesAndBlanksTheFieldsForAKnownOne)
{
    open();
    // Five characters as typed but three without the blanks, so the minimum of four is counted on
    // the trimmed name.
    form->TextHostName->setEditText(QStringLiteral(" abc "));
    form->ComAdd->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Invalid FTP Session Name. Name Must Be At Least 4 Characters Long.")});
    EXPECT_EQ(form->TextHostName->count(), 3);
    const QString known = form->TextHostName->itemText(1);
    form->TextHostName->setEditText(known);
    // Adding a name that is already in the list makes no second entry. It clears the name and the
    // server and puts the default user and password back, ready for a new session.
    form->ComAdd->click();
    EXPECT_EQ(form->TextHostName->count(), 3);
    EXPECT_TRUE(form->TextHostName->currentText().isEmpty());
    EXPECT_TRUE(form->TextServerName->text().isEmpty());
    EXPECT_EQ(form->TextUserName->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(form->TextPassword->text(), QStringLiteral("tester@example.org"));
}

TEST_F(FtpSessionsWindow, DeletingEverySessionAndClosingWithAnEmptyBoxSavesNothing)
{
    open();
    for (int i = 0; i < 3; ++i) {
        // The answer is queued first because the click asks its question and acts on the reply
        // before it returns. Each deletion uses up one answer.
        msg->answer(MsgResult::Yes);
        form->ComDelete->click();
    }
    EXPECT_EQ(form->TextHostName->count(), 0);
    EXPECT_TRUE(form->TextHostName->currentText().isEmpty());
    // With nothing left to delete, the click shows a message instead of asking, so no answer is
    // queued for it.
    form->ComDelete->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("You Must First Select A Server Address To Delete."));
    form->close();
    EXPECT_EQ(records::count(FtpSessionsPath(), 825), 3); // the deletions were not saved
}

TEST_F(FtpSessionsWindow, FieldsNeedASessionNameAndTheServerNeedsADot)
{
    open();
    form->TextHostName->setCurrentIndex(-1);
    form->TextHostName->setEditText(QString());
    form->TextServerName->clear();
    form->TextServerName->setFocus();
    QTest::keyClicks(form->TextServerName, QStringLiteral("abc"));
    EXPECT_TRUE(form->TextServerName->text().isEmpty());

    form->TextHostName->setEditText(QStringLiteral("Some Session"));
    // A name without a dot is taken only when it resolves (localhost does; see test_ftp_server_name).
    for (const char *bad : {"no-such-host-here-zq", "a.b", ""}) {
        msg->clear();
        form->TextServerName->setText(QString::fromLatin1(bad));
        form->Command1->click();
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Invalid FTP Server Address. You Must Use A Valid Address To "
                                                         "Identify The Server You Want To Connect To.")})
            << bad;
        EXPECT_EQ(form->LabelStatus->text(), QStringLiteral("Connecting..."));
        EXPECT_EQ(form->Command1->text(), QStringLiteral("C&onnect"));
    }
}

TEST_F(FtpSessionsWindow, EditsReachTheSelectedSessionWithForwardSlashesInTheRemoteFolder)
{
    open();
    form->TextHostName->setCurrentIndex(1);
    // Loads session 1 into the fields, so that the typing below edits that record and not the
    // first one.
    form->TextHostName_Click();
    form->TextRemoteDir->clear();
    form->TextRemoteDir->setFocus();
    // The typed text is \pub\sub. Both the field and the record must end up with /pub/sub, so the
    // slashes are turned while typing and not only on saving.
    QTest::keyClicks(form->TextRemoteDir, QStringLiteral("\\pub\\sub"));
    EXPECT_EQ(form->TextRemoteDir->text(), QStringLiteral("/pub/sub"));
    EXPECT_EQ(form->FtpSessions[1].RemoteDir, QStringLiteral("/pub/sub"));
    form->TextUserName->setFocus();
    // Selects the old name so that the typed text replaces it instead of being added to it.
    form->TextUserName->selectAll();
    QTest::keyClicks(form->TextUserName, QStringLiteral("someone "));
    EXPECT_EQ(form->FtpSessions[1].User, QStringLiteral("someone ")); // stored as typed
    EXPECT_NE(form->FtpSessions[0].User, QStringLiteral("someone "));
}
