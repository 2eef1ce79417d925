// Fixed-length record files and the event-loop waits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/core/records.h"
#include "platform/core/wait.h"

using namespace nox;

TEST(Records, FieldCodecsAreLittleEndianAndBlankPadded)
{
    // The two text fields take bytes 0 to 7, the 16-bit number 8 and 9, the 32-bit number 10 to
    // 13. Bytes 14 and 15 stay unused for the out-of-range case below.
    RecordBuffer r(16);
    r.setText(0, 4, "abcdef");
    r.setText(4, 4, "x");
    r.setInt16(8, -2);
    r.setInt32(10, 0x01020304);
    // -2 is 0xFFFE in two's complement, so its low byte FE comes first.
    EXPECT_EQ(r.bytes().left(14), QByteArray("abcdx   \xfe\xff\x04\x03\x02\x01", 14));
    EXPECT_EQ(r.text(0, 4), "abcd");
    EXPECT_EQ(r.int16(8), -2);
    EXPECT_EQ(r.int32(10), 0x01020304);
    RecordBuffer d(8);
    d.setFloat64(0, 45000.5);
    EXPECT_DOUBLE_EQ(d.float64(0), 45000.5);
    // Out-of-range access neither crashes nor writes.
    r.setInt32(14, 7);
    // Four bytes from offset 14 would end at 17, past the 16-byte record, so the read gives 0 and
    // not the 7.
    EXPECT_EQ(r.int32(14), 0);
    // A record that ends early is padded with blanks, a longer one cut.
    EXPECT_EQ(RecordBuffer(QByteArray("ab"), 5).bytes(), QByteArray("ab   "));
    EXPECT_EQ(RecordBuffer(QByteArray("abcdefg"), 5).bytes(), QByteArray("abcde"));
}

TEST(Records, ReadWriteInPlaceAndRewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.nxl");
    EXPECT_EQ(records::count(path, 10), 0);
    EXPECT_FALSE(records::read(path, 10, 1));
    // Records count from 1, so record 2 starts at byte 10; the skipped record 1 comes out blank.
    ASSERT_TRUE(records::write(path, 10, 2, "second"));
    EXPECT_EQ(records::count(path, 10), 2);
    EXPECT_EQ(*records::read(path, 10, 1), QByteArray(10, ' '));
    EXPECT_EQ(*records::read(path, 10, 2), QByteArray("second    "));
    ASSERT_TRUE(records::write(path, 10, 1, "first"));
    EXPECT_EQ(*records::read(path, 10, 2), QByteArray("second    "));
    ASSERT_TRUE(records::rewrite(path, 10, {"a", "b", "c"}));
    EXPECT_EQ(records::readAll(path, 10).size(), 3);
    // A trailing partial record does not count.
    QFile f(path);
    // 30 bytes plus 3 make 33, which is still three whole records of 10.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("xyz");
    f.close();
    EXPECT_EQ(records::count(path, 10), 3);
    EXPECT_EQ(records::readAll(path, 10).size(), 3);
}

TEST(Wait, EndsWhenTheConditionHoldsOrTheDeadlinePasses)
{
    bool flag = false;
    // The timer fires only while events are processed, so a wait that merely slept would run to
    // its deadline.
    QTimer::singleShot(30, [&] { flag = true; });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(WaitUntil([&] { return flag; }, 5));
    EXPECT_LT(t.elapsed(), 4000);

    t.restart();
    EXPECT_FALSE(WaitUntil([] { return false; }, 0.1));
    EXPECT_GE(t.elapsed(), 95);
}

TEST(Wait, GivesUpAtOnceWhenShuttingDown)
{
    // The flag lives outside the test; left set, it would cut short later waits in the same
    // process.
    SetShuttingDown(true);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(WaitUntil([] { return false; }, 10));
    Pause(10);
    SetShuttingDown(false);
    // The wait and the pause each ask for 10 seconds, so both must have returned early.
    EXPECT_LT(t.elapsed(), 1000);
}
