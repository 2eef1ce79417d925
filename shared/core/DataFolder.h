#pragma once
// The data folder's start-up work that every run does once BaseFolder is settled: the folders the
// program keeps its files in, and the settings files of the shared services.
namespace nox {

// Creates the missing folders under BaseFolder (nxefiles, mailfles with folder, new and self,
// ftpfiles, download); false when one could not be created.
bool EnsureDataFolders();

// Reads the own profile (writing a fresh record when the file is empty), the sound table, the
// viewer table, the shorthand dictionary and the browser path. A missing or unreadable file leaves
// its defaults; nothing here stops the start-up.
void LoadSharedSettings();

// Whether the own profile lacks what a logon needs (user name, password or e-mail address).
bool OwnProfileIncomplete();

} // namespace nox
