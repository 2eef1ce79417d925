#pragma once
// The error a control throws from an action (setting a property that does something: connecting,
// listening, handing data over). Handlers catch it at the action and report `text` on their channel.
#include <QString>
#include <exception>

namespace nox {

struct ControlError : std::exception {
    int number = 0;
    QString text;

    ControlError() = default;
    ControlError(int n, QString t) : number(n), text(std::move(t)) {}
    const char *what() const noexcept override { return "nox::ControlError"; }
};

// Error numbers the socket controls use. Only WouldBlock is treated on its own by callers.
namespace SocketError {
inline constexpr int WouldBlock = 25036;          // part (possibly none) of the data was taken
inline constexpr int NotConnected = 10057;        // data handed to a closed socket
inline constexpr int AlreadyConnected = 10056;    // a setting that needs a closed socket
inline constexpr int AddressInUse = 10048;        // the local port is taken
inline constexpr int AccessDenied = 10013;        // the local port may not be used
inline constexpr int ConnectionRefused = 10061;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionReset = 10054;
inline constexpr int HostNotFound = 11001;
inline constexpr int InvalidArgument = 10022;     // a bad port, host text or connection number
inline constexpr int Other = 10000;
} // namespace SocketError

} // namespace nox
