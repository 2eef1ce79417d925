/*
 * Keeps the connections still waiting to log on in order of arrival and picks the ones to close.
 * toClose changes nothing itself; an entry leaves the list through done or clear.
 */
#include "host/core/LogonSlots.h"

namespace nox {

void LogonSlots::opened(int connection, const QString &address)
{
    done(connection);
    m_waiting.append(Waiting{connection, address});
}

void LogonSlots::done(int connection)
{
    m_waiting.removeIf([&](const Waiting &w) { return w.connection == connection; });
}

QList<int> LogonSlots::toClose(int newest, int freeSlots, bool reserveOne) const
{
    QList<int> out;
    QString address;
    for (const Waiting &w : m_waiting)
        if (w.connection == newest)
            address = w.address;

    int sameAddress = 0;
    for (const Waiting &w : m_waiting)
        if (w.address == address)
            ++sameAddress;
    // With PerAddress 4, a fifth connection from one address makes the count 5: the oldest is
    // picked and 4 remain.
    for (const Waiting &w : m_waiting) {
        if (sameAddress <= PerAddress)
            break;
        if (w.connection != newest && w.address == address) {
            out.append(w.connection);
            --sameAddress;
        }
    }

    // Picks made above already count as free slots, so the reserve closes another one only when
    // they do not suffice.
    int free = freeSlots + int(out.size());
    for (const Waiting &w : m_waiting) {
        if (!reserveOne || free >= 1)
            break;
        if (w.connection != newest && !out.contains(w.connection)) {
            out.append(w.connection);
            ++free;
        }
    }
    return out;
}

} // namespace nox
