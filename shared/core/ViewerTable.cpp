#include "shared/core/ViewerTable.h"

#include "platform/core/basic.h"
#include "platform/core/launch.h"
#include "platform/core/records.h"
#include "shared/core/Globals.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace nox {
namespace {
QString filePath() { return BaseFolder + QStringLiteral("nxefiles/viewers.nxl"); }
} // namespace

ViewerEntry ViewerEntry::fromRecord(const QByteArray &record)
{
    const RecordBuffer r(record);
    ViewerEntry e;
    e.Entry = Trim(r.text(0, EntryWidth));
    e.Spare = r.text(EntryWidth, RecordLength - EntryWidth);
    return e;
}

QByteArray ViewerEntry::toRecord() const
{
    RecordBuffer r(RecordLength);
    r.setText(0, EntryWidth, Entry);
    r.setText(EntryWidth, RecordLength - EntryWidth, QString());
    return r.bytes();
}

void LoadViewerTable()
{
    ViewerTable.clear();
    for (const QByteArray &rec : records::readAll(filePath(), ViewerEntry::RecordLength))
        ViewerTable.append(ViewerEntry::fromRecord(rec));
    ViewerCount = int(ViewerTable.size());
}

bool SaveViewerTable(const QStringList &lines)
{
    ViewerTable.clear();
    QList<QByteArray> recs;
    for (const QString &line : lines) {
        ViewerEntry e;
        e.Entry = Trim(line);
        recs.append(e.toRecord());
        ViewerTable.append(e);
    }
    ViewerCount = int(ViewerTable.size());
    return records::rewrite(filePath(), ViewerEntry::RecordLength, recs);
}

QString DefaultViewerLine()
{
    static const QString program = [] {
        // Plain text editors first; the desktop's opener only when none is installed.
        const char *const editors[] = {"gedit", "gnome-text-editor", "mousepad", "kate", "kwrite",
                                       "xed", "pluma", "leafpad", "featherpad", "xdg-open"};
        for (const char *name : editors) {
            const QString path = FindOnPath(QString::fromLatin1(name));
            if (!path.isEmpty())
                return path;
        }
        return QStringLiteral("xdg-open");
    }();
    return program + QStringLiteral(" | .txt");
}

std::optional<int> FindViewer(const QString &fileName)
{
    // Only the name counts: a dot in a folder of the path is no extension.
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const int dot = InStrRev(name, QStringLiteral("."));
    if (dot == 0)
        return std::nullopt;
    const QString ext = Mid(name, dot + 1).toLower();
    if (ext.isEmpty())
        return std::nullopt; // "name." has no extension; an empty text would match every entry
    for (int i = 0; i < ViewerTable.size() && i < ViewerCount; ++i) {
        const QString &entry = ViewerTable[i].Entry;
        const int bar = InStr(entry, QStringLiteral("|"));
        if (bar == 0)
            continue;
        // The list names whole extensions, separated by blanks (".txt .doc"; a leading "*" or "."
        // is no part of one): "t" finds no ".txt".
        const QString list = Trim(Mid(entry, bar + 1)).toLower();
        for (QString token : list.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
            while (token.startsWith(u'*') || token.startsWith(u'.'))
                token.remove(0, 1);
            if (token == ext)
                return i;
        }
    }
    return std::nullopt;
}

QString ViewerProgram(const QString &entry)
{
    int cut = InStr(entry, QStringLiteral(" | "));
    if (cut == 0)
        cut = InStr(entry, QStringLiteral("|"));
    return Trim(cut == 0 ? entry : Left(entry, cut - 1));
}

ViewerStart StartViewer(const QString &fileName, const QString &fullPath)
{
    ViewerStart r;
    ViewerCommand.clear();
    const std::optional<int> i = FindViewer(fileName);
    if (!i)
        return r;
    r.matched = true;
    const QString program = ViewerProgram(ViewerTable[*i].Entry);
    ViewerCommand = program + QStringLiteral(" \"") + fullPath + u'"';
    // The path is one argument of its own; a path that looks like an option is made relative so
    // the viewer cannot read it as one.
    const QString argument = fullPath.startsWith(u'-') ? QStringLiteral("./") + fullPath : fullPath;
    const LaunchResult lr = Launch(program, {argument});
    QCoreApplication::processEvents();
    r.started = lr.ok;
    r.error = lr.error;
    return r;
}

} // namespace nox
