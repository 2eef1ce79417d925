#include "host/core/HostConfig.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/basic.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

namespace nox {
namespace {

constexpr int kMaxHostConnections = 32; // the listener numbers at most 32 connections

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString dropTrailingLineEnds(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isLineEnd(s.at(n - 1)))
        --n;
    return s.left(n);
}

// The text's lines with every line end (CR LF, CR or LF) taken as one break; empty parts kept.
QStringList linesOf(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

// The leading whole number of a settings line, or nothing when it does not fit `long long`
// sensibly (the caller applies the setting's own range).
std::optional<long long> lineNumber(const QString &line)
{
    const double v = std::nearbyint(Val(line));
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return std::nullopt;
    return static_cast<long long>(v);
}

// A 16-bit setting: a value outside that range leaves the setting as it was.
std::optional<int16_t> int16Line(const QString &line)
{
    auto v = lineNumber(line);
    if (!v || *v < std::numeric_limits<int16_t>::min() || *v > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(*v);
}

} // namespace

QString HostConfigPath()
{
    return BaseFolder + QStringLiteral("nxcfiles/noxserve.cfg");
}

int BoundPort(long long value, int fallback)
{
    return (value < 1 || value > 65535) ? fallback : int(value);
}

int BoundSendTimeout(long long value)
{
    if (value < 1)
        return 10;
    return value > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max() : int(value);
}

int BoundMaxConnections(long long value)
{
    if (value < 2)
        return 25;
    return value > kMaxHostConnections ? kMaxHostConnections : int(value);
}

int BoundTransferBuffer(long long value)
{
    if (value < 512)
        return 512;
    return value > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max() : int(value);
}

bool WelcomeHasSeparatorLine(const QString &welcome)
{
    const QStringList lines = linesOf(Trim(welcome));
    return lines.contains(QLatin1String(HostConfigSeparator));
}

void SetDefaultHostSettings()
{
    WelcomeText.clear();
    HostSetting1 = 1;
    HostPort = DefaultHostPort;
    NameServerPort = 7;
    SendTimeout = DefaultSendTimeout;
    MaxConnections = 25;
    NameServerHost = DefaultNameServerHost;
    NameServerIP.clear();
    TransferSendBuffer = 2048;
    TransferReceiveBuffer = 2048;
}

bool SaveHostConfig()
{
    const QString stripped = dropTrailingLineEnds(WelcomeText);
    if (!stripped.isEmpty())
        WelcomeText = stripped; // a text made only of line ends is kept as it is

    QStringList welcome = linesOf(Trim(WelcomeText));
    for (QString &l : welcome)
        if (l == QLatin1String(HostConfigSeparator))
            l += u' ';

    QString out = welcome.join(QLatin1String(CrLf)) + QLatin1String(CrLf);
    const QStringList settings = {
        QLatin1String(HostConfigSeparator),
        Str(HostSetting1),
        Str(HostPort),
        Str(NameServerPort),
        Str(SendTimeout),
        Str(MaxConnections),
        NameServerHost,
        NameServerIP,
        Str(TransferSendBuffer),
        Str(TransferReceiveBuffer),
    };
    for (const QString &s : settings)
        out += s + QLatin1String(CrLf);

    QDir().mkpath(QFileInfo(HostConfigPath()).absolutePath());
    return textfiles::writeAll(HostConfigPath(), out);
}

void ReadHostConfig()
{
    const QString path = HostConfigPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    textfiles::touch(path);

    SetDefaultHostSettings();
    if (QFileInfo(path).size() == 0) {
        SaveHostConfig();
    } else if (auto lines = textfiles::readLines(path)) {
        qsizetype i = 0;
        QString welcome;
        for (; i < lines->size(); ++i) {
            const QString &l = lines->at(i);
            if (l == QLatin1String(HostConfigSeparator))
                break;
            welcome += (Trim(l).isEmpty() ? QString() : l) + QLatin1String(CrLf);
        }
        WelcomeText = dropTrailingLineEnds(Trim(welcome));
        ++i; // past the separator (or past the end when the file holds none)

        // The nine setting lines; a file cut short keeps the defaults for the lines it lacks.
        auto line = [&](int k) -> const QString * {
            return i + k < lines->size() ? &lines->at(i + k) : nullptr;
        };
        if (auto *l = line(0))
            if (auto v = int16Line(*l))
                HostSetting1 = *v;
        if (auto *l = line(1))
            if (auto v = lineNumber(*l))
                HostPort = BoundPort(*v, HostPort);
        if (auto *l = line(2))
            if (auto v = lineNumber(*l))
                NameServerPort = BoundPort(*v, NameServerPort);
        if (auto *l = line(3))
            if (auto v = int16Line(*l))
                SendTimeout = int16_t(BoundSendTimeout(*v));
        if (auto *l = line(4))
            if (auto v = int16Line(*l))
                MaxConnections = int16_t(BoundMaxConnections(*v));
        if (auto *l = line(5))
            NameServerHost = *l;
        if (auto *l = line(6))
            NameServerIP = *l;
        if (auto *l = line(7))
            if (auto v = int16Line(*l))
                TransferSendBuffer = int16_t(BoundTransferBuffer(*v));
        if (auto *l = line(8))
            if (auto v = int16Line(*l))
                TransferReceiveBuffer = int16_t(BoundTransferBuffer(*v));
    }

    if (Trim(NameServerHost).size() < 6)
        NameServerHost = DefaultNameServerHost;
    if (Trim(WelcomeText).isEmpty())
        WelcomeText = QStringLiteral("Welcome!");
}

} // namespace nox
