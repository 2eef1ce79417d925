#pragma once
// The host log: one line per host event, kept to a bounded size. The log text lives here so the
// host runs without its window; the host window shows it and follows every change. Lines may come
// from the host's thread and from the windows' thread: the text is guarded, and `appended` reaches
// a window as a queued call when the line came from the host.
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

namespace nox {

inline constexpr int HostLogLimit = 12000;  // the log never grows past this
inline constexpr int HostLogKeep = 4000;    // what is kept of a long log when the limit is reached

// source trimmed + " - - [" + "Mmm-dd-yyyy" + "; " + "hh:mm AM" + "] " + text + CrLf.
QString FormatHostLogLine(const QString &source, const QString &text, const QDateTime &when);

// Appends the line to the log by the size rule: when log and line together would pass the limit,
// a log longer than HostLogKeep is first cut to its last HostLogKeep characters, and a shorter one
// is replaced by the line alone. Returns true when the earlier text changed (cut or replaced).
bool AppendHostLogLine(QString &log, const QString &line);

class HostLogStore : public QObject {
    Q_OBJECT
public:
    explicit HostLogStore(QObject *parent = nullptr) : QObject(parent) {}
    ~HostLogStore() override;

    // Makes nox::HostLog write here (what was logged before any sink existed arrives at once).
    void install();
    void uninstall();

    void append(const QString &source, const QString &text);
    // A copy: the host appends from its own thread while windows read.
    QString text() const;
    void clear();

    // The clock the lines are stamped with (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    // line: the line just added; replaced: the text before it changed too (refresh the whole view).
    void appended(const QString &line, bool replaced);

private:
    mutable QMutex m_mutex;
    QString m_text;
    bool m_installed = false;
    std::function<QDateTime()> m_clock;
};

} // namespace nox
