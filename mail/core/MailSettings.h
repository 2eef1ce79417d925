#pragma once
// The mail client's own settings.
#include <QtGlobal>

namespace nox {

// The largest message Get Mail and Read take from a POP server; a larger one stays on the
// server, nothing of it is filed, and the user is told.
inline qint64 MailMessageLimit = qint64(64) * 1024 * 1024;

} // namespace nox
