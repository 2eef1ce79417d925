#pragma once
// A data folder of its own for each mail test, with mailfles/ and its three folders; the globals
// the mail code reads are put back afterwards.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "mail/core/MailStore.h"
#include "platform/core/credentials.h"
#include "shared/core/Globals.h"

namespace nox::test {

class MailFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBase_ = BaseFolder;
        savedFolder_ = CurrentMailFolder;
        savedProfile_ = OwnProfile;
        BaseFolder = base_.path() + QLatin1Char('/');
        CurrentMailFolder = QStringLiteral("MAIN");
        EnsureMailFolders();
        previousStore_ = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    }
    void TearDown() override
    {
        SetCredentialStore(std::move(previousStore_));
        BaseFolder = savedBase_;
        CurrentMailFolder = savedFolder_;
        OwnProfile = savedProfile_;
    }
    QString mailPath(const QString &rel) const { return BaseFolder + QStringLiteral("mailfles/") + rel; }

    QTemporaryDir base_;

private:
    QString savedBase_, savedFolder_;
    SessionProfile savedProfile_;
    std::unique_ptr<CredentialStore> previousStore_;
};

} // namespace nox::test
