#include "nameserver/core/NameStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace nox::names {

namespace {

std::atomic<int> g_connections{0};

} // namespace

NameStore::NameStore() : connection_(QStringLiteral("noxnamed-%1").arg(++g_connections)) {}

NameStore::~NameStore()
{
    {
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
    if (!QDir().mkpath(info.absolutePath())) {
        error_ = QStringLiteral("cannot make the folder ") + info.absolutePath();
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
        QStringLiteral("CREATE INDEX IF NOT EXISTS notes_by_recipient ON notes (recipient, id)"),
    };
    for (const QString &sql : setup) {
        if (!exec(sql)) {
            db.close();
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> NameStore::passwordHash(const QString &email)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT password_hash FROM accounts WHERE email = ?"));
    q.addBindValue(email);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    error_.clear();
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString().toLatin1();
}

bool NameStore::createAccount(const QString &email, const QByteArray &hash, const QString &address, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO accounts (email, password_hash, address, renewed) VALUES (?, ?, ?, ?)"));
    q.addBindValue(email);
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(address);
    q.addBindValue(now);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

bool NameStore::renewAddress(const QString &email, const QString &address, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("UPDATE accounts SET address = ?, renewed = ? WHERE email = ?"));
    q.addBindValue(address);
    q.addBindValue(now);
    q.addBindValue(email);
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
    q.prepare(QStringLiteral("SELECT address FROM accounts WHERE email = ? AND renewed >= ?"));
    q.addBindValue(email);
    q.addBindValue(notBefore);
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

int NameStore::waitingNotes(const QString &recipient)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE recipient = ?"));
    q.addBindValue(recipient);
    if (!q.exec() || !q.next()) {
        error_ = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool NameStore::addNote(const QString &recipient, const QString &text, qint64 now)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO notes (recipient, body, left_at) VALUES (?, ?, ?)"));
    q.addBindValue(recipient);
    q.addBindValue(text);
    q.addBindValue(now);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

QList<NameStore::Note> NameStore::notesFor(const QString &recipient, bool *ok)
{
    QList<Note> notes;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT id, body FROM notes WHERE recipient = ? ORDER BY id"));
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

} // namespace nox::names
