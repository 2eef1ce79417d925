#pragma once
// The chat client's senders on its sockets: the chunked-send rule of wire/ with the client's
// time-out (2 x SendTimeout a piece) and its failure report (status "NoxTalk: Send Failed - " +
// the socket's error text, and the normal pointer again).
#include <QString>
#include <functional>

#include "wire/core/SocketSender.h"

namespace nox {

class IPPort;

// Window-side effects of a client send; the main window installs them (both may stay empty).
struct ClientSendHooks {
    std::function<void(bool)> setComSendEnabled; // ComSend disabled while a send runs
    std::function<void()> normalPointer;         // a failed send restores the mouse pointer
};
void SetClientSendHooks(ClientSendHooks hooks);

// The chat socket (the main window's IPPort1); SendChatMessage writes to it.
void SetChatSocket(IPPort *socket);
IPPort *ChatSocket();

// Writes one whole frame to the chat socket. Not connected: status "NoxTalk: Can't Send, Not
// Connected." + CrLf and nothing else. A failure: normal pointer, status "NoxTalk: Send Failed - "
// + error text + CrLf. ComSend is disabled while the frame (and the frames queued behind it) go out.
void SendChatMessage(const QString &frame);

// The same rule on any client socket with the client's failure report ("NoxTalk: Send Failed - "
// + text + CrLf, normal pointer) and no ComSend handling; nothing is shown when not connected.
// The name-server sender and the transfer sender use it. pieceSeconds < 0 means 2 x SendTimeout.
SendOutcome SendOnClientSocket(IPPort *socket, const QString &frame, double pieceSeconds = -1);

} // namespace nox
