#pragma once
// The file offers the host has passed on, so that the answer, the start, the abort and the end of
// a transfer travel only between the two users of that offer. An offer is remembered from its
// "NOX_QFIL" until it is refused, aborted or ended, or until either connection closes or logs on
// anew; a new offer between the same pair replaces the old one.
#include <QList>

namespace nox {

class TransferOffers {
public:
    enum class Stage { Offered, Accepted };

    void offered(int offerer, int recipient);
    // Whether offerer has an offer out to recipient (at least at the stage given).
    bool has(int offerer, int recipient, Stage atLeast = Stage::Offered) const;
    void accept(int offerer, int recipient);
    void remove(int offerer, int recipient);
    // Forgets every offer connection k takes part in.
    void dropConnection(int k);
    void clear() { m_offers.clear(); }
    // Connections that have an offer with k, in either direction (ascending, no repeats).
    QList<int> partnersOf(int k) const;

private:
    struct Offer {
        int offerer = 0;
        int recipient = 0;
        Stage stage = Stage::Offered;
    };
    QList<Offer> m_offers;
};

} // namespace nox
