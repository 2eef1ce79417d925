#include "shared/SoundEvents.h"

#include "platform/core/basic.h"
#include "platform/sound.h"
#include "shared/core/Globals.h"
#include "shared/core/SoundConfig.h"

namespace nox {

QString SoundEventFile(int event)
{
    // Entries past the ten events are kept for the file's sake only; they are never played.
    if (event < 1 || event > SoundEventCount || event >= SoundTable.size())
        return {};
    return SoundTable.at(event);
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

} // namespace nox
