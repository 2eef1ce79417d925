#pragma once
// The browser's own settings.
#include <QString>

namespace nox {

// The page every opening of the browser starts on, and the Home button fetches.
inline QString HomeUrl = QStringLiteral("http://noxconference.invalid/latest.html");

} // namespace nox
