#pragma once
// The per-user credential store: passwords never go into settings files. The desktop's secret
// store is used; when it cannot be reached the password is kept in memory for this run only.
#include <QHash>
#include <QObject>
#include <functional>
#include <QString>
#include <memory>
#include <optional>

namespace nox {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret for the key, or nullopt when none is stored (or the store is unreachable).
    virtual std::optional<QString> read(const QString &key) = 0;
    // Stores the secret; false when it could only be kept in memory.
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual void remove(const QString &key) = 0;
};

// The store the program uses (the desktop's secret store with a per-run memory fallback).
CredentialStore &Credentials();
// Replaces the store (tests install a MemoryCredentialStore); returns the previous one.
std::unique_ptr<CredentialStore> SetCredentialStore(std::unique_ptr<CredentialStore> store);

// Keeps secrets in memory only.
class MemoryCredentialStore : public CredentialStore {
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;

private:
    QHash<QString, QString> m_secrets;
};

// Called once, with a user-facing line, the first time a secret can only be kept in memory; the
// program routes it to its status pane.
void SetCredentialNoticeHandler(std::function<void(const QString &)> handler);

} // namespace nox
