/*
 * Takes web addresses apart and puts them together again using plain text positions, with no
 * network access and no shared state. SplitWebUrl fills a WebLocation, whose methods then give the
 * address to show, the path to request and the Host line, while ResolveRelative turns a link on
 * that page into a full address. Positions from InStr and InStrRev count from 1 and 0 means not
 * found, whereas QString's own at(), left() and lastIndexOf() count from 0, so the two kinds must
 * not be mixed.
 */
#include "browser/core/WebLocation.h"

#include "platform/core/ansi.h"
#include "platform/core/basic.h"

namespace nox {

// Joins the port digits as written, not the parsed number, so an address whose port was turned
// into 0 still reads as it was entered.
QString WebLocation::entryUrl() const
{
    return QStringLiteral("http://") + host + portText + dir + file + anchor;
}

QString WebLocation::requestPath() const
{
    return EncodePathForRequest((dir.isEmpty() ? QStringLiteral("/") : dir) + file);
}

QString WebLocation::hostHeader() const
{
    return port == 80 ? host : host + QLatin1Char(':') + QString::number(port);
}

bool IsAcceptedUrl(const QString &url)
{
    return url.size() > 10 && url.left(7).toLower() == QLatin1String("http://");
}

// Expects an address IsAcceptedUrl has passed: the seven-character prefix is skipped unchecked, so
// the host starts at position 8. For host "h" and path "/a/b#c" the slashes are at 9 and 11,
// giving dir "/a/", file "b" and anchor "#c".
WebLocation SplitWebUrl(const QString &url, bool fileSlashWhenNoPath)
{
    WebLocation loc;
    const int slash = InStr(url, QStringLiteral("/"), 8);
    if (slash == 0) {
        loc.host = Mid(url, 8);
        if (fileSlashWhenNoPath)
            loc.file = QStringLiteral("/");
    } else {
        loc.host = Mid(url, 8, slash - 8);
        const int last = InStrRev(url, QStringLiteral("/"));
        loc.dir = Mid(url, slash, last - slash + 1);
        loc.file = Mid(url, last + 1);
        const int hash = InStrRev(loc.file, QStringLiteral("#"));
        if (hash > 0) {
            loc.anchor = Mid(loc.file, hash);
            loc.file = Left(loc.file, hash - 1);
        }
    }
    const int colon = InStr(loc.host, QStringLiteral(":"));
    if (colon > 0) {
        const QString digits = Mid(loc.host, colon + 1);
        const long long port = ValInt(digits);
        loc.port = (port > 0 && port < 65536) ? int(port) : 0; // 0: refused when connecting
        loc.portText = QLatin1Char(':') + digits;
        // Cut last, because the digits above are read from the uncut host.
        loc.host = Left(loc.host, colon - 1);
    }
    return loc;
}

DownloadKind DownloadKindOf(const WebLocation &loc)
{
    const QString f = Trim(loc.file);
    if (f.size() <= 4)
        return DownloadKind::None;
    if (f.endsWith(QLatin1String(".exe")) && !loc.dir.contains(QLatin1String("cgi")))
        return DownloadKind::Exe;
    if (f.endsWith(QLatin1String(".zip")))
        return DownloadKind::Zip;
    return DownloadKind::None;
}

QString EncodePathForRequest(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        // A raw blank or line end would break up the request line. A "%" already in the path stays
        // as it is, so existing escapes are not encoded twice.
        if (c == QLatin1Char(' ') || c.category() == QChar::Other_Control) {
            const auto byte = uchar(toAnsiChar(c));
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString ResolveRelative(const WebLocation &loc, const QString &value)
{
    const QString root = QStringLiteral("http://") + loc.host + loc.portText;
    const QString base = loc.dir.isEmpty() ? QStringLiteral("/") : loc.dir;
    if (value.startsWith(QLatin1Char('/')))
        return root + value;
    if (value.size() > 3 && value.startsWith(QLatin1String("../"))) {
        QString up = base;
        if (up.size() > 1) {
            // Searching from size - 2 passes over the closing "/": "/a/b/" is cut to "/a/", while
            // "/" alone stays.
            const int cut = up.lastIndexOf(QLatin1Char('/'), up.size() - 2);
            up = up.left(cut + 1);
        }
        return root + up + value.mid(3);
    }
    return root + base + value;
}

QString SchemeOf(const QString &target)
{
    const int colon = InStr(target, QStringLiteral(":"));
    return colon > 0 ? Left(target, colon) : QString();
}

LinkParts SplitLinkText(const QString &anchorText)
{
    LinkParts parts;
    QString t = Trim(anchorText);
    const int eq = InStr(t, QStringLiteral("="));
    if (eq == 0)
        return parts;
    parts.hasEquals = true;
    parts.attribute = Trim(Left(t, eq - 1));
    if (t.endsWith(QLatin1Char('"')))
        t.chop(1);
    // at counts from 1, hence at - 1 below. For href = "x.htm" the "=" is at 6, the blank and
    // quote are skipped, and the value starts at 9.
    int at = eq + 1;
    while (at <= t.size() && (t.at(at - 1) == QLatin1Char(' ') || t.at(at - 1) == QLatin1Char('"')))
        ++at;
    parts.value = Mid(t, at);
    return parts;
}

FtpLinkParts SplitFtpLink(const QString &url)
{
    FtpLinkParts parts;
    if (url.size() <= 10 || url.left(6).toLower() != QLatin1String("ftp://"))
        return parts;
    const int slash = InStr(url, QStringLiteral("/"), 8);
    if (slash == 0)
        return parts;
    parts.valid = true;
    parts.host = Mid(url, 7, slash - 7);
    const int last = InStrRev(url, QStringLiteral("/"));
    parts.remoteDir = Mid(url, slash, last - slash + 1);
    parts.remoteFile = Mid(url, last + 1);
    return parts;
}

} // namespace nox
