#include "host/core/HostRules.h"

#include "platform/core/basic.h"
#include "wire/core/ChatFrame.h"

namespace nox {

namespace {
bool isWholeAddress(const QString &name)
{
    if (name.endsWith(u'.'))
        return false;
    const QStringList groups = name.split(u'.');
    if (groups.size() != 4)
        return false;
    // Groups are checked for being filled, not for digits: "10.1.2.x" counts as whole and is
    // compared for equality.
    for (const QString &g : groups)
        if (g.isEmpty())
            return false;
    return true;
}
} // namespace

bool DenyEntryMatches(const QString &entryName, const QString &address)
{
    const QString name = Trim(entryName);
    if (isWholeAddress(name))
        return address == name;
    if (name.size() < address.size())
        return address.left(name.size()) == name;
    return address == name;
}

int FindDenyEntry(const QList<AccessEntry> &list, const QString &address)
{
    for (int i = 0; i < list.size(); ++i)
        if (DenyEntryMatches(list.at(i).Name, address))
            return i;
    return -1;
}

std::optional<QString> OwnProfileProblem(const QString &email, const QString &userName, const QString &password)
{
    const QString e = Trim(email);
    if (e.size() < 4 || !e.contains(u'@') || !e.contains(u'.'))
        return QStringLiteral("Can't Connect.  The Email Address In Your Session Profile Is Invalid!");
    if (Trim(userName).isEmpty())
        return QStringLiteral("Can't Connect.  There's No User Name Entered In Your Session Profile!");
    if (Trim(password).isEmpty())
        return QStringLiteral("Can't Connect.  There's No Password Entered In Your Session Profile!");
    return std::nullopt;
}

std::optional<QString> OtherVersionTag(const QString &arrival)
{
    // Positions count from 1, so the position is also the length to keep: "AB:12" has its colon at
    // 3 and yields "AB:".
    const int colon = InStr(arrival, QStringLiteral(":"));
    if (colon >= 1 && colon <= 13)
        return arrival.left(colon);
    return std::nullopt;
}

QString HostUserCountTitle(int count)
{
    return Str(count) + QStringLiteral(" User(s)");
}

bool IsAcceptableUserName(const QString &name)
{
    if (Trim(name).isEmpty())
        return false;
    for (const QChar ch : name) {
        // The plain blank is itself a Separator_Space, so it has to pass before the switch refuses
        // that category.
        if (ch == u' ')
            continue;
        switch (ch.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

QString UserNameKey(const QString &name)
{
    // "Ann Lee" and "AnnLee" share one key; upper and lower case stay distinct.
    QString key = name;
    key.remove(u' ');
    return key;
}

bool FitsReceiver(const QString &text)
{
    if (text.size() <= ReceiverFrameCap || StartsPictureFrame(text))
        return true;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(FrameTerminator, from);
        end = end < 0 ? text.size() : end + FrameTerminator.size();
        if (end - from > ReceiverFrameCap)
            return false;
        from = end;
    }
    return true;
}

} // namespace nox
