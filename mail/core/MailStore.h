#pragma once
// The folder store under mailfles/: one folder per directory, each with an index of 648-byte
// header records (mheaders.nxl), one body file (me<nnnnnn>.nxl) and one raw-header file
// (mh<nnnnnn>.nxl) per message, and the counter (mcounter.nxl) that hands out message numbers.
//
// Nothing is lost on the way: a message leaves its source only after its copy and its index
// record are in place, and whole-index rewrites go through a save file.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace nox {

struct MailHeaderRecord {
    static constexpr int RecordLength = 648;
    QString To, From, Subject, Date, ReplyTo, ReturnReceiptTo, Organization; // trimmed
    int32_t Size = 0;
    int32_t FileNumber = 0;
    int16_t ReadFlag = 0;
    int16_t SpareInt = 0;
    double DateStored = 0; // OLE Automation date
    QByteArray Spare = QByteArray(48, ' ');

    QByteArray encode() const;
    static MailHeaderRecord decode(const QByteArray &bytes);
    bool operator==(const MailHeaderRecord &) const = default;
};

// One message of the shown list: its record plus what was read or received.
struct MessageHeader {
    MailHeaderRecord rec;
    QString RawHeader;
    QString Body;
    int OriginalPosition = 0; // the record number it was loaded from
};

// OLE Automation dates (days since 30 December 1899, the fraction the time of day).
double ToOleDate(const QDateTime &t);
QDateTime FromOleDate(double d);

// mailfles/ under the data folder.
QString MailRoot();
// The directory of a folder shown as name: "folder" for MAIN, the lower-cased name otherwise,
// taking an existing directory whose name differs only in case.
QString FolderDirectory(const QString &shownName);
// The full path of a folder directory (ending in "/").
QString FolderPath(const QString &directory);
// me/mh file of a message ('e' body, 'h' header).
QString MessageFilePath(const QString &folderPath, char kind, int fileNumber);
// The index file of a folder.
QString IndexPath(const QString &folderPath);

// Writes a message's own file (a body or raw header under a number the counter handed out).
bool WriteMessageFile(const QString &path, const QString &text);
// Replaces a small file whole: written aside, then renamed over the old one, so a failed write
// leaves the old file as it was.
bool ReplaceFileAtomically(const QString &path, const QByteArray &bytes);

// The counter: the next number (the stored value + 1); a missing or empty counter counts as 0 and
// "000001" is written into it at once (as the rule has it).
int NextFileNumber(const QString &folderPath);
bool WriteCounter(const QString &folderPath, int number);

QList<MailHeaderRecord> ReadIndex(const QString &folderPath);
bool RewriteIndex(const QString &folderPath, const QList<MailHeaderRecord> &records);
bool AppendRecord(const QString &folderPath, const MailHeaderRecord &record);
bool WriteRecord(const QString &folderPath, int recordNumber, const MailHeaderRecord &record);

// The list line of the entry at list position i.
QString ListLine(int position, const MailHeaderRecord &rec, bool showTo);

// Shell sort of entries 1..n of the array (entry 0 unused) by key 0 date stored, 1 subject,
// 2 From, 3 To.
void SortHeaders(QList<MessageHeader> &headers, int key);

// The read mark: the record of the message with this file number in the folder's index gets
// ReadFlag 1. Found by file number, so a rewritten index in another order still finds it.
bool MarkReadInIndex(const QString &folderPath, int fileNumber);

// Copies a message's two files from one folder to another under a new number, writes the
// destination counter and appends its record there; the source files are deleted last, only
// when all of that succeeded. Returns the destination number, or nullopt (nothing changed at the
// source) on failure.
std::optional<int> MoveMessage(const QString &fromFolder, const QString &toFolder, const MailHeaderRecord &rec,
                               bool deleteSource);

// Stores a new message in a folder under the counter's next number: its body and raw-header
// files, then the counter, then its record (`FileNumber` is set here). Returns the number, or
// nullopt when any of it could not be written; the files of a failed store are removed again.
std::optional<int> StoreMessage(const QString &folder, MailHeaderRecord record, const QByteArray &body,
                                const QString &rawHeader);

// What filing the marked messages of a shown folder into another came to.
struct FilingOutcome {
    // Positions (0-based, into the list given) of the messages the source still holds, in order.
    QList<int> kept;
    // Marked messages that could not be filed; they are still in the source.
    int notFiled = 0;
    // False when the source index could not be rewritten: then nothing left the source (the
    // messages filed are in both folders) and `kept` names every message.
    bool indexWritten = true;
    bool ok() const { return notFiled == 0 && indexWritten; }
};

// Files the marked messages (positions into `shown`, the source's messages in list order) into
// another folder: each is copied under a new number with the destination's counter and index
// written, the source index is rewritten with the rest in list order, and only then are the
// source files of the filed messages deleted.
FilingOutcome FileMessages(const QString &fromFolder, const QString &toFolder, const QList<MailHeaderRecord> &shown,
                           const QList<int> &marked);

// The user folders (upper-cased names), "folder" given as "MAIN" only when withMain; self, new
// and the excluded name are left out.
QStringList UserFolderNames(bool withMain, const QString &exclude);
// Whether a sub-folder of mailfles has this name, compared without regard to case.
bool FolderExists(const QString &name);
// The folder-name check: "" when valid, else the message to show.
QString CheckNewFolderName(const QString &typed);

// Makes mailfles with folder, new and self.
void EnsureMailFolders();

} // namespace nox
