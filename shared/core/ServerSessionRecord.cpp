/*
 * Converts saved server sessions between fixed-length records and structs, keeping each password
 * in the credential store instead of the file. Loading joins the two sources, and saving splits
 * them again under the same key, the key space followed by the session name. The choice of the
 * auto-check session reads OwnProfile, so the profile has to be loaded before it.
 */
#include "shared/core/ServerSessionRecord.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

namespace nox {

QByteArray ServerSessionRecord::encode(bool keepPassword) const
{
    // The fields lie end to end, each offset being the previous offset plus its width; the last
    // ends at 725 + 100 = 825, the record length.
    RecordBuffer b(RecordLength);
    b.setText(0, 100, SessionName);
    b.setText(100, 100, Server);
    b.setText(200, 25, User);
    b.setText(225, 100, keepPassword ? Password : QString());
    b.setText(325, 200, LocalDir);
    b.setText(525, 200, RemoteDir);
    b.setText(725, 100, Spare);
    return b.bytes();
}

ServerSessionRecord ServerSessionRecord::decode(const QByteArray &bytes)
{
    const RecordBuffer b(bytes, RecordLength);
    ServerSessionRecord r;
    r.SessionName = Trim(b.text(0, 100));
    r.Server = Trim(b.text(100, 100));
    r.User = Trim(b.text(200, 25));
    r.Password = Trim(b.text(225, 100));
    r.LocalDir = Trim(b.text(325, 200));
    r.RemoteDir = Trim(b.text(525, 200));
    r.Spare = Trim(b.text(725, 100));
    return r;
}

QList<ServerSessionRecord> LoadSessions(const QString &path, const QString &keySpace, CredentialStore &store)
{
    QList<ServerSessionRecord> out;
    for (const QByteArray &raw : records::readAll(path, ServerSessionRecord::RecordLength)) {
        ServerSessionRecord r = ServerSessionRecord::decode(raw);
        // A record without a name has no key to look up, so its password stays as read; a missing
        // store entry gives an empty one.
        if (r.Password.isEmpty() && !r.SessionName.isEmpty())
            r.Password = store.read(keySpace + r.SessionName).value_or(QString());
        out << r;
    }
    return out;
}

bool SaveSessions(const QString &path, const QString &keySpace, const QList<ServerSessionRecord> &sessions,
                  CredentialStore &store)
{
    QList<QByteArray> raw;
    for (const ServerSessionRecord &r : sessions) {
        const QString name = Trim(r.SessionName);
        if (!name.isEmpty()) {
            // An empty password deletes the stored entry, so pass sessions whose passwords
            // LoadSessions has filled in. When two sessions share a name they share one entry, and
            // the later one decides it.
            if (r.Password.isEmpty())
                store.remove(keySpace + name);
            else
                store.write(keySpace + name, r.Password);
        }
        raw << r.encode();
    }
    return records::rewrite(path, ServerSessionRecord::RecordLength, raw);
}

void ChooseAutoCheckSession(CredentialStore &store)
{
    const QString wanted = Trim(OwnProfile.LastMailSession);
    const QString path = BaseFolder + QStringLiteral("mailfles/sessions.nxl");
    for (const QByteArray &raw : records::readAll(path, ServerSessionRecord::RecordLength)) {
        ServerSessionRecord r = ServerSessionRecord::decode(raw);
        if (Trim(r.SessionName) != wanted)
            continue;
        // Only the chosen session's password is asked of the store.
        if (r.Password.isEmpty() && !r.SessionName.isEmpty())
            r.Password = store.read(MailSessionKeys + r.SessionName).value_or(QString());
        AutoCheckSession = r;
        return;
    }
    // With no match just the server is blanked; the other fields keep what they held before.
    AutoCheckSession.Server.clear();
}

} // namespace nox
