#include "shared/core/AddressRecord.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nox {
namespace {
constexpr int kEmailAt = 0, kEmailWidth = 100;
constexpr int kUserAt = 100, kUserWidth = 12;
constexpr int kRealAt = 112, kRealWidth = 20;
constexpr int kCommentsAt = 132, kCommentsWidth = 200;
constexpr int kSpareAt = 332;
} // namespace

QByteArray AddressRecord::encode() const
{
    RecordBuffer r(RecordLength);
    r.setText(kEmailAt, kEmailWidth, Email);
    r.setText(kUserAt, kUserWidth, UserName);
    r.setText(kRealAt, kRealWidth, RealName);
    r.setText(kCommentsAt, kCommentsWidth, Comments);
    QByteArray bytes = r.bytes();
    QByteArray spare = Spare.left(SpareLength);
    spare.append(QByteArray(SpareLength - spare.size(), '\0'));
    bytes.replace(kSpareAt, SpareLength, spare);
    return bytes;
}

AddressRecord AddressRecord::decode(const QByteArray &bytes)
{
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
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    AddressBook = ReadAddressGroup(group);
    if (AddressBook.size() > INT16_MAX)
        AddressBook.resize(INT16_MAX);
    AddressCount = int16_t(qMin<qsizetype>(AddressBook.size(), INT16_MAX));
}

} // namespace nox
