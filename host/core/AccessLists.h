#pragma once
// The host's deny list (nxcfiles/access.nxl) and the names of the five address groups
// (nxcfiles/groups.nxl): fixed records of 220 bytes, a 20-character name and 200 spare bytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "shared/core/AddressRecord.h"

namespace nox {

struct AccessEntry {
    static constexpr int RecordLength = 220;
    static constexpr int NameWidth = 20;
    static constexpr int SpareWidth = 200;

    QString Name;                                  // as stored: blank-padded to 20 characters
    QByteArray Spare = QByteArray(SpareWidth, '\0'); // reserved; kept as read, zeros when new

    QByteArray encode() const;
    static AccessEntry decode(const QByteArray &bytes);
    static AccessEntry named(const QString &name); // a new entry, name cut to 20 characters
};

// The deny list in memory, in list order (what the deny gate checks).
inline QList<AccessEntry> DenyList;

QString AccessListPath();  // BaseFolder + "nxcfiles/access.nxl"
QString GroupsPath();      // BaseFolder + "nxcfiles/groups.nxl"

// Reads the deny list (whole records only; a missing file gives an empty list).
QList<AccessEntry> ReadDenyList(const QString &path);
bool WriteDenyList(const QString &path, const QList<AccessEntry> &list);

// The five group names (groups 1..5), trimmed. An empty file is written with five free entries;
// a file with fewer than five records reads the missing groups as free ("----").
QStringList ReadGroupNames(const QString &path);
bool WriteGroupNames(const QString &path, const QStringList &names); // names of groups 1..5

// Loads both lists into DenyList and AddressGroups (element 0 "General Addresses").
void LoadAccessLists();

} // namespace nox
