#pragma once
// The connections that have not logged on yet, oldest first, and which of them make room when a
// new one opens. They are counted apart from the users: no address keeps more than PerAddress of
// them; all addresses together keep no more than InAll that have had LogonGraceMs to log on (a
// burst of callers that log on at once is not cut short); and one number of the listener stays
// free for the next caller, taken from addresses that hold several. When one has to give way it
// is the oldest of the address that holds the most, so callers that never log on, from however many addresses, cannot keep out a caller
// that does, the owner's own client least of all.
#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace nox {

class LogonSlots {
public:
    static constexpr int PerAddress = 4;
    static constexpr int InAll = 8;
    static constexpr qint64 LogonGraceMs = 2000;

    LogonSlots() { m_clock.start(); }

    // ageMs: how long ago it opened (tests give it; 0 for now).
    void opened(int connection, const QString &address, qint64 ageMs = 0);
    // Logged on or closed: no longer waiting.
    void done(int connection);
    void clear() { m_waiting.clear(); }
    int count() const { return int(m_waiting.size()); }

    // The waiting connections to close after `newest` opened. `freeSlots` is the number of the
    // listener's free numbers with `newest` counted; `keepFree` numbers are to stay free.
    QList<int> toClose(int newest, int freeSlots, int keepFree = 1) const;

private:
    struct Waiting {
        int connection = 0;
        QString address;
        qint64 openedAt = 0;
    };
    QList<Waiting> m_waiting;
    QElapsedTimer m_clock;
};

} // namespace nox
