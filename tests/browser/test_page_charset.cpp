// Pages in other character sets: the fetched bytes become text by the character set the HTTP
// header or the page's meta tag declares, Windows-1252 when none is declared.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "browser/SurferForm.h"
#include "browser/core/BrowserSettings.h"
#include "browser/core/HttpFetch.h"
#include "fixtures/web_servers.h"
#include "shared/core/Globals.h"
#include "support/surfer_support.h"

using namespace nox;
using nox::testing::PythonWebServer;

namespace {
const QString Gruesse = QStringLiteral("Gr\u00fc\u00dfe aus M\u00fcnchen \u2014");
}

TEST(PageCharset, TheHeaderTheMetaTagOrWindows1252DecidesHowABodyReads)
{
    const QByteArray utf8 = Gruesse.toUtf8();
    struct Case {
        const char *name;
        QString header;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"header utf-8", QStringLiteral("HTTP/1.0 200 OK\nContent-Type: text/html; charset=utf-8\n"), "<p>" + utf8,
         QStringLiteral("<p>") + Gruesse},
        {"meta utf-8", QStringLiteral("HTTP/1.0 200 OK\nContent-Type: text/html\n"),
         "<html><head><meta charset=\"utf-8\"></head><body>" + utf8,
         QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + Gruesse},
        {"the header wins over the meta tag", QStringLiteral("HTTP/1.0 200 OK\nContent-type: text/html; charset=ISO-8859-2\n"),
         "<meta charset=utf-8>\xb1", QStringLiteral("<meta charset=utf-8>\u0105")},
        {"none declared", QStringLiteral("HTTP/1.0 200 OK\nContent-Type: text/html\n"), "<p>Gr\xfc\xdf" "e \x97",
         QStringLiteral("<p>Gr\u00fc\u00dfe \u2014")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HttpFetch::PageText(c.header, c.body), c.expected) << c.name;
}

TEST(PageCharset, TheBrowserShowsAUtf8PageFromHttpServerAsWritten)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QDir(data.path()).mkpath(QStringLiteral("download"));
    BaseFolder = data.path() + QStringLiteral("/");
    PythonWebServer web;
    ASSERT_TRUE(web.start()) << web.lastError().toStdString();
    ASSERT_TRUE(web.writeDoc("utf8.html", "<html><head><meta charset=\"utf-8\"><title>T</title></head><body><p>" +
                                              Gruesse.toUtf8() + "<br></body></html>\n"));
    const QString savedHome = HomeUrl;
    HomeUrl = web.url("/utf8.html");
    SurferForm *f = OpenSurferForm();
    ASSERT_TRUE(nox::testing::WaitPageDone(f));
    QString shown;
    for (const DrawOp &op : f->page().ops)
        if (op.kind == DrawOp::Text)
            shown += op.text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Gr\u00fc\u00dfe"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("M\u00fcnchen"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("\u00c3"))) << shown.toStdString();
    // The history keeps the page as text; the bytes on the wire were UTF-8.
    EXPECT_TRUE(f->history().entry(f->history().current()).source.contains(Gruesse));
    f->close();
    WaitUntil([] { return TheSurferForm() == nullptr; }, 2);
    HomeUrl = savedHome;
    BaseFolder.clear();
    SurferFormOpen = false;
}
