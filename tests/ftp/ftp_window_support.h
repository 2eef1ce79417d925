#pragma once
// A fixture for the FTP window: a fresh data folder (with a profile), an in-memory credential
// store, scripted message boxes and prompts, and the globals put back afterwards.
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "ftp/FtpClientForm.h"
#include "platform/core/credentials.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox::test {

class FtpWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved ahead of the first assertion, because TearDown runs even after a fatal failure
        // here and writes these values back.
        m_cwd = QDir::currentPath();
        m_base = BaseFolder;
        m_profile = OwnProfile;
        m_viewers = ViewerTable;
        m_viewerCount = ViewerCount;
        ASSERT_TRUE(data.isValid());
        BaseFolder = data.path() + u'/';
        for (const char *f : {"nxefiles", "ftpfiles", "download"})
            QDir().mkpath(BaseFolder + QLatin1String(f));
        m_store = SetCredentialStore(std::make_unique<MemoryCredentialStore>());
        ASSERT_TRUE(LoadOwnProfileAtStartup());
        UpdateOwnProfile([](SessionProfile &p) { p.Email = QStringLiteral("tester@example.org"); });
        FtpLocalMask = FtpRemoteMask = QStringLiteral("*.*");
        msg = std::make_unique<MsgBoxScript>();
        auto player = std::make_unique<RecordingSoundPlayer>();
        // The raw pointer is taken before ownership moves away, and holds only until TearDown
        // swaps the player out.
        sounds = player.get();
        m_player = SetSoundPlayer(std::move(player));
        m_soundTable = SoundTable;
        // One empty entry fills index 0, so event1.wav sits at index 1 and event10.wav at index
        // 10.
        SoundTable = QStringList(1);
        for (int i = 1; i <= 10; ++i)
            SoundTable.append(QStringLiteral("event%1.wav").arg(i));
    }
    void TearDown() override
    {
        // The QPointer is null if the window has already been deleted, so it is not deleted twice.
        if (form) {
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            delete form.data();
        }
        msg.reset();
        SetSoundPlayer(std::move(m_player));
        SoundTable = m_soundTable;
        SetCredentialStore(std::move(m_store));
        QDir::setCurrent(m_cwd);
        BaseFolder = m_base;
        OwnProfile = m_profile;
        ViewerTable = m_viewers;
        ViewerCount = m_viewerCount;
        // SetUp keeps no copy of the masks and flags, so they go back to fixed values.
        FtpLocalMask = FtpRemoteMask = QStringLiteral("*.*");
        FtpClientFormOpen = false;
        SuppressEvents = false;
        SetBusy(false);
    }

    FtpClientForm *open()
    {
        form = new FtpClientForm;
        form->askText = [this](int mode) {
            asked.append(mode);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        form->show();
        return form;
    }
    // The window's commands start their server work and return; this waits for its end.
    bool settled(double seconds = 60)
    {
        return WaitUntil([&] { return !form || !form->isWorking(); }, seconds);
    }
    // The texts of a list, in order.
    static QStringList texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    // Selects these items as clicks would (the window's buttons follow the selection).
    void select(QListWidget *list, const QStringList &names)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (names.contains(list->item(i)->text()))
                list->setCurrentRow(i, QItemSelectionModel::Select);
        if (form)
            form->UpdateButtons();
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MsgBoxCall &c : msg->calls())
            out.append(c.text);
        return out;
    }

    QTemporaryDir data;
    QPointer<FtpClientForm> form;
    std::unique_ptr<MsgBoxScript> msg;
    QStringList answers; // prompt answers, in order
    QList<int> asked;    // prompt modes asked
    RecordingSoundPlayer *sounds = nullptr;

private:
    QString m_cwd, m_base;
    SessionProfile m_profile;
    QList<ViewerEntry> m_viewers;
    int m_viewerCount = 0;
    std::unique_ptr<CredentialStore> m_store;
    std::unique_ptr<SoundPlayer> m_player;
    QStringList m_soundTable;
};

} // namespace nox::test
