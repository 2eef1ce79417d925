// The chat frame codec, the reassembly of arrivals and the client's dispatch table.
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

#include "chat/core/ChatClient.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

// The words used here have 8 characters, which puts a payload at offset 22: 12 for the tag, 8 for
// the word and 2 for ~!. With the 4 of the closing ~@~@ a frame is 26 characters longer than its
// payload. The 22 and 26 in the mid() calls below come from this.
QString frame(const char *word, const QString &payload)
{
    return BuildFrame(QString::fromLatin1(word), payload);
}

// A receiver with a handler on every word it sees, recording "WORD|payload" and status lines.
struct Recorder {
    // The sink and the handlers capture this, so a Recorder must stay where it was built; a copy
    // would still write into the lists of the first.
    FrameReceiver receiver;
    QStringList got;
    QStringList status;
    explicit Recorder(FrameAssembler::Options o = {}) : receiver(o)
    {
        receiver.setStatusSink([this](const QString &s) { status << s; });
        // A word missing from this list, such as NOX_ZZZZ, has no handler, so its frames leave no
        // trace in got.
        for (const char *w : {"NOX_TEXT", "NOX_SYST", "NOX_USER", "NOX_SPIC", "NOX_UPIC", "NOX_EPIC", "NOX_LIST"})
            receiver.setHandler(QString::fromLatin1(w), [this](const Frame &f) { got << f.word + QLatin1Char('|') + f.payload; });
    }
    void feed(std::initializer_list<QString> arrivals)
    {
        for (const QString &a : arrivals)
            receiver.receive(a);
    }
};

const QString kTooLarge = QStringLiteral("NoxTalk: Error. Data Too Large. Data Discarded.\r\n");
const QString kNotProtocol = QStringLiteral("NoxTalk: Error. Non-NoxTalk Data Received. Data Discarded.\r\n");

} // namespace

TEST(ChatFrame, TagTestAndBuilders)
{
    // lacks is the expected result. The bare tag is exactly 12 characters and still counts as
    // lacking, so at least one character has to follow it.
    struct Case { QString text; bool lacks; };
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("HELLO"), true},
        {QStringLiteral("NOXPHONE1.1:"), true}, // 12 characters or fewer
        {QStringLiteral("NOXPHONE1.1:N"), false},
        {QStringLiteral("noxphone1.1:NOX_TEXT"), true}, // compared exactly
        {QStringLiteral("NOXPHONE1.0:NOX_TEXT"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LacksProtocolTag(c.text), c.lacks) << c.text.toStdString();

    EXPECT_EQ(frame("NOX_TEXT", QStringLiteral("hi")), QStringLiteral("NOXPHONE1.1:NOX_TEXT~!hi~@~@"));
    // Each field is closed by its own ~!, the last and the empty one too, so {a, empty} becomes
    // a~!~! and no field is lost when it is split again.
    EXPECT_EQ(BuildFieldsFrame(QStringLiteral("NOX_RING"), {QStringLiteral("a"), QString()}),
              QStringLiteral("NOXPHONE1.1:NOX_RING~!a~!~!~@~@"));
    // The data holds a terminator, so the end of a picture frame can't be found by searching for
    // ~@~@; the length it declares has to settle it.
    const QString pic = BuildPictureFrame(QStringLiteral("NOX_UPIC"), QStringLiteral("~!1~!bob~!BM~@~@data"));
    EXPECT_EQ(DeclaredPictureLength(pic), pic.size());
    // The length field is ten digits, padded with zeros, right after the header. It counts the
    // whole frame: tag, word, the field itself and the terminator.
    EXPECT_EQ(pic.mid(22, 10), QStringLiteral("%1").arg(pic.size(), 10, 10, QLatin1Char('0')));
    EXPECT_TRUE(StartsPictureFrame(pic));

    QString rest;
    // Only text closed by ~! is a field. What follows the last ~! goes to rest, so an unfinished
    // field can be told from a complete one.
    EXPECT_EQ(SplitFields(QStringLiteral("a~!~!c~!tail"), &rest),
              QStringList({QStringLiteral("a"), QString(), QStringLiteral("c")}));
    EXPECT_EQ(rest, QStringLiteral("tail"));
}

// Each row gives the arrivals in order, then the handled frames and the status lines expected.
// Rows with an empty status list also prove that the receiver stays silent.
TEST(FrameReceiver, ReassemblyCases)
{
    const QString t1 = frame("NOX_TEXT", QStringLiteral("one"));
    const QString t2 = frame("NOX_SYST", QStringLiteral("two"));
    struct Case {
        const char *name;
        QStringList arrivals;
        QStringList expected;
        QStringList status;
    };
    // This frame is 58 characters long: 22 of header, 10 of length, 22 of rest and 4 of
    // terminator. The ~@~@ in its data starts at 44, so a piece cut after it has 48 characters and
    // looks finished, although 10 are still to come.
    const QString pic = BuildPictureFrame(QStringLiteral("NOX_SPIC"), QStringLiteral("~!1~!bob~!AB~@~@CD~!EF"));
    // The cuts fall at awkward places: left(20) ends between the word and its ~!, left(5) inside
    // the tag, and t2.left(15) inside the second frame's word. In the 0000000040 row the frame
    // really has 46 characters, so the declared end falls among the x's and not on ~@~@. Rows that
    // append t1 show whether the receiver goes on after the odd frame or drops what follows it.
    const Case cases[] = {
        {"two frames in one arrival, in order", {t1 + t2}, {"NOX_TEXT|one", "NOX_SYST|two"}, {}},
        {"a frame in two pieces", {t1.left(20), t1.mid(20)}, {"NOX_TEXT|one"}, {}},
        {"a short first piece that starts a frame is kept", {t1.left(5), t1.mid(5, 4), t1.mid(9)}, {"NOX_TEXT|one"}, {}},
        {"the bare tag is kept as a start", {QStringLiteral("NOXPHONE1.1:"), t1.mid(12)}, {"NOX_TEXT|one"}, {}},
        {"a complete frame is dispatched at once, the started one when it ends",
         {t1 + t2.left(15), t2.mid(15)}, {"NOX_TEXT|one", "NOX_SYST|two"}, {}},
        {"data without the tag", {QStringLiteral("HELLO")}, {}, {kNotProtocol}},
        {"a start that turns out not to be the tag", {QStringLiteral("NOX"), QStringLiteral("FONE1.1:NOX_TEXT~!x~@~@")}, {}, {kNotProtocol}},
        {"a later frame is not tag-tested", {t1 + QStringLiteral("XXXXXXXXXXXXNOX_SYST~!two~@~@")}, {"NOX_TEXT|one", "NOX_SYST|two"}, {}},
        {"an unknown word is ignored, the next still dispatched", {frame("NOX_ZZZZ", QStringLiteral("q")) + t1}, {"NOX_TEXT|one"}, {}},
        {"no separator after the word: receive error and the rest is lost",
         {QStringLiteral("NOXPHONE1.1:NOX_USER~@~@") + t1}, {}, {"NoxTalk: Error Receiving Data -NOX_USER-\r\n"}},
        {"with the separator it is accepted silently", {QStringLiteral("NOXPHONE1.1:NOX_USER~!~@~@")}, {"NOX_USER|"}, {}},
        {"a picture holding ~@~@ is cut by its length; the frame after it is found",
         {pic + t1}, {QStringLiteral("NOX_SPIC|") + pic.mid(22, pic.size() - 26), "NOX_TEXT|one"}, {}},
        {"a picture piece ending in ~@~@ inside its data is not complete",
         {pic.left(pic.indexOf(QStringLiteral("~@~@")) + 4), pic.mid(pic.indexOf(QStringLiteral("~@~@")) + 4)},
         {QStringLiteral("NOX_SPIC|") + pic.mid(22, pic.size() - 26)}, {}},
        {"a zero picture length drops the rest silently",
         {QStringLiteral("NOXPHONE1.1:NOX_UPIC~!0000000000~!xx~@~@") + t1}, {}, {}},
        {"a picture length that does not end on a terminator is an error",
         {QStringLiteral("NOXPHONE1.1:NOX_EPIC~!0000000040~!xxxxxxxx~@~@") + t1}, {}, {"NoxTalk: Error Receiving Data -NOX_EPIC-\r\n"}},
        {"a text holding ~@~@ is cut there", {frame("NOX_TEXT", QStringLiteral("a~@~@NOXPHONE1.1:NOX_SYST~!b"))},
         {"NOX_TEXT|a", "NOX_SYST|b"}, {}},
    };
    for (const Case &c : cases) {
        // A new receiver for each row keeps an unfinished tail from leaking into the next one.
        Recorder r;
        for (const QString &a : c.arrivals)
            r.receiver.receive(a);
        EXPECT_EQ(r.got, c.expected) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// The limit of 16000 characters is measured on what is left after complete frames have been taken
// out, not on the size of an arrival. The three blocks check a large burst, the exact boundary and
// the exception for pictures.
TEST(FrameReceiver, CapAppliesToTheUnfinishedTailOnly)
{
    // Steady traffic: far more than 16000 characters of complete frames in one arrival.
    {
        Recorder r;
        QString burst;
        for (int i = 0; i < 2000; ++i)
            burst += frame("NOX_TEXT", QString::number(i));
        ASSERT_GT(burst.size(), 16000 * 3);
        // Holding back the last 3 characters cuts the final terminator after its first ~. The
        // first arrival therefore completes 1999 frames and leaves a tail of 27 characters, far
        // below the limit although the burst has more than 48000.
        r.receiver.receive(burst.left(burst.size() - 3));
        r.receiver.receive(burst.right(3));
        EXPECT_EQ(r.got.size(), 2000);
        EXPECT_TRUE(r.status.isEmpty());
    }
    // An unfinished frame of exactly 16000 characters is kept; one more is too large.
    const QString head = QStringLiteral("NOXPHONE1.1:NOX_TEXT~!");
    {
        Recorder r;
        // head has 22 characters, so 15978 a's make a tail of exactly 16000. The complete frame in
        // front must not count, or this arrival would already be too large.
        r.receiver.receive(frame("NOX_SYST", QStringLiteral("x")) + head + QString(16000 - head.size(), QLatin1Char('a')));
        EXPECT_TRUE(r.status.isEmpty());
        EXPECT_EQ(r.receiver.assembler().buffer().size(), 16000);
        // The tail is now 16001 characters: it is reported and thrown away whole, while the frame
        // dispatched earlier stays dispatched.
        r.receiver.receive(QStringLiteral("b"));
        EXPECT_EQ(r.status, QStringList({kTooLarge}));
        EXPECT_TRUE(r.receiver.assembler().isEmpty());
        EXPECT_EQ(r.got, QStringList({QStringLiteral("NOX_SYST|x")}));
        // The stream starts afresh afterwards.
        r.receiver.receive(frame("NOX_TEXT", QStringLiteral("after")));
        EXPECT_EQ(r.got.last(), QStringLiteral("NOX_TEXT|after"));
    }
    // A picture frame may grow to its declared length, past the text cap.
    {
        Recorder r;
        const QString big = BuildPictureFrame(QStringLiteral("NOX_UPIC"), QStringLiteral("~!1~!bob~!") + QString(40000, QLatin1Char('p')));
        // The frame has 40046 characters and comes in six pieces. After the third the buffer holds
        // 21000, which would be refused if it were text.
        for (qsizetype at = 0; at < big.size(); at += 7000)
            r.receiver.receive(big.mid(at, 7000));
        EXPECT_TRUE(r.status.isEmpty());
        ASSERT_EQ(r.got.size(), 1);
        // The recorded entry is NOX_UPIC| with 9 characters, followed by the payload, which is the
        // frame without its 26 characters of framing.
        EXPECT_EQ(r.got.first().size(), 9 + big.size() - 26);
    }
}

TEST(FrameReceiver, OneMegabyteStreamInRandomSplitsDispatchesEveryFrameInOrder)
{
    // The seed is fixed and the raw output of mt19937 is used with %, not a library distribution,
    // so the same stream is built on every platform and a failure can be repeated.
    std::mt19937 rng(20240611);
    auto randomText = [&](int length, bool withTerminators) {
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i) {
            if (withTerminators && rng() % 97 == 0)
                s += QStringLiteral("~@~@");
            else
                s += QChar(char16_t(32 + rng() % 224)); // any single-byte character
        }
        // An inserted terminator adds 4 characters in one step, so the text can outgrow length and
        // is cut back; the cut may leave half a terminator at the end.
        return s.left(length);
    };
    QString stream;
    QStringList expected;
    while (stream.size() < (1 << 20)) {
        const int kind = int(rng() % 10);
        if (kind == 0) {
            // The rest can reach about 30000 characters, so some pictures pass the text limit
            // while they are unfinished.
            const QString rest = QStringLiteral("~!1~!bob~!") + randomText(int(rng() % 30000), true);
            const QString f = BuildPictureFrame(QStringLiteral("NOX_UPIC"), rest);
            stream += f;
            expected << QStringLiteral("NOX_UPIC|") + f.mid(22, f.size() - 26);
        } else {
            QString payload = randomText(int(rng() % 3000), false);
            // Random text can contain ~@ by chance. Replacing it ensures that no text frame ends
            // before its own terminator, which would make expected wrong.
            payload.replace(QStringLiteral("~@"), QStringLiteral("-@"));
            const char *word = kind % 2 ? "NOX_TEXT" : "NOX_SYST";
            stream += frame(word, payload);
            expected << QString::fromLatin1(word) + QLatin1Char('|') + payload;
        }
    }
    Recorder r;
    qsizetype at = 0;
    while (at < stream.size()) {
        // Pieces have 1 to 9000 characters, so one may hold several frames or only part of a
        // terminator. The last n may run past the end; mid() then returns what is left.
        const qsizetype n = 1 + qsizetype(rng() % 9000);
        r.receiver.receive(stream.mid(at, n));
        at += n;
    }
    EXPECT_TRUE(r.status.isEmpty()) << r.status.join(QString()).toStdString();
    // The counts must match before the loop, which indexes both lists.
    ASSERT_EQ(r.got.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(r.got[i], expected[i]) << "frame " << i;
    EXPECT_TRUE(r.receiver.assembler().isEmpty());
}

// A handler may cause receive() to be called again before it returns. The inner arrivals are
// handled completely, and only then do the frames that were waiting in the outer pass follow.
TEST(FrameReceiver, ANestedArrivalStartsAFreshBufferAndWaitingFramesFollow)
{
    Recorder r;
    const QString nested1 = frame("NOX_LIST", QStringLiteral("n1"));
    // This replaces the recorder's own handler for the word, so it has to record the frame itself.
    r.receiver.setHandler(QStringLiteral("NOX_SYST"), [&](const Frame &f) {
        r.got << f.word + QLatin1Char('|') + f.payload;
        if (f.payload == QLatin1String("first")) {
            // What a handler's nested wait lets in: a whole frame and the start of another.
            r.receiver.receive(nested1 + frame("NOX_LIST", QStringLiteral("n2")).left(25));
            r.receiver.receive(frame("NOX_LIST", QStringLiteral("n2")).mid(25));
        }
    });
    r.receiver.receive(frame("NOX_SYST", QStringLiteral("first")) + frame("NOX_TEXT", QStringLiteral("second")) +
                       frame("NOX_TEXT", QStringLiteral("third")));
    EXPECT_EQ(r.got, QStringList({QStringLiteral("NOX_SYST|first"), QStringLiteral("NOX_LIST|n1"),
                                  QStringLiteral("NOX_LIST|n2"), QStringLiteral("NOX_TEXT|second"),
                                  QStringLiteral("NOX_TEXT|third")}));
}

// The exception doesn't leave receive(). It becomes a status line naming the word, without the
// exception's own text, and frame c, waiting behind it, is dropped. The next arrival is handled as
// usual.
TEST(FrameReceiver, AFailingHandlerEndsThePassWithItsWord)
{
    Recorder r;
    r.receiver.setHandler(QStringLiteral("NOX_LIST"), [](const Frame &) { throw std::runtime_error("bad list"); });
    r.receiver.receive(frame("NOX_TEXT", QStringLiteral("a")) + frame("NOX_LIST", QStringLiteral("b")) +
                       frame("NOX_TEXT", QStringLiteral("c")));
    EXPECT_EQ(r.got, QStringList({QStringLiteral("NOX_TEXT|a")}));
    EXPECT_EQ(r.status, QStringList({QStringLiteral("NoxTalk: Error Receiving Data -NOX_LIST-\r\n")}));
    r.receiver.receive(frame("NOX_TEXT", QStringLiteral("d")));
    EXPECT_EQ(r.got.last(), QStringLiteral("NOX_TEXT|d"));
}

TEST(ChatClient, BuiltInWordsAndThePromptGate)
{
    QStringList status, discussion;
    SetStatusSink([&](const QString &s) { status << s; });
    SetDiscussionSink([&](const QString &s) { discussion << s; });
    // These flags are globals shared by the whole program, so they are set to a known state before
    // the client sees anything.
    PromptBusy = 0;
    TransferAbort = TransferConfirmed = 0;
    {
        ChatClient client;
        QStringList requests;
        // The handler only notes mode and payload and never touches PromptBusy, so the 1 found
        // below was set by the client itself before or after passing the request on.
        client.setRequestHandler([&](int mode, const QString &p) { requests << QString::number(mode) + p; });
        QString pictureWord;
        client.setHandler(QStringLiteral("NOX_UPIC"), [&](const Frame &f) { pictureWord = f.word + f.payload.left(10); });

        // One arrival runs through several built-in words. NOX_PQRY is passed on as mode 0 and
        // raises PromptBusy, so the NOX_QFIL behind it is dropped and not queued.
        client.IPPort1_DataIn(frame("NOX_SYST", QStringLiteral("bob's System - Ready.")) +
                                  frame("NOX_TEXT", QStringLiteral("bob: hi\r\n")) + frame("NOX_AFIL", QString()) +
                                  frame("NOX_PQRY", QStringLiteral("inv1")) + frame("NOX_QFIL", QStringLiteral("offer")) +
                                  frame("NOX_USUC", QStringLiteral("x")) + frame("NOX_ZZZZ", QStringLiteral("x")) +
                                  BuildPictureFrame(QStringLiteral("NOX_UPIC"), QStringLiteral("~!BM")),
                              false);
        EXPECT_EQ(status, QStringList({QStringLiteral("NoxTalk: bob's System - Ready."),
                                       QStringLiteral("NoxTalk: Transfer Aborted!\r\n")}));
        EXPECT_EQ(discussion, QStringList({QStringLiteral("bob: hi\r\n")}));
        EXPECT_EQ(TransferAbort, 1);
        EXPECT_EQ(requests, QStringList({QStringLiteral("0inv1")})) << "the file offer met a busy prompt";
        EXPECT_EQ(PromptBusy, 1);
        // The handler gets the length field as the start of its payload: 22 + 10 + 4 + 4 = 40 for
        // this frame.
        EXPECT_EQ(pictureWord, QStringLiteral("NOX_UPIC0000000040"));
        EXPECT_EQ(ChatClient::AcceptedWords().size(), 31);

        // Nothing here closes a prompt, so the gate is opened by hand; the same kind of offer then
        // gets through as mode 1.
        PromptBusy = 0;
        client.IPPort1_DataIn(frame("NOX_QFIL", QStringLiteral("offer2")), false);
        EXPECT_EQ(requests.last(), QStringLiteral("1offer2"));
    }
    PromptBusy = 0;
    TransferAbort = 0;
    // The sinks refer to the local lists above and would outlive them, so they have to be removed
    // before the test returns.
    SetStatusSink({});
    SetDiscussionSink({});
}
