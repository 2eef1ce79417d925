#pragma once
// The FTP client's saved sessions in the order of its sorted session box: entry k is the box's
// item k - 1, whatever order the file had, and every addition goes to its sorted place.
#include <QList>
#include <QString>

#include "shared/core/ServerSessionRecord.h"

namespace nox {

// BaseFolder + "ftpfiles/sessions.nxl".
QString FtpSessionsPath();
// The credential-store prefix of the FTP sessions.

// The box's order: names compared without regard to case, then with it.
bool SessionNameLess(const QString &a, const QString &b);
// Where a name goes in a list kept in that order (0-based; after equal names).
int SessionInsertPosition(const QList<ServerSessionRecord> &sessions, const QString &name);
// Sorts into box order, keeping the file order of equal names.
void SortSessions(QList<ServerSessionRecord> &sessions);

// The three sessions of a new data folder: public anonymous FTP sites, in box order, with the
// user "anonymous" and the given e-mail address as password.
QList<ServerSessionRecord> DefaultFtpSessions(const QString &email);

} // namespace nox
