#pragma once
// The widget-free part of the bridge to the user's web browser: the DDE exchange (which this
// platform does not have), the hex format of browser window ids, the quoting rule for addresses,
// the check of addresses that other users send, and the check of the browser program itself.
#include <QString>
#include <cstdint>

namespace nox {

enum DdeOperation : int { DdeRequest = 0, DdePoke = 1, DdeExecute = 2 };
// The error of a link no application answered.
inline constexpr int16_t DdeNoResponse = 282;

// Sets up a link to application|topic for the item and performs the operation; a request puts
// the reply into linkText. Returns the error of setting up the link, 0 when it was made. There is
// no DDE on this platform, so no application ever answers: the result is DdeNoResponse, linkText
// is left alone, and callers take their other way.
int16_t DdeTransact(QString &linkText, const QString &application, const QString &topic, const QString &item,
                    int operation);

// "0x0000" + 4 upper-case hex digits for 0..65535; "0xFFFFFFFF" above (and for negative values).
QString FormatDdeHex(long long value);

// The address as exactly one quoted text: a quote added at the start and at the end unless one is
// there, and every other double quote removed.
QString QuoteBrowserAddress(const QString &address);
// The same address without its quotes (what goes to the browser as its one argument).
QString UnquoteBrowserAddress(const QString &quoted);

// The DDE exchange that opens an address in the browser of this path and kind; empty
// application when nothing is sent (Internet Explorer of kind 0).
struct BrowserDdeExchange {
    QString application;
    QString topic;
    QString item;
    int operation = DdeRequest;
};
BrowserDdeExchange BrowserOpenExchange(const QString &browserPath, int browserKind, const QString &quotedAddress);

// An address another user sent may be opened only when it is an absolute http, https or ftp URL
// with a host, holds no control characters and does not start with "-" (which a browser would
// take as an option).
bool IsSafePeerUrl(const QString &address);

// The browser program can be started: it exists, is a file and may be run. Only looks at it; it
// is never opened, created or deleted.
bool BrowserProgramUsable(const QString &path);

} // namespace nox
