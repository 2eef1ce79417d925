#include "host/core/RoomRegistry.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <climits>

#include "wire/core/ChatFrame.h"
#include "host/core/HostRules.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// A number outside the table gives an empty name, which isMember and takeInvitation both refuse.
QString senderName(int sender)
{
    if (sender < 1 || sender > ChatHost::MaxConnectionId)
        return QString();
    return Trim(ConnectionTable[sender].UserName);
}

// Reads the table unchecked: the connection has to lie in 1..MaxConnectionId, as it does in the
// loops that call this.
bool loggedOnAs(int connection, const QString &name)
{
    const SessionProfile &rec = ConnectionTable[connection];
    return rec.ConnectionState == 2 && Trim(rec.UserName) == name;
}

// The text of a payload up to its next "~!", or all of it when there is none.
QString fieldOrRest(const QString &text)
{
    const qsizetype end = text.indexOf(FieldSeparator);
    return end < 0 ? text : text.left(end);
}

QString roomText(int room)
{
    return QString::number(room);
}
} // namespace

// Room 7, inviter Ann, recipient Bob and one other, Cy, give "7~!Ann~!Bob~!Cy~!". Without others
// the payload ends after the recipient.
QString BuildInvitationPayload(int room, const QString &inviter, const QString &recipient, const QStringList &others)
{
    QString p = roomText(room) + FieldSeparator + inviter + FieldSeparator + recipient + FieldSeparator;
    for (const QString &name : others)
        p += name + FieldSeparator;
    return p;
}

// Reads leading blanks, one optional sign and then digits, and stops at the first other character:
// " 12ab" gives 12, "-3" gives -3, and an empty text or "abc" gives 0, which requireRoom turns
// away.
int ReadRoomNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        // Digits stop counting once the value has reached INT_MAX, so a long row of them cannot
        // overflow the long long; the clamp below then brings the value back into int range.
        if (value < INT_MAX)
            value = value * 10 + (text.at(i).unicode() - u'0');
        ++i;
    }
    if (value > INT_MAX)
        value = INT_MAX;
    return negative ? -int(value) : int(value);
}

QString RoomRegistry::noFreeRoomText()
{
    return QStringLiteral("Sorry, All Private Rooms Are In Use. Please Try Again Later.");
}

QString RoomRegistry::tooManyRoomsText()
{
    return QStringLiteral("Sorry, You Are Already In Too Many Private Rooms. Please Leave One First.");
}

RoomRegistry::RoomRegistry(SendFunction send, QObject *parent) : QObject(parent), m_send(std::move(send)) {}

// Finds the registry among the host's direct children, so it must have been created with the host
// as its parent; otherwise the result is nullptr.
RoomRegistry *RoomRegistry::of(ChatHost &host)
{
    return host.findChild<RoomRegistry *>(QString(), Qt::FindDirectChildrenOnly);
}

void RoomRegistry::clear()
{
    // The arrays are indexed by room number, and rooms start at 1; slot 0 is emptied along with
    // the rest.
    for (int r = 0; r <= RoomCount; ++r) {
        m_members[r].clear();
        m_names[r].clear();
        m_locks[r] = 0;
        m_inviter[r].clear();
        m_invitations[r].clear();
    }
    CurrentRoomNumber.clear();
}

QString RoomRegistry::RoomMembers(int room) const
{
    // A number that names no room reads as an empty one instead of reaching past the array.
    return room >= 1 && room <= RoomCount ? m_members[room] : QString();
}

QString RoomRegistry::RoomNames(int room) const
{
    return room >= 1 && room <= RoomCount ? m_names[room] : QString();
}

int16_t RoomRegistry::RoomLocks(int room) const
{
    return room >= 1 && room <= RoomCount ? m_locks[room] : int16_t(0);
}

QStringList RoomRegistry::pendingInvitees(int room) const
{
    QStringList out;
    if (room >= 1 && room <= RoomCount)
        for (const Invitation &i : m_invitations[room])
            out.append(i.name);
    return out;
}

void RoomRegistry::send(const QString &frame, int connection)
{
    // Without a send function the rooms are still kept and the frames are dropped.
    if (m_send)
        m_send(frame, connection);
}

// Field 1 is the room number; a payload without its "~!" cannot be taken apart.
int RoomRegistry::takeRoomField(const QString &payload, QString *rest)
{
    const qsizetype end = payload.indexOf(FieldSeparator);
    if (end < 0)
        throw HostPassError{};
    // The field is stored as the client wrote it, before any range check, so it can hold a text
    // that names no room.
    CurrentRoomNumber = payload.left(end);
    if (rest)
        *rest = payload.mid(end + FieldSeparator.size());
    return ReadRoomNumber(CurrentRoomNumber);
}

// A number outside 1..100 names no room: the operation ends on the dispatcher's error path.
void RoomRegistry::requireRoom(int room)
{
    if (room < 1 || room > RoomCount)
        throw HostPassError{};
}

// For each member field in list order, every logged-on connection of that name, ascending. Blank
// fields (members who left) never match.
QList<int> RoomRegistry::membersLoggedOn(int room) const
{
    // Each connection once, however often its name stands in the list.
    QHash<QString, QList<int>> byName;
    // Indexing the logged-on names first makes each member field a single lookup instead of
    // another walk over the table.
    for (int k = 1; k <= ChatHost::MaxConnectionId; ++k)
        if (ConnectionTable[k].ConnectionState == 2)
            byName[Trim(ConnectionTable[k].UserName)].append(k);
    QList<int> out;
    QSet<int> seen;
    for (const QString &field : SplitFields(m_members[room])) {
        if (Trim(field).isEmpty())
            continue;
        for (int k : byName.value(field))
            if (!seen.contains(k)) {
                seen.insert(k);
                out.append(k);
            }
    }
    return out;
}

// Counts by name, not by connection, so connections under the same name share one allowance.
int RoomRegistry::roomsHeldBy(const QString &name) const
{
    int n = 0;
    for (int r = 1; r <= RoomCount; ++r)
        if (isMember(r, name))
            ++n;
    return n;
}

bool RoomRegistry::isMember(int room, const QString &name) const
{
    if (Trim(name).isEmpty())
        return false;
    // Whole fields are compared, so "Ann" is not found in "Anna~!".
    return SplitFields(m_members[room]).contains(name);
}

// An invitation fits only when connection and name both agree, since a connection number can pass
// to another user. With consume set, every fitting entry is removed, and the index stays put after
// a removal because the next entry has moved into its place.
bool RoomRegistry::takeInvitation(int room, int connection, const QString &name, bool consume)
{
    QList<Invitation> &list = m_invitations[room];
    bool found = false;
    for (qsizetype i = 0; i < list.size();) {
        if (list.at(i).connection == connection && list.at(i).name == name && !name.isEmpty()) {
            found = true;
            if (consume) {
                list.removeAt(i);
                continue;
            }
        }
        ++i;
    }
    return found;
}

void RoomRegistry::sendRoomNotice(int room, const QString &text, const QList<int> &to)
{
    const QString frame =
        BuildFrame(QStringLiteral("NOX_PSTX"), roomText(room) + FieldSeparator + text + QLatin1String(CrLf));
    for (int k : to)
        send(frame, k);
}

// ---------------------------------------------------------------------------------------------

void RoomRegistry::dispatch(const QString &word, const QString &payload, int sender)
{
    // takeRoomField and requireRoom throw HostPassError before a handler has changed a room or
    // sent anything; the error passes through here to the caller.
    if (word == QLatin1String("NOX_PRIV"))
        CreatePrivateRoom(payload, sender);
    else if (word == QLatin1String("NOX_PRES"))
        AnswerInvitation(payload, sender);
    else if (word == QLatin1String("NOX_PNTR"))
        EnterRoom(payload, sender);
    else if (word == QLatin1String("NOX_PTXT"))
        RelayRoomText(payload, sender);
    else if (word == QLatin1String("NOX_PNAM"))
        NameRoom(payload, sender);
    else if (word == QLatin1String("NOX_PLOC"))
        LockRoom(payload, sender);
    else if (word == QLatin1String("NOX_PWHO"))
        ListRoomOccupants(payload, sender);
    else if (word == QLatin1String("NOX_PLEA"))
        LeaveRoom(payload, sender);
    else if (word == QLatin1String("NOX_PLIS"))
        ListRooms(payload, sender);
    // "NOX_PSTX" and anything else: accepted, no effect.
}

void RoomRegistry::leaveAllRooms(int connection)
{
    for (int r = 1; r <= RoomCount; ++r) {
        // Invitations went to this connection; whoever gets its number next was not invited.
        for (qsizetype i = 0; i < m_invitations[r].size();) {
            if (m_invitations[r].at(i).connection == connection)
                m_invitations[r].removeAt(i);
            else
                ++i;
        }
        // LeaveRoom reads its room from a payload, so one is made up here, such as "7~!"; the
        // separator is required by takeRoomField. In rooms the connection's name is not in, the
        // call sends no notice.
        if (!m_members[r].isEmpty())
            LeaveRoom(roomText(r) + FieldSeparator, connection);
    }
}

void RoomRegistry::CreatePrivateRoom(const QString &payload, int sender)
{
    const QString inviter = senderName(sender);

    // One user may not take every room: past his share he is told so, and nothing changes.
    if (roomsHeldBy(inviter) >= MaxRoomsPerUser) {
        send(BuildFrame(QStringLiteral("NOX_SYST"), tooManyRoomsText() + QLatin1String(CrLf)), sender);
        return;
    }

    int room = 0;
    // The search runs downwards, so the highest free number is given out first.
    for (int r = RoomCount; r >= 1; --r) {
        if (m_members[r].isEmpty()) {
            room = r;
            break;
        }
    }
    if (room == 0) {
        // No room in use may be taken over: the inviter is told, and nobody is invited.
        send(BuildFrame(QStringLiteral("NOX_SYST"), noFreeRoomText() + QLatin1String(CrLf)), sender);
        return;
    }
    CurrentRoomNumber = roomText(room);

    // A room made anew starts from its creator alone; invitations to its earlier use lapse.
    m_members[room] = inviter + FieldSeparator;
    m_names[room].clear();
    m_locks[room] = 0;
    m_inviter[room] = inviter;
    m_invitations[room].clear();

    const QStringList fields = SplitFields(payload);
    // The inviting client takes its own invitation back silently only when it named exactly one
    // user, itself; in every other list its own name is skipped (it is in the room already).
    const bool selfInvitation = fields.size() == 1 && fields.first() == inviter;

    // Only names the connection table holds can be told anything; the others are passed over, so
    // a room has at most as many addressees as there are connections.
    QSet<QString> known;
    // The connection state is not looked at, so a name that is in the table but not logged on
    // still gets its "Was Not Invited" line in the report.
    for (int k = 1; k <= ChatHost::MaxConnectionId; ++k)
        known.insert(Trim(ConnectionTable[k].UserName));
    QStringList names; // distinct, not blank, in the order given
    QSet<QString> taken;
    for (const QString &f : fields) {
        if (Trim(f).isEmpty() || taken.contains(f) || !known.contains(f))
            continue;
        if (f == inviter && !selfInvitation)
            continue;
        taken.insert(f);
        names.append(f);
    }

    auto liveConnection = [](const QString &name) {
        for (int k = 1; k <= ChatHost::MaxConnectionId; ++k)
            if (loggedOnAs(k, name))
                return true;
        return false;
    };
    // Settled before the first invitation goes out, so that the recipients are told of the same
    // company. If Ann names Bob, Cy and Dee, and Dee is not logged on, Bob reads of Cy, Cy reads
    // of Bob, and neither reads of Dee.
    QStringList invited; // the names that will receive the invitation
    for (const QString &n : names)
        if (n != inviter && liveConnection(n))
            invited.append(n);

    // The inviter's lines are gathered and sent as one piece after the invitations.
    QString report;
    for (const QString &name : names) {
        QStringList others = invited;
        others.removeAll(name);
        // The loop goes on after a match: each connection under this name is handled and gets a
        // report line of its own.
        for (int k = 1; k <= ChatHost::MaxConnectionId; ++k) {
            const SessionProfile &rec = ConnectionTable[k];
            if (Trim(rec.UserName) != name)
                continue;
            if (rec.ConnectionState == 2) {
                // An inviter who named only himself is a member already, so he gets the query but
                // no invitation is recorded for him.
                if (name != inviter)
                    m_invitations[room].append(Invitation{k, name});
                send(BuildFrame(QStringLiteral("NOX_PQRY"), BuildInvitationPayload(room, inviter, name, others)), k);
                report += BuildFrame(QStringLiteral("NOX_PRMD"),
                                     name + QStringLiteral(" Was Sent Private Room Notification.") + QLatin1String(CrLf));
            } else {
                report += BuildFrame(QStringLiteral("NOX_PRMD"), name
                                                                     + QStringLiteral(" Was Not Invited. No Longer Logged In.")
                                                                     + QLatin1String(CrLf));
            }
        }
    }
    // Sent even when nobody could be invited, as the room exists by now and the inviter needs its
    // number.
    report += BuildFrame(QStringLiteral("NOX_PRAS"), roomText(room));
    send(report, sender);
}

void RoomRegistry::AnswerInvitation(const QString &payload, int sender)
{
    QString rest;
    const int room = takeRoomField(payload, &rest);
    const QString answer = fieldOrRest(rest);
    const QString name = senderName(sender);
    // Any answer other than "Decline", an empty one included, counts as acceptance.
    const bool decline = answer == QLatin1String("Decline");

    if (decline) {
        // A refusal changes no room: a number that names none has nothing to refuse.
        if (room < 1 || room > RoomCount)
            return;
    } else {
        requireRoom(room);
    }
    // Only an invitee answers, and only once. The inviter is the one the host recorded, not the
    // name the payload carries.
    if (!takeInvitation(room, sender, name, false))
        return;
    // The invitation has only been looked up so far. It is used up once the inviter is found
    // logged on; if he is not, the answer has no effect and the invitation stays open.
    const int inviterConnection = [&] {
        for (int k = 1; k <= ChatHost::MaxConnectionId; ++k)
            if (loggedOnAs(k, m_inviter[room]))
                return k;
        return 0;
    }();
    if (inviterConnection == 0)
        return;
    takeInvitation(room, sender, name, true);

    if (decline) {
        send(BuildFrame(QStringLiteral("NOX_PDEC"),
                        name + QStringLiteral(" Has Declined A Private Talk.") + QLatin1String(CrLf)),
             inviterConnection);
        return;
    }
    // The invitee may have entered by number in the meantime; a second entry would list him twice.
    if (!isMember(room, name))
        m_members[room] += name + FieldSeparator;
    const QString frames =
        BuildFrame(QStringLiteral("NOX_PACC"), name + QStringLiteral(" Has Accepted A Private Talk In Room #")
                                                   + roomText(room) + u'.' + QLatin1String(CrLf))
        + BuildFrame(QStringLiteral("NOX_PSTX"), roomText(room) + FieldSeparator + name
                                                     + QStringLiteral(" Has Entered Room.") + QLatin1String(CrLf));
    // Both frames go to the inviter alone; the room's other members get no notice from here.
    send(frames, inviterConnection);
}

void RoomRegistry::EnterRoom(const QString &payload, int sender)
{
    const int room = takeRoomField(payload, nullptr);
    requireRoom(room);
    // The checks run in a fixed order and the first that applies decides the reply: lock, room not
    // in use, already a member, too many rooms. The lock therefore answers members and strangers
    // alike.
    if (m_locks[room] == 1) {
        send(BuildFrame(QStringLiteral("NOX_SYST"), QStringLiteral("Sorry, That Room Is Now Locked.") + QLatin1String(CrLf)),
             sender);
        return;
    }
    // A room without members is free for CreatePrivateRoom, so it cannot be entered by number.
    if (m_members[room].isEmpty())
        return;
    const QString name = senderName(sender);
    // A room holds each user once: entering again only opens the room window again.
    if (isMember(room, name)) {
        send(BuildFrame(QStringLiteral("NOX_PNTR"), roomText(room)), sender);
        return;
    }
    if (roomsHeldBy(name) >= MaxRoomsPerUser) {
        send(BuildFrame(QStringLiteral("NOX_SYST"), tooManyRoomsText() + QLatin1String(CrLf)), sender);
        return;
    }
    // The name is added before the addressees are worked out, so the newcomer gets the notice too,
    // ahead of the NOX_PNTR frame.
    m_members[room] += name + FieldSeparator;
    sendRoomNotice(room, QStringLiteral("User ") + name + QStringLiteral(" Has Entered The Room."), membersLoggedOn(room));
    send(BuildFrame(QStringLiteral("NOX_PNTR"), roomText(room)), sender);
}

void RoomRegistry::RelayRoomText(const QString &payload, int sender)
{
    QString text;
    const int room = takeRoomField(payload, &text);
    requireRoom(room);
    const QString name = senderName(sender);
    if (!isMember(room, name))
        return; // a room's talk is for its members only
    // Here the speaker's name comes before the room number, unlike in NOX_PSTX. The text goes on
    // as received, with any "~!" it contains, and the speaker gets a copy as well.
    const QString frame =
        BuildFrame(QStringLiteral("NOX_PTXT"), name + FieldSeparator + roomText(room) + FieldSeparator + text);
    for (int k : membersLoggedOn(room))
        send(frame, k);
}

void RoomRegistry::NameRoom(const QString &payload, int sender)
{
    QString rest;
    const int room = takeRoomField(payload, &rest);
    const qsizetype end = rest.indexOf(FieldSeparator);
    if (end < 0)
        throw HostPassError{};
    // A name is for the rooms list and the room's notices: a longer one is cut, so that they stay
    // small enough for every client.
    const QString newName = rest.left(std::min(end, RoomNameCap));
    requireRoom(room);
    if (m_members[room].isEmpty())
        return;
    const QString name = senderName(sender);
    if (!isMember(room, name))
        return;
    m_names[room] = newName;
    sendRoomNotice(room, QStringLiteral("User ") + name + QStringLiteral(" Has Named The Room '") + newName + QStringLiteral("'."),
                   membersLoggedOn(room));
}

void RoomRegistry::LockRoom(const QString &payload, int sender)
{
    QString rest;
    const int room = takeRoomField(payload, &rest);
    // Only the exact word "Lock" locks; everything else unlocks. Each member may do either, not
    // just the room's creator.
    const bool lock = fieldOrRest(rest) == QLatin1String("Lock");
    requireRoom(room);
    const QString name = senderName(sender);
    if (!isMember(room, name))
        return;
    const QList<int> members = membersLoggedOn(room);
    // With no member logged on there is nobody to tell, and the lock keeps its state.
    if (members.isEmpty())
        return;
    m_locks[room] = lock ? 1 : 0;
    const QString frame = BuildFrame(QStringLiteral("NOX_PLOC"),
                                     roomText(room) + FieldSeparator + name
                                         + (lock ? QStringLiteral(" Has Locked The Room.") : QStringLiteral(" Has Unlocked The Room.")));
    for (int k : members)
        send(frame, k);
}

void RoomRegistry::ListRoomOccupants(const QString &payload, int sender)
{
    const int room = takeRoomField(payload, nullptr);
    requireRoom(room);
    // Someone outside the room gets no answer at all, not even a refusal.
    if (!isMember(room, senderName(sender)))
        return;
    QString list;
    for (int k : membersLoggedOn(room))
        list += QStringLiteral("    ") + Trim(ConnectionTable[k].UserName) + QLatin1String(CrLf);
    send(BuildFrame(QStringLiteral("NOX_PSTX"), roomText(room) + FieldSeparator + QStringLiteral("Current Room Occupants: ")
                                                    + QLatin1String(CrLf) + list),
         sender);
}

void RoomRegistry::LeaveRoom(const QString &payload, int sender)
{
    const int room = takeRoomField(payload, nullptr);
    requireRoom(room);
    const QString name = senderName(sender);

    // Fields are blanked in place (the separators stay), so the list keeps its shape.
    QStringList fields = SplitFields(m_members[room]);
    bool found = false;
    int remaining = 0;
    for (QString &field : fields) {
        // When Bob leaves, "Ann~!Bob~!" becomes "Ann~!   ~!" and one member remains. Each field
        // with the name is blanked, so a single call is enough even if it stood there twice.
        if (field == name) {
            field = QString(field.size(), u' ');
            found = true;
        } else if (!Trim(field).isEmpty()) {
            ++remaining;
        }
    }
    if (!fields.isEmpty()) {
        QString list;
        for (const QString &f : fields)
            list += f + FieldSeparator;
        m_members[room] = list;
    }

    // A list of blanked fields is not an empty text, and CreatePrivateRoom looks for an empty one.
    // Clearing it here is what frees the room, and the name and lock go with it so that they do
    // not outlast the members. No notice is sent, as nobody is left to read it.
    if (remaining == 0) {
        m_members[room].clear();
        m_names[room].clear();
        m_locks[room] = 0;
        return;
    }
    // Addressees are taken from the list after blanking, so the one who left is not among them. A
    // sender who was not in the room causes no notice.
    if (found)
        sendRoomNotice(room, QStringLiteral("User ") + name + QStringLiteral(" Has Left The Room."), membersLoggedOn(room));
}

void RoomRegistry::ListRooms(const QString &, int sender)
{
    // The list holds whole rooms, those that a client can take in one frame.
    const qsizetype room = ReceiverFrameCap - BuildFrame(QStringLiteral("NOX_PLIS"), QString()).size();
    QString text;
    for (int r = 1; r <= RoomCount; ++r) {
        if (m_members[r].isEmpty())
            continue;
        const QString entry = QStringLiteral("Room #") + roomText(r)
                              + (m_locks[r] == 1 ? QStringLiteral(" Locked") : QString()) + FieldSeparator
                              + m_names[r] + FieldSeparator + m_members[r];
        if (text.size() + entry.size() > room)
            continue;
        text += entry;
    }
    send(BuildFrame(QStringLiteral("NOX_PLIS"), text), sender);
}

} // namespace nox
