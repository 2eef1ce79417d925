#include "shared/core/ProfileFile.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace nox {

QString ProfileFilePath() { return BaseFolder + QStringLiteral("nxefiles/noxext.nxl"); }

bool ReadOwnProfile(CredentialStore &store)
{
    const std::optional<QByteArray> bytes = records::read(ProfileFilePath(), SessionProfile::RecordLength, 1);
    if (!bytes)
        return false;
    SessionProfile p = SessionProfile::decode(*bytes);
    if (Trim(p.Password).isEmpty()) {
        const QString key = Trim(p.UserName);
        p.Password = key.isEmpty() ? QString() : store.read(key).value_or(QString());
    }
    OwnProfile = p;
    PublishOwnProfile();
    return true;
}

namespace {

// Writes OwnProfile as record 1 with the Password field blank. The password goes into the store
// first, so that no moment exists in which neither the file nor the store holds it.
bool writeRecordOne(CredentialStore &store, const QString &previousKey)
{
    const QString key = Trim(OwnProfile.UserName);
    const QString password = OwnProfile.Password;
    if (!key.isEmpty() && !Trim(password).isEmpty()) {
        const std::optional<QString> stored = store.read(key);
        if (!stored || *stored != password)
            store.write(key, password);
        // The entry follows the user name: the old name's entry would only be a stray copy.
        if (!previousKey.isEmpty() && previousKey != key)
            store.remove(previousKey);
    }
    SessionProfile disk = OwnProfile;
    disk.Password.clear();
    QDir().mkpath(QFileInfo(ProfileFilePath()).absolutePath());
    return records::write(ProfileFilePath(), SessionProfile::RecordLength, 1, disk.encode());
}

} // namespace

bool UpdateOwnProfile(const std::function<void(SessionProfile &)> &change, CredentialStore &store)
{
    ReadOwnProfile(store); // a file without a whole record 1 leaves OwnProfile as it is
    const QString previousKey = Trim(OwnProfile.UserName);
    if (change)
        change(OwnProfile);
    OwnProfile.fitToWidths();
    PublishOwnProfile();
    return writeRecordOne(store, previousKey);
}

bool LoadOwnProfileAtStartup(CredentialStore &store)
{
    // At start-up nothing is in the record yet: the fresh record has every text blank and every
    // number 0, including the fields ClearProfile leaves alone.
    OwnProfile = SessionProfile{};
    ClearProfile(OwnProfile);
    PublishOwnProfile();
    if (QFileInfo(ProfileFilePath()).size() == 0) // also true for a missing file
        return writeRecordOne(store, QString());
    ReadOwnProfile(store);
    return true;
}

namespace {
struct PublishedOwner {
    QMutex lock;
    OwnerCard card;
};
PublishedOwner &publishedOwner()
{
    static PublishedOwner p;
    return p;
}
} // namespace

void PublishOwnProfile()
{
    OwnerCard card{Trim(OwnProfile.UserName), Trim(OwnProfile.Email), Trim(OwnProfile.Target)};
    PublishedOwner &p = publishedOwner();
    const QMutexLocker locker(&p.lock);
    p.card = std::move(card);
}

OwnerCard PublishedOwnProfile()
{
    PublishedOwner &p = publishedOwner();
    const QMutexLocker locker(&p.lock);
    return p.card;
}

} // namespace nox
