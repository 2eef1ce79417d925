// The FTP window takes a server named without a dot when the name resolves ("localhost"), as the
// mail window does: both use one rule for a server box.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftp_servers.h"
#include "ftp_window_support.h"

using namespace nox;
using namespace nox::test;

namespace {
class FtpServerName : public FtpWindowFixture {};
} // namespace

TEST_F(FtpServerName, LocalhostIsAcceptedAndAnUnresolvableNameWithoutADotIsRefused)
{
    if (!FtpServerProcess::available(FtpServerProcess::Pyftpdlib))
        GTEST_SKIP() << "pyftpdlib not installed";
    FtpServerProcess server;
    ASSERT_TRUE(server.startPyftpdlib());
    QTemporaryDir local;
    open();
    form->TextHostName->setEditText(QStringLiteral("Local Server"));
    form->ComAdd->click();
    form->TextUserName->setText(QStringLiteral("anonymous"));
    form->TextPassword->setText(QStringLiteral("tester@example.org"));
    form->TextLocalDir->setText(local.path());
    form->TextRemoteDir->setText(server.remoteWork());

    form->TextServerName->setText(QStringLiteral("no-such-host-here-zq"));
    form->Command1->click();
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts().first().startsWith(QLatin1String("Invalid FTP Server Address."))) << boxTexts().first().toStdString();
    msg->clear();

    form->TextServerName->setText(QStringLiteral("localhost:") + QString::number(server.port()));
    form->Command1->click();
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(form->Command1->text(), QStringLiteral("Disconnect"));
}
