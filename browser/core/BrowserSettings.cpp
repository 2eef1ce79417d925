#include "browser/core/BrowserSettings.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

namespace nox {

QString LatestPageUrl(const QString &nameServerIP, const QString &nameServerHost)
{
    const QString ip = Trim(nameServerIP);
    return QStringLiteral("http://") + (ip.isEmpty() ? Trim(nameServerHost) : ip) + u':' +
           QString::number(LatestPagePort) + QStringLiteral("/latest.html");
}

QString DefaultHomeUrl()
{
    return LatestPageUrl(NameServerIP, NameServerHost);
}

QString HomePage()
{
    const QString set = Trim(HomeUrl);
    return set.isEmpty() ? DefaultHomeUrl() : set;
}

QString BrowserSettingsPath()
{
    return BaseFolder + QStringLiteral("nxcfiles/homepage.cfg");
}

void ReadBrowserSettings()
{
    HomeUrl.clear();
    const auto lines = textfiles::readLines(BrowserSettingsPath());
    if (lines && !lines->isEmpty())
        HomeUrl = Trim(lines->first());
}

bool SaveBrowserSettings()
{
    QDir().mkpath(QFileInfo(BrowserSettingsPath()).absolutePath());
    return textfiles::writeLines(BrowserSettingsPath(), {Trim(HomeUrl)});
}

} // namespace nox
