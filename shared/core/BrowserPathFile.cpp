/*
 * Keeps the browser choice between runs: the reader and the writer share one fixed-width line, so
 * kind 2 and /usr/bin/web are stored as 02/usr/bin/web.
 */
#include "shared/core/BrowserPathFile.h"

#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

namespace nox {
namespace {
QString filePath() { return BaseFolder + QStringLiteral("nxefiles/browpath.nxl"); }
} // namespace

void ReadBrowserPathFile()
{
    // Cleared first, so an empty file leaves no path; BrowserKind then keeps its earlier value.
    BrowserPath.clear();
    textfiles::touch(filePath());
    const auto lines = textfiles::readLines(filePath());
    if (!lines || lines->isEmpty() || lines->first().isEmpty())
        return;
    const QString &line = lines->first();
    BrowserKind = int16_t(ValInt(Left(line, 2)));
    BrowserPath = Mid(line, 3);
}

bool WriteBrowserPathFile()
{
    return textfiles::writeLines(filePath(), {QStringLiteral("%1").arg(BrowserKind, 2, 10, QChar(u'0')) + BrowserPath});
}

} // namespace nox
