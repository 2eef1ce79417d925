/*
 * Converts the deny list and the address group names between memory and fixed-length record files.
 * LoadAccessLists makes the folder, then fills the shared DenyList and AddressGroups through the
 * two readers. In the other direction the writers encode each entry and hand the complete set of
 * records to records::rewrite.
 */
#include "host/core/AccessLists.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/basic.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

namespace nox {

QByteArray AccessEntry::encode() const
{
    RecordBuffer r(RecordLength);
    r.setText(0, NameWidth, Name);
    QByteArray bytes = r.bytes();
    // The spare part must be exactly 200 bytes, or the replacement would change the record's
    // length: 150 bytes gain 50 zeros, 250 lose their last 50.
    const QByteArray spare = Spare.left(SpareWidth).leftJustified(SpareWidth, '\0');
    bytes.replace(NameWidth, SpareWidth, spare);
    return bytes;
}

AccessEntry AccessEntry::decode(const QByteArray &bytes)
{
    // A short record is filled up with blanks first, so both cuts below stay inside it.
    const QByteArray whole = bytes.left(RecordLength).leftJustified(RecordLength, ' ');
    AccessEntry e;
    e.Name = RecordBuffer(whole).text(0, NameWidth);
    e.Spare = whole.mid(NameWidth, SpareWidth);
    return e;
}

AccessEntry AccessEntry::named(const QString &name)
{
    AccessEntry e;
    e.Name = FixWidth(name, NameWidth);
    return e;
}

QString AccessListPath()
{
    return BaseFolder + QStringLiteral("nxcfiles/access.nxl");
}

QString GroupsPath()
{
    return BaseFolder + QStringLiteral("nxcfiles/groups.nxl");
}

QList<AccessEntry> ReadDenyList(const QString &path)
{
    QList<AccessEntry> list;
    for (const QByteArray &rec : records::readAll(path, AccessEntry::RecordLength))
        list.append(AccessEntry::decode(rec));
    return list;
}

bool WriteDenyList(const QString &path, const QList<AccessEntry> &list)
{
    QList<QByteArray> recs;
    for (const AccessEntry &e : list)
        recs.append(e.encode());
    return records::rewrite(path, AccessEntry::RecordLength, recs);
}

QStringList ReadGroupNames(const QString &path)
{
    QStringList names(5, FreeGroupName);
    // QFileInfo gives size 0 for a missing file too, so a first run also creates the five free
    // entries.
    if (QFileInfo(path).size() == 0) {
        WriteGroupNames(path, names);
        return names;
    }
    const QList<QByteArray> recs = records::readAll(path, AccessEntry::RecordLength);
    for (int i = 0; i < 5 && i < recs.size(); ++i) {
        const QString name = Trim(AccessEntry::decode(recs.at(i)).Name);
        names[i] = name;
    }
    return names;
}

bool WriteGroupNames(const QString &path, const QStringList &names)
{
    QList<QByteArray> recs;
    // Five records are built whatever the list's length: missing names become free entries and a
    // sixth name is ignored.
    for (int i = 0; i < 5; ++i)
        recs.append(AccessEntry::named(i < names.size() ? names.at(i) : FreeGroupName).encode());
    return records::rewrite(path, AccessEntry::RecordLength, recs);
}

void LoadAccessLists()
{
    QDir().mkpath(BaseFolder + QStringLiteral("nxcfiles"));
    DenyList = ReadDenyList(AccessListPath());
    const QStringList groups = ReadGroupNames(GroupsPath());
    // The general name takes index 0, so group 1 is found at index 1 and group 5 at index 5.
    AddressGroups = QStringList{GeneralGroupName} + groups;
}

} // namespace nox
