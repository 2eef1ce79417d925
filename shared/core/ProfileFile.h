#pragma once
// Record 1 of the profile file (BaseFolder + "nxefiles/noxext.nxl") holds the user's own profile.
// The record on disk always carries a blank Password field; the password itself is kept in the
// credential store under the trimmed user name. OwnProfile in memory always holds the password.
#include <QString>
#include <functional>

#include "platform/core/credentials.h"
#include "shared/core/SessionProfile.h"

namespace nox {

// BaseFolder + "nxefiles/noxext.nxl".
QString ProfileFilePath();

// The store is a parameter whose default, Credentials(), is taken at the caller: the profile file
// itself needs no link to the platform library that holds the desktop store.

// Reads record 1 into OwnProfile. When its Password field is blank the password comes from the
// credential store under the trimmed UserName (a non-blank field in an older file is used as it
// is). False, with OwnProfile unchanged, when the file holds no whole record 1.
bool ReadOwnProfile(CredentialStore &store = Credentials());

// The one way to change the stored profile: reads record 1 into OwnProfile, lets change() set
// the caller's own fields, and writes record 1 back in place with a blank Password field while
// the password goes into the credential store. Fields the caller changed in OwnProfile earlier
// without writing them are replaced by the stored values first. False when the file could not
// be written (OwnProfile still holds the change).
bool UpdateOwnProfile(const std::function<void(SessionProfile &)> &change,
                      CredentialStore &store = Credentials());

// Start-up: clears OwnProfile; a profile file that is empty (or missing) gets that fresh record
// as record 1; otherwise record 1 is read. False when a fresh record could not be written.
bool LoadOwnProfileAtStartup(CredentialStore &store = Credentials());

// What the chat host needs of the own profile. OwnProfile belongs to the windows' thread, which
// replaces it whole at every read of record 1; the host admits callers on a thread of its own, so
// it reads this copy, which the windows publish under a lock after every change of OwnProfile.
struct OwnerCard {
    QString UserName; // trimmed
    QString Email;    // trimmed
    QString Target;   // trimmed: the address of the user whose host the owner has called
};
// Windows' thread: publishes OwnProfile as it is now. Every change of OwnProfile that the host
// should see ends with it (ReadOwnProfile, UpdateOwnProfile and LoadOwnProfileAtStartup do it).
void PublishOwnProfile();
// Any thread: the copy last published.
OwnerCard PublishedOwnProfile();

} // namespace nox
