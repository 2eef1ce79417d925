#pragma once
// The name server's database: one SQLite file holding the accounts (e-mail address, password
// hash, the address last registered and when) and the notes waiting for their recipients.
//
// Every change is its own committed transaction, and the file runs with a write-ahead log synced
// at every commit, so whatever a call reported as done survives a killed process or a crash of
// the machine. Calls return false (or nothing) on a database error; lastError() says why.
//
// The file holds the password hashes and the notes in plain text: it is created readable by its
// owner only (SQLite gives its -wal and -shm files the same rights), and so is its folder when
// it has to be made. Chat addresses are compared without regard to the case of their ASCII
// letters; an account keeps the form it was first registered with. A database written before
// that rule may hold two accounts whose addresses differ only in case: both are kept, and an
// address given in exactly one of those forms still reaches its own account.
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

    struct Account {
        QString email;   // the address as it was first registered
        QByteArray hash; // the password hash
        bool ambiguous = false; // another account differs from it only in case (an old database)
    };
    // The account of an address, its case disregarded (the exact form first, then the account
    // registered first); nullopt when there is none (or on error: then lastError() is set).
    std::optional<Account> account(const QString &email);
    // A new account with its first address. False when the account already exists or on error.
    bool createAccount(const QString &email, const QByteArray &hash, const QString &address, qint64 now);
    // The address of the account stored as `storedEmail` (exactly), renewed now.
    bool renewAddress(const QString &storedEmail, const QString &address, qint64 now);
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
    // The notes waiting for a recipient, those of them left from one sender address, and those
    // that sender address has waiting for anyone; every count -1 on error.
    struct NoteCounts {
        int forRecipient = -1;
        int fromSenderForRecipient = -1;
        int fromSender = -1;
    };
    NoteCounts noteCounts(const QString &recipient, const QString &sender);
    bool addNote(const QString &recipient, const QString &sender, const QString &text, qint64 now);
    // The notes waiting for a recipient, oldest first; `exactCase` takes only those addressed in
    // exactly that form.
    QList<Note> notesFor(const QString &recipient, bool *ok = nullptr, bool exactCase = false);
    bool deleteNotes(const QList<qint64> &ids);
    // Deletes the notes left before `cutoff`: how many, or -1 on error.
    int deleteNotesBefore(qint64 cutoff);
    // The bytes the database's content takes (its free pages not counted); -1 on error.
    qint64 usedBytes();

private:
    bool exec(const QString &sql);
    bool migrate();

    QString connection_;
    QString error_;
};

} // namespace nox::names
