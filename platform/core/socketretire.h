#pragma once
class QTcpSocket;
namespace nox {
// Takes a socket out of service. A graceful close of a connected socket lets what was handed over
// go out first and then closes; a peer that never reads cannot keep it forever (it is aborted after
// a while). Otherwise the socket is aborted at once. The socket deletes itself either way.
void RetireSocket(QTcpSocket *s, bool graceful);
} // namespace nox
