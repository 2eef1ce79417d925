/*
 * Finds the address under a caret, tests addresses and keeps an editable copy of one address
 * group. Text box input passes through PickAddressInBox, which widens line ends and shifts the
 * caret to match, then PickAddressAt, which stores the word found by AddressWordAt in the global
 * PickedAddress. AddressGroupCopy fills itself from the global AddressBook and then changes only
 * its own sorted list until save or publish hands it on. load has to come first, since it sets the
 * group number both of them use.
 */
#include "mail/core/AddressBook.h"

#include <algorithm>

#include "platform/core/basic.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
const QString kStartBreaks = QStringLiteral(" ,\t;<'([\"");
const QString kEndBreaks = QStringLiteral(" ,\t;)]>'\"");
constexpr int kLongestWordGap = 100; // end - start above this leaves the picked word as it was

// The character at 1-based position i, or a null character outside the text.
QChar charAt(const QString &text, int i)
{
    // The null character for positions outside the text lets crLfAt look one past the end without
    // a check of its own.
    return i >= 1 && i <= text.size() ? text.at(i - 1) : QChar();
}

bool crLfAt(const QString &text, int i)
{
    return charAt(text, i) == u'\r' && charAt(text, i + 1) == u'\n';
}
} // namespace

std::optional<QString> AddressWordAt(const QString &text, int caret)
{
    if (caret < 1)
        return std::nullopt;
    const int p = caret;
    const int length = int(text.size());
    int start = 0;
    for (int i = std::min(p - 1, length); i >= 1 && start == 0; --i) {
        // Skips both characters of the line break, so a caret at the start of a line picks that
        // line's first word.
        if (crLfAt(text, i))
            start = i + 2;
        else if (kStartBreaks.contains(charAt(text, i)))
            start = i + 1;
    }
    int end = 0;
    bool endFound = false;
    for (int i = p; i <= length && !endFound; ++i) {
        if (crLfAt(text, i) || kEndBreaks.contains(charAt(text, i))) {
            end = i - 1;
            endFound = true;
        }
    }
    if (start == 0)
        start = 1;
    // A break at position 1 gives end 0, which is treated like no break found.
    if (!endFound || end < 1)
        end = length;
    if (end - start > kLongestWordGap)
        return std::nullopt;
    // Two breaks side by side put end before start; the result is then an empty word, not nullopt,
    // and PickAddressAt does store it.
    QString picked = end >= start ? Mid(text, start, end - start + 1) : QString();
    while (picked.endsWith(u'.'))
        picked.chop(1);
    return picked;
}

void PickAddressAt(const QString &text, int caret)
{
    if (const auto word = AddressWordAt(text, caret))
        PickedAddress = *word;
}

void PickAddressInBox(const QString &boxText, int caret)
{
    QString text;
    text.reserve(boxText.size() + boxText.size() / 16);
    // Each line end widened before the caret moves it by one: in "a\nb@c" caret 3 becomes 4, still
    // between "b" and "@".
    int mapped = caret;
    for (int j = 0; j < boxText.size(); ++j) {
        const QChar c = boxText.at(j);
        // A line feed that already follows a carriage return is copied as it is, otherwise the
        // pair would grow to CR CR LF.
        const bool bareLf = c == u'\n' && !(j > 0 && boxText.at(j - 1) == u'\r');
        if (bareLf || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text += QLatin1String(CrLf);
            if (j < caret)
                ++mapped;
        } else {
            text += c;
        }
    }
    PickAddressAt(text, mapped);
}

bool LooksLikeAddress(const QString &text)
{
    return Trim(text).size() >= 4 && text.contains(u'@') && text.contains(u'.');
}

bool IsKnownAddress(const QString &address)
{
    if (address == Trim(OwnProfile.Email))
        return true;
    for (int i = 0; i < AddressCount && i < AddressBook.size(); ++i)
        if (address == Trim(AddressBook.at(i).Email))
            return true;
    return false;
}

bool AddressSortsBefore(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void AddressGroupCopy::load(int group)
{
    LoadAddressGroup(group);
    m_group = group;
    // LoadAddressGroup leaves its result in the globals; only the first AddressCount entries
    // belong to the group.
    m_entries = AddressBook.mid(0, AddressCount);
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const AddressRecord &a, const AddressRecord &b) { return AddressSortsBefore(a.Email, b.Email); });
}

int AddressGroupCopy::insert(const QString &email)
{
    // The binary search relies on the sorted order that load sets up and insert keeps; changing an
    // Email through at() can break it.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), email,
                                     [](const QString &e, const AddressRecord &r) { return AddressSortsBefore(e, r.Email); });
    AddressRecord fresh;
    fresh.Email = email;
    // Worked out before the insertion, which may move the list's storage and invalidate the
    // iterator.
    const int index = int(at - m_entries.begin());
    m_entries.insert(index, fresh);
    return index;
}

void AddressGroupCopy::remove(int index)
{
    // An index outside the list, such as the -1 of indexOf, changes nothing.
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

int AddressGroupCopy::indexOf(const QString &email) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).Email == email)
            return i;
    return -1;
}

bool AddressGroupCopy::save() const
{
    return WriteAddressGroup(m_group, m_entries);
}

void AddressGroupCopy::publish() const
{
    PublishAddressGroup(m_group, m_entries);
}

} // namespace nox
