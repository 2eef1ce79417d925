// Logon admission: the gates a caller passes in order, and the greeting of an admitted one.
#include <QFile>
#include <QLocale>
#include <QTime>

#include "wire/core/ChatFrame.h"
#include "host/core/AccessLists.h"
#include "host/core/ChatHost.h"
#include "host/core/HostRules.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/core/records.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"
#include "shared/core/ProfileFile.h"

namespace nox {

namespace {
QString systemNotice(const QString &text)
{
    return BuildFrame(QStringLiteral("NOX_SYST"), text + QLatin1String(CrLf));
}

QString stars(int n)
{
    return QString(n, u'*');
}
} // namespace

bool ChatHost::isInAccessGroup(const QString &email, const QStringList &members) const
{
    const QStringList listed = m_hooks.accessGroupEmails ? m_hooks.accessGroupEmails() : members;
    for (const QString &m : listed)
        if (Trim(m) == email)
            return true;
    return false;
}

void ChatHost::refuse(int connection, const QString &notice, const QString &logText, const QString &peer)
{
    const quint64 generation = m_conns[connection]->generation;
    SendToClient(systemNotice(notice), connection);
    HostLog(peer, logText);
    if (m_conns[connection]->generation == generation)
        closeConnection(connection);
}

void ChatHost::AnnounceJoin(int connection)
{
    const QString frame = BuildFrame(QStringLiteral("NOX_WHON"), Trim(ConnectionTable[connection].UserName)
                                                                     + QStringLiteral(" Has Joined NoxTalk.\r\n"));
    for (int j : loggedOn())
        if (j != connection && ConnectionTable[j].ConnectionState == 2)
            SendToClient(frame, j);
}

void ChatHost::LogonUser(const QString &payload, int connection)
{
    if (connection < 1 || connection > MaxConnectionId || !IPD1.isConnected(connection))
        return;
    Connection &c = *m_conns[connection];
    const quint64 generation = c.generation;
    const QString peer = IPD1.remoteHost(connection);
    const bool owner = isOwnerConnection(connection);

    // 1. Deny list.
    if (FindDenyEntry(DenyList, peer) >= 0) {
        refuse(connection, QStringLiteral("Sorry, Connection Forbidden. Disconnecting..."),
               QStringLiteral("Restricted IP Connection Refused."), peer);
        return;
    }

    // 2. Connection count: the users logged on and this caller. Callers still at the gates are
    // bounded apart (LogonSlots) and take no user's place; the owner's own client is never counted
    // out of its own host.
    int count = 1;
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (k != connection && IPD1.isConnected(k) && ConnectionTable[k].ConnectionState == 2)
            ++count;
    LoggedOnCount = int16_t(count);
    emit titleChanged(HostUserCountTitle(count));
    if (count > MaxConnections && !owner) {
        refuse(connection, QStringLiteral("Sorry, Maximum Number Of Connections Reached. Please Try Again Later..."),
               QStringLiteral("Restricted IP Connection Refused."), peer);
        return;
    }

    // 3. The caller's profile. The host never needs the caller's password: it is not kept.
    SessionProfile fresh;
    ParseProfileFields(fresh, payload);
    fresh.Password.clear();
    // A name that is empty, or that holds what no one can see or type, could pass for another
    // user's or break the log: it is refused (the owner's own client always gets onto its host).
    if (!owner && !IsAcceptableUserName(Trim(fresh.UserName))) {
        refuse(connection, QStringLiteral("Sorry, That User Name Is Not Allowed. Disconnecting..."),
               QStringLiteral("Invalid User Name Refused. "), peer);
        return;
    }

    // 4. Group gate; the owner's own client always passes.
    const AccessGroup group = CurrentAccessGroup();
    if (group.group != 0 && !owner && !isInAccessGroup(Trim(fresh.Email), group.emails)) {
        refuse(connection, QStringLiteral("Sorry, Access Is Denied."), QStringLiteral("Connection Refused. Not In Group"),
               peer);
        return;
    }

    // 5. The record. A connection that logs on again first leaves under its earlier name.
    SessionProfile &rec = ConnectionTable[connection];
    if (rec.ConnectionState == 2 && !c.closeHandled) {
        runLoggedOnClose(connection);
        if (!stillOpen(connection, generation))
            return;
    }
    // The caller's profile reaches the table only when the caller is admitted: until then the
    // record holds nothing anybody could be answered from.
    const QString peerIP = peer.left(15);
    ClearProfile(rec);
    rec.ConnectionState = 0;
    rec.PeerIP = peerIP;
    const QString name = Trim(fresh.UserName);
    c.claimedName = UserNameKey(name);
    c.claimed = true;
    c.closeHandled = false;

    // 6. Duplicate gate: a name may be held by one connection only, counting logons still under way.
    int older = 0;
    for (int j = 1; j <= MaxConnectionId && !older; ++j) {
        if (j == connection || !IPD1.isConnected(j))
            continue;
        const bool holds = ConnectionTable[j].ConnectionState == 2 || m_conns[j]->claimed;
        const QString held = ConnectionTable[j].ConnectionState == 2 ? UserNameKey(Trim(ConnectionTable[j].UserName))
                                                                      : m_conns[j]->claimedName;
        if (holds && held == c.claimedName)
            older = j;
    }
    if (older) {
        const QString logText = QStringLiteral("Duplicate Connection For User ") + name + QStringLiteral(" Refused. ");
        if (owner) {
            // The owner's own client is never turned away from its own host: the other holder goes.
            HostLog(ConnectionTable[older].PeerIP, logText);
            closeConnection(older);
            if (!stillOpen(connection, generation))
                return;
        } else {
            const bool sameMachine = !isOwnerConnection(older) && Trim(ConnectionTable[older].PeerIP) == peerIP;
            // Only a caller whose stale session goes with this attempt can succeed by trying
            // again; anybody else is told that the name is taken.
            SendToClient(systemNotice(QStringLiteral("User ") + name
                                      + (sameMachine ? QStringLiteral(" Is Already Logged In. Disconnecting Instance. TRY AGAIN NOW.")
                                                     : QStringLiteral(" Is Already Logged In. That User Name Is In Use."))),
                         connection);
            HostLog(peer, logText);
            // A caller coming back from the same address replaces its stale connection; anybody
            // else only loses the new attempt.
            if (sameMachine)
                closeConnection(older);
            if (m_conns[connection]->generation == generation)
                closeConnection(connection);
            return;
        }
    }

    // 7. Is the owner on his own host?
    bool ownerPresent = owner;
    for (int j = 1; j <= MaxConnectionId && !ownerPresent; ++j)
        ownerPresent = isOwnerConnection(j);
    // The windows' copy of the own profile, read once: they may replace OwnProfile meanwhile.
    const OwnerCard ownerCard = PublishedOwnProfile();
    const QString ownerName = ownerCard.UserName;

    if (ownerPresent) {
        // 8. Admitted.
        rec = fresh;
        rec.PeerIP = peerIP;
        rec.ConnectionState = 2;
        c.logonTimer->stop();
        m_waitingLogons.done(connection);
        if (!owner) {
            const QString at = QLocale::c().toString(QTime::currentTime(), QStringLiteral("hh:mm AP"));
            AppendDiscussion(QLatin1String(CrLf) + stars(20) + QLatin1String(CrLf) + QStringLiteral("NoxTalk: ") + name
                             + QStringLiteral(" (") + Trim(rec.Email) + QStringLiteral(")") + QLatin1String(CrLf)
                             + QStringLiteral("Logged Onto System At ") + at + QLatin1String(CrLf) + stars(20)
                             + QLatin1String(CrLf));
        }
        SendToClient(BuildFrame(QStringLiteral("NOX_TEXT"),
                                stars(48) + QLatin1String(CrLf) + QStringLiteral("NoxConference Version 3.00 For Windows95.")
                                    + QLatin1String(CrLf) + QStringLiteral("You're Connected To ") + ownerName
                                    + QStringLiteral("'s System...") + QLatin1String(CrLf) + QLatin1String(CrLf)
                                    + WelcomeText + QLatin1String(CrLf)),
                     connection);
        if (!stillOpen(connection, generation))
            return;
        SendToClient(systemNotice(ownerName + QStringLiteral("'s System - Ready.")), connection);
        if (!stillOpen(connection, generation))
            return;
        HostLog(peer, QStringLiteral("User ") + name + QStringLiteral(" Logged Onto System. "));
        AnnounceJoin(connection);
        BroadcastUserList();
        playNotify();
        return;
    }

    // 9. The owner is not here.
    if (ownerClientConnected()) {
        SendToClient(BuildFrame(QStringLiteral("NOX_TEXT"),
                                QLatin1String(CrLf) + ownerName + QStringLiteral("'s System:") + QLatin1String(CrLf)
                                    + QStringLiteral("Thanks for calling! I'm currently connected to '")
                                    + ownerCard.Target
                                    + QStringLiteral("'. Feel free to join us! (Double click on the address if it's "
                                                     "not in your book yet.)")
                                    + QLatin1String(CrLf)),
                     connection);
        HostLog(peer, QStringLiteral("Re-directed User ") + name + QStringLiteral(". "));
        ShowStatus(QStringLiteral("NoxTalk Host: User ") + name + QStringLiteral(" Attempted Connection. Re-directed.")
                   + QLatin1String(CrLf));
        if (m_conns[connection]->generation == generation)
            closeConnection(connection);
        playNotify();
    } else {
        SendToClient(BuildFrame(QStringLiteral("NOX_TEXT"),
                                QLatin1String(CrLf) + ownerName + QStringLiteral("'s System:") + QLatin1String(CrLf)
                                    + QStringLiteral("Thanks for calling! Unfortunately, my system is down right now!  "
                                                     "Try again later...")
                                    + QLatin1String(CrLf)),
                     connection);
        HostLog(peer, QStringLiteral("Told User ") + name + QStringLiteral(" System is down. "));
        ShowStatus(QStringLiteral("NoxTalk Host: User ") + name
                   + QStringLiteral(" Attempted Connection. Your System Not Connected!") + QLatin1String(CrLf));
        playNotify();
        if (m_conns[connection]->generation == generation)
            closeConnection(connection);
    }
}

} // namespace nox
