// Text in other character sets: declared character sets, encoded words, and what goes out.
#include <gtest/gtest.h>

#include "platform/core/ansi.h"
#include "platform/core/charset.h"

using namespace nox;

namespace {
const QString Gruesse = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2014");
}

TEST(Charset, BytesAreDecodedByTheDeclaredSetAndAsWindows1252WhenNoneOrAnUnknownOneIsDeclared)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString charsetName;
        QString expected;
    } cases[] = {
        {"utf-8", Gruesse.toUtf8(), QStringLiteral("utf-8"), Gruesse},
        {"UTF-8 upper case", Gruesse.toUtf8(), QStringLiteral("UTF-8"), Gruesse},
        {"none declared", "Gr\xfc\xdf" "e \x97", QString(), QStringLiteral("Gr\u00fc\u00dfe \u2014")},
        {"iso-8859-1 means windows-1252", "\x97", QStringLiteral("iso-8859-1"), QStringLiteral("\u2014")},
        {"unknown name", "caf\xe9", QStringLiteral("x-no-such-set"), QStringLiteral("caf\u00e9")},
        {"iso-8859-2", "\xb1", QStringLiteral("iso-8859-2"), QStringLiteral("\u0105")},
        {"koi8-r", "\xc1", QStringLiteral("koi8-r"), QStringLiteral("\u0430")},
        {"emoji in utf-8", "\xf0\x9f\x98\x80", QStringLiteral("utf-8"), QString::fromUtf8("\xf0\x9f\x98\x80")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(charset::Decode(c.bytes, c.charsetName), c.expected) << c.name;
    // Without a declaration every byte still round-trips.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(toAnsi(charset::Decode(all, QString())), all);
}

TEST(Charset, TheDeclarationIsFoundInContentTypeHeaderFieldsAndMetaTags)
{
    EXPECT_EQ(charset::FromContentType(QStringLiteral("text/plain; charset=\"UTF-8\"; format=flowed")), QStringLiteral("UTF-8"));
    EXPECT_EQ(charset::FromContentType(QStringLiteral("text/html;charset=iso-8859-2")), QStringLiteral("iso-8859-2"));
    EXPECT_EQ(charset::FromContentType(QStringLiteral("text/plain")), QString());
    const QString raw = QStringLiteral("Subject: x\r\nContent-type: text/plain;\r\n\tcharset=utf-8\r\nX: y\r\n");
    EXPECT_EQ(charset::FromContentType(charset::HeaderField(raw, QStringLiteral("Content-Type"))), QStringLiteral("utf-8"));
    EXPECT_EQ(charset::HeaderField(raw, QStringLiteral("Missing")), QString());

    struct Case {
        QByteArray html;
        QString expected;
    } cases[] = {
        {"<html><head><meta charset=\"utf-8\"><title>x</title>", QStringLiteral("utf-8")},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">", QStringLiteral("windows-1251")},
        {"<meta name=\"viewport\" content=\"width=device-width\"><meta charset=koi8-r>", QStringLiteral("koi8-r")},
        {"<html><body>charset=utf-8 in the text is no declaration</body>", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(charset::FromMetaTag(c.html), c.expected) << c.html.constData();
}

TEST(Charset, EncodedWordsAreDecodedAndTheBlanksBetweenThemGo)
{
    struct Case {
        QString value;
        QString expected;
    } cases[] = {
        {QStringLiteral("=?UTF-8?Q?Mia_M=C3=BCller?= <mia@example.org>"), QStringLiteral("Mia M\u00fcller <mia@example.org>")},
        {QStringLiteral("=?utf-8?B?R3LDvMOfZQ==?="), QStringLiteral("Gr\u00fc\u00dfe")},
        {QStringLiteral("=?ISO-8859-1?Q?caf=E9?= =?ISO-8859-1?Q?_au_lait?="), QStringLiteral("caf\u00e9 au lait")},
        {QStringLiteral("Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= again"), QStringLiteral("Re: Gr\u00fc\u00dfe again")},
        {QStringLiteral("plain =? not a word ?= text"), QStringLiteral("plain =? not a word ?= text")},
        {QStringLiteral("=?UTF-8?Q?broken=ZZ?="), QStringLiteral("broken=ZZ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(charset::DecodeEncodedWords(c.value), c.expected) << c.value.toStdString();
}

TEST(Charset, OutgoingHeaderTextAndQuotedPrintableRoundTrip)
{
    EXPECT_EQ(charset::EncodeHeaderText(QStringLiteral("Hello")), QByteArray("Hello"));
    const QString longText = Gruesse + QStringLiteral(" ") + QString::fromUtf8("\xf0\x9f\x98\x80").repeated(20) + Gruesse;
    const QByteArray encoded = charset::EncodeHeaderText(longText);
    for (const QByteArray &word : encoded.split('\n')) {
        EXPECT_LE(word.trimmed().size(), 75) << word.constData();
        EXPECT_TRUE(word.trimmed().startsWith("=?UTF-8?Q?")) << word.constData();
    }
    EXPECT_EQ(charset::DecodeEncodedWords(QString::fromLatin1(encoded).replace(QStringLiteral("\r\n"), QString())), longText);
    EXPECT_EQ(charset::EncodeAddressHeader(QStringLiteral("J\u00f6rg<jorg@example.org>")), QByteArray("=?UTF-8?Q?J=C3=B6rg?= <jorg@example.org>"));

    const QByteArray text = (Gruesse + QStringLiteral(" trailing \r\n") + QString(100, QLatin1Char('a')) + QStringLiteral("=\r\nlast")).toUtf8();
    const QByteArray qp = charset::QuotedPrintable(text);
    for (const QByteArray &line : qp.split('\n'))
        EXPECT_LE(line.size(), 77) << line.constData(); // 76 and the CR
    EXPECT_TRUE(qp.startsWith("Gr=C3=BC=C3=9Fe aus M=C3=BCnchen =E2=80=94 trailing=20\r\n")) << qp.constData();
    // Decoding the soft breaks and escapes gives the bytes back.
    QByteArray back;
    const QByteArray joined = QByteArray(qp).replace("=\r\n", "");
    for (qsizetype i = 0; i < joined.size(); ++i) {
        if (joined.at(i) == '=') {
            back += char(joined.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            back += joined.at(i);
        }
    }
    EXPECT_EQ(back, text);
}
