#pragma once
// One saved server session (825 bytes on disk), shared by the mail sessions (mailfles/sessions.nxl)
// and the FTP sessions (ftpfiles/sessions.nxl). The Password field is written blank: the password
// lives in the credential store under the session's name, one key space per kind of session. A
// password found in an older file is still used and moves to the store at the next save.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/core/credentials.h"

namespace nox {

struct ServerSessionRecord {
    static constexpr int RecordLength = 825;
    QString SessionName; // 100
    QString Server;      // 100
    QString User;        // 25
    QString Password;    // 100 (blank on disk; held here in memory)
    QString LocalDir;    // 200
    QString RemoteDir;   // 200
    QString Spare;       // 100

    // The record as stored: the Password field blank unless keepPassword is set (only to make
    // an older file, which held the password, for a test).
    QByteArray encode(bool keepPassword = false) const;
    static ServerSessionRecord decode(const QByteArray &bytes);
    bool operator==(const ServerSessionRecord &) const = default;
};

// The key spaces of the credential store.
inline const QString MailSessionKeys = QStringLiteral("NoxConference mail session: ");
inline const QString FtpSessionKeys = QStringLiteral("NoxConference FTP session: ");

// Every record of the file in order, the passwords filled from the store where the field is blank.
QList<ServerSessionRecord> LoadSessions(const QString &path, const QString &keySpace,
                                        CredentialStore &store = Credentials());
// Replaces the file with the records, Password fields blank; the passwords go to the store.
bool SaveSessions(const QString &path, const QString &keySpace, const QList<ServerSessionRecord> &sessions,
                  CredentialStore &store = Credentials());

// The host's loading: the first mail session whose name equals the profile's LastMailSession
// (both trimmed); none leaves AutoCheckSession with a blank server.
void ChooseAutoCheckSession(CredentialStore &store = Credentials());

} // namespace nox
