#pragma once
// Web addresses as the browser splits them: host, port, folder, file and "#" anchor of an http
// address; what a followed link or a redirect resolves to; the parts of an "ftp:" link.
#include <QString>

namespace nox {

struct WebLocation {
    QString host;       // as written (the fetch replaces it by the dotted address it reached)
    int port = 80;
    QString portText;   // ":" + the port digits as written, or ""
    QString dir;        // from the first "/" after the host to the last "/" inclusive, or ""
    QString file;       // after the last "/", without the anchor
    QString anchor;     // from the last "#" of the file, "#" included, or ""

    // "http://" + host + port text + folder + file + anchor (no "/" added).
    QString entryUrl() const;
    // The path the request names: folder ("/" when empty) + file, with blanks and control
    // characters written as %XX; the anchor is never sent.
    QString requestPath() const;
    // The host as the request's Host line names it: with ":" + port when the port is not 80.
    QString hostHeader() const;
};

// Longer than 10 characters and beginning with "http://" in any case.
bool IsAcceptedUrl(const QString &url);
// Splits an accepted address. whenNoPath: with nothing after the host, the file becomes "/"
// (how an address taken back from the history is split) instead of staying empty.
WebLocation SplitWebUrl(const QString &url, bool fileSlashWhenNoPath = false);

enum class DownloadKind { None, Exe, Zip };
// A trimmed file part longer than 4 characters ending in ".exe" (not in a folder whose path holds
// "cgi") or ".zip", both compared case-sensitively.
DownloadKind DownloadKindOf(const WebLocation &loc);

// Blanks, control characters and DEL as %XX of their single byte; everything else as it is.
QString EncodePathForRequest(const QString &path);

// A link or redirect target without a scheme, on the page at loc: "/x" from the server root,
// "../x" from the folder above, anything else from the page's folder ("/" when it has none).
QString ResolveRelative(const WebLocation &loc, const QString &value);

// The scheme of a target: its text up to and including the first ":", "" when it has none.
QString SchemeOf(const QString &target);

// An anchor's tag text split as a followed link reads it: the attribute before the first "=",
// the value after it (blanks and a double quote skipped, a closing double quote removed).
struct LinkParts {
    bool hasEquals = false;
    QString attribute; // trimmed, as written
    QString value;     // as written
};
LinkParts SplitLinkText(const QString &anchorText);

// An "ftp:" link: host up to the first "/" after "ftp://", the remote folder (to the last "/"
// inclusive) and the file name after it.
struct FtpLinkParts {
    bool valid = false;
    QString host;
    QString remoteDir;
    QString remoteFile;
};
FtpLinkParts SplitFtpLink(const QString &url);

} // namespace nox
