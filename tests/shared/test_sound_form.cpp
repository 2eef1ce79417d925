// The sound settings dialog, driven offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/sound.h"
#include "shared/SoundEvents.h"
#include "shared/SoundForm.h"
#include "shared/core/Globals.h"
#include "shared/core/SoundConfig.h"

using namespace nox;

namespace {
// Every test starts from a freshly written default settings file, whose bytes are kept in
// original. Comparing the file with them later shows whether the dialog wrote anything.
class SoundFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        SoundTable = QStringList(1);
        SoundsEnabled = 1;
        previous = SetSoundPlayer(std::make_unique<RecordingSoundPlayer>());
        // Runs after BaseFolder is set, because the settings file and the default paths are both
        // built from it.
        LoadSoundConfig(); // the defaults
        original = readCfg();
    }
    void TearDown() override
    {
        SetSoundPlayer(std::move(previous));
        BaseFolder.clear();
        SoundTable = QStringList(1);
        SoundsEnabled = 1;
    }
    RecordingSoundPlayer &player() { return static_cast<RecordingSoundPlayer &>(Sound()); }
    QByteArray readCfg()
    {
        QFile f(BaseFolder + "nxefiles/noxtalk.cfg");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Clicks the middle of the row as a user would, so the form's own selection handling runs.
    // Events count from 1 and rows from 0, hence the minus one. The tests show the form before
    // calling this.
    void select(SoundForm &form, int event)
    {
        QListWidgetItem *item = form.List1->item(event - 1);
        const QRect r = form.List1->visualItemRect(item);
        QTest::mouseClick(form.List1->viewport(), Qt::LeftButton, {}, r.center());
    }

    QTemporaryDir dir;
    std::unique_ptr<SoundPlayer> previous;
    QByteArray original;
};
} // namespace

TEST_F(SoundFormTest, OpensWithTheTenLabelsTheFirstEventAndTheSwitch)
{
    // Set before the form is built, which takes the check box state from it.
    SoundsEnabled = 0;
    SoundForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "NoxConference Sounds");
    ASSERT_EQ(form.List1->count(), 10);
    // Row 3 is event 4.
    EXPECT_EQ(form.List1->item(3)->text(), "Private Room Locked...");
    EXPECT_EQ(form.selectedEvent(), 1);
    EXPECT_EQ(form.TextSoundFile->text(), BaseFolder + "trainw.wav");
    EXPECT_FALSE(form.CheckSound->isChecked());
    select(form, 8);
    EXPECT_EQ(form.TextSoundFile->text(), BaseFolder + "camra.wav");
}

TEST_F(SoundFormTest, AcceptStoresTheTrimmedPathAtOnceAndWritesNothing)
{
    SoundForm form;
    form.show();
    select(form, 4);
    form.TextSoundFile->setText("  /sounds/locked.wav  ");
    QTest::mouseClick(form.ComAccept, Qt::LeftButton);
    EXPECT_EQ(SoundTable[4], "/sounds/locked.wav");
    // Accepting also clears the selection and the box, so a second click on Accept has no event to
    // store to.
    EXPECT_EQ(form.selectedEvent(), 0);
    EXPECT_EQ(form.TextSoundFile->text(), "");
    EXPECT_EQ(player().beeps, 0);
    EXPECT_EQ(readCfg(), original);
    // The new path plays at once, although the file still holds the old one.
    PlaySoundEvent(4);
    EXPECT_EQ(player().played, QStringList({"/sounds/locked.wav"}));

    // Nothing selected now, and an empty box: each only beeps.
    form.TextSoundFile->setText("/x.wav");
    // First beep: there is a path but no selected event.
    QTest::mouseClick(form.ComAccept, Qt::LeftButton);
    select(form, 2);
    form.TextSoundFile->setText("   ");
    // Second beep: event 2 is selected, but the text is empty once trimmed, so its default path
    // stays.
    QTest::mouseClick(form.ComAccept, Qt::LeftButton);
    EXPECT_EQ(player().beeps, 2);
    EXPECT_EQ(SoundTable[2], BaseFolder + "dogbrk.wav");
}

TEST_F(SoundFormTest, CloseWritesTableAndSwitchTheCloseBoxDoesNot)
{
    {
        SoundForm form;
        form.show();
        select(form, 4);
        form.TextSoundFile->setText("/a.wav");
        QTest::mouseClick(form.ComAccept, Qt::LeftButton);
        // Unticking changes only the check box; SoundsEnabled is still 1 after the form is closed
        // this way.
        form.CheckSound->setChecked(false);
        form.close(); // the close box
    }
    EXPECT_EQ(readCfg(), original);
    EXPECT_EQ(SoundsEnabled, 1);
    EXPECT_EQ(SoundTable[4], "/a.wav") << "accepted paths stay for this run";

    SoundForm form;
    form.show();
    // A new form reads the switch again, so the tick dropped with the first form is back.
    EXPECT_TRUE(form.CheckSound->isChecked());
    form.CheckSound->setChecked(false);
    QTest::mouseClick(form.ComClose, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SoundsEnabled, 0);
    QByteArray expected = original;
    // alarm.wav is the default of event 4 alone, so this replaces one line. A name such as
    // dogbrk.wav, used by events 2 and 10, would change two.
    expected.replace(BaseFolder.toUtf8() + "alarm.wav", "/a.wav");
    // The header is part of the search text so that only the state line can match.
    expected.replace("[Sound_State]\r\n 1", "[Sound_State]\r\n 0");
    EXPECT_EQ(readCfg(), expected);
}

TEST_F(SoundFormTest, AuditionPlaysTheBoxWhateverTheSwitch)
{
    SoundsEnabled = 0;
    SoundForm form;
    form.show();
    form.TextSoundFile->setText("/try me.wav");
    QTest::mouseClick(form.ComPlay, Qt::LeftButton);
    EXPECT_EQ(player().played, QStringList({"/try me.wav"}));

    // A default sound the data folder lacks is auditioned from beside the program, as it plays.
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    ProgramFolderOverride = program.path();
    QFile wave(program.path() + "/camra.wav");
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    wave.write("RIFF\x24\0\0\0WAVEfmt ");
    wave.close();
    form.TextSoundFile->setText(BaseFolder + "camra.wav");
    QTest::mouseClick(form.ComPlay, Qt::LeftButton);
    ProgramFolderOverride.clear();
    EXPECT_EQ(player().played.value(1), program.path() + "/camra.wav");
}
