/*
 * Stores address groups as files of fixed-length records and keeps the current group in memory
 * twice: as AddressBook for the GUI thread and as a mutex-guarded list of e-mail addresses for
 * other threads. LoadAddressGroup reads a file and passes the entries to PublishAddressGroup,
 * which fills both copies. CurrentAccessGroup answers from the guarded copy when its group number
 * matches and otherwise reads the file. WriteAddressGroup changes only the file, so a caller that
 * wants the new entries in memory has to publish them as well.
 */
#include "shared/core/AddressRecord.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace nox {
namespace {
// Each field starts where the one before ends: 100 + 12 = 112, + 20 = 132, + 200 = 332, and 300
// spare bytes complete the 632. Moving one would misread existing files.
constexpr int kEmailAt = 0, kEmailWidth = 100;
constexpr int kUserAt = 100, kUserWidth = 12;
constexpr int kRealAt = 112, kRealWidth = 20;
constexpr int kCommentsAt = 132, kCommentsWidth = 200;
constexpr int kSpareAt = 332;

// The members the group gate reads, kept apart from AddressBook, which only the GUI thread touches.
struct PublishedGroup {
    QMutex lock;
    bool published = false;
    int group = 0;
    QStringList emails;
};
PublishedGroup &published()
{
    static PublishedGroup p;
    return p;
}
} // namespace

QByteArray AddressRecord::encode() const
{
    RecordBuffer r(RecordLength);
    r.setText(kEmailAt, kEmailWidth, Email);
    r.setText(kUserAt, kUserWidth, UserName);
    r.setText(kRealAt, kRealWidth, RealName);
    r.setText(kCommentsAt, kCommentsWidth, Comments);
    QByteArray bytes = r.bytes();
    // Cut or zero-padded to exactly 300 bytes, so the replacement below cannot change the record's
    // length.
    QByteArray spare = Spare.left(SpareLength);
    spare.append(QByteArray(SpareLength - spare.size(), '\0'));
    bytes.replace(kSpareAt, SpareLength, spare);
    return bytes;
}

AddressRecord AddressRecord::decode(const QByteArray &bytes)
{
    // A 100-byte input gains 532 blanks: Email survives, the other texts come back empty and Spare
    // holds blanks.
    QByteArray b = bytes.left(RecordLength);
    b.append(QByteArray(RecordLength - b.size(), ' '));
    const RecordBuffer r(b);
    AddressRecord a;
    a.Email = Trim(r.text(kEmailAt, kEmailWidth));
    a.UserName = Trim(r.text(kUserAt, kUserWidth));
    a.RealName = Trim(r.text(kRealAt, kRealWidth));
    a.Comments = Trim(r.text(kCommentsAt, kCommentsWidth));
    a.Spare = b.mid(kSpareAt, SpareLength);
    return a;
}

QString AddressGroupPath(int group)
{
    return BaseFolder + QStringLiteral("nxcfiles/group") + QString::number(group) + QStringLiteral(".nxl");
}

QList<AddressRecord> ReadAddressGroup(int group)
{
    QList<AddressRecord> out;
    for (const QByteArray &rec : records::readAll(AddressGroupPath(group), AddressRecord::RecordLength))
        out.append(AddressRecord::decode(rec));
    return out;
}

bool WriteAddressGroup(int group, const QList<AddressRecord> &entries)
{
    QList<QByteArray> list;
    list.reserve(entries.size());
    for (const AddressRecord &a : entries)
        list.append(a.encode());
    QDir().mkpath(QFileInfo(AddressGroupPath(group)).absolutePath());
    return records::rewrite(AddressGroupPath(group), AddressRecord::RecordLength, list);
}

void LoadAddressGroup(int group)
{
    const QString path = AddressGroupPath(group);
    if (!QFileInfo::exists(path)) {
        // Opening a group that was never saved leaves an empty file behind, as every reader of
        // the group files expects one to exist.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // WriteOnly truncates, so this must stay behind the existence test.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    PublishAddressGroup(group, ReadAddressGroup(group));
}

void PublishAddressGroup(int group, const QList<AddressRecord> &entries)
{
    CurrentAddressGroup = int16_t(group);
    AddressBook = entries;
    // AddressCount is 16 bits wide; entries past 32767 are dropped so that it matches the list.
    if (AddressBook.size() > INT16_MAX)
        AddressBook.resize(INT16_MAX);
    AddressCount = int16_t(AddressBook.size());
    QStringList emails;
    emails.reserve(AddressBook.size());
    for (const AddressRecord &a : std::as_const(AddressBook))
        emails.append(Trim(a.Email));
    PublishedGroup &p = published();
    const QMutexLocker locker(&p.lock);
    p.published = true;
    p.group = group;
    p.emails = std::move(emails);
}

bool AddressGroupPublished()
{
    PublishedGroup &p = published();
    const QMutexLocker locker(&p.lock);
    return p.published;
}

AccessGroup CurrentAccessGroup()
{
    AccessGroup out;
    out.group = CurrentAddressGroup;
    {
        // This block releases the lock before the file is read below. A published group without
        // members returns an empty list here, without a look at the file.
        PublishedGroup &p = published();
        const QMutexLocker locker(&p.lock);
        if (p.published && p.group == out.group) {
            out.emails = p.emails;
            return out;
        }
    }
    for (const AddressRecord &a : ReadAddressGroup(out.group))
        out.emails.append(a.Email);
    return out;
}

} // namespace nox
