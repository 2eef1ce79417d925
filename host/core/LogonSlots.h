#pragma once
// The connections that have not logged on yet, oldest first, and which of them make room when a
// new one opens. No address keeps more than PerAddress of them, and while the owner's own client
// is not on its host one slot of the listener stays free for it: the oldest waiting connections
// give way, so callers that never log on cannot lock anybody out, the owner least of all.
#include <QList>
#include <QString>

namespace nox {

class LogonSlots {
public:
    static constexpr int PerAddress = 4;

    void opened(int connection, const QString &address);
    // Logged on or closed: no longer waiting.
    void done(int connection);
    void clear() { m_waiting.clear(); }

    // The waiting connections to close, oldest first, after `newest` opened. `freeSlots` is the
    // number of the listener's free slots with `newest` counted; `reserveOne` keeps one free.
    QList<int> toClose(int newest, int freeSlots, bool reserveOne) const;

private:
    struct Waiting {
        int connection = 0;
        QString address;
    };
    QList<Waiting> m_waiting;
};

} // namespace nox
