// The credential store: the in-memory store tests use, and the desktop store's behaviour when
// the desktop's secret service cannot be reached (the password is kept for this run only, the
// user is told once, and nothing reaches a file).
#include <gtest/gtest.h>

#include "platform/core/credentials.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using namespace nox;

TEST(MemoryCredentialStore, KeepsOneSecretPerKey)
{
    MemoryCredentialStore store;
    EXPECT_FALSE(store.read("ann").has_value());
    EXPECT_TRUE(store.write("ann", "pw1"));
    EXPECT_TRUE(store.write("bob", "pw2"));
    store.write("ann", "pw3");
    EXPECT_EQ(store.read("ann").value_or("?"), "pw3");
    EXPECT_EQ(store.read("bob").value_or("?"), "pw2");
    store.remove("ann");
    EXPECT_FALSE(store.read("ann").has_value());
    EXPECT_EQ(store.read("bob").value_or("?"), "pw2");
    EXPECT_FALSE(store.read("Bob").has_value()); // keys are exact
}

TEST(CredentialStore, SetCredentialStoreReplacesTheProgramsStore)
{
    auto mine = std::make_unique<MemoryCredentialStore>();
    CredentialStore *raw = mine.get();
    auto previous = SetCredentialStore(std::move(mine));
    EXPECT_EQ(&Credentials(), raw);
    Credentials().write("k", "v");
    auto back = SetCredentialStore(std::move(previous));
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(back->read("k").value_or("?"), "v");
}

namespace {

// Points the session bus at an address where nothing listens and the home folders at a scratch
// folder, and installs a fresh desktop store; everything is put back afterwards.
class UnreachableDesktopStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : kVars)
            saved.append(qgetenv(name));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nox-test-bus");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
        SetCredentialNoticeHandler([this](const QString &line) { notices.append(line); });
        previous = SetCredentialStore(nullptr); // a fresh desktop store
    }
    void TearDown() override
    {
        SetCredentialNoticeHandler({});
        SetCredentialStore(std::move(previous));
        for (int i = 0; i < int(std::size(kVars)); ++i)
            qputenv(kVars[i], saved.at(i));
    }
    // Whether any file under the scratch home holds the text.
    bool homeHolds(const QByteArray &text) const
    {
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                return true;
        }
        return false;
    }

    static constexpr const char *kVars[] = {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QTemporaryDir home;
    QList<QByteArray> saved;
    QStringList notices;
    std::unique_ptr<CredentialStore> previous;
};

} // namespace

TEST_F(UnreachableDesktopStore, KeepsTheSecretInMemoryAndSaysSoOnce)
{
    const QString key = "nox-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString secret = "S" + QUuid::createUuid().toString(QUuid::Id128).left(7);
    const bool persisted = Credentials().write(key, secret);
    EXPECT_EQ(Credentials().read(key).value_or("?"), secret);
    Credentials().write(key + "-2", secret + "x");
    if (persisted) {
        // A desktop store answered after all: the secret went there and nobody needed telling.
        EXPECT_TRUE(notices.isEmpty());
        Credentials().remove(key);
        Credentials().remove(key + "-2");
    } else {
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith("NoxConference: "));
        EXPECT_TRUE(notices.first().contains("only until the program ends"));
        EXPECT_TRUE(notices.first().endsWith("\r\n"));
        EXPECT_EQ(Credentials().read(key + "-2").value_or("?"), secret + "x");
    }
    Credentials().remove(key);
    EXPECT_FALSE(Credentials().read(key).has_value());
    EXPECT_FALSE(homeHolds(secret.toUtf8()));
}

TEST_F(UnreachableDesktopStore, NoticeWaitsForAHandler)
{
    SetCredentialNoticeHandler({});
    const bool persisted = Credentials().write("nox-test-late", "late-pw");
    if (persisted) {
        Credentials().remove("nox-test-late");
        GTEST_SKIP() << "a desktop secret store answered; nothing to tell the user";
    }
    EXPECT_TRUE(notices.isEmpty());
    SetCredentialNoticeHandler([this](const QString &line) { notices.append(line); });
    EXPECT_EQ(notices.size(), 1);
    SetCredentialNoticeHandler([this](const QString &line) { notices.append(line); });
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(UnreachableDesktopStore, ReadingAnUnknownKeyGivesNothing)
{
    EXPECT_FALSE(Credentials().read("nox-test-never-written").has_value());
    EXPECT_TRUE(notices.isEmpty()); // nothing was kept, so there is nothing to tell
}
