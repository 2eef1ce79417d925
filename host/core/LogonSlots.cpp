#include "host/core/LogonSlots.h"

#include <QHash>
#include <algorithm>

namespace nox {

void LogonSlots::opened(int connection, const QString &address, qint64 ageMs)
{
    done(connection);
    m_waiting.append(Waiting{connection, address, m_clock.elapsed() - ageMs});
}

void LogonSlots::done(int connection)
{
    m_waiting.removeIf([&](const Waiting &w) { return w.connection == connection; });
}

QList<int> LogonSlots::toClose(int newest, int freeSlots, int keepFree) const
{
    QList<Waiting> left = m_waiting;
    QHash<QString, int> perAddress;
    for (const Waiting &w : left)
        ++perAddress[w.address];
    QList<int> out;
    // The oldest waiting connection of the address holding the most (not the newest unless it is
    // the only one of its address that can go).
    const qint64 graceStart = m_clock.elapsed() - LogonGraceMs;
    auto giveWay = [&](const QString *onlyAddress, bool graceOver, int minHeld = 1) {
        int best = -1;
        for (int i = 0; i < left.size(); ++i) {
            const Waiting &w = left.at(i);
            if (w.connection == newest || (onlyAddress && w.address != *onlyAddress))
                continue;
            if ((graceOver && w.openedAt > graceStart) || perAddress.value(w.address) < minHeld)
                continue;
            if (best < 0 || perAddress.value(w.address) > perAddress.value(left.at(best).address))
                best = i;
        }
        if (best < 0)
            return false;
        --perAddress[left.at(best).address];
        out.append(left.at(best).connection);
        left.removeAt(best);
        return true;
    };

    QString address;
    for (const Waiting &w : left)
        if (w.connection == newest)
            address = w.address;
    while (perAddress.value(address) > PerAddress && giveWay(&address, false)) {
    }
    auto graceOverCount = [&] {
        return std::count_if(left.begin(), left.end(), [&](const Waiting &w) { return w.openedAt <= graceStart; });
    };
    while (graceOverCount() > InAll && giveWay(nullptr, true)) {
    }
    // The free number is kept from addresses that hold several waiting connections: a burst of
    // callers from as many addresses may fill every number.
    int free = freeSlots + int(out.size());
    while (free < keepFree && giveWay(nullptr, false, 2))
        ++free;
    return out;
}

} // namespace nox
