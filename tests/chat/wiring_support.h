#pragma once
// Helpers for driving the main window through commands that wait inside their handler (the
// file transfer's sender, modal dialogs): the test's own steps then run from the event loop.
#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <functional>

#include "chat/RoomForm.h"
#include "chat/core/PeerTransfer.h"
#include "shared/FileDialog.h"
#include "shared/core/SessionProfile.h"
#include "users_test_support.h"

namespace nox::testing {

// Runs steps in order from the event loop: each step's action runs once, as soon as its condition
// holds (and the action before it has started). Used where a command under test waits in a nested loop the test cannot leave.
class StepRunner : public QObject {
public:
    explicit StepRunner(QObject *parent = nullptr) : QObject(parent)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            // A timer's slot is not entered again while it runs, so an action that waits in a
            // nested loop runs from a timer of its own and the later steps still come.
            if (busy || next >= steps.size() || !steps[next].first())
                return;
            const auto action = steps[next].second;
            ++next;
            busy = true;
            QTimer::singleShot(0, this, [this, action] {
                busy = false;
                action();
            });
        });
        timer.start();
    }
    void then(std::function<bool()> when, std::function<void()> action)
    {
        steps.append({std::move(when), std::move(action)});
    }
    bool finished() const { return next >= steps.size(); }

    QTimer timer;
    QList<std::pair<std::function<bool()>, std::function<void()>>> steps;
    qsizetype next = 0;
    bool busy = false;
};

// The next visible file dialog gets this name in the folder it opened in and OK, or Cancel for
// "". The folder it opened in is kept in *folder.
inline void AnswerNextFileDialog(QObject *owner, const QString &name, QString *folder = nullptr,
                                 QString *caption = nullptr)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, folder, caption] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<frmform *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            if (folder)
                *folder = FileDialogFolder;
            if (caption)
                *caption = dlg->windowTitle();
            if (name.isEmpty()) {
                dlg->cmdCancel->click();
            } else {
                dlg->txtFileName->setText(name);
                dlg->cmdOk->click();
            }
            return;
        }
    });
    timer->start();
}

// A free TCP port on 127.0.0.1 (for the transfer's data port).
inline int FreeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A host's profile reply for a user with this e-mail address.
inline QString ProfileReplyFor(const QString &user, const QString &email)
{
    SessionProfile p;
    p.UserName = user;
    p.Email = email;
    p.City = QStringLiteral("Bergen");
    return ProfileFieldText(p, false);
}

// The main window as the program makes it (no set-up called by the test), its chat socket on a
// recording host on 127.0.0.1.
class WiringFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeCompleteProfile(); // user "alice"
        UnloadRoomWindows();    // none left from an earlier test
        UnloadProfileWindow();
        PromptBusy = 0;
        TransferActive = 0;
        PictureReady = 0;
        ProfileForTransfer = 0;
        ProfileTransferUser.clear();
        QueryFormMode = 0;
        for (auto &r : ConnectionTable)
            r = SessionProfile{};
        start();
        ASSERT_TRUE(form);
    }
    void TearDown() override
    {
        if (PeerTransfer *t = TheTransfer(); t->TransferActive()) {
            t->Cancel();
            WaitUntil([t] { return !t->TransferActive(); }, 3);
        }
        UnloadRoomWindows();
        UnloadProfileWindow();
        PromptBusy = 0;
        TransferActive = 0;
        PictureReady = 0;
        FileDialogFolder.clear();
        for (auto &r : ConnectionTable)
            r = SessionProfile{};
        MainWindowFixture::TearDown();
    }

    void connectChat()
    {
        form->IPPort1->setRemotePort(host.port());
        form->IPPort1->setRemoteHost(QStringLiteral("127.0.0.1"));
        form->IPPort1->setConnected(true);
        ASSERT_TRUE(WaitUntil([this] { return form->IPPort1->isEstablished() && host.socket; }, 3));
    }
    void feed(const QString &word, const QString &payload) { form->chatClient().receive(BuildFrame(word, payload)); }
    void selectRows(const QList<int> &rows)
    {
        form->ListUsers->clearSelection();
        for (int r : rows)
            form->ListUsers->item(r)->setSelected(true);
        if (!rows.isEmpty())
            form->ListUsers->setCurrentRow(rows.first(), QItemSelectionModel::NoUpdate);
    }
    static int loadedRoomWindows()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<RoomForm *>(w))
                ++n;
        return n;
    }

    RecordingHost host;
};

} // namespace nox::testing
