/*
 * Converts sessions to and from fixed-length records and joins the session file with the
 * credential store. One field table drives both encode and decode, so the two cannot disagree on
 * the layout. ReadSessionFile and WriteSessionFile must be given the same key prefix for a file,
 * or its passwords are not found.
 */
#include "ftp/core/ServerSessionRecord.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"

namespace nox {

namespace {
struct Field {
    int offset;
    int width;
    QString ServerSessionRecord::*member;
};
// Each offset is the one before plus its width; the last field ends at 725, leaving 100 of the 825
// bytes spare. Moving an entry makes existing files unreadable.
const Field kFields[] = {
    {0, 100, &ServerSessionRecord::SessionName}, {100, 100, &ServerSessionRecord::Server},
    {200, 25, &ServerSessionRecord::User},       {225, 100, &ServerSessionRecord::Password},
    {325, 200, &ServerSessionRecord::LocalDir},  {525, 200, &ServerSessionRecord::RemoteDir},
};
} // namespace

QByteArray ServerSessionRecord::encode(bool keepPassword) const
{
    RecordBuffer r(Length);
    for (const Field &f : kFields) {
        if (f.member == &ServerSessionRecord::Password && !keepPassword)
            continue;
        r.setText(f.offset, f.width, this->*f.member);
    }
    return r.bytes();
}

ServerSessionRecord ServerSessionRecord::decode(const QByteArray &bytes)
{
    ServerSessionRecord s;
    if (bytes.size() != Length)
        return s;
    const RecordBuffer r(bytes);
    for (const Field &f : kFields)
        s.*f.member = Trim(r.text(f.offset, f.width));
    return s;
}

// Trimmed because decode trims names too, so the key is the same before saving and after reading.
QString SessionCredentialKey(const QString &prefix, const QString &sessionName)
{
    return prefix + Trim(sessionName);
}

QList<ServerSessionRecord> ReadSessionFile(const QString &path, const QString &keyPrefix, CredentialStore &store)
{
    QList<ServerSessionRecord> out;
    for (const QByteArray &bytes : records::readAll(path, ServerSessionRecord::Length)) {
        ServerSessionRecord s = ServerSessionRecord::decode(bytes);
        // A password in the record wins over the store; a session without a name is not looked up.
        if (s.Password.isEmpty() && !s.SessionName.isEmpty())
            s.Password = store.read(SessionCredentialKey(keyPrefix, s.SessionName)).value_or(QString());
        out.append(s);
    }
    return out;
}

bool WriteSessionFile(const QString &path, const QList<ServerSessionRecord> &sessions, const QString &keyPrefix,
                      CredentialStore &store)
{
    QList<QByteArray> recs;
    for (const ServerSessionRecord &s : sessions)
        recs.append(s.encode());
    // The file goes first, so a failed write returns with the store untouched.
    if (!records::rewrite(path, ServerSessionRecord::Length, recs))
        return false;
    for (const ServerSessionRecord &s : sessions) {
        // Without a name the key would be the bare prefix.
        if (Trim(s.SessionName).isEmpty())
            continue;
        const QString key = SessionCredentialKey(keyPrefix, s.SessionName);
        if (s.Password.isEmpty())
            store.remove(key);
        else
            store.write(key, s.Password);
    }
    return true;
}

} // namespace nox
