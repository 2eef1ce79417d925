#pragma once
// A fixture that runs the real main window offscreen on a fresh data folder: an in-memory
// credential store, a recording sound player, message boxes answered from a script, and an end of
// the program that only records that it came.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <ostream>

#include "chat/NoxForm.h"
#include "host/NoxCForm.h"
#include "platform/core/basic.h"
#include "platform/core/credentials.h"
#include "platform/core/textfiles.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/twips.h"
#include "platform/sound.h"
#include "shared/ContextHelp.h"
#include "shared/core/DataFolder.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"
#include "shared/core/ProfileFile.h"

// Lets failure messages stream Qt strings.
inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }

namespace nox::testing {

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        BaseFolder = QDir(tmp.path()).absolutePath() + u'/';
        ProgramFolderOverride = QDir(tmp.path()).absolutePath();
        previousStore = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
        auto player = std::make_unique<RecordingSoundPlayer>();
        sounds = player.get();
        previousPlayer = SetSoundPlayer(std::move(player));
        previousEnd = SetEndProgramHook([this] { ++programEnds; });
        SetShuttingDown(false);
        MainWindowActivated = false;
        MainWindowClosing = false;
        HelpTipShown = 0;
        HelpDragActive = false;
        SplitterDragging = false;
        HelpTopic = 0;
        HelpTopicShown = 0;
        SystemBackColor = -1;
        SystemForeColor = -1;
        RoomSlots.fill(0);
        BrowserPath.clear();
        OwnProfile = SessionProfile{};
        SetBusy(false);
    }

    void TearDown() override
    {
        CloseLittleForm();
        delete form.data();
        UnloadHostWindow();
        // Deferred deletions of the closed windows.
        YieldOnce();
        SetEndProgramHook(previousEnd);
        SetSoundPlayer(std::move(previousPlayer));
        SetCredentialStore(std::move(previousStore));
        ProgramFolderOverride.clear();
        BaseFolder.clear();
        MainWindowActivated = false;
        MainWindowClosing = false;
        SetShuttingDown(false);
    }

    // Creates the main window, shows it and waits for its first activation to finish.
    NoxForm *start()
    {
        form = new NoxForm;
        form->show();
        EXPECT_TRUE(WaitUntil([this] { return MainWindowActivated && !IsBusy(); }, 5));
        return form;
    }

    // Closes the window through its close box; true when it went.
    bool closeWindow()
    {
        QPointer<NoxForm> f = form;
        const bool closed = f->close();
        if (closed)
            WaitUntil([&f] { return f.isNull(); }, 2);
        return closed;
    }

    QString path(const QString &relative) const { return BaseFolder + relative; }

    // A profile that has everything a logon needs, so no welcome question comes.
    void writeCompleteProfile()
    {
        ASSERT_TRUE(QDir().mkpath(path("nxefiles")));
        ASSERT_TRUE(LoadOwnProfileAtStartup());
        ASSERT_TRUE(UpdateOwnProfile([](SessionProfile &p) {
            p.UserName = QStringLiteral("alice");
            p.Password = QStringLiteral("secret");
            p.Email = QStringLiteral("alice@example.invalid");
        }));
        OwnProfile = SessionProfile{};
    }

    QTemporaryDir tmp;
    QPointer<NoxForm> form;
    RecordingSoundPlayer *sounds = nullptr;
    int programEnds = 0;
    MsgBoxScript boxes;

private:
    std::unique_ptr<CredentialStore> previousStore;
    std::unique_ptr<SoundPlayer> previousPlayer;
    std::function<void()> previousEnd;
};

} // namespace nox::testing
