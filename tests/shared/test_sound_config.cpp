// The sound table's settings file and PlaySoundEvent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/cursor.h"
#include "platform/sound.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"
#include "shared/core/SoundConfig.h"

using namespace nox;

namespace {

class SoundConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        BaseFolder = dir.path() + "/";
        QDir().mkpath(BaseFolder + "nxefiles");
        SoundTable = QStringList(1);
        SoundsEnabled = 1;
        previous = SetSoundPlayer(std::make_unique<RecordingSoundPlayer>());
    }
    void TearDown() override
    {
        SetSoundPlayer(std::move(previous));
        BaseFolder.clear();
        ProgramFolderOverride.clear();
        SoundTable = QStringList(1);
        SoundsEnabled = 1;
    }
    RecordingSoundPlayer &player() { return static_cast<RecordingSoundPlayer &>(Sound()); }
    QString cfg() const { return BaseFolder + "nxefiles/noxtalk.cfg"; }
    void writeCfg(const QByteArray &bytes)
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readCfg()
    {
        QFile f(cfg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QByteArray defaultsBytes(const char *state)
    {
        const QByteArray base = BaseFolder.toUtf8();
        QByteArray b = "[Sound_Paths]\r\n";
        for (const char *n : {"trainw.wav", "dogbrk.wav", "ringin.wav", "alarm.wav", "sldwst.wav", "doorbl.wav",
                              "harp.wav", "camra.wav", "sinkdr.wav", "dogbrk.wav"})
            b += base + n + "\r\n";
        b += "\r\n[Sound_State]\r\n";
        b += state;
        b += "\r\n\r\n";
        return b;
    }

    QTemporaryDir dir;
    std::unique_ptr<SoundPlayer> previous;
};

} // namespace

TEST_F(SoundConfigTest, FirstStartWritesTheDefaultsAndSecondStartKeepsSoundsOn)
{
    ASSERT_FALSE(QFile::exists(cfg()));
    SoundsEnabled = 0; // whatever it was, an empty file means sounds on
    LoadSoundConfig();
    EXPECT_EQ(readCfg(), defaultsBytes(" 1"));
    ASSERT_EQ(SoundTable.size(), 11);
    EXPECT_EQ(SoundTable[1], BaseFolder + "trainw.wav");
    EXPECT_EQ(SoundTable[10], BaseFolder + "dogbrk.wav");
    EXPECT_EQ(SoundsEnabled, 1);

    // The second start begins from cleared memory with the switch off, so the 1 and the ten paths
    // expected below have to come from the file.
    SoundTable = QStringList(1);
    SoundsEnabled = 0;
    LoadSoundConfig();
    EXPECT_EQ(SoundsEnabled, 1);
    EXPECT_EQ(SoundTable.size(), 11);
    EXPECT_EQ(readCfg(), defaultsBytes(" 1"));
}

TEST_F(SoundConfigTest, ReadingRules)
{
    struct Case {
        const char *name;
        QByteArray file;
        QStringList table; // entries 1..
        int16_t enabled;
    };
    // The header cases show that a line belongs to the last header above it, matched exactly. In
    // the second case both paths are dropped under the lower-case header, yet the state section
    // after it still counts.
    const QList<Case> cases = {
        {"state zero", "[Sound_Paths]\r\n/a.wav\r\n\r\n[Sound_State]\r\n 0\r\n\r\n", {"/a.wav"}, 0},
        {"lower-case header ignored", "[sound_paths]\r\n/a.wav\r\n/b.wav\r\n[Sound_State]\r\n 1\r\n", {}, 1},
        {"trailing blanks kept, blank lines skipped", "[Sound_Paths]\r\n/a.wav  \r\n   \r\n\r\n/b c.wav\r\n", {"/a.wav  ", "/b c.wav"}, 1},
        {"lines before any section ignored", "/x.wav\r\n[Sound_Paths]\r\n/a.wav\r\n", {"/a.wav"}, 1},
        {"unknown section ignored", "[Other]\r\n/x.wav\r\n[Sound_Paths]\r\n/a.wav\r\n", {"/a.wav"}, 1},
        {"section compared with its trailing blank", "[Sound_Paths] \r\n/a.wav\r\n", {}, 1},
        {"state without a number is 0", "[Sound_State]\r\nyes\r\n", {}, 0},
        {"state reads its leading number", "[Sound_State]\r\n  -1 on\r\n", {}, -1},
        {"LF and CR line ends", "[Sound_Paths]\n/a.wav\r/b.wav\n", {"/a.wav", "/b.wav"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeCfg(c.file);
        // The switch is reset so that a 0 or -1 from one case cannot reach the next. The table is
        // left alone on purpose: the second case follows one that loaded /a.wav and expects no
        // entries, so loading must also discard the old ones.
        SoundsEnabled = 1;
        LoadSoundConfig();
        EXPECT_EQ(SoundTable.mid(1), c.table);
        EXPECT_EQ(SoundTable.value(0), QString());
        EXPECT_EQ(SoundsEnabled, c.enabled);
        EXPECT_EQ(readCfg(), c.file) << "reading never rewrites the file";
    }
}

TEST_F(SoundConfigTest, ApplySoundConfigLineUnderEachSection)
{
    // The path is appended with its leading blank, so it lands at index 1 untrimmed.
    ApplySoundConfigLine(" /p.wav", "[Sound_Paths]");
    ApplySoundConfigLine("7", "[Sound_State]");
    // The blank before the closing bracket makes this a different section name, so the line
    // changes neither the table nor the 7 set just before.
    ApplySoundConfigLine("/q.wav", "[Sound_State ]");
    EXPECT_EQ(SoundTable, QStringList({"", " /p.wav"}));
    EXPECT_EQ(SoundsEnabled, 7);
}

TEST_F(SoundConfigTest, TwelveEntriesAndTrailingBlanksAreWrittenBackExactly)
{
    QByteArray file = "[Sound_Paths]\r\n";
    // Entry 3 ends in two blanks, which must survive both the load and the save.
    for (int i = 1; i <= 12; ++i)
        file += "/s/e" + QByteArray::number(i) + ".wav" + (i == 3 ? "  " : "") + "\r\n";
    file += "\r\n[Sound_State]\r\n 0\r\n\r\n";
    writeCfg(file);
    LoadSoundConfig();
    // Twelve paths plus the filler at index 0.
    ASSERT_EQ(SoundTable.size(), 13);
    EXPECT_EQ(SoundTable[3], "/s/e3.wav  ");
    ASSERT_TRUE(SaveSoundConfig());
    EXPECT_EQ(readCfg(), file);

    // Events past the ten are kept but never played.
    SoundsEnabled = 1;
    // Sounds are on and entries 11 and 12 hold paths, so the silence comes from the event range, 1
    // to 10, and not from an empty entry.
    PlaySoundEvent(11);
    PlaySoundEvent(12);
    PlaySoundEvent(0);
    EXPECT_TRUE(player().played.isEmpty());
    PlaySoundEvent(10);
    EXPECT_EQ(player().played, QStringList({"/s/e10.wav"}));
}

TEST_F(SoundConfigTest, GapInTheTableIsWrittenAsTheEventsDefaultSoEveryLaterEventKeepsItsPath)
{
    writeCfg("[Sound_Paths]\r\n/a.wav\r\n/b.wav\r\n\r\n[Sound_State]\r\n 1\r\n\r\n");
    LoadSoundConfig();
    // The table grows from size 3 to 6 to make room for index 5.
    SetSoundTableEntry(5, "/e.wav"); // entries 3 and 4 are now empty
    ASSERT_EQ(SoundTable.size(), 6);
    ASSERT_TRUE(SaveSoundConfig());
    const QByteArray base = BaseFolder.toUtf8();
    // Blank lines are skipped on reading, so an empty entry written as a blank line would move
    // /e.wav from event 5 to event 3. Writing the default names of events 3 and 4 holds the place.
    EXPECT_EQ(readCfg(), "[Sound_Paths]\r\n/a.wav\r\n/b.wav\r\n" + base + "ringin.wav\r\n" + base +
                             "alarm.wav\r\n/e.wav\r\n\r\n[Sound_State]\r\n 1\r\n\r\n");
    LoadSoundConfig();
    EXPECT_EQ(SoundTable.value(5), "/e.wav");
}

TEST_F(SoundConfigTest, PlaySoundEventFollowsTheSwitchAndTheTable)
{
    // Events 1, 2 and 4 have paths, 3 is empty, and 5 onwards lie past the end.
    SoundTable = QStringList({"", "/one.wav", "/two.wav", "", "/four.wav"});
    SetBusy(true);
    PlaySoundEvent(2);
    EXPECT_TRUE(IsBusy()) << "the pointer is left as it was";
    SetBusy(false);
    PlaySoundEvent(3); // empty entry
    PlaySoundEvent(6); // past the table: a short file leaves later events silent
    EXPECT_EQ(player().played, QStringList({"/two.wav"}));
    SoundsEnabled = 0;
    PlaySoundEvent(1);
    PlaySoundEvent(4);
    EXPECT_EQ(player().played, QStringList({"/two.wav"}));
    EXPECT_EQ(player().beeps, 0) << "a sound that does not play is not replaced by a beep";
    SoundsEnabled = -1; // any non-zero value is on
    PlaySoundEvent(4);
    EXPECT_EQ(player().played.last(), "/four.wav");
}

// The program's folder could not be written, so the data folder is another one and holds none of
// the sounds installed beside the program: the defaults it names are played from beside the
// program, and only they.
TEST_F(SoundConfigTest, ADefaultSoundMissingFromTheDataFolderPlaysFromBesideTheProgram)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    ProgramFolderOverride = program.path();
    const QString beside = program.path() + "/";
    for (const char *n : {"trainw.wav", "dogbrk.wav", "ringin.wav", "camra.wav", "mine.wav"}) {
        QFile f(beside + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF\x24\0\0\0WAVEfmt ");
    }
    {
        QFile own(BaseFolder + "dogbrk.wav"); // the user's own copy in the data folder
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("RIFF\x24\0\0\0WAVEfmt ");
    }
    LoadSoundConfig(); // first start: the defaults name the data folder
    ASSERT_EQ(SoundTable.value(1), BaseFolder + "trainw.wav");
    SetSoundTableEntry(3, BaseFolder + "mine.wav"); // not a default: taken as it is
    SetSoundTableEntry(9, "/elsewhere/camra.wav");   // not in the data folder: taken as it is
    struct Case {
        int event;
        QString played;
    } cases[] = {
        {1, beside + "trainw.wav"},
        {8, beside + "camra.wav"},
        {2, BaseFolder + "dogbrk.wav"},
        {3, BaseFolder + "mine.wav"},
        {4, BaseFolder + "alarm.wav"}, // in neither folder
        {9, "/elsewhere/camra.wav"},
    };
    for (const Case &c : cases) {
        player().played.clear();
        PlaySoundEvent(c.event);
        EXPECT_EQ(player().played, QStringList({c.played})) << c.event;
    }
    // The invitation prompt plays the entry itself; the settings file keeps the data folder's paths.
    EXPECT_EQ(SoundEventFile(1), beside + "trainw.wav");
    EXPECT_TRUE(readCfg().contains((BaseFolder + "trainw.wav").toUtf8()));
}

TEST_F(SoundConfigTest, DefaultNamesAndLabels)
{
    EXPECT_EQ(SoundEventLabel(1), "Connected...");
    EXPECT_EQ(SoundEventLabel(5), "Private Room Un-Locked...");
    EXPECT_EQ(SoundEventLabel(10), "Notes Waiting...");
    // Numbers just outside 1 to 10 give an empty text instead of failing, here above the range and
    // below with 0.
    EXPECT_EQ(SoundEventLabel(11), "");
    EXPECT_EQ(DefaultSoundFileName(7), "harp.wav");
    EXPECT_EQ(DefaultSoundFileName(0), "");
}

TEST(SoundFiles, TheBuildPutsEveryDefaultAndNoticeSoundBesideTheProgram)
{
    const QString app = QStringLiteral(NOX_BINARY_DIR) + "/app/";
    QStringList names;
    for (int e = 1; e <= SoundEventCount; ++e)
        names << DefaultSoundFileName(e);
    names << "notify.wav" << "notify2.wav";
    for (const QString &n : names) {
        QFile f(app + n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n.toStdString();
        // A WAV file starts with RIFF, a four-byte size and WAVE, so the two ends of these 12
        // bytes are compared and the size between them is ignored.
        const QByteArray head = f.read(12);
        EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE")) << n.toStdString();
        // A file with little more than a header would pass the check above but not this one.
        EXPECT_GT(f.size(), 1000) << n.toStdString();
    }
}
