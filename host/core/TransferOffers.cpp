/*
 * Holds a flat list keyed by the ordered pair of offerer and recipient, so an offer from 3 to 5
 * and one from 5 to 3 are separate entries.
 */
#include "host/core/TransferOffers.h"

#include <algorithm>

namespace nox {

void TransferOffers::offered(int offerer, int recipient)
{
    // Removing first keeps one entry per ordered pair; a repeated offer starts again at Offered
    // even if the earlier one was accepted.
    remove(offerer, recipient);
    m_offers.append(Offer{offerer, recipient, Stage::Offered});
}

bool TransferOffers::has(int offerer, int recipient, Stage atLeast) const
{
    for (const Offer &o : m_offers)
        if (o.offerer == offerer && o.recipient == recipient && int(o.stage) >= int(atLeast))
            return true;
    return false;
}

void TransferOffers::accept(int offerer, int recipient)
{
    for (Offer &o : m_offers)
        if (o.offerer == offerer && o.recipient == recipient)
            o.stage = Stage::Accepted;
}

void TransferOffers::remove(int offerer, int recipient)
{
    m_offers.removeIf([&](const Offer &o) { return o.offerer == offerer && o.recipient == recipient; });
}

void TransferOffers::dropConnection(int k)
{
    m_offers.removeIf([&](const Offer &o) { return o.offerer == k || o.recipient == k; });
}

QList<int> TransferOffers::partnersOf(int k) const
{
    QList<int> out;
    for (const Offer &o : m_offers) {
        if (o.offerer == k)
            out.append(o.recipient);
        else if (o.recipient == k)
            out.append(o.offerer);
    }
    // std::unique drops only neighbouring repeats, hence the sort: for k = 7, partners 2, 1, 2
    // become 1, 2.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace nox
