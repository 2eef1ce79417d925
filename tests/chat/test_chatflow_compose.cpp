// Composing and sending chat lines: the frame each input gives in each mode, and the composing
// pane driven through the real window against the own host.
#include "chatflow_support.h"

#include "chat/core/ChatCompose.h"
#include "platform/core/rtf.h"

using namespace nox;
using namespace nox::test;

namespace {

const QString kRich = QStringLiteral("{\\rtf1 pane}");

struct ShorthandScope {
    explicit ShorthandScope(const QStringList &texts)
    {
        ShorthandTable.clear();
        for (const QString &t : texts)
            ShorthandTable.append(ShorthandEntry{QString(), t});
        ShorthandCount = int(ShorthandTable.size());
    }
    ~ShorthandScope()
    {
        ShorthandTable.clear();
        ShorthandCount = 0;
    }
};

} // namespace

TEST(ChatComposeTable, FrameForEachInputAndMode)
{
    ShorthandScope dict({"greet | {\\rtf1 Hello!} | Hello there!", "brb | {\\rtf1 gone} | gone for a bit",
                         "broken | no second separator"});
    struct Case {
        QString pane;
        bool noxText;
        QString word;
        QString payload;
    };
    const Case cases[] = {
        {"hello", false, "NOX_TEXT", "hello"},
        {"brb", false, "NOX_TEXT", "gone for a bit"},            // shorthand first in plain mode
        {"BRB", false, "NOX_TEXT", "BRB"},                       // the host turns it into the action
        {"lol", false, "NOX_TEXT", "lol"},
        {"lol", true, "NOX_ACTI", "is laughing out loud..."},
        {"brb", true, "NOX_ACTI", "says 'be right Back...'"},    // abbreviations first in NoxText mode
        {" brb", true, "NOX_TRTF", kRich},                       // a leading blank: no abbreviation
        {"greet", false, "NOX_TEXT", "Hello there!"},
        {"greet", true, "NOX_TRTF", "{\\rtf1 Hello!}"},
        {"Greet", false, "NOX_TEXT", "Greet"},                   // keys match exactly
        {"broken", false, "NOX_TEXT", "broken"},                 // a malformed entry changes nothing
        {"abcde\r\n", false, "NOX_TEXT", "abcde"},               // one trailing line end goes
        {"abcde\r\n\r\n", false, "NOX_TEXT", "abcde\r\n"},
        {"\r\n", false, "NOX_TEXT", ""},
        {"two words", true, "NOX_TRTF", kRich},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pane.toStdString() + (c.noxText ? " (NoxText)" : " (plain)"));
        const ChatLine line = ComposeSendLine(c.pane, c.noxText, [] { return kRich; });
        EXPECT_EQ(line.word, c.word);
        EXPECT_EQ(line.payload, c.payload);
    }
    const ChatLine action = ComposeActionLine("brb\r\n");
    EXPECT_EQ(action.frame(), "NOXPHONE1.1:NOX_ACTI~!brb~@~@");
}

TEST(ChatComposeTable, LongestLineEveryReceiverTakes)
{
    // The relayed rich-text frame: tag, word, "~!", name, ": ", CR LF, "~!", text, "~@~@".
    const QString name = "alice";
    const qsizetype room = ClientReceiveCap - (12 + 8 + 2 + 5 + 2 + 2 + 2 + 4);
    EXPECT_TRUE(FitsReceivers({"NOX_TRTF", QString(room, u'x')}, name));
    EXPECT_FALSE(FitsReceivers({"NOX_TRTF", QString(room + 1, u'x')}, name));
    EXPECT_EQ(RelayedFrameLength({"NOX_ACTI", "waves"}, name), QString("NOXPHONE1.1:NOX_TEXT~!<alice waves>~@~@").size());
    EXPECT_EQ(RelayedFrameLength({"NOX_TEXT", "brb"}, name),
              QString("NOXPHONE1.1:NOX_TEXT~!<alice says 'be right Back...'>~@~@").size());
    EXPECT_EQ(RelayedFrameLength({"NOX_TEXT", "hi"}, name), QString("NOXPHONE1.1:NOX_TEXT~!alice: \r\nhi~@~@").size());
}

TEST_F(ChatFlowTest, ComposingPaneSendsThroughTheOwnHost)
{
    ShorthandScope dict({"greet | {\\rtf1\\ansi {\\b Hello!}\\par} | Hello there!"});

    // Not connected: the text stays.
    QTest::keyClicks(form->TextToSend, "early");
    QTest::keyClick(form->TextToSend, Qt::Key_Return);
    EXPECT_TRUE(status().contains("NoxTalk: Can't Send, Not Connected."));
    EXPECT_EQ(form->TextToSend->Text(), "early");
    form->TextToSend->setText(QString());

    chatOn();
    auto arrives = [this](const QString &text) {
        return WaitUntil([&] { return discussion().contains(text); }, 5);
    };

    // Blanks only: nothing goes out.
    QTest::keyClicks(form->TextToSend, "   ");
    QTest::keyClick(form->TextToSend, Qt::Key_Return);
    EXPECT_TRUE(status().contains("NoxTalk: Nothing To Send!"));

    // Ctrl+Enter breaks the line; Enter sends it without its one trailing line end.
    form->TextToSend->setText(QString());
    QTest::keyClicks(form->TextToSend, "abcde");
    QTest::keyClick(form->TextToSend, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form->TextToSend->Text(), "abcde\r\n");
    QTest::keyClick(form->TextToSend, Qt::Key_Return);
    EXPECT_TRUE(arrives("alice: \r\nabcde"));
    EXPECT_FALSE(discussion().contains("alice: \r\nabcde\r\n"));

    // Shorthand in plain mode; the host turns a plain abbreviation into the action.
    typeAndEnter("greet");
    EXPECT_TRUE(arrives("alice: \r\nHello there!"));
    typeAndEnter("brb");
    EXPECT_TRUE(arrives("<alice says 'be right Back...'>"));

    // F5 sends as well; the Action button sends the words as typed.
    QTest::keyClicks(form->TextToSend, "via the key");
    form->activateWindow();
    form->Form_KeyDown(116, 0);
    EXPECT_TRUE(arrives("alice: \r\nvia the key"));
    QTest::keyClicks(form->TextToSend, "lol");
    QTest::mouseClick(form->ComAction, Qt::LeftButton);
    EXPECT_TRUE(arrives("<alice lol>"));
    EXPECT_EQ(form->TextToSend->Text(), "");

    // NoxText mode: abbreviation as action, shorthand as its rich text.
    QTest::mouseClick(form->Command7[6], Qt::LeftButton);
    typeAndEnter("lol");
    EXPECT_TRUE(arrives("<alice is laughing out loud...>"));
    typeAndEnter("greet");
    EXPECT_TRUE(arrives("alice: \r\nHello!"));

    // Too long for every receiver: refused, kept, and nothing sent.
    const QString longLine(16000, u'x');
    form->TextToSend->setText(longLine);
    QTest::keyClick(form->TextToSend, Qt::Key_Return);
    EXPECT_TRUE(status().contains("NoxTalk: Can't Send, The Message Is Too Long."));
    EXPECT_EQ(form->TextToSend->Text(), longLine);
    form->TextToSend->setText(QString());
    typeAndEnter("after the long one");
    EXPECT_TRUE(arrives("after the long one"));
    EXPECT_FALSE(discussion().contains(QString(100, u'x')));

    // A send that fails keeps the text for another try.
    SendTimeout = 1;
    form->IPPort1->setSendCap(0);
    typeAndEnter("stuck line");
    EXPECT_TRUE(status().contains("NoxTalk: Send Failed - ")) << status().toStdString();
    EXPECT_EQ(form->TextToSend->Text(), "stuck line");
    EXPECT_TRUE(form->ComSend->isEnabled());
}
