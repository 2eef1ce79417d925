#pragma once
// One address-book entry (632 bytes on disk) and the group files nxcfiles/group<n>.nxl that hold
// them, one plain sequence of records per address group 0..5.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace nox {

struct AddressRecord {
    static constexpr int RecordLength = 632;
    static constexpr int SpareLength = 300;

    QString Email;     // 100; the key of the entry and the text shown in lists
    QString UserName;  // 12
    QString RealName;  // 20
    QString Comments;  // 200
    // Reserved; never set or read. A new entry holds zero bytes, a loaded one keeps the file's.
    QByteArray Spare = QByteArray(SpareLength, '\0');

    // Text fields are cut to their widths and padded with blanks.
    QByteArray encode() const;
    // Text fields come back trimmed of blanks at both ends; a short buffer reads as blanks.
    static AddressRecord decode(const QByteArray &bytes);

    bool operator==(const AddressRecord &) const = default;
};

// The name of a group that is not in use, and the name group 0 always has.
inline const QString FreeGroupName = QStringLiteral("----");
inline const QString GeneralGroupName = QStringLiteral("General Addresses");

// BaseFolder + "nxcfiles/group" + n + ".nxl".
QString AddressGroupPath(int group);

// Every whole record of the group's file in file order (a partial record at the end is
// ignored); empty when the file is missing or empty.
QList<AddressRecord> ReadAddressGroup(int group);

// Replaces the group's file with these records (through a save file: a failed write keeps the
// old file).
bool WriteAddressGroup(int group, const QList<AddressRecord> &entries);

// Loads the group into AddressBook / AddressCount, creating an empty group file when it is
// missing. An empty group leaves the address book empty (never the previous group's entries).
void LoadAddressGroup(int group);

// Makes these entries the group in memory: CurrentAddressGroup, AddressBook and AddressCount on
// the GUI thread, and the members the host's group gate reads.
void PublishAddressGroup(int group, const QList<AddressRecord> &entries);
// Whether any group has been loaded or published in this run.
bool AddressGroupPublished();

// The current address group as the host's group gate sees it: the group number
// (CurrentAddressGroup) and the trimmed e-mail addresses of its members as last published. Safe to
// call from the host's thread; a group that was switched to without being published (or never
// loaded) is read from its file.
struct AccessGroup {
    int group = 0;
    QStringList emails;
};
AccessGroup CurrentAccessGroup();

} // namespace nox
