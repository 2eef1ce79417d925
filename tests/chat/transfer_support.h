/*
 * Runs a whole file transfer between two endpoints and records each frame they send, in order. A
 * asks for a profile, offers the file with NOX_QFIL and waits for NOX_OFIL; its NOX_SFIL makes B
 * receive, and B reports the end with NOX_EFIL, while NOX_AFIL from either side aborts. Only these
 * words pass through the relay: the file's bytes go directly from A to B over the data port. A
 * test sets the prompt and any hooks before it starts a transfer, then runs the event loop, since
 * nothing is delivered without it. The fixture changes program-wide settings, so two such tests
 * cannot run at once in one process.
 */
#pragma once
// Two transfer endpoints in one process: A sends, B receives, on 127.0.0.1 with a free data port.
// Their chat frames pass through a small relay that stands in for the chat host: frames are
// delivered as posted calls (as a socket would deliver them), the host's answer to a profile
// request is scripted, and B's prompt answers offers by a policy the test sets.
#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "chat/TransferForm.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/PeerTransfer.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox::test {

// Listening on port 0 makes the system pick an unused port. The probe closes when the function
// returns, which leaves the number for B to listen on.
inline int freeTransferPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The same size and seed give the same bytes on each run, so a failing comparison can be repeated.
// A size of 0 gives an empty array.
inline QByteArray randomBytes(qint64 n, quint32 seed = 7)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(g.generate() & 0xff);
    return b;
}

// True only if the file opened and took all the bytes. The folder must already exist, and earlier
// content is dropped.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, just as an empty file does.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SentFrame {
    QString word;
    QString payload;
};

// A frame is a tag, the word, two separating characters, the payload and four closing characters.
// With an 8-letter word such as NOX_PROF, the payload starts 10 characters after the tag, and a
// frame 19 characters longer than the tag holds a payload of 5.
inline SentFrame splitFrame(const QString &frame)
{
    return {frame.mid(TagLength, WordLength), frame.mid(TagLength + WordLength + 2,
                                                       frame.size() - TagLength - WordLength - 2 - 4)};
}

class TransferPair : public ::testing::Test {
protected:
    QTemporaryDir base;
    QTemporaryDir outside; // where A keeps the files it sends
    std::unique_ptr<PeerTransfer> A = std::make_unique<PeerTransfer>();
    std::unique_ptr<PeerTransfer> B = std::make_unique<PeerTransfer>();
    int port = 0;

    QList<SentFrame> fromA, fromB;
    QStringList messagesA, messagesB, discussion, status;
    // B's prompt: the target for an offer ("" declines); unset = no answer at all.
    std::function<QString(const FileOffer &)> prompt;
    // The host's answer to A's profile request (payload of "NOX_PROF"); "" = none.
    std::function<QString(const QString &requested)> profileReply = [](const QString &name) {
        return name + "~!~!" + name.toLower() + "@example.invalid~!Ann~!~!~!~!~!~!~!~!~!~!~!1~!~!";
    };
    QString lookedUpEmail;
    // B's look-up of the offerer: the e-mail address it asked for and the address it is given.
    QString senderLookedUp;
    QString senderAddress = "127.0.0.1";
    // Setting one to false loses the frames on their way to that side. They are still recorded as
    // sent, and profile requests are still answered, since those go to the host.
    bool deliverToA = true, deliverToB = true;

    int16_t savedTimeout = 0;

    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        // The closing slash is needed because paths are made by plain joining: downloadPath("x")
        // is BaseFolder followed by "download/x".
        BaseFolder = base.path() + "/";
        savedTimeout = SendTimeout;
        SendTimeout = 2;
        TransferSendBuffer = 2048;
        SetDiscussionSink([this](const QString &t) { discussion << t; });
        SetStatusSink([this](const QString &t) { status << t; });
        port = freeTransferPort();

        A->settings().ownUserName = "Ann";
        // A connects to the same port that B listens on below; with different numbers the data
        // connection would not come about.
        A->settings().remotePort = port;
        A->settings().startPauseSeconds = 0.05;
        A->settings().answerSeconds = 5;
        B->settings().ownUserName = "Bob";
        B->settings().listenPort = port;
        B->settings().listenAddress = "127.0.0.1";

        TransferHooks &ha = A->hooks();
        ha.sendFrame = [this](const QString &f) { routeFromA(f); };
        ha.lookUpAddress = [this](const QString &email, QString *address) {
            lookedUpEmail = email;
            *address = "127.0.0.1";
            return QString();
        };
        ha.nameServerBusy = [] { return false; };
        ha.messageBox = [this](const QString &t) { messagesA << t; };
        TransferHooks &hb = B->hooks();
        hb.sendFrame = [this](const QString &f) { routeFromB(f); };
        hb.lookUpAddress = [this](const QString &email, QString *address) {
            senderLookedUp = email;
            *address = senderAddress;
            return QString();
        };
        hb.messageBox = [this](const QString &t) { messagesB << t; };
    }

    void TearDown() override
    {
        // The endpoints go first, while the sinks and the members their hooks write to still
        // exist. Destroying B also discards the calls still queued on it.
        A.reset();
        B.reset();
        SetDiscussionSink({});
        SetStatusSink({});
        SendTimeout = savedTimeout;
        BaseFolder.clear();
    }

    template <typename F>
    void post(F f)
    {
        // B is the context for the calls meant for A as well, so all frames share one queue and
        // arrive in the order they were sent. A test that destroys B therefore stops the
        // deliveries to A too.
        QMetaObject::invokeMethod(B.get(), std::move(f), Qt::QueuedConnection);
    }

    void routeFromA(const QString &frame)
    {
        const SentFrame f = splitFrame(frame);
        fromA << f;
        // This request is for the host and not for B, so it is handled before deliverToB is looked
        // at.
        if (f.word == "NOX_PROF") {
            const QString reply = profileReply ? profileReply(f.payload) : QString();
            if (!reply.isEmpty())
                post([this, reply] { A->HandleProfileReply(reply); });
            return;
        }
        if (!deliverToB)
            return;
        post([this, f] {
            if (f.word == "NOX_QFIL") {
                // A busy B refuses the offer by itself and its prompt is not asked. Without a
                // prompt the offer stays unanswered, which leaves A waiting.
                if (B->RefuseOfferWhileBusy(f.payload) || !prompt)
                    return;
                const FileOffer offer = ParseFileOffer(f.payload);
                const QString target = prompt(offer);
                // An empty target declines the offer; any other text accepts it and becomes the
                // path the file is saved to.
                AnswerFileOffer(B.get(), f.payload, !target.isEmpty(), [target] { return target; });
            } else if (f.word == "NOX_SFIL") {
                B->HandleStartFile(f.payload);
            } else if (f.word == "NOX_AFIL") {
                B->HandleAbortFile(f.payload);
            }
        });
    }

    void routeFromB(const QString &frame)
    {
        const SentFrame f = splitFrame(frame);
        fromB << f;
        if (f.word == "NOX_PROF") {
            const QString reply = profileReply ? profileReply(f.payload) : QString();
            if (!reply.isEmpty())
                post([this, reply] { B->HandleProfileReply(reply); });
            return;
        }
        if (!deliverToA)
            return;
        post([this, f] {
            if (f.word == "NOX_OFIL")
                A->HandleFileAnswer(f.payload);
            else if (f.word == "NOX_EFIL")
                A->HandleEndFile(f.payload);
            else if (f.word == "NOX_AFIL")
                A->HandleAbortFile(f.payload);
        });
    }

    QString downloadPath(const QString &name) const { return BaseFolder + "download/" + name; }

    QString acceptInto(const QString &name)
    {
        // The prompt set here accepts all later offers into this one path, whatever name they
        // carry. The path is returned for checking the received file.
        const QString target = downloadPath(name);
        prompt = [target](const FileOffer &) { return target; };
        return target;
    }

    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = outside.path() + "/" + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    bool discussionHas(const QString &text) const
    {
        // Part of a line is enough for a match, so a test need not repeat the whole message.
        for (const QString &d : discussion)
            if (d.contains(text))
                return true;
        return false;
    }

    QStringList wordsFrom(const QList<SentFrame> &frames) const
    {
        QStringList w;
        for (const SentFrame &f : frames)
            w << f.word;
        return w;
    }

    // B has accepted an offer from `offerer` and received the matching start word.
    void startReceivingDirectly(const QString &offerer, const QString &name, qint64 size, const QString &target)
    {
        // Receiver, offerer, name and size, as in "Bob~!Ann~!x.bin~!5~!". The offer and the start
        // word use the same text, so the start matches what was accepted.
        const QString payload = "Bob~!" + offerer + "~!" + name + "~!" + QString::number(size) + "~!";
        // Accepting has to come before the start word. A failed assertion ends only this helper,
        // so a caller that depends on it has to check for the failure itself.
        ASSERT_TRUE(B->AcceptOffer(ParseFileOffer(payload), target));
        ASSERT_TRUE(B->HandleStartFile(payload));
    }
};

} // namespace nox::test
