#include "platform/sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace nox {
namespace {

std::unique_ptr<SoundPlayer> &current()
{
    static std::unique_ptr<SoundPlayer> player;
    return player;
}

// Sounds still loaded when the application object goes away are released while it still exists:
// the audio backend needs it to tear an effect down.
void releaseAtExit();
void registerCleanup()
{
    static bool registered = false;
    if (!registered) {
        qAddPostRoutine(releaseAtExit);
        registered = true;
    }
}

// Plays through the audio device with QSoundEffect: loading and playing happen in the background,
// so play() returns at once. Each request gets a fresh effect; the one still playing is stopped
// and dropped, which is how "a new sound replaces the old one" behaves.
class DevicePlayer : public SoundPlayer {
public:
    ~DevicePlayer() override { drop(); }

    void play(const QString &path) override
    {
        drop();
        const QFileInfo fi(path);
        // A missing file (or a folder) plays nothing and reports nothing; there is no fallback
        // sound. A file the device cannot decode ends in an error status the same way.
        if (path.isEmpty() || !fi.isFile() || !fi.isReadable())
            return;
        if (!QCoreApplication::instance())
            return;
        registerCleanup();
        auto *effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(fi.absoluteFilePath()));
        effect->setLoopCount(1);
        // Once finished, the effect removes itself so nothing accumulates.
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
            if (!effect->isPlaying() && effect->status() == QSoundEffect::Ready)
                effect->deleteLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                effect->deleteLater();
        });
        effect->play(); // starts once loaded when the file is still loading
        m_current = effect;
    }

    void beep() override { QApplication::beep(); }

private:
    void drop()
    {
        if (m_current) {
            m_current->stop();
            delete m_current.data();
        }
        m_current = nullptr;
    }

    QPointer<QSoundEffect> m_current;
};


void releaseAtExit()
{
    current().reset();
}

} // namespace

SoundPlayer &Sound()
{
    auto &p = current();
    if (!p)
        p = std::make_unique<DevicePlayer>();
    return *p;
}

std::unique_ptr<SoundPlayer> SetSoundPlayer(std::unique_ptr<SoundPlayer> player)
{
    auto previous = std::move(current());
    current() = std::move(player);
    return previous;
}

void Beep()
{
    Sound().beep();
}

void PlayWave(const QString &path)
{
    Sound().play(path);
}

} // namespace nox
