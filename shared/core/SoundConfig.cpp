#include "shared/core/SoundConfig.h"

#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

#include <QFileInfo>
#include <array>
#include <limits>

namespace nox {
namespace {

struct EventInfo {
    const char *label;
    const char *file;
};
constexpr std::array<EventInfo, SoundEventCount> kEvents{{
    {"Connected...", "trainw.wav"},
    {"Disconnected...", "dogbrk.wav"},
    {"Private Room Request...", "ringin.wav"},
    {"Private Room Locked...", "alarm.wav"},
    {"Private Room Un-Locked...", "sldwst.wav"},
    {"Enter Private Room...", "doorbl.wav"},
    {"Pager Beep...", "harp.wav"},
    {"NoxPic Received...", "camra.wav"},
    {"NoxPic Upload...", "sinkdr.wav"},
    {"Notes Waiting...", "dogbrk.wav"},
}};

// The leading decimal number of a line: blanks skipped, an optional sign, digits; 0 without one.
// Kept within the 16-bit range of the switch.
int16_t leadingNumber(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    long long v = 0;
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        v = v * 10 + (s.at(i).unicode() - '0');
        if (v > 100000)
            v = 100000; // far past the range; only its sign and size matter now
        ++i;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int16_t>::max())
        v = std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min())
        v = std::numeric_limits<int16_t>::min();
    return int16_t(v);
}

bool isBlank(const QString &s) { return Trim(s).isEmpty(); }

} // namespace

QString DefaultSoundFileName(int event)
{
    if (event < 1 || event > SoundEventCount)
        return {};
    return QString::fromLatin1(kEvents[size_t(event - 1)].file);
}

QString DefaultSoundPath(int event)
{
    const QString name = DefaultSoundFileName(event);
    return name.isEmpty() ? QString() : BaseFolder + name;
}

QString SoundEventLabel(int event)
{
    if (event < 1 || event > SoundEventCount)
        return {};
    return QString::fromLatin1(kEvents[size_t(event - 1)].label);
}

QString SoundConfigPath()
{
    return BaseFolder + QStringLiteral("nxefiles/noxtalk.cfg");
}

void ApplySoundConfigLine(const QString &line, const QString &section)
{
    if (section == SoundPathsSection)
        SoundTable.append(line);
    else if (section == SoundStateSection)
        SoundsEnabled = leadingNumber(line);
}

void SetSoundTableEntry(int event, const QString &path)
{
    if (event < 1)
        return;
    if (SoundTable.isEmpty())
        SoundTable.append(QString());
    while (SoundTable.size() <= event)
        SoundTable.append(QString());
    SoundTable[event] = path;
}

QString SoundConfigText()
{
    // The table is written up to its last real entry. A blank entry below it (an event left
    // without a path while a later one has one) cannot be written as a blank line: reading skips
    // blank lines, so every later path would move up to the wrong event. Such a gap is written as
    // the event's default sound; a gap past the ten events has no default and is left out (those
    // entries are never played).
    qsizetype last = SoundTable.size() - 1;
    while (last >= 1 && isBlank(SoundTable.at(last)))
        --last;
    QString text = SoundPathsSection + QLatin1String(CrLf);
    for (qsizetype i = 1; i <= last; ++i) {
        QString entry = SoundTable.at(i);
        if (isBlank(entry)) {
            entry = DefaultSoundPath(int(i));
            if (entry.isEmpty())
                continue;
        }
        text += entry + QLatin1String(CrLf);
    }
    text += QLatin1String(CrLf);
    text += SoundStateSection + QLatin1String(CrLf);
    text += Str(SoundsEnabled) + QLatin1String(CrLf);
    text += QLatin1String(CrLf);
    return text;
}

bool SaveSoundConfig()
{
    return textfiles::writeAll(SoundConfigPath(), SoundConfigText());
}

void LoadSoundConfig()
{
    SoundTable = QStringList(1);
    const QString path = SoundConfigPath();
    textfiles::touch(path);
    if (QFileInfo(path).size() == 0) {
        for (int e = 1; e <= SoundEventCount; ++e)
            SoundTable.append(DefaultSoundPath(e));
        SoundsEnabled = 1;
        SaveSoundConfig();
        return;
    }
    const auto lines = textfiles::readLines(path);
    if (!lines)
        return;
    QString section;
    for (const QString &line : *lines) {
        if (isBlank(line))
            continue;
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        ApplySoundConfigLine(line, section);
    }
}

} // namespace nox
