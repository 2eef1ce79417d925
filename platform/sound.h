#pragma once
// Wave playing and the system beep. Playing never blocks and is silent where there is no audio
// device; a new request replaces a sound that is still playing.
#include <QList>
#include <QString>
#include <memory>

namespace nox {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the wave file asynchronously; a file that cannot be played plays nothing.
    virtual void play(const QString &path) = 0;
    // The system beep.
    virtual void beep() = 0;
};

// The player the program uses; the default plays through the audio device.
SoundPlayer &Sound();
// Replaces the player (tests install a RecordingSoundPlayer); returns the previous one.
std::unique_ptr<SoundPlayer> SetSoundPlayer(std::unique_ptr<SoundPlayer> player);

// Shorthands for Sound().beep() and Sound().play(path).
void Beep();
void PlayWave(const QString &path);

// A fake that records every request, for tests.
class RecordingSoundPlayer : public SoundPlayer {
public:
    void play(const QString &path) override { played.append(path); }
    void beep() override { ++beeps; }
    QList<QString> played;
    int beeps = 0;
};

} // namespace nox
