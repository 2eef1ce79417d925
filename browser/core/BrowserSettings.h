#pragma once
// The browser's own settings.
#include <QString>

namespace nox {

// The page every opening of the browser starts on, and the Home button fetches, as the user set it
// in the host setup; empty means the default, HomePage() says which page that is.
inline QString HomeUrl;

// The port of the name server's page of recent users (noxnamed's --web).
inline constexpr int LatestPagePort = 8007;

// The page of recent users on the name server as the host setup names it: by its address when
// one is set (the client, too, tries that first), else by its DNS name.
QString LatestPageUrl(const QString &nameServerIP, const QString &nameServerHost);
// The default home page: the page of recent users on the configured name server, the list the
// connect prompt's "Who's Been On?" opens.
QString DefaultHomeUrl();
// The page the browser starts on: HomeUrl, or the default when it is empty.
QString HomePage();

// The settings file, BaseFolder + "nxcfiles/homepage.cfg": one line, HomeUrl as set (an empty
// line for the default). It stands beside noxserve.cfg rather than in it, as that file's layout
// is shared with every copy that reads or rewrites it line by line.
QString BrowserSettingsPath();
// Reads HomeUrl from the file; a missing or empty file means the default.
void ReadBrowserSettings();
// Writes HomeUrl to the file; false when it cannot be written (the old file is kept then).
bool SaveBrowserSettings();

} // namespace nox
