#pragma once
// The address book's logic without its window: taking the word under a caret, the address tests
// the book and its callers share, and the working copy of one group that the window edits.
#include <QList>
#include <QString>
#include <optional>

#include "shared/core/AddressRecord.h"

namespace nox {

// Takes the word around a caret of a CR LF text (caret = the number of characters before it) into
// PickedAddress: the word runs from after the nearest line break or one of blank , tab ; < ' ( [ "
// before the caret to before the nearest line break or one of blank , tab ; ) ] > ' " from the
// caret on, with trailing full stops removed. PickedAddress is left as it was when the caret is at
// the start of the text or the word is longer than 101 characters.
void PickAddressAt(const QString &text, int caret);
// The same rule without touching PickedAddress: nullopt where PickAddressAt leaves it as it was.
std::optional<QString> AddressWordAt(const QString &text, int caret);

// The same for the text of a text box, whose line ends are single characters ("\n" or the
// paragraph separator) and whose caret counts each as one: both are taken as CR LF.
void PickAddressInBox(const QString &boxText, int caret);

// The book's test of an address typed in: trimmed, at least 4 characters, holding "@" and ".".
bool LooksLikeAddress(const QString &text);

// Whether an address is in the group in memory or is the user's own (exact comparison with the
// trimmed e-mail of each entry and of OwnProfile).
bool IsKnownAddress(const QString &address);

// The order of the book's list: alphabetical without regard to case.
bool AddressSortsBefore(const QString &a, const QString &b);

// One group as the address book window edits it. The window works on this copy; it reaches the
// file and the group in memory that other windows and the host read only when it is saved and
// published, so another window loading the shared group meanwhile changes nothing here.
class AddressGroupCopy {
public:
    int group() const { return m_group; }
    const QList<AddressRecord> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    AddressRecord &at(int index) { return m_entries[index]; }

    // Loads the group's file (created empty when missing) and publishes it as the group in
    // memory; the entries are put in list order (a file written elsewhere may not be).
    void load(int group);
    // Puts a new entry with this address (other fields empty) at its sorted place, after entries
    // that compare equal; returns its index.
    int insert(const QString &email);
    void remove(int index);
    // The first entry whose address equals this one exactly; -1 when none.
    int indexOf(const QString &email) const;
    // Rewrites the group's file whole with the entries (a failed write keeps the old file).
    bool save() const;
    // Makes the entries the group in memory (PublishAddressGroup).
    void publish() const;

private:
    int m_group = 0;
    QList<AddressRecord> m_entries;
};

} // namespace nox
