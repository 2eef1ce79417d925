// The texts the mail windows build: reply and forward, re-flow and quoting, the signature rule,
// the outgoing header lines, and the session record.
#include <gtest/gtest.h>

#include "mail/core/MailTexts.h"
#include "mail_test_support.h"
#include "platform/core/records.h"
#include "shared/core/ServerSessionRecord.h"

using namespace nox;
using namespace nox::test;

TEST(MailTexts, ReplySubjectsAndAddresses)
{
    // No prefix is added when "re:" occurs anywhere in the subject in either case, which is why
    // "Fire: drill" also stays as it is. An empty subject becomes the bare prefix.
    const struct {
        const char *subject;
        const char *reply;
    } cases[] = {{"Lunch", "Re: Lunch"}, {"RE: Lunch", "RE: Lunch"}, {"Fire: drill", "Fire: drill"}, {"", "Re: "}};
    for (const auto &c : cases)
        EXPECT_EQ(ReplySubject(QString::fromLatin1(c.subject)), QString::fromLatin1(c.reply)) << c.subject;
    MailHeaderRecord r;
    // The sender is the fallback and is trimmed; a Reply-To address, once set, takes its place.
    r.From = QStringLiteral(" bob@x.org ");
    EXPECT_EQ(ReplyAddress(r), "bob@x.org");
    r.ReplyTo = QStringLiteral("list@x.org");
    EXPECT_EQ(ReplyAddress(r), "list@x.org");
}

TEST(MailTexts, HeaderBlockAndForwardedText)
{
    MailHeaderRecord r;
    r.From = QStringLiteral("bob@x.org");
    r.To = QStringLiteral("me@x.org");
    r.Subject = QStringLiteral("S");
    r.Date = QStringLiteral("D");
    EXPECT_EQ(HeaderBlock(r), "From        : bob@x.org\r\nTo          : me@x.org\r\nSubject     : S\r\nDate        : D\r\n");
    r.Organization = QStringLiteral("Org");
    // An empty organization has no line in the block, so setting it makes five lines out of four.
    // The empty part after the final line end is skipped in the count.
    EXPECT_EQ(HeaderBlock(r).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 5);
    // The outer blanks of the text go, but its inner line break stays.
    EXPECT_EQ(ForwardBody(QStringLiteral("  header\r\nbody  ")), "[FORWARDED MESSAGE]\r\n\r\nheader\r\nbody\r\n[END FORWARDED TEXT]");
}

TEST(MailTexts, LongLinesAreCutAtTheLastBlankOrAt79)
{
    const QString noBlank(81, QLatin1Char('x'));
    // Without a blank the cut falls after 79 characters: 81 become 79 and 2.
    EXPECT_EQ(CutLongLine(noBlank), QStringList({QString(79, QLatin1Char('x')), "xx"}));
    // The line has 59 + 1 + 30 = 90 characters. It is cut at the blank, and the blank itself
    // belongs to neither piece.
    const QString withBlank = QString(59, QLatin1Char('a')) + QLatin1Char(' ') + QString(30, QLatin1Char('b'));
    EXPECT_EQ(CutLongLine(withBlank), QStringList({QString(59, QLatin1Char('a')), QString(30, QLatin1Char('b'))}));
    // Exactly 80 characters still pass uncut, though a longer line is cut at 79. Reflow adds a
    // line end to a last line without one and adds none where the text already ends in one.
    const QString exactly80(80, QLatin1Char('y'));
    EXPECT_EQ(Reflow(exactly80), exactly80 + "\r\n");
    EXPECT_EQ(Reflow(QStringLiteral("one\r\ntwo")), "one\r\ntwo\r\n");
    EXPECT_EQ(Reflow(QStringLiteral("one\r\n\r\n")), "one\r\n\r\n");
    // One cut at 79 leaves 121 characters, which is still too long, so cutting must go on until
    // each piece fits.
    const QString long200(200, QLatin1Char('z'));
    for (const QString &piece : Reflow(long200).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_LE(piece.size(), 80);
    EXPECT_EQ(QuoteOriginal(QStringLiteral("a\r\nb")), ">a\r\n>b\r\n");
}

TEST(MailTexts, TheSignatureGoesOnlyWhileBothStayWithin16000Characters)
{
    // The limit applies to text and signature together: 15990 + 10 = 16000 is accepted and 15990 +
    // 11 is not. Two empty texts are within it and give a single line end.
    const struct {
        int text;
        int signature;
        bool added;
    } cases[] = {{16000, 1, false}, {15990, 10, true}, {15990, 11, false}, {0, 0, true}};
    for (const auto &c : cases) {
        const QString text(c.text, QLatin1Char('t'));
        // The 20 blanks behind the signature must be neither counted nor sent; counted, they would
        // push the second row to 16020 and lose the signature.
        const QString sig = QString(c.signature, QLatin1Char('s')) + QString(20, QLatin1Char(' '));
        const QString body = BodyWithSignature(text, sig);
        // The text gets its line end even when the signature is left off.
        EXPECT_EQ(body, c.added ? text + "\r\n" + QString(c.signature, QLatin1Char('s')) : text + "\r\n") << c.text << "+" << c.signature;
    }
    // The signature file has a fixed length: shorter texts are padded to 4000 characters and
    // longer ones cut, so a signature read back ends in blanks that have to be trimmed.
    EXPECT_EQ(SignatureFileText(QStringLiteral("sig")).size(), 4000);
    EXPECT_EQ(SignatureFileText(QString(5000, QLatin1Char('x'))), QString(4000, QLatin1Char('x')));
    // A signature whose last line has no line end goes whole.
    EXPECT_EQ(Reflow(BodyWithSignature(QStringLiteral("hi"), QStringLiteral("--\r\nBob"))), "hi\r\n--\r\nBob\r\n");
}

TEST(MailTexts, OutgoingHeaderLinesCannotBeSplitByAField)
{
    OutgoingHeaderInput in;
    in.ownEmail = QStringLiteral("me@x.org");
    in.fullName = QStringLiteral("Me");
    in.fromBox = QStringLiteral("me@x.org");
    // CR and LF each become a blank, so the "Bcc:" stays inside the Organization line and cannot
    // start a header of its own.
    in.organization = QStringLiteral("Org\r\nBcc: victim@y.org");
    in.sender = QStringLiteral("<me@x.org>");
    in.confirmDelivery = true;
    const QString h = ExtraHeaders(in);
    EXPECT_EQ(h, "Comments: Authenticated sender is <me@x.org>\r\n"
                 "From: Me<me@x.org>\r\n"
                 "Organization: Org  Bcc: victim@y.org\r\n"
                 "Return-receipt-to: <me@x.org>\r\n"
                 "Priority: normal\r\n"
                 "X-mailer: NoxConference 3.00 32-bit\r\n");
    // An attachment adds Note lines at the end of the block. They name the file and tell the
    // receiver that the message has to be decoded.
    in.attachedName = QStringLiteral("pic.bmp");
    in.organization.clear();
    in.confirmDelivery = false;
    EXPECT_TRUE(ExtraHeaders(in).endsWith("Note: * learn how to decode the message.\r\n"));
    EXPECT_TRUE(ExtraHeaders(in).contains("Note: * This message contains the file pic.bmp, which has been\r\n"));
}

TEST(MailTexts, RecipientServerAndDateTexts)
{
    // A bare address is put in angle brackets, while one that already has them passes unchanged
    // with its display name.
    EXPECT_EQ(SmtpRecipient(QStringLiteral("bob@x.org")), "<bob@x.org>");
    EXPECT_EQ(SmtpRecipient(QStringLiteral("Bob <bob@x.org>")), "Bob <bob@x.org>");
    // The server is what follows the "@", without the closing bracket.
    EXPECT_EQ(ServerFromAddress(QStringLiteral("Bob <bob@mail.x.org>")), "mail.x.org");
    EXPECT_EQ(ServerFromAddress(QStringLiteral("bob@x.org")), "x.org");
    EXPECT_EQ(AddressAroundAt(QStringLiteral("Bob <bob@x.org>")), "bob@x.org");
    // The full stop that ends a sentence is not part of the address, and a text without an address
    // gives an empty string.
    EXPECT_EQ(AddressAroundAt(QStringLiteral("mail bob@x.org.")), "bob@x.org");
    EXPECT_EQ(AddressAroundAt(QStringLiteral("nobody")), "");
    const QDateTime t(QDate(2026, 12, 19), QTime(13, 21, 24));
    EXPECT_EQ(MailDateText(t), "Sat, 19 Dec 2026 13:21:24");
    EXPECT_EQ(ComposerStatusDate(t), "19-Dec-2026; 1:21:24 PM");
    EXPECT_TRUE(LooksLikeText("plain text\r\nwith lines\t"));
    // The length is passed because a C string would end at the first zero byte and leave just
    // "BM"; the zero bytes mark the data as not being text.
    EXPECT_FALSE(LooksLikeText(QByteArray("BM\0\0", 4)));
}

namespace {
// Gives the session test the temporary mail folder under its own suite name.
class SessionTest : public MailFolderFixture {};
} // namespace

TEST_F(SessionTest, PasswordsGoToTheStoreAndOldFilePasswordsMoveThere)
{
    const QString path = mailPath(QStringLiteral("sessions.nxl"));
    // A file from an older copy with a password in its field; the FTP folders survive a rewrite.
    ServerSessionRecord old;
    old.SessionName = QStringLiteral("Home mail");
    old.Server = QStringLiteral("pop.x.org");
    // One character more than the field holds, so 25 come back.
    old.User = QString(26, QLatin1Char('u'));
    old.Password = QStringLiteral("oldpw");
    old.LocalDir = QStringLiteral("/home/me");
    old.RemoteDir = QStringLiteral("/pub");
    // Writes the record directly with its password in the field, which SaveSessions would not do.
    // Loading then has to take the password from the file, as the store has none for this session
    // yet.
    ASSERT_TRUE(records::rewrite(path, ServerSessionRecord::RecordLength, {old.encode(true)}));
    QList<ServerSessionRecord> loaded = LoadSessions(path, MailSessionKeys);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].Password, "oldpw");
    EXPECT_EQ(loaded[0].User, QString(25, QLatin1Char('u')));
    EXPECT_EQ(loaded[0].LocalDir, "/home/me");

    // Saving moves the password: its field at offset 225 becomes 100 blanks, and the store gets it
    // under the key prefix plus the session name. The local folder, which starts right behind at
    // 325, must not shift. Loading again finds the password in the store.
    ASSERT_TRUE(SaveSessions(path, MailSessionKeys, loaded));
    const QByteArray raw = *records::read(path, ServerSessionRecord::RecordLength, 1);
    EXPECT_EQ(raw.mid(225, 100), QByteArray(100, ' '));
    EXPECT_EQ(raw.mid(325, 8), QByteArray("/home/me"));
    EXPECT_EQ(Credentials().read(MailSessionKeys + "Home mail"), std::optional<QString>("oldpw"));
    EXPECT_EQ(LoadSessions(path, MailSessionKeys).at(0).Password, "oldpw");

    // The host's loading picks the session last used.
    OwnProfile.LastMailSession = QStringLiteral(" Home mail ");
    // Cleared first, so the values checked below must come from the choice. The blanks around the
    // remembered name are ignored.
    AutoCheckSession = ServerSessionRecord();
    ChooseAutoCheckSession();
    EXPECT_EQ(AutoCheckSession.Server, "pop.x.org");
    EXPECT_EQ(AutoCheckSession.Password, "oldpw");
    // A name that matches no session empties the record; otherwise the previous server would go on
    // being checked.
    OwnProfile.LastMailSession = QStringLiteral("Other");
    ChooseAutoCheckSession();
    EXPECT_EQ(AutoCheckSession.Server, "");

    // A file shorter than one record holds no session.
    QFile f(path);
    // Truncating drops the valid record written above, so nothing but the short block of blanks is
    // left to load.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(824, ' '));
    f.close();
    EXPECT_TRUE(LoadSessions(path, MailSessionKeys).isEmpty());
}

TEST(MailCharsets, EncodedWordsAreShownDecodedInTheListAndHeaderBlockWhileTheRecordKeepsThem)
{
    MailHeaderRecord r;
    r.From = QStringLiteral("=?UTF-8?Q?Mia_M=C3=BCller?= <mia@example.org>");
    r.To = QStringLiteral("alice@example.org");
    r.Subject = QStringLiteral("=?UTF-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4g4oCU?=");
    r.Size = 12;
    const QString line = ListLine(1, r, false);
    EXPECT_EQ(line, QStringLiteral("  1  Gr\u00fc\u00dfe aus M\u00fcnchen \u2014        Mia M\u00fcller <mia@e...  (12 Bytes)"));
    const QString block = HeaderBlock(r);
    EXPECT_TRUE(block.startsWith(QStringLiteral("From        : Mia M\u00fcller <mia@example.org>\r\n"))) << block.toStdString();
    EXPECT_TRUE(block.contains(QStringLiteral("Subject     : Gr\u00fc\u00dfe aus M\u00fcnchen \u2014\r\n"))) << block.toStdString();
    // The record itself is written as received.
    EXPECT_EQ(MailHeaderRecord::decode(r.encode()).Subject, r.Subject);
}

TEST(MailCharsets, ABodyIsDecodedByItsContentTypeAndAsWindows1252WithoutOne)
{
    const QString text = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2014\r\n");
    EXPECT_EQ(MessageBodyText(text.toUtf8(), QStringLiteral("Subject: x\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n")), text);
    EXPECT_EQ(MessageBodyText(QByteArray("Gr\xfc\xdf" "e \x97\r\n"), QStringLiteral("Subject: x\r\n")),
              QStringLiteral("Gr\u00fc\u00dfe \u2014\r\n"));
    EXPECT_EQ(MessageBodyText(QByteArray("\xb1\r\n"), QStringLiteral("content-type: text/plain;\r\n charset=iso-8859-2\r\n")),
              QStringLiteral("\u0105\r\n"));
}
