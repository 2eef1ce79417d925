#pragma once
// The FTP window's own settings.

namespace nox {

// Most lines of one remote listing the window keeps (and lists). A server that sends more, or
// never stops, has its listing cut there and the user is told.
inline int FtpListingLimit = 100000;

} // namespace nox
