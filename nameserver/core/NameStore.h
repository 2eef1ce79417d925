#pragma once
// The name server's database: one SQLite file holding the accounts (e-mail address, password
// hash, the address last registered and when) and the notes waiting for their recipients.
//
// Every change is its own committed transaction, and the file runs with a write-ahead log synced
// at every commit, so whatever a call reported as done survives a killed process or a crash of
// the machine. Calls return false (or nothing) on a database error; lastError() says why.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace nox::names {

class NameStore {
public:
    NameStore();
    ~NameStore();
    NameStore(const NameStore &) = delete;
    NameStore &operator=(const NameStore &) = delete;

    // Opens (and creates, with its folder) the database file.
    bool open(const QString &path);
    bool isOpen() const;
    QString lastError() const { return error_; }

    // The stored password hash of an account; nullopt when there is no account (or on error:
    // then lastError() is set).
    std::optional<QByteArray> passwordHash(const QString &email);
    // A new account with its first address. False when the account already exists or on error.
    bool createAccount(const QString &email, const QByteArray &hash, const QString &address, qint64 now);
    // The account's address, renewed now.
    bool renewAddress(const QString &email, const QString &address, qint64 now);
    // The registered address when it was renewed at or after `notBefore`; empty otherwise.
    QString reportedAddress(const QString &email, qint64 notBefore);

    struct Registration {
        QString email;
        qint64 renewed = 0; // seconds since the epoch
    };
    // The accounts registered or renewed at or after `notBefore`, newest first, at most `limit`.
    // Only the chat addresses and their times: no IP address, password or note.
    QList<Registration> recentRegistrations(qint64 notBefore, int limit, bool *ok = nullptr);

    struct Note {
        qint64 id = 0;
        QString text;
    };
    // How many notes wait for a recipient; -1 on error.
    int waitingNotes(const QString &recipient);
    bool addNote(const QString &recipient, const QString &text, qint64 now);
    // The notes waiting for a recipient, oldest first.
    QList<Note> notesFor(const QString &recipient, bool *ok = nullptr);
    bool deleteNotes(const QList<qint64> &ids);

private:
    bool exec(const QString &sql);

    QString connection_;
    QString error_;
};

} // namespace nox::names
