#include "host/core/HostLog.h"

#include <QLocale>

#include "platform/core/basic.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// Texts in a log line come partly from peers (names, tags): a line end or another control
// character among them would start a forged line, so each becomes a blank.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &ch : out)
        if (ch.category() == QChar::Other_Control)
            ch = u' ';
    return out;
}
} // namespace

QString FormatHostLogLine(const QString &source, const QString &text, const QDateTime &when)
{
    const QLocale c = QLocale::c(); // month names and AM/PM the same on every desktop
    return Trim(oneLine(source)) + QLatin1String(" - - [") + c.toString(when.date(), QStringLiteral("MMM-dd-yyyy"))
           + QLatin1String("; ") + c.toString(when.time(), QStringLiteral("hh:mm AP")) + QLatin1String("] ")
           + oneLine(text) + QLatin1String(CrLf);
}

bool AppendHostLogLine(QString &log, const QString &line)
{
    if (log.size() + line.size() > HostLogLimit) {
        if (log.size() > HostLogKeep) {
            log = log.right(HostLogKeep) + line;
        } else {
            log = line;
        }
        return true;
    }
    log += line;
    return false;
}

HostLogStore::~HostLogStore()
{
    uninstall();
}

void HostLogStore::install()
{
    m_installed = true;
    SetHostLogSink([this](const QString &source, const QString &text) { append(source, text); });
}

void HostLogStore::uninstall()
{
    if (m_installed) {
        m_installed = false;
        SetHostLogSink({});
    }
}

void HostLogStore::append(const QString &source, const QString &text)
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString line = FormatHostLogLine(source, text, now);
    bool replaced = false;
    {
        QMutexLocker lock(&m_mutex);
        replaced = AppendHostLogLine(m_text, line);
    }
    emit appended(line, replaced);
}

QString HostLogStore::text() const
{
    QMutexLocker lock(&m_mutex);
    return m_text;
}

void HostLogStore::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_text.clear();
    }
    emit appended(QString(), true);
}

} // namespace nox
