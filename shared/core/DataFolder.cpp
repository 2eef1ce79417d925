/*
 * Creates the data folders, fills the shared settings and checks the own profile, which has to be
 * loaded before that check means anything.
 */
#include "shared/core/DataFolder.h"

#include <QDir>

#include "platform/core/basic.h"
#include "shared/core/BrowserPathFile.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"
#include "shared/core/ShorthandTable.h"
#include "shared/core/SoundConfig.h"
#include "shared/core/ViewerTable.h"

namespace nox {

bool EnsureDataFolders()
{
    bool ok = true;
    // mkpath stands left of &&, so one failure is remembered while the remaining folders are still
    // tried.
    for (const char *sub : {"nxefiles", "mailfles", "mailfles/folder", "mailfles/new", "mailfles/self", "ftpfiles",
                            "download"})
        ok = QDir().mkpath(BaseFolder + QLatin1String(sub)) && ok;
    return ok;
}

void LoadSharedSettings()
{
    LoadOwnProfileAtStartup();
    LoadSoundConfig();
    LoadViewerTable();
    LoadShorthandTable();
    ReadBrowserPathFile();
}

bool OwnProfileIncomplete()
{
    // A field holding only blanks counts as missing.
    return Trim(OwnProfile.Password).isEmpty() || Trim(OwnProfile.UserName).isEmpty() ||
           Trim(OwnProfile.Email).isEmpty();
}

} // namespace nox
