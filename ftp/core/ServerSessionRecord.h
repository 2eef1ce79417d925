#pragma once
// One saved server session (825 bytes), the record of both session files: the mail window's
// POP sessions (mailfles/sessions.nxl) and the FTP client's (ftpfiles/sessions.nxl). Text fields
// are blank-padded single-byte text, cut to width when stored and trimmed when read. The file is
// records 1..n with no header; it is always replaced whole.
//
// Passwords never go into the file: the Password field is written blank and the password is kept
// in the credential store under a key made of the file's own prefix and the session name. A
// non-blank field in an older file is still read and used, and moves to the store at the next save.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/core/credentials.h"

namespace nox {

struct ServerSessionRecord {
    static constexpr int Length = 825;
    QString SessionName; // 100
    QString Server;      // 100
    QString User;        // 25
    QString Password;    // 100 (blank on disk)
    QString LocalDir;    // 200
    QString RemoteDir;   // 200
    // Spare: 100, written as blanks.

    // The record as stored, with the Password field blank unless keepPassword is set.
    QByteArray encode(bool keepPassword = false) const;
    // Fields trimmed; a record of another length gives an empty session.
    static ServerSessionRecord decode(const QByteArray &bytes);
};

// The credential-store key of a session: prefix + the trimmed session name.
QString SessionCredentialKey(const QString &prefix, const QString &sessionName);

// Every whole record of the file in file order; a blank Password field is filled from the store.
QList<ServerSessionRecord> ReadSessionFile(const QString &path, const QString &keyPrefix,
                                           CredentialStore &store = Credentials());
// Replaces the file with these records (passwords blank) through a save file, and keeps each
// password in the store (an empty password removes the stored one). False when the file could
// not be written; the old file is then unchanged.
bool WriteSessionFile(const QString &path, const QList<ServerSessionRecord> &sessions, const QString &keyPrefix,
                      CredentialStore &store = Credentials());

} // namespace nox
