// The sound player seam and the device player's handling of the files it is given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSoundEffect>
#include <QTemporaryDir>

#include "platform/sound.h"

using namespace nox;

TEST(SoundPlayer, ShorthandsGoToTheInstalledPlayerAndTheOldOneComesBack)
{
    SoundPlayer *device = &Sound();
    auto fake = std::make_unique<RecordingSoundPlayer>();
    // The raw pointer stays usable after the move: the installed player owns the object first, and
    // then the "back" pointer holds it until the test ends.
    RecordingSoundPlayer *rec = fake.get();
    auto previous = SetSoundPlayer(std::move(fake));
    EXPECT_EQ(previous.get(), device);
    PlayWave("/x/one.wav");
    Beep();
    Sound().play("/x/two.wav");
    EXPECT_EQ(rec->played, QStringList({"/x/one.wav", "/x/two.wav"}));
    EXPECT_EQ(rec->beeps, 1);
    // Puts the device player back, so later tests do not meet the recording one, and checks that
    // the swap hands out the player it replaces.
    auto back = SetSoundPlayer(std::move(previous));
    EXPECT_EQ(back.get(), rec);
    EXPECT_EQ(&Sound(), device);
}

TEST(SoundPlayer, DevicePlayerKeepsAtMostOneSoundAndNoneForFilesItCannotPlay)
{
    // Counts the effects directly under the application object. Pending deferred deletes are
    // carried out first, since an effect released with deleteLater would otherwise still be
    // counted.
    auto effects = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qApp->findChildren<QSoundEffect *>(Qt::FindDirectChildrenOnly).size();
    };
    QTemporaryDir dir;
    SoundPlayer &p = Sound();
    p.play(dir.path() + "/missing.wav");
    p.play(dir.path()); // a folder
    p.play(QString());
    EXPECT_EQ(effects(), 0);
    const QString wav = QStringLiteral(NOX_BINARY_DIR) + "/app/notify2.wav";
    for (int i = 0; i < 5; ++i)
        p.play(wav); // each request replaces the one before
    EXPECT_LE(effects(), 1);
    p.play(dir.path() + "/missing.wav"); // stops what plays, plays nothing
    EXPECT_EQ(effects(), 0);
}
