#include "chat/core/ChatSender.h"

#include <QPointer>
#include <utility>

#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

QPointer<IPPort> g_chatSocket;
ClientSendHooks g_clientHooks;

void clientFailure(const QString &text)
{
    if (g_clientHooks.normalPointer)
        g_clientHooks.normalPointer();
    ShowStatus(QStringLiteral("NoxTalk: Send Failed - ") + text + CrLf);
}

double defaultPieceSeconds()
{
    return 2.0 * double(SendTimeout);
}

} // namespace

void SetClientSendHooks(ClientSendHooks hooks)
{
    g_clientHooks = std::move(hooks);
}

void SetChatSocket(IPPort *socket)
{
    g_chatSocket = socket;
}

IPPort *ChatSocket()
{
    return g_chatSocket;
}

void SendChatMessage(const QString &frame)
{
    IPPort *socket = g_chatSocket;
    if (!socket || !socket->isEstablished()) {
        ShowStatus(QStringLiteral("NoxTalk: Can't Send, Not Connected.") + CrLf);
        return;
    }
    const ClientSendHooks hooks = g_clientHooks;
    if (hooks.setComSendEnabled)
        hooks.setComSendEnabled(false);
    const SendOutcome r = SendChunked(SendTarget::client(socket), frame, defaultPieceSeconds(), clientFailure);
    // A queued frame goes out with the running send, which enables ComSend when it has drained.
    if (r != SendOutcome::Queued && g_clientHooks.setComSendEnabled)
        g_clientHooks.setComSendEnabled(true);
}

SendOutcome SendOnClientSocket(IPPort *socket, const QString &frame, double pieceSeconds)
{
    if (!socket || !socket->isEstablished())
        return SendOutcome::NotConnected;
    return SendChunked(SendTarget::client(socket), frame, pieceSeconds < 0 ? defaultPieceSeconds() : pieceSeconds,
                       clientFailure);
}

} // namespace nox
