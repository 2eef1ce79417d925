#pragma once
// The host's private rooms: up to 100 rooms of logged-on users who talk among themselves. A user
// opens a room by inviting others; invitees accept or decline; anyone can list the rooms in use and
// enter one unless it is locked; members name, lock, unlock and leave the room, ask who is in it
// and talk in it. The registry lives in the host's memory for as long as the host window.
//
// Who may do what:
//  - room text, naming, locking and the occupant list are served to members of that room only;
//  - an answer to an invitation is taken only from a user the host actually sent that invitation
//    to (same connection, same name), once; a room's invitations are kept until the room is
//    created anew, so an invitee can still accept after the room emptied meanwhile;
//  - the host takes the sender from the connection, never from the names in a payload.
//
// Widget-free: frames go out through the send function (the host's SendToClient).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "host/core/ChatHost.h"

namespace nox {

// The invitation payload one invitee receives after the word "NOX_PQRY": room + "~!" + inviter +
// "~!", then the recipient's own name and the other invited users, each + "~!". The own name comes
// first among the invited names: the invitation prompt skips it, and in first place it leaves
// neither a dangling ", " nor a dangling " And " behind it.
QString BuildInvitationPayload(int room, const QString &inviter, const QString &recipient, const QStringList &others);

// A room number as it arrives: its leading decimal digits after any blanks, with an optional sign;
// no digits give 0. Out-of-range values are clamped, never wrapped.
int ReadRoomNumber(const QString &text);

class RoomRegistry : public QObject, public HostRoomService {
    Q_OBJECT
public:
    static constexpr int RoomCount = 100;
    using SendFunction = std::function<void(const QString &frame, int connection)>;

    explicit RoomRegistry(SendFunction send, QObject *parent = nullptr);

    // The registry installed on a host (created when the host window loads); nullptr when none.
    static RoomRegistry *of(ChatHost &host);

    // Empties every room and forgets every invitation (the host window's load).
    void clear();

    // HostRoomService
    void dispatch(const QString &word, const QString &payload, int sender) override;
    void leaveAllRooms(int connection) override;

    // ---- The operations (payloads as the words carry them) ----
    void CreatePrivateRoom(const QString &payload, int sender);
    void AnswerInvitation(const QString &payload, int sender);
    void EnterRoom(const QString &payload, int sender);
    void RelayRoomText(const QString &payload, int sender);
    void NameRoom(const QString &payload, int sender);
    void LockRoom(const QString &payload, int sender);
    void ListRoomOccupants(const QString &payload, int sender);
    void LeaveRoom(const QString &payload, int sender);
    void ListRooms(const QString &payload, int sender);

    // ---- The table (rooms 1..100; other numbers read as free) ----
    QString RoomMembers(int room) const;
    QString RoomNames(int room) const;
    int16_t RoomLocks(int room) const;
    bool isInUse(int room) const { return !RoomMembers(room).isEmpty(); }
    // Names with an open invitation to the room.
    QStringList pendingInvitees(int room) const;

    // The room number text of the operation in hand (field 1 of its payload).
    QString CurrentRoomNumber;

    // The notice an inviter gets when every room is in use (nothing else is sent then).
    static QString noFreeRoomText();
    // The most rooms one user may be in at once, and the notice when he asks for one more.
    static constexpr int MaxRoomsPerUser = 10;
    static QString tooManyRoomsText();

private:
    struct Invitation {
        int connection = 0;
        QString name;
    };

    int takeRoomField(const QString &payload, QString *rest);
    static void requireRoom(int room);
    QList<int> membersLoggedOn(int room) const;
    int roomsHeldBy(const QString &name) const;
    bool isMember(int room, const QString &name) const;
    bool takeInvitation(int room, int connection, const QString &name, bool consume);
    void sendRoomNotice(int room, const QString &text, const QList<int> &to);
    void send(const QString &frame, int connection);

    SendFunction m_send;
    std::array<QString, RoomCount + 1> m_members; // index 0 never used
    std::array<QString, RoomCount + 1> m_names;
    std::array<int16_t, RoomCount + 1> m_locks{};
    std::array<QString, RoomCount + 1> m_inviter;
    std::array<QList<Invitation>, RoomCount + 1> m_invitations;
};

} // namespace nox
