#include "nameserver/core/LookUpAddress.h"

namespace nox::names {

namespace {

// An IPv4 address (also one written IPv4-mapped) in dotted form.
QHostAddress plain(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

QString AddressForLookUp(const QString &recorded, const QHostAddress &peer, const QHostAddress &local)
{
    const QHostAddress registered(recorded);
    if (registered.isNull() || !registered.isLoopback() || plain(peer).isLoopback())
        return recorded;
    const QHostAddress here = plain(local);
    if (here.isNull() || here.isLoopback())
        return recorded;
    return here.toString();
}

} // namespace nox::names
