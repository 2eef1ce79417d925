// What a newcomer reads about the connect prompt matches the prompt: its list is picked from, not
// typed into, and new addresses come in through its two buttons. The help topic of the "Connect
// To A User" button and the README's line are held against the real window's controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "shared/InputForm.h"
#include "shared/core/Globals.h"
#include "shared/core/HelpTopics.h"

using namespace nox;

namespace {

QString withoutMnemonic(QString caption)
{
    return caption.remove(u'&');
}

// The README's bullet on "Connect To A User...".
QString readmeConnectLine()
{
    QFile f(QStringLiteral(NOX_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("- \"Connect To A User...\""));
    if (at < 0)
        return QString();
    const qsizetype end = text.indexOf(QStringLiteral("\n- "), at + 1);
    return text.mid(at, end < 0 ? -1 : end - at).simplified();
}

} // namespace

TEST(ConnectPromptHelp, TheHelpAndTheReadmeSayToPickFromTheListAndNameTheButtonsThatAddAnAddress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BaseFolder = dir.path() + "/";
    AddressGroups = QStringList(6, "----");
    CurrentAddressGroup = 0;
    InputMode = 3;
    InputForm prompt;
    prompt.show();
    // The prompt as it is: no box to type in, a list that only picks.
    EXPECT_FALSE(prompt.TextInput->isVisible());
    EXPECT_TRUE(prompt.TextHostName->isVisible());
    EXPECT_FALSE(prompt.TextHostName->isEditable());
    const QString addressBook = withoutMnemonic(prompt.Command2->text());
    const QString whosBeenOn = withoutMnemonic(prompt.Label20->text());
    prompt.close();
    InputMode = 0;
    BaseFolder.clear();

    const QString help = HelpTopicText(4).simplified();
    const QString readme = readmeConnectLine();
    ASSERT_FALSE(readme.isEmpty());
    for (const QString &text : {help, withoutMnemonic(readme)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\btype\\b"), QRegularExpression::CaseInsensitiveOption)))
            << "nothing is typed in the prompt";
        EXPECT_TRUE(text.contains(QStringLiteral("from the list"))) << "the address is picked";
        EXPECT_TRUE(text.contains(addressBook)) << addressBook.toStdString();
        EXPECT_TRUE(text.contains(whosBeenOn)) << whosBeenOn.toStdString();
    }
}
