#pragma once
// Playing the user's event sounds.
#include <QString>

namespace nox {

// The events that windows play. "Pager Beep..." (7) and "Notes Waiting..." (10) have entries in
// the table and the dialog but nothing plays them: the ring plays its own file.
enum SoundEvent : int {
    SoundConnected = 1,
    SoundDisconnected = 2,
    SoundRoomRequest = 3,
    SoundRoomLocked = 4,
    SoundRoomUnlocked = 5,
    SoundEnterRoom = 6,
    SoundPicReceived = 8,
    SoundPicUpload = 9,
};

// When sounds are on, plays the event's file (1..10) without waiting; nothing when sounds are off,
// the table has no entry for the event, or the file cannot be played. The mouse pointer is left
// as it was.
void PlaySoundEvent(int event);

// The table's file for event 1..10 (after InstalledSoundPath), "" when there is none (for callers
// that play it themselves with a fallback of their own).
QString SoundEventFile(int event);

// The sound of a chat line arriving, a notice of its own outside the event table.
inline const QString NoticeSoundFileName = QStringLiteral("notify2.wav");

// The default sounds and the arrival notice are installed beside the program, and the program names them in
// the data folder, which is the program's folder unless that one cannot be written. Such a sound
// that the data folder lacks is the one beside the program; any other path is returned as it is.
QString InstalledSoundPath(const QString &path);

// Whether the file can be opened and reads as a wave file (a RIFF header of type WAVE).
bool IsPlayableWave(const QString &path);

// An alert that must be heard (a ring, an invitation): the file plays without waiting; when there
// is no file the system's beep stands in; a file that cannot be played beeps three times.
void PlayAlertSound(const QString &path);

} // namespace nox
