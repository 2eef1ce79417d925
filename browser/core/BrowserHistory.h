#pragma once
// The browser's history: up to 15 pages, each with its address, its source as received and its
// response header. Entries are numbered from 1; current 0 means none is shown.
#include <QList>
#include <QString>
#include <QStringList>

namespace nox {

class BrowserHistory {
public:
    static constexpr int MaxEntries = 15;
    struct Entry {
        QString url;
        QString source;
        QString header;
    };

    int count() const { return int(entries_.size()); }
    int current() const { return current_; }
    // Entry i (1..count()); entry(current()) is the page shown.
    Entry &entry(int i) { return entries_[i - 1]; }
    const Entry &entry(int i) const { return entries_[i - 1]; }
    bool hasCurrent() const { return current_ > 0; }

    void clear();
    // A page fetch reaching its host: the current entry when it has this address (its source and
    // header emptied), else a new entry after the last one (the oldest dropped past 15).
    // Returns the entry the page goes into.
    int enter(const QString &url);
    // Drops the entries after the current one (nothing when none is current).
    void dropAfterCurrent();
    // Drops the current entry and every one after it; the one before becomes current.
    void dropCurrentAndAfter();
    // One step back or forward; false at the end of the range.
    bool back();
    bool next();
    // The addresses from the newest entry to the oldest.
    QStringList urlsNewestFirst() const;

private:
    QList<Entry> entries_;
    int current_ = 0;
};

} // namespace nox
