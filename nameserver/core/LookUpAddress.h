#pragma once
// Which address a look-up reports. A copy that runs on the name server's own machine reaches the
// server over the loopback interface, so its registration records a loopback address (127.x).
// That address is right for a caller on the same machine, but a caller elsewhere would call his
// own machine with it. For him the registrant's machine is the name server's machine, reached at
// the address the caller's own connection came in on (its local address on the server).
#include <QHostAddress>
#include <QString>

namespace nox::names {

// `recorded` as registered; `peer` and `local` are the look-up connection's two ends.
QString AddressForLookUp(const QString &recorded, const QHostAddress &peer, const QHostAddress &local);

} // namespace nox::names
