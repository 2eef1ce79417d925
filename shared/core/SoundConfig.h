#pragma once
// The sound event table and its settings file nxefiles/noxtalk.cfg:
//   "[Sound_Paths]", one path per event (1, 2, ...), "", "[Sound_State]", " 1" or " 0", ""
// every line ended by CR LF. The table and the switch themselves are SoundTable and SoundsEnabled
// (Globals.h).
#include <QString>
#include <QStringList>

namespace nox {

inline constexpr int SoundEventCount = 10;
inline const QString SoundPathsSection = QStringLiteral("[Sound_Paths]");
inline const QString SoundStateSection = QStringLiteral("[Sound_State]");

// Default file name of event 1..10 ("" outside that range).
QString DefaultSoundFileName(int event);
// BaseFolder + the default file name.
QString DefaultSoundPath(int event);
// The label of event 1..10 in the sound settings dialog.
QString SoundEventLabel(int event);

// Path of the settings file under BaseFolder.
QString SoundConfigPath();

// Start-up: empties the table, creates the file when missing; an empty file receives the default
// table with sounds on, otherwise the file is read with the reading rules.
void LoadSoundConfig();

// Applies one line that is neither blank nor a section header, under the given section: a path
// under "[Sound_Paths]" (appended unchanged), the switch under "[Sound_State]" (its leading
// number); lines under any other section are ignored.
void ApplySoundConfigLine(const QString &line, const QString &section);

// Sets entry event of the table, growing it with empty entries when it is shorter.
void SetSoundTableEntry(int event, const QString &path);

// The exact text SaveSoundConfig writes for the current table and switch.
QString SoundConfigText();
// Replaces the settings file with SoundConfigText(); false when it cannot be written.
bool SaveSoundConfig();

} // namespace nox
