/*
 * Builds, checks and reformats the strings involved in opening an address in a web browser,
 * without starting anything. DdeTransact ignores its arguments and reports that no application
 * answered, so an exchange put together by BrowserOpenExchange gets no reply through it.
 * BrowserOpenExchange expects an address already in the form QuoteBrowserAddress gives, as it adds
 * no quotes for kind 1 or for Netscape. The functions share no state.
 */
#include "shared/core/BrowserBridge.h"

#include <QFileInfo>
#include <QUrl>

namespace nox {

int16_t DdeTransact(QString &linkText, const QString &application, const QString &topic, const QString &item,
                    int operation)
{
    Q_UNUSED(linkText);
    Q_UNUSED(application);
    Q_UNUSED(topic);
    Q_UNUSED(item);
    Q_UNUSED(operation);
    return DdeNoResponse;
}

QString FormatDdeHex(long long value)
{
    if (value < 0 || value > 65535)
        return QStringLiteral("0xFFFFFFFF");
    // Only the digits are upper-cased, so the prefix keeps its small x: 255 becomes 0x000000FF.
    return QStringLiteral("0x0000") + QStringLiteral("%1").arg(value, 4, 16, QChar(u'0')).toUpper();
}

QString QuoteBrowserAddress(const QString &address)
{
    QString s = address;
    if (!s.startsWith(u'"'))
        s.prepend(u'"');
    // A lone quote counts as the opening one and still needs a closing one; it ends up as an empty
    // quoted text, as does an empty address.
    if (s.size() < 2 || !s.endsWith(u'"'))
        s.append(u'"');
    QString inner = s.mid(1, s.size() - 2);
    inner.remove(u'"');
    return u'"' + inner + u'"';
}

QString UnquoteBrowserAddress(const QString &quoted)
{
    QString s = quoted;
    if (s.startsWith(u'"'))
        s.remove(0, 1);
    if (s.endsWith(u'"'))
        s.chop(1);
    return s;
}

BrowserDdeExchange BrowserOpenExchange(const QString &browserPath, int browserKind, const QString &quotedAddress)
{
    BrowserDdeExchange x;
    if (browserPath.contains(QStringLiteral("iexplore.exe"))) {
        x.topic = QStringLiteral("WWW_OpenURL");
        x.operation = DdeExecute;
        if (browserKind == 1) {
            x.application = QStringLiteral("Iexplore");
            x.item = quotedAddress + QStringLiteral(",,-1,,,,,");
        } else if (browserKind == 2) {
            x.application = QStringLiteral("Iexplore");
            // The quotes come off first so that file: lands inside them: "C:/a.htm" becomes
            // "file:C:/a.htm" plus the commas.
            x.item = QStringLiteral("\"file:") + UnquoteBrowserAddress(quotedAddress) + QStringLiteral("\",,-1,,,,,");
        }
        return x;
    }
    x.application = QStringLiteral("Netscape");
    x.topic = QStringLiteral("WWW_OpenURL");
    x.operation = DdeRequest;
    x.item = quotedAddress + QStringLiteral(",,0xFFFFFFFF,0x0");
    return x;
}

bool IsSafePeerUrl(const QString &address)
{
    if (address.isEmpty() || address.startsWith(u'-'))
        return false;
    for (const QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return false;
    // "http:example.com" has no authority; only "scheme://host..." is an absolute address here.
    if (!address.mid(scheme.size(), 3).startsWith(QStringLiteral("://")))
        return false;
    return !url.host().isEmpty();
}

bool BrowserProgramUsable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    // Directories usually carry the execute permission too, hence the isFile test.
    return fi.exists() && fi.isFile() && fi.isExecutable();
}

} // namespace nox
