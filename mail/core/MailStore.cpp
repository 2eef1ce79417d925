#include "mail/core/MailStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/charset.h"
#include "platform/core/records.h"
#include "platform/core/textfiles.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
constexpr int RL = MailHeaderRecord::RecordLength;
const QString kAllowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890_-~#!.");
} // namespace

// Lays the fields out back to back over bytes 0 to 647. decode uses the same offsets and
// MarkReadInIndex writes bytes 588 and 589 directly, so a moved field has to be changed in all
// three.
QByteArray MailHeaderRecord::encode() const
{
    RecordBuffer b(RL);
    b.setText(0, 100, To);
    b.setText(100, 100, From);
    b.setText(200, 100, Subject);
    b.setText(300, 40, Date);
    b.setText(340, 100, ReplyTo);
    b.setText(440, 100, ReturnReceiptTo);
    b.setInt32(540, Size);
    b.setInt32(544, FileNumber);
    b.setText(548, 40, Organization);
    b.setInt16(588, ReadFlag);
    b.setInt16(590, SpareInt);
    b.setFloat64(592, DateStored);
    QByteArray bytes = b.bytes();
    // Padded to exactly 48 bytes, because replacing 48 bytes with fewer would shorten the record.
    const QByteArray spare = Spare.left(48).leftJustified(48, ' ');
    bytes.replace(600, 48, spare);
    return bytes;
}

// Texts lose their padding here, while Spare keeps its 48 bytes as read, so that encoding the
// record again preserves them.
MailHeaderRecord MailHeaderRecord::decode(const QByteArray &bytes)
{
    const RecordBuffer b(bytes, RL);
    MailHeaderRecord r;
    r.To = Trim(b.text(0, 100));
    r.From = Trim(b.text(100, 100));
    r.Subject = Trim(b.text(200, 100));
    r.Date = Trim(b.text(300, 40));
    r.ReplyTo = Trim(b.text(340, 100));
    r.ReturnReceiptTo = Trim(b.text(440, 100));
    r.Size = b.int32(540);
    r.FileNumber = b.int32(544);
    r.Organization = Trim(b.text(548, 40));
    r.ReadFlag = b.int16(588);
    r.SpareInt = b.int16(590);
    r.DateStored = b.float64(592);
    r.Spare = b.bytes().mid(600, 48);
    return r;
}

// Whole days since 30 December 1899 plus the part of the day gone by: 1 January 1900 at 18:00
// gives 2.75. Days are counted between calendar dates, so clock changes do not shift them.
double ToOleDate(const QDateTime &t)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime local = t.toLocalTime();
    const qint64 days = epoch.date().daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime FromOleDate(double d)
{
    // Rounds down also below zero, as ToOleDate needs: -1.25 splits into day -2 and 0.75, which is
    // 18:00.
    const qint64 days = qint64(std::floor(d));
    const double frac = d - double(days);
    // Adding 0.5 rounds to the nearest millisecond; the remainder keeps a value rounded up to
    // 86400000 within what QTime accepts.
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime::fromMSecsSinceStartOfDay(int(frac * 86400000.0 + 0.5) % 86400000));
}

QString MailRoot()
{
    return BaseFolder + QStringLiteral("mailfles/");
}

// Returns the directory as it is spelled on disk, because paths may be case sensitive. A folder
// that does not exist yet gets the lower-case name.
QString FolderDirectory(const QString &shownName)
{
    const QString t = Trim(shownName);
    if (t.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("folder");
    const QString lower = t.toLower();
    const QStringList dirs = QDir(MailRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &d : dirs)
        if (d.toLower() == lower)
            return d;
    return lower;
}

QString FolderPath(const QString &directory)
{
    return MailRoot() + directory + QLatin1Char('/');
}

// Kind 'e' is the body and 'h' the header; 'e' with number 42 gives "me000042.nxl".
QString MessageFilePath(const QString &folderPath, char kind, int fileNumber)
{
    return folderPath + QStringLiteral("m") + QLatin1Char(kind) + QStringLiteral("%1").arg(fileNumber, 6, 10, QLatin1Char('0')) +
           QStringLiteral(".nxl");
}

QString IndexPath(const QString &folderPath)
{
    return folderPath + QStringLiteral("mheaders.nxl");
}

// The counter holds the last number used, so "000041" yields 42 without being changed. A missing
// or empty counter is the exception: 1 is stored at once and returned.
int NextFileNumber(const QString &folderPath)
{
    const QString path = folderPath + QStringLiteral("mcounter.nxl");
    QFile f(path);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly)) {
        head = f.read(6);
        f.close();
    }
    if (head.isEmpty()) {
        WriteCounter(folderPath, 1);
        return 1;
    }
    return int(ValInt(fromAnsi(head))) + 1;
}

bool WriteMessageFile(const QString &path, const QString &text)
{
    // A file of that name goes first: it may share its data with a copy filed elsewhere.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray b = toAnsi(text);
    // Both the length written and the flush are checked, since a full disk may show up only when
    // the buffer is written out.
    const bool ok = f.write(b) == b.size() && f.flush();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

// Writes a neighbouring file and renames it over the target, so the old contents stay in place
// until the new ones are complete. A failure removes the neighbour and leaves the target alone.
bool ReplaceFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The rename makes the change atomic for every reader; the counter is rewritten after each
    // message, so it is not forced to the disk each time (the save file would).
    const QString aside = path + QStringLiteral(".new");
    QFile f(aside);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written || ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(aside);
        return false;
    }
    return true;
}

bool WriteCounter(const QString &folderPath, int number)
{
    const QString path = folderPath + QStringLiteral("mcounter.nxl");
    const QByteArray digits = QByteArray::number(number).rightJustified(6, '0');
    // A counter of the same length is overwritten in one write of its few bytes, which no
    // reader sees half done; any other is replaced through a rename.
    QFile f(path);
    if (digits.size() == 6 && f.open(QIODevice::ReadWrite)) {
        const bool ok = f.size() == 6 && f.write(digits) == 6 && f.flush();
        f.close();
        if (ok)
            return true;
    }
    return ReplaceFileAtomically(path, digits);
}

namespace {
// A second name for a message file (no data is copied); a copy where links are not possible.
// A file already under the new name is left over from an earlier failed move (the counter never
// handed that number out), so it goes. 1: done; 0: there is no source; -1: failed.
int shareFile(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    if (::link(src.constData(), dst.constData()) == 0)
        return 1;
    if (errno == ENOENT && !QFileInfo::exists(from))
        return 0;
    if (errno == EEXIST) {
        QFile::remove(to);
        if (::link(src.constData(), dst.constData()) == 0)
            return 1;
    }
    QFile::remove(to);
    return QFile::copy(from, to) ? 1 : -1;
}
} // namespace

QList<MailHeaderRecord> ReadIndex(const QString &folderPath)
{
    QList<MailHeaderRecord> out;
    for (const QByteArray &r : records::readAll(IndexPath(folderPath), RL))
        out << MailHeaderRecord::decode(r);
    return out;
}

bool RewriteIndex(const QString &folderPath, const QList<MailHeaderRecord> &list)
{
    QList<QByteArray> raw;
    raw.reserve(list.size());
    for (const MailHeaderRecord &r : list)
        raw << r.encode();
    return records::rewrite(IndexPath(folderPath), RL, raw);
}

bool AppendRecord(const QString &folderPath, const MailHeaderRecord &record)
{
    // One open: the record goes after the last whole record (a partial one is overwritten).
    QFile f(IndexPath(folderPath));
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray r = record.encode().left(RL);
    r.append(QByteArray(RL - r.size(), ' '));
    if (!f.seek(f.size() / RL * RL))
        return false;
    const bool ok = f.write(r) == r.size();
    return f.flush() && ok;
}

bool WriteRecord(const QString &folderPath, int recordNumber, const MailHeaderRecord &record)
{
    return records::write(IndexPath(folderPath), RL, recordNumber, record.encode());
}

QString ListLine(int position, const MailHeaderRecord &rec, bool showTo)
{
    QString line = QString::number(position).rightJustified(3, QLatin1Char(' '));
    line += rec.ReadFlag != 0 ? QLatin1Char('~') : QLatin1Char(' ');
    line += QLatin1Char(' ');
    // Encoded words are decoded for the list only; the columns are cut from the decoded text.
    const QString subject = Trim(charset::DecodeEncodedWords(rec.Subject));
    line += subject.size() < 25 ? subject.leftJustified(25, QLatin1Char(' ')) + QStringLiteral("  ")
                                : subject.left(22) + QStringLiteral("...  ");
    const QString address = Trim(charset::DecodeEncodedWords(showTo ? rec.To : rec.From));
    line += address.size() < 20 ? address.leftJustified(20, QLatin1Char(' ')) + QStringLiteral("  ")
                                : address.left(17) + QStringLiteral("...  ");
    line += QStringLiteral("(") + QString::number(rec.Size) + QStringLiteral(" Bytes)");
    return line;
}

namespace {
QString position4(int p)
{
    // Leading zeros make text comparison follow the numbers: "0009" sorts before "0010", while "9"
    // would sort after "10".
    return QStringLiteral("%1").arg(p, 4, 10, QLatin1Char('0'));
}

// Greater-than of the sort keys; strings compare by character codes.
bool greater(const MessageHeader &a, const MessageHeader &b, int key)
{
    // Subject and sender are compared without case and with the original position appended, so
    // equal texts keep their original order. Equal keys are never "greater", which lets the sort
    // come to rest.
    switch (key) {
    case 0: return a.rec.DateStored > b.rec.DateStored;
    case 1: return Trim(a.rec.Subject).toLower() + position4(a.OriginalPosition) > Trim(b.rec.Subject).toLower() + position4(b.OriginalPosition);
    case 2: return Trim(a.rec.From).toLower() + position4(a.OriginalPosition) > Trim(b.rec.From).toLower() + position4(b.OriginalPosition);
    default: return a.rec.To.toLower() > b.rec.To.toLower();
    }
}
} // namespace

// Sorts in place by exchanging entries a gap apart, halving the gap until it is 0; with 8 messages
// it runs through 4, 2 and 1.
void SortHeaders(QList<MessageHeader> &h, int key)
{
    const int n = int(h.size()) - 1; // entry 0 holds no message
    if (n < 2)
        return;
    int gap = (n + 1) / 2;
    while (gap > 0) {
        int limit = n - gap;
        int switched;
        do {
            switched = 0;
            for (int i = 1; i <= limit; ++i) {
                if (greater(h[i], h[i + gap], key)) {
                    std::swap(h[i], h[i + gap]);
                    switched = i;
                }
            }
            // Beyond the last exchange everything is in order for this gap, so the next pass can
            // stop earlier. Passes repeat until one makes no exchange.
            limit = switched - gap;
        } while (switched != 0);
        gap /= 2;
    }
}

// True means the first record with this file number is marked as read, including when it already
// was; false means it was not found or could not be read or written.
bool MarkReadInIndex(const QString &folderPath, int fileNumber)
{
    const QString path = IndexPath(folderPath);
    const int n = records::count(path, RL);
    for (int k = 1; k <= n; ++k) {
        const auto raw = records::read(path, RL, k);
        if (!raw)
            return false;
        MailHeaderRecord r = MailHeaderRecord::decode(*raw);
        if (r.FileNumber != fileNumber)
            continue;
        if (r.ReadFlag == 1)
            return true;
        // Only the flag changes: the rest of the record keeps its bytes.
        QByteArray bytes = *raw;
        // The flag takes two bytes, low byte first, so 1 and 0 make the value 1.
        bytes[588] = 1;
        bytes[589] = 0;
        return records::write(path, RL, k, bytes);
    }
    return false;
}

namespace {
// Places a message in a folder under the counter's next number: `writeFiles` puts its body and
// raw header under the two paths, then the counter and the record follow. Whatever fails leaves
// no files behind under the new number.
template <typename WriteFiles>
std::optional<int> placeMessage(const QString &toFolder, MailHeaderRecord rec, const WriteFiles &writeFiles)
{
    const int m = NextFileNumber(toFolder);
    const QString body = MessageFilePath(toFolder, 'e', m);
    const QString head = MessageFilePath(toFolder, 'h', m);
    rec.FileNumber = m;
    // The counter goes before the record: a record whose number the counter did not pass could
    // be overwritten by the next message.
    if (!writeFiles(body, head) || !WriteCounter(toFolder, m) || !AppendRecord(toFolder, rec)) {
        QFile::remove(body);
        QFile::remove(head);
        return std::nullopt;
    }
    return m;
}
} // namespace

std::optional<int> MoveMessage(const QString &fromFolder, const QString &toFolder, const MailHeaderRecord &rec,
                               bool deleteSource)
{
    const QString srcBody = MessageFilePath(fromFolder, 'e', rec.FileNumber);
    const QString srcHead = MessageFilePath(fromFolder, 'h', rec.FileNumber);
    if (rec.FileNumber <= 0 || !QFileInfo::exists(srcBody))
        return std::nullopt;
    const std::optional<int> m = placeMessage(toFolder, rec, [&](const QString &dstBody, const QString &dstHead) {
        int shared = shareFile(srcBody, dstBody);
        if (shared != 1 && !QFileInfo(toFolder).isDir()) {
            QDir().mkpath(toFolder);
            shared = shareFile(srcBody, dstBody);
        }
        if (shared != 1)
            return false;
        const int head = shareFile(srcHead, dstHead);
        return head == 1 || (head == 0 && WriteMessageFile(dstHead, QString()));
    });
    if (m && deleteSource) {
        QFile::remove(srcBody);
        QFile::remove(srcHead);
    }
    return m;
}

std::optional<int> StoreMessage(const QString &folder, MailHeaderRecord record, const QByteArray &body,
                                const QString &rawHeader)
{
    return placeMessage(folder, std::move(record), [&](const QString &bodyPath, const QString &headPath) {
        return ReplaceFileAtomically(bodyPath, body) && WriteMessageFile(headPath, rawHeader);
    });
}

FilingOutcome FileMessages(const QString &fromFolder, const QString &toFolder, const QList<MailHeaderRecord> &shown,
                           const QList<int> &marked)
{
    FilingOutcome out;
    QList<MailHeaderRecord> rest;
    QList<int> filed;
    QList<bool> isMarked(shown.size(), false);
    for (int i : marked)
        if (i >= 0 && i < shown.size())
            isMarked[i] = true;
    for (int i = 0; i < shown.size(); ++i) {
        if (isMarked[i]) {
            // Copied only: the source keeps its files until its index no longer lists them.
            if (MoveMessage(fromFolder, toFolder, shown[i], false)) {
                filed << i;
                continue;
            }
            ++out.notFiled;
        }
        out.kept << i;
        rest << shown[i];
    }
    out.indexWritten = RewriteIndex(fromFolder, rest);
    if (!out.indexWritten) {
        // The old index still lists every message, so every message keeps its files.
        out.kept.clear();
        for (int i = 0; i < shown.size(); ++i)
            out.kept << i;
        return out;
    }
    for (int i : filed) {
        QFile::remove(MessageFilePath(fromFolder, 'e', shown[i].FileNumber));
        QFile::remove(MessageFilePath(fromFolder, 'h', shown[i].FileNumber));
    }
    return out;
}

QStringList UserFolderNames(bool withMain, const QString &exclude)
{
    QStringList out;
    const QStringList dirs = QDir(MailRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &d : dirs) {
        const QString up = d.toUpper();
        // The folders for sent and newly fetched mail are left out whatever their case.
        if (up == QLatin1String("SELF") || up == QLatin1String("NEW"))
            continue;
        QString shown = up;
        if (d == QLatin1String("folder")) {
            if (!withMain)
                continue;
            shown = QStringLiteral("MAIN");
        }
        // Compared with the shown name, so "main" excludes the directory "folder".
        if (!exclude.isEmpty() && shown == exclude.toUpper())
            continue;
        // Directories that differ only in case would show the same name, so it is listed once.
        if (!out.contains(shown))
            out << shown;
    }
    return out;
}

bool FolderExists(const QString &name)
{
    const QString lower = Trim(name).toLower();
    const QStringList dirs = QDir(MailRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &d : dirs)
        if (d.toLower() == lower)
            return true;
    return false;
}

// Returns the text of the first objection, or an empty string when the name can be used.
QString CheckNewFolderName(const QString &typed)
{
    const QString t = Trim(typed);
    if (t.isEmpty() || t.size() > 8)
        return QStringLiteral("Folder Name Must Be 1 to 8 Characters Long.");
    // Checks the untrimmed input, so a blank before or after the name is refused although the
    // length test ignores it.
    for (QChar c : typed)
        if (!kAllowed.contains(c))
            return QStringLiteral("Invalid Folder Name.");
    // The full stop is an allowed character, so the two names that stand for the directory itself
    // and its parent are excluded here.
    if (t == QLatin1String(".") || t == QLatin1String(".."))
        return QStringLiteral("Invalid Folder Name.");
    if (FolderExists(t))
        return QStringLiteral("That Folder Already Exists. Enter A Different Name.");
    return {};
}

void EnsureMailFolders()
{
    // mkpath creates the missing parents too and succeeds on existing directories, so this can run
    // repeatedly.
    for (const char *d : {"mailfles/folder", "mailfles/new", "mailfles/self"})
        QDir().mkpath(BaseFolder + QLatin1String(d));
}

} // namespace nox
