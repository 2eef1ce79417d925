// The POP control and the retrieval into the folder store, against dovecot on 127.0.0.1.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mail/core/MailRetrieval.h"
#include "mail_servers.h"
#include "mail_test_support.h"
#include "platform/core/ansi.h"
#include "platform/core/popcontrol.h"
#include "platform/core/wait.h"
#include "platform/core/textfiles.h"

using namespace nox;
using namespace nox::test;

namespace {

// Builds a raw message with CRLF line ends. A null subject leaves out both the Subject and the
// Date line, while an empty but non-null one would still write them. Each line in extra has to
// bring its own CRLF, because the blank line that ends the header is added directly after it.
QByteArray message(const QByteArray &subject, const QByteArray &body, const QByteArray &extra = {})
{
    QByteArray m = "From: Bob <bob@example.org>\r\nTo: alice@example.org\r\n";
    if (!subject.isNull())
        m += "Subject: " + subject + "\r\nDate: Sat, 19 Dec 2026 13:21:24 +0000\r\n";
    m += extra;
    m += "\r\n" + body;
    return m;
}

// Gives an empty array for a file that can't be opened as well as for one with no content, so a
// comparison proves the file exists only when the expected bytes aren't empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PopTest : public MailFolderFixture {
protected:
    void SetUp() override
    {
        MailFolderFixture::SetUp();
        QString why;
        // A fatal failure here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(dovecot.start(&why)) << why.toStdString();
        // The setting is static and outlives the fixture, which is why TearDown sets it to 1.0
        // again for whatever runs next in the process.
        MailRetrieval::SetSettleSeconds(0.05);
    }
    void TearDown() override
    {
        MailRetrieval::SetSettleSeconds(1.0);
        dovecot.stop();
        MailFolderFixture::TearDown();
    }
    // Runs a started job to its end.
    MailRetrieval::Outcome waitFor(MailRetrieval &r)
    {
        // The spy is attached after the job was started, so callers rely on finished coming from
        // the event loop and not from inside the starting call. If nothing comes within 20
        // seconds, the expectation fails and Failed is returned, which also stops a caller that
        // asserts Done.
        QSignalSpy done(&r, &MailRetrieval::finished);
        EXPECT_TRUE(done.count() > 0 || done.wait(20000));
        return done.isEmpty() ? MailRetrieval::Outcome::Failed : done.first().at(0).value<MailRetrieval::Outcome>();
    }
    // Runs one control action and turns its actionDone signal into a return value: argument 0 is
    // success, argument 1 the text. wait() counts only signals that arrive while it waits, so the
    // action has to complete from the event loop. On a timeout the result is false and error keeps
    // its earlier content.
    bool act(PopControl &pop, const std::function<void()> &action, QString *error = nullptr)
    {
        QSignalSpy done(&pop, &PopControl::actionDone);
        action();
        if (!done.wait(10000))
            return false;
        if (error)
            *error = done.first().at(1).toString();
        return done.first().at(0).toBool();
    }

    DovecotServer dovecot;
};

} // namespace

TEST_F(PopTest, TheControlUnfoldsHeadersUnstuffsDotsKeepsBytesAndNeverTrailsThePassword)
{
    dovecot.addMessage(message("A folded\r\n\tsubject", "line one\r\n.starts with a dot\r\n..two dots\r\ncaf\xe9 \x01 bytes\r\n"));
    PopControl pop;
    QStringList trail;
    QObject::connect(&pop, &PopControl::trail, [&](int, const QString &t) { trail << t; });
    QList<std::pair<QString, QString>> headers;
    QStringList lines;
    qint64 lastBytes = 0;
    int started = 0, ended = 0;
    QObject::connect(&pop, &PopControl::header, [&](const QString &f, const QString &v) { headers.append({f, v}); });
    QObject::connect(&pop, &PopControl::transfer, [&](qint64 b, const QString &l) {
        lines << l;
        lastBytes = b;
    });
    QObject::connect(&pop, &PopControl::transferStarted, [&] { ++started; });
    QObject::connect(&pop, &PopControl::transferEnded, [&] { ++ended; });

    pop.User = DovecotServer::user();
    pop.Password = QStringLiteral("wrong");
    pop.Server = dovecot.server();
    QString error;
    // The refused logon and the good one below use the same control, so this also checks that a
    // failure leaves it able to log on again.
    EXPECT_FALSE(act(pop, [&] { pop.logon(); }, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("-ERR"))) << error.toStdString();

    pop.Password = DovecotServer::password();
    ASSERT_TRUE(act(pop, [&] { pop.logon(); }, &error)) << error.toStdString();
    // The same header with an empty body gives a lower bound: the size the server reports has to
    // exceed it, since the body counts too.
    const int size = message("A folded\r\n\tsubject", "").size();
    EXPECT_EQ(pop.messageCount(), 1);
    EXPECT_GT(pop.messageSize(1), size);
    EXPECT_EQ(pop.totalSize(), pop.messageSize(1));

    // With 0 as the second argument the whole body comes, as the four lines expected below show.
    ASSERT_TRUE(act(pop, [&] { pop.retrieve(1, 0); }));
    // From, To, Subject and Date make at least four, which also keeps the index 2 below in range.
    ASSERT_GE(headers.size(), 4);
    // Unfolding drops the CRLF but keeps the white space after it, so the tab stays between the
    // two words.
    EXPECT_EQ(headers[2], std::make_pair(QStringLiteral("Subject"), QStringLiteral("A folded\tsubject")));
    // On the wire the server doubles a leading dot, so "..two dots" travels as "...two dots".
    // Exactly one dot must be taken off again, not all of them.
    EXPECT_EQ(lines, QStringList({"line one", ".starts with a dot", "..two dots", fromAnsi("caf\xe9 \x01 bytes")}));
    // Counts the unstuffed body lines, each with its CRLF and without the header: 8+2, 18+2, 10+2
    // and 12+2, together 56.
    EXPECT_EQ(lastBytes, 10 + 20 + 12 + 14);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);

    ASSERT_TRUE(act(pop, [&] { pop.quit(); }));
    for (const QString &t : trail)
        EXPECT_FALSE(t.contains(DovecotServer::password())) << t.toStdString();
    // Proves that the PASS command was trailed at all, since the loop above would also pass on a
    // trail without it.
    EXPECT_TRUE(trail.contains(QStringLiteral("PASS ********")));
}

TEST_F(PopTest, AServerThatStopsAnsweringFailsTheActionAfterTheTimeOut)
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The connection succeeds, but no greeting is ever
    // written, so the control is left waiting for the first answer.
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    PopControl pop;
    // One second is well below the 10 seconds act() waits, so the failure comes from the control
    // with its own text and not from the helper giving up.
    pop.setTimeoutSeconds(1);
    pop.Server = QStringLiteral("127.0.0.1:") + QString::number(silent.serverPort());
    QString error;
    EXPECT_FALSE(act(pop, [&] { pop.logon(); }, &error));
    EXPECT_TRUE(error.contains(QLatin1String("did not answer"))) << error.toStdString();
}

TEST_F(PopTest, GetMailListsHeadersInServerOrderAndLeavesTheMailOnTheServer)
{
    dovecot.addMessage(message("First", "body of the first\r\nsecond line\r\n"));
    dovecot.addMessage(message(QByteArray(), "no subject here\r\n"));
    dovecot.addMessage(message("Third", "3\r\n", "Reply-To: r@example.org\r\nOrganization: Org\r\n"));
    PopControl pop;
    MailRetrieval r(&pop);
    QStringList listed;
    QObject::connect(&r, &MailRetrieval::messageListed, [&](int, const QString &l) { listed << l; });
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), false);
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(r.messageCount(), 3);

    const QList<MailHeaderRecord> index = ReadIndex(FolderPath(QStringLiteral("new")));
    ASSERT_EQ(index.size(), 3);
    EXPECT_EQ(index[0].Subject, "First");
    EXPECT_EQ(index[0].From, "Bob <bob@example.org>");
    // A missing header is kept in the index as a single apostrophe; the second message was built
    // with a null subject and so has neither Subject nor Date.
    EXPECT_EQ(index[1].Subject, "'");
    EXPECT_EQ(index[1].Date, "'");
    EXPECT_EQ(index[2].ReplyTo, "r@example.org");
    EXPECT_EQ(index[2].Organization, "Org");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(index[i].FileNumber, i + 1);
        EXPECT_GT(index[i].DateStored, 40000.0);
    }
    // Only the header and the first body line were fetched.
    EXPECT_EQ(readFile(MessageFilePath(FolderPath(QStringLiteral("new")), 'e', 1)), QByteArray("body of the first\r\n"));
    // The 'h' file holds the raw header of the message whose body is in the 'e' file of the same
    // number.
    EXPECT_TRUE(readFile(MessageFilePath(FolderPath(QStringLiteral("new")), 'h', 1)).startsWith("From: Bob <bob@example.org>\r\nTo: alice@example.org\r\n"));
    ASSERT_EQ(listed.size(), 3);
    EXPECT_TRUE(listed[1].startsWith(QLatin1String("  2  '      ")));
    EXPECT_EQ(dovecot.messageFiles().size(), 3);
}

TEST_F(PopTest, DeletingOnTheServerFilesEveryMessageInMainFromItsCounterAndEmptiesTheMaildir)
{
    // The counter holds the last number used, so the three messages become 8, 9 and 10, and it's
    // written back with its leading zeros as 000010.
    textfiles::writeAll(mailPath("folder/mcounter.nxl"), QStringLiteral("000007"));
    const QByteArray bodies[] = {"one\r\n", "two\r\n.dotted\r\n", "three\r\n"};
    for (int i = 0; i < 3; ++i)
        dovecot.addMessage(message("S" + QByteArray::number(i + 1), bodies[i]));
    PopControl pop;
    MailRetrieval r(&pop);
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), true);
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(r.movedCount(), 3);
    EXPECT_TRUE(r.failures().isEmpty()) << r.failures().join(" | ").toStdString();

    const QString main = FolderPath(QStringLiteral("folder"));
    const QList<MailHeaderRecord> index = ReadIndex(main);
    ASSERT_EQ(index.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(index[i].FileNumber, 8 + i);
        EXPECT_EQ(index[i].Subject, "S" + QString::number(i + 1));
        EXPECT_EQ(readFile(MessageFilePath(main, 'e', 8 + i)), bodies[i]);
    }
    EXPECT_EQ(readFile(mailPath("folder/mcounter.nxl")), QByteArray("000010"));
    // POP3 carries out deletions only when the session ends with QUIT, so an empty maildir also
    // shows that the session was closed properly.
    EXPECT_TRUE(dovecot.messageFiles().isEmpty());

    // The next retrieval replaces the new folder's files; what MAIN keeps stays as it was.
    dovecot.addMessage(message("later", "a different first message\r\n"));
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), false);
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(readFile(MessageFilePath(FolderPath(QStringLiteral("new")), 'e', 1)), QByteArray("a different first message\r\n"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(MessageFilePath(main, 'e', 8 + i)), bodies[i]);
    EXPECT_TRUE(readFile(MessageFilePath(main, 'h', 8)).contains("Subject: S1\r\n"));
}

TEST_F(PopTest, AMessageTheServerFailsToSendStaysOnTheServerWhileTheOthersAreFiled)
{
    dovecot.addMessage(message("one", "1\r\n"));
    const QString broken = dovecot.addMessage(message("two", "2\r\n"));
    dovecot.addMessage(message("three", "3\r\n"));
    PopControl pop;
    MailRetrieval r(&pop);
    // The server lists the message but cannot read it when it is fetched.
    bool once = false;
    // The mode is changed only after the logon, so that the server has already counted the message
    // in this session. Mode 0 stops the read only if the server process doesn't read the mail as
    // root.
    QObject::connect(&r, &MailRetrieval::loggedOn, [&] {
        if (!once) {
            // After the listing the server can no longer read the message (it has moved it to cur/).
            const QString name = QFileInfo(broken).fileName();
            // A maildir file may get a flag suffix when it moves to cur/, so it's matched by the
            // start of its name. Both directories are tried; chmod on the path that doesn't exist
            // just fails.
            for (const QString &f : dovecot.messageFiles())
                if (f.startsWith(name))
                    for (const char *sub : {"/new/", "/cur/"})
                        ::chmod(QFile::encodeName(dovecot.maildir() + QLatin1String(sub) + f).constData(), 0);
        }
        once = true;
    });
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), true);
    // One message that can't be fetched doesn't change the outcome of the job. It shows only in
    // failures() and in the lower movedCount().
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(r.movedCount(), 2);
    EXPECT_FALSE(r.failures().isEmpty());
    const QList<MailHeaderRecord> index = ReadIndex(FolderPath(QStringLiteral("folder")));
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index[0].Subject, "one");
    EXPECT_EQ(index[1].Subject, "three");
    const QStringList left = dovecot.messageFiles();
    ASSERT_EQ(left.size(), 1) << dovecot.log().toStdString();
    EXPECT_TRUE(left.first().startsWith(QFileInfo(broken).fileName())) << left.first().toStdString();
}

TEST_F(PopTest, ReadingOneMessageFetchesItWholeAndDeletingOnTheServerRemovesOnlyTheMarked)
{
    dovecot.addMessage(message("one", "first line\r\nsecond line\r\n"));
    dovecot.addMessage(message("two", "2\r\n"));
    dovecot.addMessage(message("three", "3\r\n"));
    PopControl pop;
    MailRetrieval r(&pop);
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), false);
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    const MessageHeader first = r.headers().at(1);

    // getMail stored just the first body line in file 1. readOne with position 1 writes the full
    // text into the same file, and the index entry at that place still belongs to the message.
    r.readOne(DovecotServer::user(), DovecotServer::password(), dovecot.server(), 1, first);
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(readFile(MessageFilePath(FolderPath(QStringLiteral("new")), 'e', 1)), QByteArray("first line\r\nsecond line\r\n"));
    EXPECT_TRUE(r.readEntry().RawHeader.contains(QLatin1String("Subject: one\r\n")));
    EXPECT_EQ(ReadIndex(FolderPath(QStringLiteral("new"))).at(0).Subject, "one");

    // The numbers are positions in the server's list, counted from 1. Two of three go, so one file
    // is left.
    r.deleteOnServer(DovecotServer::user(), DovecotServer::password(), dovecot.server(), {1, 3});
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_EQ(dovecot.messageFiles().size(), 1);

    r.getMail(DovecotServer::user(), QStringLiteral("bad"), dovecot.server(), false);
    // LogonFailed differs from the Failed that waitFor returns on a timeout, so a hanging job
    // can't satisfy this check.
    EXPECT_EQ(waitFor(r), MailRetrieval::Outcome::LogonFailed);
}

TEST_F(PopTest, CancelStopsAfterTheMessageBeingFetchedAndKeepsWhatCameSoFar)
{
    for (int i = 1; i <= 4; ++i)
        dovecot.addMessage(message("m" + QByteArray::number(i), "b\r\n"));
    PopControl pop;
    MailRetrieval r(&pop);
    // Cancelling from inside the signal for message 2 still lets that message be filed and
    // deleted. Messages 3 and 4 aren't touched, which gives two filed and two left on the server.
    QObject::connect(&r, &MailRetrieval::messageListed, [&](int position, const QString &) {
        if (position == 2)
            r.cancel();
    });
    r.getMail(DovecotServer::user(), DovecotServer::password(), dovecot.server(), true);
    // A cancelled job also ends as Done; wasCancelled() is what tells it from a complete one.
    ASSERT_EQ(waitFor(r), MailRetrieval::Outcome::Done);
    EXPECT_TRUE(r.wasCancelled());
    EXPECT_EQ(r.movedCount(), 2);
    EXPECT_EQ(ReadIndex(FolderPath(QStringLiteral("folder"))).size(), 2);
    EXPECT_EQ(dovecot.messageFiles().size(), 2);
}
