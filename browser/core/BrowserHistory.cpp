/*
 * Moves a 1-based cursor over a list of pages. Entering a new address appends it behind the last
 * entry and leaves those after the cursor alone; a caller that wants them gone calls
 * dropAfterCurrent first.
 */
#include "browser/core/BrowserHistory.h"

namespace nox {

void BrowserHistory::clear()
{
    entries_.clear();
    current_ = 0;
}

int BrowserHistory::enter(const QString &url)
{
    if (current_ > 0 && entries_[current_ - 1].url == url) {
        entries_[current_ - 1].source.clear();
        entries_[current_ - 1].header.clear();
        return current_;
    }
    if (entries_.size() >= MaxEntries)
        entries_.removeFirst();
    entries_.append(Entry{url, {}, {}});
    current_ = int(entries_.size());
    return current_;
}

void BrowserHistory::dropAfterCurrent()
{
    if (current_ == 0)
        return;
    entries_.resize(current_);
}

void BrowserHistory::dropCurrentAndAfter()
{
    if (current_ == 0)
        return;
    // With five entries and current 3, entries 1 and 2 remain and 2 becomes current; with current
    // 1 the list ends up empty and current 0.
    entries_.resize(current_ - 1);
    current_ = int(entries_.size());
}

bool BrowserHistory::back()
{
    if (current_ <= 1)
        return false;
    --current_;
    return true;
}

bool BrowserHistory::next()
{
    if (current_ >= entries_.size())
        return false;
    ++current_;
    return true;
}

QStringList BrowserHistory::urlsNewestFirst() const
{
    QStringList out;
    for (qsizetype i = entries_.size() - 1; i >= 0; --i)
        out << entries_[i].url;
    return out;
}

} // namespace nox
