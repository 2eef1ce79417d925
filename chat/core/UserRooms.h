#pragma once
// The rules behind the user list, the per-user buttons, surfing, the rooms list and the
// invitation and file-offer prompt, kept free of widgets so they can be checked on their own.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace nox {

// ---- User list ----

// One entry of the host's user list: ".." marks a user on the host, two blanks one who has left.
struct UserListEntry {
    QString name;
    bool present = false;
};
// The "NOX_LIST" payload: name "~!" flag "~!" repeated; a flag reading as 1 marks a present user.
// A name without its flag field ends the list.
QList<UserListEntry> ParseUserList(const QString &payload);
// The list item's text: the two-character mark and the name.
QString UserListItemText(const QString &name, bool present);
// The name of a list item (the item without its mark) and whether it is marked present.
QString UserListItemName(const QString &itemText);
bool UserListItemPresent(const QString &itemText);

// A "NOX_WHON" notice: the name before " Has Joined" (or " Has Left") and which of the two it
// is. Neither: nullopt.
struct WhoIsOnNotice {
    QString name;
    bool joined = false;
};
std::optional<WhoIsOnNotice> ParseWhoIsOn(const QString &payload);

// What the selection in the user list holds.
struct UserSelection {
    int count = 0;
    bool anyAbsent = false;  // an item without the ".." mark
    bool anySelf = false;    // an item with the own name
    bool onOwnHost = false;  // an item (not the own name) is logged on at the own host
};
// The enabled states the selection gives the eight per-user buttons. noxFile and ringCaption
// empty mean "unchanged".
struct UserButtonStates {
    bool profile = false, email = false, ring = false, bye = false, room = false, surf = false, noxPic = false;
    std::optional<bool> noxFile;
    QString ringCaption;
};
// nullopt when nothing is selected (no button changes).
std::optional<UserButtonStates> UserButtonRule(const UserSelection &selection, bool transferActive);

// ---- Surfing ----

// The address the surf prompt proposes from the clipboard's text: an absolute http or https
// address on one line, else "".
QString SurfProposalFromClipboard(const QString &clipboardText);
// The address of a received surf, without its quotes, when it may be opened: an absolute http or
// https address with a host that does not start with "-" and holds no control characters. "" when
// it is refused.
QString SurfAddressToOpen(const QString &receivedAddress);
// The "NOX_SURF" payload: the address in double quotes, then every name, each followed by "~!".
QString SurfPayload(const QString &address, const QStringList &names);

// ---- Rooms list ----

struct RoomListEntry {
    QString caption;   // "Room #" + number, + " Locked"
    QString number;    // the digits after "#"
    bool locked = false;
    QString name;      // "" when unnamed
    QStringList members; // blank fields left out
    bool hasMember(const QString &name) const;
};
// The "NOX_PLIS" reply: for each room "Room #n[ Locked]" "~!" name "~!" members each "~!". The
// field after a room's caption is always its name, so a room named like a caption does not start
// a room of its own.
QList<RoomListEntry> ParseRoomList(const QString &payload);

// ---- Invitation and file-offer prompt ----

// The invitation question: "NoxTalk:", an empty line, inviter + " Is Requesting A Private Talk
// With You", then " That Also Includes " and the other invited users (the own name and blank
// names left out; the last two joined by " And ", the others by ", "), then "...".
// names: the inviter first, then the invited names in the order received.
QString InvitationText(const QStringList &names, const QString &ownName);

// Fields of a "NOX_PQRY" payload: room, inviter, then the invited names.
struct Invitation {
    QString room;
    QString inviter;
    QStringList invited;
};
Invitation ParseInvitation(const QString &payload);

// The offer question (the offer itself is read by ParseFileOffer in chat/core/PeerTransfer.h); shownName is the (bare) name the user would save.
QString FileOfferText(const QString &offeringUser, const QString &shownName, qint64 size);

} // namespace nox
