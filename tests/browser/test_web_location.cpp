// Addresses, links, the history and the HTTP texts of the browser.
#include <gtest/gtest.h>

#include "browser/core/BrowserHistory.h"
#include "browser/core/HttpFetch.h"
#include "browser/core/WebLocation.h"

using namespace nox;

// An accepted address needs more than ten characters and the http scheme in either letter case.
TEST(WebLocation, AcceptAndSplit)
{
    EXPECT_FALSE(IsAcceptedUrl("http://a.b")); // 10 characters
    EXPECT_TRUE(IsAcceptedUrl("http://a.bc"));
    EXPECT_TRUE(IsAcceptedUrl("HTTP://a.bc"));
    EXPECT_FALSE(IsAcceptedUrl("ftp://host.example/x"));
    // The request leaves out the host and the anchor and escapes a blank as %20 and a tab as %09,
    // while the entry keeps the address as given. Without a path the request is still "/", though
    // dir and file are empty.
    struct Case {
        QString url;
        QString host, portText;
        int port;
        QString dir, file, anchor, request, entry;
    } cases[] = {
        {"http://host.example", "host.example", "", 80, "", "", "", "/", "http://host.example"},
        {"http://h.example:8080/a/b/page.html#sec", "h.example", ":8080", 8080, "/a/b/", "page.html", "#sec",
         "/a/b/page.html", "http://h.example:8080/a/b/page.html#sec"},
        {"http://h.example/", "h.example", "", 80, "/", "", "", "/", "http://h.example/"},
        {"http://h.example/my file\t.html", "h.example", "", 80, "/", "my file\t.html", "", "/my%20file%09.html",
         "http://h.example/my file\t.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const WebLocation l = SplitWebUrl(c.url);
        EXPECT_EQ(l.host, c.host);
        EXPECT_EQ(l.portText, c.portText);
        EXPECT_EQ(l.port, c.port);
        EXPECT_EQ(l.dir, c.dir);
        EXPECT_EQ(l.file, c.file);
        EXPECT_EQ(l.anchor, c.anchor);
        EXPECT_EQ(l.requestPath(), c.request);
        EXPECT_EQ(l.entryUrl(), c.entry);
    }
    EXPECT_EQ(SplitWebUrl("http://h.example:8080/x").hostHeader(), "h.example:8080");
    EXPECT_EQ(SplitWebUrl("http://h.example/x").hostHeader(), "h.example");
    // With the second argument true, an address without a path gets "/" as its file; the table's
    // first row shows the same address giving an empty one.
    EXPECT_EQ(SplitWebUrl("http://h.example", true).file, "/");
}

TEST(WebLocation, DownloadDecision)
{
    struct Case {
        QString url;
        DownloadKind kind;
    } cases[] = {
        {"http://h.example/f/setup.exe", DownloadKind::Exe}, {"http://h.example/f/a.zip", DownloadKind::Zip},
        {"http://h.example/f/A.ZIP", DownloadKind::None},    {"http://h.example/cgi-bin/run.exe", DownloadKind::None},
        {"http://h.example/cgi-bin/pack.zip", DownloadKind::Zip}, {"http://h.example/f/.zip", DownloadKind::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadKindOf(SplitWebUrl(c.url)), c.kind) << c.url.toStdString();
}

TEST(WebLocation, RelativeLinks)
{
    // The base page sits in /a/b/, so "../" takes off b/ and leaves /a/, and a leading "/" drops
    // both folders; the port is kept in all three results.
    const WebLocation deep = SplitWebUrl("http://h.example:81/a/b/page.html");
    const WebLocation root = SplitWebUrl("http://h.example");
    EXPECT_EQ(ResolveRelative(deep, "next.html"), "http://h.example:81/a/b/next.html");
    EXPECT_EQ(ResolveRelative(deep, "../up.html"), "http://h.example:81/a/up.html");
    EXPECT_EQ(ResolveRelative(deep, "/top.html"), "http://h.example:81/top.html");
    EXPECT_EQ(ResolveRelative(root, "file.html"), "http://h.example/file.html");
    // With no folder to climb out of, "../" is dropped and the link lands in the root.
    EXPECT_EQ(ResolveRelative(root, "../x.html"), "http://h.example/x.html");
    EXPECT_EQ(SchemeOf("mailto:a@b"), "mailto:");
    EXPECT_EQ(SchemeOf("page.html"), "");
}

TEST(WebLocation, LinkTextAndFtpLinks)
{
    LinkParts p = SplitLinkText(" HREF = \"Page.html\" ");
    EXPECT_TRUE(p.hasEquals);
    EXPECT_EQ(p.attribute, "HREF");
    EXPECT_EQ(p.value, "Page.html");
    EXPECT_FALSE(SplitLinkText("name").hasEquals);

    const FtpLinkParts f = SplitFtpLink("ftp://ftp.example/pub/dir/file.tar");
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.host, "ftp.example");
    // The folder keeps its slash at both ends, so /pub/dir/ and file.tar joined give back the full
    // path.
    EXPECT_EQ(f.remoteDir, "/pub/dir/");
    EXPECT_EQ(f.remoteFile, "file.tar");
    EXPECT_FALSE(SplitFtpLink("ftp://ftp.example").valid); // no "/" after the host
    EXPECT_FALSE(SplitFtpLink("http://ftp.example/x").valid);
    EXPECT_EQ(SplitFtpLink("ftp://ftp.example/pub/").remoteFile, "");
    // A port stays with the host, which the FTP side splits as "name:port".
    const FtpLinkParts ported = SplitFtpLink("ftp://127.0.0.1:2121/f.bin");
    ASSERT_TRUE(ported.valid);
    EXPECT_EQ(ported.host, "127.0.0.1:2121");
    EXPECT_EQ(ported.remoteDir, "/");
    EXPECT_EQ(ported.remoteFile, "f.bin");
}

// Each step relies on the position and entries the previous one left, so the order matters;
// entries are numbered from 1.
TEST(BrowserHistory, EntriesBackNextAndTheLimit)
{
    BrowserHistory h;
    EXPECT_EQ(h.enter("http://h/1"), 1);
    h.entry(1).source = "one";
    EXPECT_EQ(h.enter("http://h/1"), 1); // the same address reuses its entry, emptied
    EXPECT_EQ(h.entry(1).source, "");
    h.enter("http://h/2");
    h.enter("http://h/3");
    EXPECT_TRUE(h.back());
    EXPECT_TRUE(h.back());
    // From entry 3 two steps reach entry 1; the third has nowhere to go, returns false and leaves
    // the position at 1.
    EXPECT_FALSE(h.back());
    EXPECT_EQ(h.current(), 1);
    EXPECT_TRUE(h.next());
    h.dropAfterCurrent();
    EXPECT_EQ(h.count(), 2);
    // The position is 2 here, so entry 2 goes and the position falls back to entry 1.
    h.dropCurrentAndAfter();
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.current(), 1);
    // Fifteen more addresses on top of the one left make sixteen, one over the limit of 15, so the
    // first falls out and the rest move down by one number.
    for (int i = 2; i <= 16; ++i)
        h.enter(QStringLiteral("http://h/%1").arg(i));
    EXPECT_EQ(h.count(), 15);
    EXPECT_EQ(h.current(), 15);
    EXPECT_EQ(h.entry(1).url, "http://h/2"); // the oldest dropped
    EXPECT_EQ(h.urlsNewestFirst().first(), "http://h/16");
}

TEST(HttpTexts, RequestLengthStatusAndRedirect)
{
    // The bytes are compared whole, so header order and the closing empty line count; the path
    // arrives already escaped.
    EXPECT_EQ(HttpFetch::BuildRequest("/a%20b.html", "h.example:8080"),
              QByteArray("GET /a%20b.html HTTP/1.0\r\n"
                         "Connection: Keep-Alive\r\n"
                         "User-Agent: Mozilla/2.0 (Compatible; WebSkiff 1.0)\r\n"
                         "Host: h.example:8080\r\n"
                         "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                         "\r\n"));
    // A result of -1 means no length was found. The header name matches in either case but only as
    // a whole, so X-Content-Length is not taken. The 6000000000 row needs a 64-bit result.
    struct Length {
        QString header;
        qint64 length;
    } lengths[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n", 1234},
        {"HTTP/1.0 200 OK\r\ncontent-length:987\r\n", 987}, // no blank: every digit counts
        {"HTTP/1.1 200 OK\r\nContent-Length: 6000000000\r\n", 6000000000LL},
        {"HTTP/1.0 200 OK\r\nX-Content-Length: 5\r\n", -1},
        {"HTTP/1.0 200 OK\r\n", -1},
    };
    for (const Length &l : lengths)
        EXPECT_EQ(HttpFetch::ContentLength(l.header), l.length) << l.header.toStdString();
    // The 200 must stand as a whole number in the status line: 2000 fails, and so does a 200
    // quoted in another header above a 404. A missing content type is accepted, text/html is not.
    struct Accept {
        QString header;
        bool accepted;
    } accepts[] = {
        {"HTTP/1.0 200 OK\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n", true},
        {"HTTP/1.1 404 Not Found\r\n", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", false},
        {"HTTP/1.0 2000 odd\n", false},
        {"X-Note: http/1.0 200\nHTTP/1.0 404 Not Found\n", false},
    };
    for (const Accept &a : accepts)
        EXPECT_EQ(HttpFetch::DownloadAccepted(a.header), a.accepted) << a.header.toStdString();
    EXPECT_EQ(HttpFetch::RedirectTarget("HTTP/1.1 301\r\nLocation: http://h/x\r\n"), "http://h/x");
    EXPECT_EQ(HttpFetch::RedirectTarget("HTTP/1.1 200\r\nContent-Location: /x\r\n"), "");
    // A relative target comes back unresolved; a bare line feed and a lower-case header name are
    // understood.
    EXPECT_EQ(HttpFetch::RedirectTarget("HTTP/1.1 302\nlocation:/rel/\n"), "/rel/");
}
