#include "nameserver/core/NameStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nox::names {

namespace {

// Qt keeps connections in a process-wide table by name, and adding a name again replaces the
// earlier connection. The counter gives each store its own: the first gets "noxnamed-1", the next
// "noxnamed-2".
std::atomic<int> g_connections{0};

// Makes the folder and every missing parent readable by the owner only; folders that exist
// keep their rights.
bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makePrivateFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST;
}

// Creates the database file, empty and readable by the owner only, when it does not exist yet.
bool createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

} // namespace

NameStore::NameStore() : connection_(QStringLiteral("noxnamed-%1").arg(++g_connections)) {}

// The inner braces destroy the local handle before removeDatabase() runs; Qt warns that the
// connection is still in use if a handle outlives that call.
NameStore::~NameStore()
{
    {
        // Passing false stops Qt from opening the database merely because it was looked up.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::removeDatabase(connection_);
}

bool NameStore::isOpen() const
{
    return QSqlDatabase::database(connection_, false).isOpen();
}

bool NameStore::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

bool NameStore::open(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        error_ = QStringLiteral("the SQLite driver of Qt is not installed (package libqt6sql6-sqlite)");
        return false;
    }
    const QFileInfo info(path);
    if (!makePrivateFolder(info.absolutePath())) {
        error_ = QStringLiteral("cannot make the folder ") + info.absolutePath();
        return false;
    }
    if (!createPrivateFile(info.absoluteFilePath())) {
        error_ = QStringLiteral("cannot create the file ") + info.absoluteFilePath() + QStringLiteral(": ") +
                 QString::fromLocal8Bit(::strerror(errno));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(info.absoluteFilePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    const QStringList setup = {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        // Synced at every commit: an answered request is on the disk.
        QStringLiteral("PRAGMA synchronous=FULL"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts ("
                       " email TEXT PRIMARY KEY NOT NULL,"
                       " password_hash TEXT NOT NULL,"
                       " address TEXT NOT NULL DEFAULT '',"
                       " renewed INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS notes ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " recipient TEXT NOT NULL,"
                       " body TEXT NOT NULL,"
                       " left_at INTEGER NOT NULL)"),
    };
    for (const QString &sql : setup) {
        if (!exec(sql)) {
            db.close();
            return false;
        }
    }
    if (!migrate()) {
        db.close();
        return false;
    }
    return true;
}

// Brings a database of an earlier layout up to this one; what it holds stays as it is.
bool NameStore::migrate()
{
    QSqlQuery columns(QSqlDatabase::database(connection_, false));
    if (!columns.exec(QStringLiteral("PRAGMA table_info(notes)"))) {
        error_ = columns.lastError().text();
        return false;
    }
    bool hasSender = false;
    while (columns.next())
        hasSender = hasSender || columns.value(1).toString() == QLatin1String("sender");
    columns.finish();
    // The sender address of a note; notes left before it was kept have none.
    if (!hasSender && !exec(QStringLiteral("ALTER TABLE notes ADD COLUMN sender TEXT NOT NULL DEFAULT ''")))
        return false;
    const QStringList indexes = {
        // Replaced by the case-blind index below.
        QStringLiteral("DROP INDEX IF EXISTS notes_by_recipient"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS notes_by_recipient_nocase ON notes (recipient COLLATE NOCASE, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS notes_by_sender ON notes (sender)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS notes_by_age ON notes (left_at)"),
        // Not unique: an earlier database may hold addresses that differ only in case.
        QStringLiteral("CREATE INDEX IF NOT EXISTS accounts_by_address_nocase ON accounts (email COLLATE NOCASE)"),
    };
    for (const QString &sql : indexes) {
        if (!exec(sql))
            return false;
    }
    return true;
}

std::optional<NameStore::Account> NameStore::account(const QString &email)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT email, password_hash FROM accounts WHERE email = ? COLLATE NOCASE"
                             " ORDER BY email = ? DESC, rowid"));
    q.addBindValue(email);
    q.addBindValue(email);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    error_.clear();
    if (!q.next())
        return std::nullopt;
    Account a{q.value(0).toString(), q.value(1).toString().toLatin1(), false};
    a.ambiguous = q.next();
    return a;
}

bool NameStore::createAccount(const QString &email, const QByteArray &hash, const QString &address, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO accounts (email, password_hash, address, renewed) VALUES (?, ?, ?, ?)"));
    q.addBindValue(email);
    // Latin-1 maps each byte to one character, so toLatin1() in passwordHash() gives back the same
    // bytes.
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(address);
    q.addBindValue(now);
    // The primary key on email makes this fail for an existing account, whose first password hash
    // therefore stays.
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

bool NameStore::renewAddress(const QString &storedEmail, const QString &address, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("UPDATE accounts SET address = ?, renewed = ? WHERE email = ?"));
    q.addBindValue(address);
    q.addBindValue(now);
    q.addBindValue(storedEmail);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    if (q.numRowsAffected() != 1) {
        error_ = QStringLiteral("no such account");
        return false;
    }
    return true;
}

QString NameStore::reportedAddress(const QString &email, qint64 notBefore)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT address FROM accounts WHERE email = ? COLLATE NOCASE AND renewed >= ?"
                             " ORDER BY email = ? DESC, rowid LIMIT 1"));
    q.addBindValue(email);
    q.addBindValue(notBefore);
    q.addBindValue(email);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

QList<NameStore::Registration> NameStore::recentRegistrations(qint64 notBefore, int limit, bool *ok)
{
    QList<Registration> out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT email, renewed FROM accounts WHERE renewed >= ? ORDER BY renewed DESC, email LIMIT ?"));
    q.addBindValue(notBefore);
    q.addBindValue(qMax(0, limit));
    const bool done = q.exec();
    if (!done)
        error_ = q.lastError().text();
    while (done && q.next())
        out.append({q.value(0).toString(), q.value(1).toLongLong()});
    if (ok)
        *ok = done;
    return out;
}

NameStore::NoteCounts NameStore::noteCounts(const QString &recipient, const QString &sender)
{
    NoteCounts counts;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(sender = ?), 0) FROM notes WHERE recipient = ? COLLATE NOCASE"));
    q.addBindValue(sender);
    q.addBindValue(recipient);
    if (!q.exec() || !q.next()) {
        error_ = q.lastError().text();
        return counts;
    }
    const int forRecipient = q.value(0).toInt();
    const int fromSenderForRecipient = q.value(1).toInt();
    q.finish();
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE sender = ?"));
    q.addBindValue(sender);
    if (!q.exec() || !q.next()) {
        error_ = q.lastError().text();
        return counts;
    }
    counts.forRecipient = forRecipient;
    counts.fromSenderForRecipient = fromSenderForRecipient;
    counts.fromSender = q.value(0).toInt();
    return counts;
}

bool NameStore::addNote(const QString &recipient, const QString &sender, const QString &text, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO notes (recipient, sender, body, left_at) VALUES (?, ?, ?, ?)"));
    q.addBindValue(recipient);
    q.addBindValue(sender);
    q.addBindValue(text);
    q.addBindValue(now);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

QList<NameStore::Note> NameStore::notesFor(const QString &recipient, bool *ok, bool exactCase)
{
    QList<Note> notes;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(exactCase ? QStringLiteral("SELECT id, body FROM notes WHERE recipient = ? ORDER BY id")
                        : QStringLiteral("SELECT id, body FROM notes WHERE recipient = ? COLLATE NOCASE ORDER BY id"));
    q.addBindValue(recipient);
    const bool done = q.exec();
    if (!done)
        error_ = q.lastError().text();
    while (done && q.next())
        notes.append({q.value(0).toLongLong(), q.value(1).toString()});
    if (ok)
        *ok = done;
    return notes;
}

// Deletes all the ids or none: for 4, 7, 9, a failure at 7 rolls back the removal of 4. An id that
// no longer exists deletes nothing and is not an error.
bool NameStore::deleteNotes(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        error_ = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM notes WHERE id = ?"));
    for (qint64 id : ids) {
        // After each exec() positional binding starts again at the first placeholder, so the
        // statement prepared once serves every id.
        q.addBindValue(id);
        if (!q.exec()) {
            error_ = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        error_ = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

int NameStore::deleteNotesBefore(qint64 cutoff)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("DELETE FROM notes WHERE left_at < ?"));
    q.addBindValue(cutoff);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return -1;
    }
    return q.numRowsAffected();
}

qint64 NameStore::usedBytes()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    qint64 values[3] = {};
    const char *pragmas[3] = {"PRAGMA page_count", "PRAGMA freelist_count", "PRAGMA page_size"};
    for (int i = 0; i < 3; ++i) {
        if (!q.exec(QLatin1String(pragmas[i])) || !q.next()) {
            error_ = q.lastError().text();
            return -1;
        }
        values[i] = q.value(0).toLongLong();
        q.finish();
    }
    return (values[0] - values[1]) * values[2];
}

} // namespace nox::names
