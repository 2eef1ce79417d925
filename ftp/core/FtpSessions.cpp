/*
 * Keeps saved FTP sessions in the order of the session box. Sorting and inserting both rest on
 * SessionNameLess, so they agree on where a name belongs.
 */
#include "ftp/core/FtpSessions.h"

#include <algorithm>

#include "shared/core/Globals.h"

namespace nox {

QString FtpSessionsPath()
{
    return BaseFolder + QStringLiteral("ftpfiles/sessions.nxl");
}

// Case decides only between names otherwise equal: "Alpha" comes before "alpha".
bool SessionNameLess(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// The list must already be sorted. The walk stops at the first greater name, so a new "B" in A, B,
// C goes to position 2; with none greater it goes to the end.
int SessionInsertPosition(const QList<ServerSessionRecord> &sessions, const QString &name)
{
    int p = 0;
    while (p < sessions.size() && !SessionNameLess(name, sessions.at(p).SessionName))
        ++p;
    return p;
}

void SortSessions(QList<ServerSessionRecord> &sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(), [](const ServerSessionRecord &a, const ServerSessionRecord &b) {
        return SessionNameLess(a.SessionName, b.SessionName);
    });
}

QList<ServerSessionRecord> DefaultFtpSessions(const QString &email)
{
    struct Site {
        const char *name;
        const char *host;
        const char *folder;
    };
    // Nothing sorts these afterwards, so the table itself must stay in box order.
    const Site sites[] = {
        {"Funet Archive", "ftp.funet.fi", "/pub"},
        {"GNU Project", "ftp.gnu.org", ""},
        {"HEAnet Mirror", "ftp.heanet.ie", ""},
    };
    QList<ServerSessionRecord> out;
    for (const Site &s : sites) {
        ServerSessionRecord r;
        r.SessionName = QString::fromLatin1(s.name);
        r.Server = QString::fromLatin1(s.host);
        r.User = QStringLiteral("anonymous");
        r.Password = email;
        r.RemoteDir = QString::fromLatin1(s.folder);
        out.append(r);
    }
    return out;
}

} // namespace nox
