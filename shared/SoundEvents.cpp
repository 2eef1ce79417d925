#include "shared/SoundEvents.h"

#include <QFile>
#include <QFileInfo>

#include "platform/core/basic.h"
#include "platform/sound.h"
#include "shared/InitialForm.h"
#include "shared/core/Globals.h"
#include "shared/core/SoundConfig.h"

namespace nox {

QString InstalledSoundPath(const QString &path)
{
    if (!path.startsWith(BaseFolder) || QFileInfo::exists(path))
        return path;
    const QString name = path.mid(BaseFolder.size());
    bool installedName = name == NoticeSoundFileName;
    for (int e = 1; e <= SoundEventCount && !installedName; ++e)
        installedName = name == DefaultSoundFileName(e);
    if (!installedName)
        return path;
    const QString installed = ProgramFolder() + name;
    return QFileInfo::exists(installed) ? installed : path;
}

QString SoundEventFile(int event)
{
    // Entries past the ten events are kept for the file's sake only; they are never played.
    if (event < 1 || event > SoundEventCount || event >= SoundTable.size())
        return {};
    return InstalledSoundPath(SoundTable.at(event));
}

void PlaySoundEvent(int event)
{
    if (SoundsEnabled == 0)
        return;
    const QString path = SoundEventFile(event);
    if (Trim(path).isEmpty())
        return;
    Sound().play(path);
}

bool IsPlayableWave(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

void PlayAlertSound(const QString &path)
{
    if (Trim(path).isEmpty() || !QFileInfo::exists(path)) {
        Beep(); // the system's sound stands in for a missing file
        return;
    }
    if (!IsPlayableWave(path)) {
        // The file is there but cannot be played: the user is still told, three times.
        for (int i = 0; i < 3; ++i)
            Beep();
        return;
    }
    PlayWave(path);
}

} // namespace nox
