// The relays between logged-on users: chat lines, the user list, profiles, rings, surf requests,
// pictures and the file-transfer control words.
#include "shared/core/Abbreviations.h"
#include "wire/core/ChatFrame.h"
#include "host/core/ChatHost.h"
#include "host/core/HostRules.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"

#include <QSet>
#include <algorithm>

namespace nox {

namespace {
// The first "~!"-terminated field of a payload; a payload without any cannot be taken apart.
QString firstField(const QString &payload)
{
    const qsizetype end = payload.indexOf(FieldSeparator);
    if (end < 0)
        throw HostPassError{};
    return payload.left(end);
}

QString systemNotice(const QString &text)
{
    return BuildFrame(QStringLiteral("NOX_SYST"), text + QLatin1String(CrLf));
}

QString senderName(int sender)
{
    return Trim(ConnectionTable[sender].UserName);
}
} // namespace

void ChatHost::BroadcastUserList()
{
    const QList<int> users = loggedOn();
    if (users.isEmpty())
        return;
    QString list;
    for (int k : users)
        list += Trim(ConnectionTable[k].UserName) + QStringLiteral("~!1~!");
    const QString frame = BuildFrame(QStringLiteral("NOX_LIST"), list);
    for (int k : users)
        if (ConnectionTable[k].ConnectionState == 2) // may have left while an earlier one was sent to
            SendToClient(frame, k);
}

void ChatHost::RelayChatLine(const QString &word, const QString &payload, int sender)
{
    const QString name = senderName(sender);
    QString frame;
    if (word == QLatin1String("NOX_TEXT")) {
        if (auto action = AbbreviationAction(payload))
            frame = BuildFrame(QStringLiteral("NOX_TEXT"), u'<' + name + u' ' + *action + u'>');
        else
            frame = BuildFrame(QStringLiteral("NOX_TEXT"), name + QStringLiteral(": ") + QLatin1String(CrLf) + payload);
    } else if (word == QLatin1String("NOX_ACTI")) {
        frame = BuildFrame(QStringLiteral("NOX_TEXT"), u'<' + name + u' ' + payload + u'>');
    } else {
        frame = BuildFrame(QStringLiteral("NOX_TRTF"),
                           name + QStringLiteral(": ") + QLatin1String(CrLf) + FieldSeparator + payload);
    }
    for (int k : loggedOn())
        if (ConnectionTable[k].ConnectionState == 2)
            SendToClient(frame, k);
}

void ChatHost::AnswerProfileRequest(const QString &payload, int sender)
{
    // Only an admitted user's profile is given out: a caller still at the gates, or one that was
    // turned away, has no profile here. A name without its blanks (as file offers carry it) finds
    // its user too.
    int found = 0;
    for (int k = 1; k <= MaxConnectionId; ++k)
        if (ConnectionTable[k].ConnectionState == 2 && Trim(ConnectionTable[k].UserName) == payload)
            found = k;
    if (!found && !payload.isEmpty())
        found = findLoggedOnByKey(payload);
    if (found) {
        SessionProfile shown = ConnectionTable[found];
        shown.Password.clear(); // the reply keeps the field's place and never carries a password
        SendToClient(BuildFrame(QStringLiteral("NOX_PROF"), ProfileFieldText(shown, false)), sender);
    } else {
        SendToClient(systemNotice(QStringLiteral("Profile For User ") + payload + QStringLiteral(" Not Found.")), sender);
    }
}

void ChatHost::RelayRing(const QString &payload, int sender)
{
    const QString target = firstField(payload);
    if (int k = findLoggedOn(target))
        SendToClient(BuildFrame(QStringLiteral("NOX_RING"), senderName(sender) + FieldSeparator), k);
}

void ChatHost::RelaySurf(const QString &payload, int sender)
{
    firstField(payload);
    const QStringList fields = SplitFields(payload);
    const QString address = fields.value(0);
    const QString frame = BuildFrame(QStringLiteral("NOX_SURF"), address + FieldSeparator + senderName(sender) + FieldSeparator);
    // Each named user is sent the address once, however often the list names him.
    const QSet<QString> names(fields.begin() + std::min<qsizetype>(1, fields.size()), fields.end());
    for (int k : loggedOn())
        if (ConnectionTable[k].ConnectionState == 2 && names.contains(Trim(ConnectionTable[k].UserName)))
            SendToClient(frame, k);
    SendToClient(BuildFrame(QStringLiteral("NOX_SRFO"), QStringLiteral("NoxTalk Sent URL Successfully.\r\n")), sender);
}

void ChatHost::RelayPicture(const QString &payload, int sender, const QString &word)
{
    // length field (10) + "~!", then the count, the names, and the picture's characters. The
    // payload is walked once; the picture's characters are copied once, into the relayed frame.
    qsizetype at = std::min<qsizetype>(PictureLengthDigits + 2, payload.size());
    auto nextField = [&]() {
        const qsizetype end = payload.indexOf(FieldSeparator, at);
        if (end < 0)
            throw HostPassError{};
        const QString field = payload.mid(at, end - at);
        at = end + FieldSeparator.size();
        return field;
    };
    const QString countText = nextField();
    const long long count = ValInt(countText);
    // A picture goes to at most as many users as there are connections.
    if (count > MaxConnectionId)
        throw HostPassError{};
    QSet<QString> names;
    for (long long i = 0; i < std::max(count, 1LL); ++i)
        names.insert(nextField());
    const QString frame = BuildPictureFrame(word, FieldSeparator + countText + FieldSeparator + QString::number(sender)
                                                      + FieldSeparator + payload.mid(at));
    for (int k : loggedOn())
        if (ConnectionTable[k].ConnectionState == 2 && names.contains(Trim(ConnectionTable[k].UserName)))
            SendToClient(frame, k);
    SendToClient(BuildFrame(QStringLiteral("NOX_USUC"), QString()), sender);
}

void ChatHost::RelayFileControl(const QString &payload, int sender, const QString &word)
{
    const QString target = firstField(payload);
    const QString from = senderName(sender);
    const QStringList fields = SplitFields(payload);

    // An offer or a start names its sender in the second field (without blanks); one that names
    // somebody else is not passed on (nobody may offer files in another user's name).
    if (word == QLatin1String("NOX_QFIL") || word == QLatin1String("NOX_SFIL")) {
        if (fields.size() < 2 || UserNameKey(Trim(fields.at(1))) != UserNameKey(from))
            return;
    }
    QString byteCount;
    if (word == QLatin1String("NOX_EFIL")) {
        if (fields.size() < 2)
            throw HostPassError{};
        byteCount = fields.at(1);
    }

    // Every word after the offer belongs to an offer the host passed on, and travels only between
    // its two users: the answer and the end from the recipient to the offerer, the start from the
    // offerer to the recipient, the abort from either to the other. Anything else is dropped.
    int targetConnection = 0;
    auto partnerNamed = [&](bool senderOffered, TransferOffers::Stage stage) {
        for (int k : m_offers.partnersOf(sender)) {
            const bool ok = senderOffered ? m_offers.has(sender, k, stage) : m_offers.has(k, sender, stage);
            if (ok && ConnectionTable[k].ConnectionState == 2
                && UserNameKey(Trim(ConnectionTable[k].UserName)) == UserNameKey(target))
                return k;
        }
        return 0;
    };
    if (word == QLatin1String("NOX_QFIL")) {
        targetConnection = findLoggedOn(target);
        if (targetConnection && targetConnection != sender)
            m_offers.offered(sender, targetConnection);
    } else if (word == QLatin1String("NOX_OFIL")) {
        targetConnection = partnerNamed(false, TransferOffers::Stage::Offered);
        if (!targetConnection)
            return;
        if (payload.mid(target.size() + 2).contains(QLatin1String("OK")))
            m_offers.accept(targetConnection, sender);
        else
            m_offers.remove(targetConnection, sender);
    } else if (word == QLatin1String("NOX_SFIL")) {
        targetConnection = partnerNamed(true, TransferOffers::Stage::Accepted);
        if (!targetConnection)
            return;
    } else if (word == QLatin1String("NOX_AFIL")) {
        targetConnection = partnerNamed(true, TransferOffers::Stage::Offered);
        const bool offererAborts = targetConnection != 0;
        if (!targetConnection)
            targetConnection = partnerNamed(false, TransferOffers::Stage::Offered);
        if (!targetConnection)
            return;
        if (offererAborts)
            m_offers.remove(sender, targetConnection);
        else
            m_offers.remove(targetConnection, sender);
    } else if (word == QLatin1String("NOX_EFIL")) {
        targetConnection = partnerNamed(false, TransferOffers::Stage::Accepted);
        if (!targetConnection)
            return;
        m_offers.remove(targetConnection, sender);
    }

    if (targetConnection)
        SendToClient(BuildFrame(word, payload), targetConnection);

    auto toTarget = [&](const QString &text) {
        if (targetConnection && ConnectionTable[targetConnection].ConnectionState == 2)
            SendToClient(systemNotice(text), targetConnection);
    };
    if (word == QLatin1String("NOX_QFIL")) {
        SendToClient(systemNotice(QStringLiteral("Requesting ") + target + QStringLiteral("'s Permission For Transfer.")),
                     sender);
    } else if (word == QLatin1String("NOX_OFIL")) {
        if (!payload.mid(target.size() + 2).contains(QLatin1String("OK")))
            toTarget(QStringLiteral("User Has Declined File Transfer."));
    } else if (word == QLatin1String("NOX_SFIL")) {
        SendToClient(systemNotice(target + QStringLiteral(" Has Accepted File Transfer.")), sender);
    } else if (word == QLatin1String("NOX_AFIL")) {
        SendToClient(systemNotice(QStringLiteral("Notification Of Upload Abort Sent.")), sender);
    } else if (word == QLatin1String("NOX_EFIL")) {
        const QString text = byteCount + QStringLiteral(" Bytes. ") + target + QStringLiteral("'s Transfer Complete.");
        toTarget(text);
        SendToClient(systemNotice(text), sender);
    }
}

} // namespace nox
