#pragma once
// The host settings file nxcfiles/noxserve.cfg: the welcome text (any number of lines) ended by
// a line "~!~!", then nine lines of settings. Read once when the host window loads; written by
// the host setup dialog.
#include <QString>

namespace nox {

inline constexpr auto HostConfigSeparator = "~!~!";

QString HostConfigPath(); // BaseFolder + "nxcfiles/noxserve.cfg"

// Every host setting to its default (welcome text empty, port 2082, name server port 7, time-out
// 30, 25 connections, the default name-server host, no name-server address, buffers 2048).
void SetDefaultHostSettings();

// Reads the settings file into the host settings. A missing or empty file is written with the
// defaults. A file cut short keeps the defaults for what it lacks; numbers out of their bounds
// take the bounded value (see the Bound* functions). Afterwards an empty welcome text reads
// "Welcome!" (in memory only) and a name-server host shorter than 6 characters is the default.
void ReadHostConfig();

// Writes the settings file from the settings in memory (trailing line ends of the welcome text
// are dropped first). A welcome line that is exactly "~!~!" would end the welcome text early when
// the file is read back, so such a line is written with a trailing blank. False when the file
// could not be written (the old file is then kept).
bool SaveHostConfig();

// The bounds of the settings, as entered in the setup dialog or found in the file.
int BoundPort(long long value, int fallback);      // 1..65535, otherwise fallback
int BoundSendTimeout(long long value);             // below 1 gives 10
int BoundMaxConnections(long long value);          // below 2 gives 25; above 32 gives 32
int BoundTransferBuffer(long long value);          // below 512 gives 512; at most 32767

// Whether the welcome text holds a line that is exactly "~!~!" once the text is trimmed.
bool WelcomeHasSeparatorLine(const QString &welcome);

} // namespace nox
