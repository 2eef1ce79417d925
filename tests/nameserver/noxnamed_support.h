#pragma once
// The name-server tests run the real noxnamed on 127.0.0.1 (a free port) with a database in a
// temporary folder. Raw connections can come from other loopback addresses (127.0.0.2, ...), so
// that the per-address bounds can be seen to hold one client back while another is served.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fixtures/NoxnamedProcess.h"
#include "fixtures/NoxnamedRequests.h"

namespace nox::test {

// The fixture: a running noxnamed with the options a test asks for.
class NoxnamedTest : public ::testing::Test {
protected:
    void startServer(const QStringList &options = {})
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1:0"), database(), options, {}, &error)) << error.toStdString();
    }
    QString database() const { return dir.path() + QStringLiteral("/names.sqlite"); }
    quint16 port() const { return server.port(); }

    QTemporaryDir dir;
    NoxnamedProcess server{QStringLiteral(NOX_NOXNAMED)};
};

} // namespace nox::test
