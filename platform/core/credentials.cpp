#include "platform/core/credentials.h"

#include "platform/core/wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace nox {
namespace {

const QString kService = QStringLiteral("NoxConference");

// How long one request to the desktop's secret store may take. The store answers in a few
// milliseconds when it runs; a store that does not answer within this bound is treated as absent
// for the rest of the run, so later requests do not wait again.
constexpr double kStoreTimeoutSeconds = 5.0;

std::function<void(const QString &)> g_noticeHandler;
bool g_noticeOwed = false; // a notice is due but no handler was installed yet

void deliverNotice(const QString &line)
{
    if (g_noticeHandler)
        g_noticeHandler(line);
    else
        g_noticeOwed = true;
}

const QString &memoryOnlyNotice()
{
    static const QString line = QStringLiteral(
        "NoxConference: No password store could be reached; your password is kept only until the "
        "program ends.\r\n");
    return line;
}

// The desktop's secret store (Secret Service, KWallet) through QtKeychain. Jobs run
// asynchronously; each request starts one and runs the event loop until it ends or the bound
// passes. The plain-text fallback of QtKeychain stays off: when the store cannot be reached the
// secret lives in this object's memory only.
class KeychainCredentialStore : public CredentialStore {
public:
    std::optional<QString> read(const QString &key) override
    {
        if (auto cached = m_memory.read(key))
            return cached;
        if (m_unreachable)
            return std::nullopt;
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        const Outcome out = run(job, [job](Outcome &o) { o.text = job->textData(); });
        if (!out.finished || isUnreachable(out.error)) {
            m_unreachable = true;
            return std::nullopt;
        }
        if (out.error != QKeychain::NoError)
            return std::nullopt; // no entry for this key (or one we may not read)
        m_memory.write(key, out.text);
        return out.text;
    }

    bool write(const QString &key, const QString &secret) override
    {
        m_memory.write(key, secret);
        if (!m_unreachable) {
            auto *job = new QKeychain::WritePasswordJob(kService);
            job->setKey(key);
            job->setTextData(secret);
            const Outcome out = run(job, {});
            if (out.finished && out.error == QKeychain::NoError)
                return true;
            m_unreachable = true;
        }
        if (!m_noticeGiven) {
            m_noticeGiven = true;
            deliverNotice(memoryOnlyNotice());
        }
        return false;
    }

    void remove(const QString &key) override
    {
        m_memory.remove(key);
        if (m_unreachable)
            return;
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        const Outcome out = run(job, {});
        if (!out.finished || isUnreachable(out.error))
            m_unreachable = true;
    }

private:
    struct Outcome {
        bool finished = false;
        QKeychain::Error error = QKeychain::NoError;
        QString text;
    };

    static bool isUnreachable(QKeychain::Error e)
    {
        return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented ||
               e == QKeychain::OtherError;
    }

    // Starts the job and waits for it within the bound. The job deletes itself when it ends; the
    // outcome lives in a shared block, so a job that ends after we stopped waiting touches nothing
    // of ours but that block.
    static Outcome run(QKeychain::Job *job, std::function<void(Outcome &)> onSuccess)
    {
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        auto state = std::make_shared<Outcome>();
        QObject::connect(job, &QKeychain::Job::finished, job, [state, onSuccess](QKeychain::Job *j) {
            state->error = j->error();
            if (state->error == QKeychain::NoError && onSuccess)
                onSuccess(*state);
            state->finished = true;
        });
        job->start();
        WaitUntil([state] { return state->finished; }, kStoreTimeoutSeconds);
        return *state;
    }

    MemoryCredentialStore m_memory; // this run's copies (and the only copy when unreachable)
    bool m_unreachable = false;
    bool m_noticeGiven = false;
};

std::unique_ptr<CredentialStore> &currentStore()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

} // namespace

std::optional<QString> MemoryCredentialStore::read(const QString &key)
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return it.value();
}

bool MemoryCredentialStore::write(const QString &key, const QString &secret)
{
    m_secrets.insert(key, secret);
    return true;
}

void MemoryCredentialStore::remove(const QString &key) { m_secrets.remove(key); }

CredentialStore &Credentials()
{
    auto &store = currentStore();
    if (!store)
        store = std::make_unique<KeychainCredentialStore>();
    return *store;
}

// A null store puts a fresh desktop store in place (with its own one-time notice).
std::unique_ptr<CredentialStore> SetCredentialStore(std::unique_ptr<CredentialStore> store)
{
    auto previous = std::move(currentStore());
    currentStore() = store ? std::move(store) : std::make_unique<KeychainCredentialStore>();
    return previous;
}

void SetCredentialNoticeHandler(std::function<void(const QString &)> handler)
{
    g_noticeHandler = std::move(handler);
    if (g_noticeHandler && g_noticeOwed) {
        g_noticeOwed = false;
        g_noticeHandler(memoryOnlyNotice());
    }
}

} // namespace nox
