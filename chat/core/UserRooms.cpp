/*
 * Turns the host's text payloads into lists and notices, and user choices back into payloads,
 * button states and prompt texts. Payloads are cut by SplitFields and then read by position, so
 * the order of fields carries the meaning. The functions keep no state between calls. Both surf
 * directions, the clipboard proposal and the received address, go through the same test,
 * isAbsoluteWebAddress.
 */
#include "chat/core/UserRooms.h"

#include "chat/core/PeerTransfer.h"

#include <QLocale>
#include <QUrl>
#include <QRegularExpression>

#include "wire/core/ChatFrame.h"
#include "platform/core/basic.h"

namespace nox {

namespace {
// Both marks must stay two characters long, because UserListItemName cuts off exactly two.
const QString kPresentMark = QStringLiteral("..");
const QString kAbsentMark = QStringLiteral("  ");

bool isHttpScheme(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Covers tabs and line breaks too, so clipboard text of several lines is refused as an address.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

bool isAbsoluteWebAddress(const QString &address)
{
    if (address.isEmpty() || address.startsWith(u'-') || hasControlCharacters(address) || !isHttpScheme(address))
        return false;
    // Strict mode makes QUrl reject malformed input instead of repairing it, so the text that was
    // tested is the text that is used.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && !url.host().isEmpty();
}
} // namespace

// ---- User list ----

QList<UserListEntry> ParseUserList(const QString &payload)
{
    QList<UserListEntry> out;
    const QStringList fields = SplitFields(payload);
    // Stepping in pairs with i + 1 in range leaves out an odd last field: Ann, 1, Bob gives Ann
    // alone.
    for (int i = 0; i + 1 < fields.size(); i += 2)
        out.append({fields.at(i), Val(fields.at(i + 1)) == 1});
    return out;
}

QString UserListItemText(const QString &name, bool present)
{
    return (present ? kPresentMark : kAbsentMark) + name;
}

QString UserListItemName(const QString &itemText)
{
    return itemText.mid(2);
}

bool UserListItemPresent(const QString &itemText)
{
    return itemText.startsWith(kPresentMark);
}

std::optional<WhoIsOnNotice> ParseWhoIsOn(const QString &payload)
{
    // The leading blank belongs to the searched text, so the name is returned without a trailing
    // blank.
    int at = payload.indexOf(QLatin1String(" Has Joined"));
    if (at < 0)
        at = payload.indexOf(QLatin1String(" Has Left"));
    if (at < 0)
        return std::nullopt;
    return WhoIsOnNotice{payload.left(at), payload.contains(QLatin1String("Joined"))};
}

// Starts with everything disabled and switches on what the selection allows. The single-user
// branches run from the narrowest condition to the widest, so their order matters.
std::optional<UserButtonStates> UserButtonRule(const UserSelection &s, bool transferActive)
{
    if (s.count <= 0)
        return std::nullopt;
    UserButtonStates b;
    if (s.count == 1 && !s.anyAbsent && !s.anySelf) {
        b.profile = b.email = b.ring = b.room = b.surf = b.noxPic = true;
        b.bye = s.onOwnHost;
        // During a transfer noxFile stays empty, which leaves that button as it is rather than
        // disabling it.
        if (!transferActive)
            b.noxFile = true;
        b.ringCaption = QStringLiteral("Rin&g");
    } else if (s.count == 1 && !s.anyAbsent) { // the own name
        b.profile = b.room = true;
        b.noxFile = false;
    } else if (s.count == 1) { // a user who has left
        b.ring = true;
        b.ringCaption = QStringLiteral("&Ring");
        b.bye = s.onOwnHost;
        b.noxFile = false;
    } else if (!s.anyAbsent && !s.anySelf) {
        // Several present users, none of them the own name. Unlike the single-user case, this does
        // not look at transferActive.
        b.noxFile = true;
        b.room = b.surf = b.noxPic = true;
    } else {
        b.noxFile = false;
    }
    return b;
}

// ---- Surfing ----

QString SurfProposalFromClipboard(const QString &clipboardText)
{
    const QString t = clipboardText.trimmed();
    return isAbsoluteWebAddress(t) ? t : QString();
}

QString SurfAddressToOpen(const QString &receivedAddress)
{
    QString a = Trim(receivedAddress);
    // A bare pair of quotes is left alone here and then fails the address test, as it has no http
    // scheme.
    if (a.size() > 2) {
        if (a.startsWith(u'"'))
            a.remove(0, 1);
        if (a.endsWith(u'"'))
            a.chop(1);
    }
    // Trimmed again because blanks may have stood inside the quotes.
    a = Trim(a);
    return isAbsoluteWebAddress(a) ? a : QString();
}

QString SurfPayload(const QString &address, const QStringList &names)
{
    QString p = u'"' + address + u'"' + FieldSeparator;
    for (const QString &n : names)
        p += n + FieldSeparator;
    return p;
}

// ---- Rooms list ----

bool RoomListEntry::hasMember(const QString &name) const
{
    // Both sides are trimmed for the comparison, but upper and lower case still count as
    // different.
    const QString n = Trim(name);
    for (const QString &m : members)
        if (Trim(m) == n)
            return true;
    return false;
}

// Walks the fields with one index: a caption opens a room, the next field is its name, and what
// follows up to the next caption is its members. "Room #3 Locked~!Chess~!Ann~!Bob~!" gives number
// "3", locked, name "Chess" and the members Ann and Bob.
QList<RoomListEntry> ParseRoomList(const QString &payload)
{
    static const QRegularExpression caption(QStringLiteral("^Room #(\\d+)( Locked)?$"));
    QList<RoomListEntry> out;
    const int start = payload.indexOf(QLatin1String("Room #"));
    if (start < 0)
        return out;
    const QStringList fields = SplitFields(payload.mid(start));
    int i = 0;
    while (i < fields.size()) {
        const QRegularExpressionMatch m = caption.match(fields.at(i));
        if (!m.hasMatch()) {
            ++i; // not a room's caption: skipped
            continue;
        }
        RoomListEntry e;
        e.caption = fields.at(i);
        e.number = m.captured(1);
        e.locked = !m.captured(2).isEmpty();
        ++i;
        // Taken without testing it against the caption pattern. A payload that ends right after a
        // caption still yields a room, with an empty name.
        if (i < fields.size())
            e.name = fields.at(i++);
        while (i < fields.size() && !caption.match(fields.at(i)).hasMatch()) {
            if (!Trim(fields.at(i)).isEmpty())
                e.members.append(fields.at(i));
            ++i;
        }
        out.append(e);
    }
    return out;
}

// ---- Invitation and file-offer prompt ----

QString InvitationText(const QStringList &names, const QString &ownName)
{
    // value() gives an empty string for an empty list, where at() would be out of range.
    const QString inviter = names.value(0);
    QString text = QStringLiteral("NoxTalk:") + QStringLiteral("\r\n\r\n") + inviter
        + QStringLiteral(" Is Requesting A Private Talk With You");
    const QString own = Trim(ownName);
    QStringList others;
    for (int k = 1; k < names.size(); ++k) {
        const QString n = names.at(k);
        if (Trim(n).isEmpty() || Trim(n) == own)
            continue;
        others.append(n);
    }
    if (!others.isEmpty()) {
        text += QStringLiteral(" That Also Includes ");
        for (int k = 0; k < others.size(); ++k) {
            // The last name is joined differently: Ann, Bob and Cy become "Ann, Bob And Cy", and
            // two names get only " And ".
            if (k > 0)
                text += (k == others.size() - 1) ? QStringLiteral(" And ") : QStringLiteral(", ");
            text += others.at(k);
        }
    }
    return text + QStringLiteral("...");
}

Invitation ParseInvitation(const QString &payload)
{
    const QStringList f = SplitFields(payload);
    Invitation inv;
    // Missing fields come out as empty strings, so a short payload still gives an Invitation.
    // Blank invited names are kept here; InvitationText leaves them out.
    inv.room = f.value(0);
    inv.inviter = f.value(1);
    for (int i = 2; i < f.size(); ++i)
        inv.invited.append(f.at(i));
    return inv;
}

QString FileOfferText(const QString &offeringUser, const QString &shownName, qint64 size)
{
    return offeringUser + QStringLiteral(" wants to upload the file '") + shownName + QStringLiteral("' (")
        + GroupThousands(size) + QStringLiteral(" bytes) to your system...");
}

} // namespace nox
