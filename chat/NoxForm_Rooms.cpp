// Private rooms seen from the main window: inviting the selected users, listing the rooms in
// use, the host's room messages, and the invitation / file-offer prompt's requests.
#include "chat/NoxForm.h"

#include <QPointer>

#include "chat/CurrentForm.h"
#include "chat/QueryForm.h"
#include "chat/RoomForm.h"
#include "chat/ServiceForm.h"
#include "chat/TransferForm.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/PeerTransfer.h"
#include "chat/core/ChatSender.h"
#include "chat/core/UserRooms.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/sound.h"
#include "shared/FileDialog.h"
#include "shared/SoundEvents.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
QString crlf() { return QString::fromLatin1(CrLf); }
QString ownName() { return Trim(OwnProfile.UserName); }
const QString kMaximum = QStringLiteral("MAXIMUM ALREADY REACHED.");

// Splits "room ~! rest": the room and everything after the first separator.
std::pair<QString, QString> roomAndRest(const QString &payload)
{
    const int at = payload.indexOf(FieldSeparator);
    if (at < 0)
        return {payload, QString()};
    return {payload.left(at), payload.mid(at + FieldSeparator.size())};
}
} // namespace

void NoxForm::ComPrivacy_Click()
{
    if (!IPPort1->isEstablished())
        return;
    if (FirstFreeRoomSlot() == 0) {
        ShowStatus(QStringLiteral("NoxTalk: ") + kMaximum + crlf());
        return;
    }
    const QStringList names = selectedUserNames();
    if (names.isEmpty())
        return;
    SetBusy(true);
    // Only an invitation of the user alone comes back to him; one of another single user does
    // not, so it must not mark the next invitation as the user's own.
    if (names.size() == 1 && Trim(names.first()) == ownName())
        SelfInvite = 1;
    QString payload;
    for (const QString &n : names)
        payload += n + FieldSeparator;
    QPointer<NoxForm> self(this);
    SendChatMessage(BuildFrame(QStringLiteral("NOX_PRIV"), payload));
    if (!self)
        return;
    if (names.size() > 1)
        FocusChatInput();
    SetBusy(false);
}

void NoxForm::ComListRooms_Click()
{
    if (!IPPort1->isEstablished())
        return;
    SetBusy(true);
    SendChatMessage(BuildFrame(QStringLiteral("NOX_PLIS"), QString()));
    FocusChatInput();
}

void NoxForm::ShowRoomList(const QString &payload)
{
    RoomListText = payload;
    ShowCurrentRooms();
    SetBusy(false);
}

void NoxForm::OpenPrivateRoom(const QString &payload)
{
    const QString room = Trim(roomAndRest(payload).first);
    CurrentRoomNumber = room;
    if (room.isEmpty())
        return;
    if (RoomForm *open = RoomWindowForNumber(room)) {
        // Already shown: the same window, not a second one.
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const int slot = FirstFreeRoomSlot();
    if (slot == 0) {
        // No window to show it in: say so and leave the room again rather than take over a
        // window that shows another room.
        ShowStatus(QStringLiteral("NoxTalk: ") + kMaximum + crlf());
        SendChatMessage(BuildFrame(QStringLiteral("NOX_PLEA"), room + FieldSeparator + ownName()));
        return;
    }
    OpenRoomInSlot(slot, room, true);
}

void NoxForm::ShowRoomText(const QString &payload)
{
    const auto [sender, afterSender] = roomAndRest(payload);
    const auto [room, text] = roomAndRest(afterSender);
    CurrentRoomNumber = room;
    if (RoomForm *w = RoomWindowForNumber(room))
        w->showRoomText(sender, text);
    if (NotifySound != 0)
        PlayWave(InstalledSoundPath(BaseFolder + NoticeSoundFileName));
}

void NoxForm::ShowRoomSystemText(const QString &payload)
{
    const auto [room, text] = roomAndRest(payload);
    CurrentRoomNumber = room;
    if (RoomForm *w = RoomWindowForNumber(room))
        w->showSystemText(text);
}

void NoxForm::ShowRoomLock(const QString &payload)
{
    const auto [room, text] = roomAndRest(payload);
    CurrentRoomNumber = room;
    if (RoomForm *w = RoomWindowForNumber(room))
        w->showLock(text);
}

// ---------------------------------------------------------------------------------------------
// The invitation and file-offer prompt

void NoxForm::HandleRequest(int mode, const QString &payload)
{
    SetBusy(true);
    if (mode == 0) {
        const Invitation inv = ParseInvitation(payload);
        CurrentRoomNumber = inv.room;
        InvitationRoom = inv.room;
        Inviter = inv.inviter;
        // The host sends the inviter his own invitation back only when he invited himself: that
        // one is never asked, and no other invitation is taken for it.
        if (Trim(inv.inviter) == ownName()) {
            SelfInvite = 0;
            PromptBusy = 0;
            SetBusy(false);
            return;
        }
        QStringList names{inv.inviter};
        names += inv.invited;
        QueryFormMode = 0;
        QueryWindow()->ask(InvitationText(names, ownName()));
        return;
    }

    // While a transfer runs an offer is refused at once, without a question.
    if (TheTransfer()->RefuseOfferWhileBusy(payload)) {
        SetBusy(false);
        return;
    }
    const FileOffer offer = ParseFileOffer(payload);
    if (!offer.valid) {
        // Nothing could be saved under that name (or the offer is empty): refused unasked.
        ShowStatus(QStringLiteral("NoxFile: An Unusable File Offer From ") + offer.offerer + QStringLiteral(" Was Refused.") + crlf());
        if (!offer.offerer.isEmpty())
            AnswerFileOffer(TheTransfer(), payload, false);
        PromptBusy = 0;
        SetBusy(false);
        return;
    }
    OfferingUser = offer.offerer;
    // A name from another user never carries a folder.
    OfferedFileName = offer.bareName;
    AcceptedFileOffer details;
    details.fileName = offer.bareName;
    details.size = offer.size;
    details.sender = offer.offerer;
    details.payload = payload;
    QueryFormMode = 1;
    QueryWindow()->ask(FileOfferText(OfferingUser, OfferedFileName, details.size), details);
}

} // namespace nox
