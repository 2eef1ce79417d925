// uuencode and uudecode against the sharutils tools, in both directions, byte for byte.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/uucode.h"

using namespace nox;

namespace {

// The same size and seed give the same bytes, so a failing size can be repeated. bounded(256)
// yields 0 to 255, which covers every byte value.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the output so far
// is still returned, and the caller's comparison runs as well.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// True only if the file opened and took the full number of bytes; a short write counts as a
// failure.
bool write(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parameter is the size of the data in bytes. Each test instance gets its own temporary
// folder, so the fixed file names used below do not collide between sizes.
class UucodeTest : public ::testing::TestWithParam<int> {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

} // namespace

// 14 bytes make a last line whose length character is "."; 45 fill one line exactly.
INSTANTIATE_TEST_SUITE_P(Sizes, UucodeTest, ::testing::Values(0, 1, 2, 14, 44, 45, 46, 59, 90, 1000));

TEST_P(UucodeTest, OurEncodingIsTheToolsEncodingAndTheToolDecodesIt)
{
    const QByteArray data = randomBytes(GetParam(), quint32(GetParam() + 7));
    ASSERT_TRUE(write(path("plain.bin"), data));
    // uuencode writes the file's permissions into the begin line. Setting them to 0644 makes that
    // line independent of the umask, and it must also equal the line from Encode, which gets bytes
    // and a name but no file.
    QFile::setPermissions(path("plain.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ReadOther);
    uucode::EncodeFile(path("plain.bin"), path("ours.uue"), QStringLiteral("picture.bin"));
    const QByteArray theirs = run(QStringLiteral("uuencode"), {path("plain.bin"), QStringLiteral("picture.bin")});
    EXPECT_EQ(read(path("ours.uue")), theirs);
    EXPECT_EQ(uucode::Encode(data, QStringLiteral("picture.bin")), theirs);

    // -o sends the result to back.bin; without it the tool would use the name in the begin line,
    // picture.bin.
    run(QStringLiteral("uudecode"), {QStringLiteral("-o"), path("back.bin"), path("ours.uue")});
    EXPECT_EQ(read(path("back.bin")), data);
}

TEST_P(UucodeTest, TheToolsEncodingDecodesBackWithCrLfLinesToo)
{
    const QByteArray data = randomBytes(GetParam(), quint32(GetParam() + 99));
    ASSERT_TRUE(write(path("plain.bin"), data));
    QByteArray encoded = run(QStringLiteral("uuencode"), {path("plain.bin"), QStringLiteral("file.dat")});
    // As it arrives in a mail body: text around it, CR LF line ends.
    QByteArray mail = "Hello,\r\nthe file follows.\r\n\r\n" + QByteArray(encoded).replace("\n", "\r\n") + "\r\n-- \r\nsig\r\n";
    ASSERT_TRUE(write(path("me000001.nxl"), mail));
    QDir().mkpath(path("download"));
    // The folder is passed with its trailing slash, and the name comes from the begin line inside
    // the mail, not from me000001.nxl.
    const QString saved = uucode::DecodeFile(path("me000001.nxl"), path("download/"));
    EXPECT_EQ(saved, path("download/file.dat"));
    EXPECT_EQ(read(saved), data);
    const uucode::Decoded d = uucode::Decode(mail);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.data, data);
}

TEST(UucodeNames, TheNameFromTheMailIsCutToABareFileName)
{
    // Slash and backslash both count as separators, so only the last part is kept; "." and ".."
    // leave nothing. The literal with \x01 is split in two because a hex escape would otherwise
    // take the following "b" as another digit.
    const struct {
        const char *name;
        const char *safe;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"/tmp/evil.sh", "evil.sh"},
        {"C:\\windows\\win.ini", "win.ini"},
        {"..", ""},
        {".", ""},
        {"dir/..", ""},
        {"a\x01" "b\x7f.txt", "ab.txt"},
        {"  spaced name.doc ", "spaced name.doc"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(uucode::SafeFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.safe)) << c.name;
}

TEST(UucodeNames, ADecodedFileNeverLandsOutsideItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/download/");
    QDir().mkpath(folder);
    QFile f(dir.path() + QStringLiteral("/body.nxl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(uucode::Encode("secret", QStringLiteral("../outside.txt")));
    f.close();
    EXPECT_EQ(uucode::DecodeFile(f.fileName(), folder), folder + QStringLiteral("outside.txt"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/outside.txt")));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(uucode::Encode("x", QStringLiteral("..")));
    f.close();
    // SafeFileName turns ".." into an empty name, so there is nothing to save under, and
    // DecodeFile throws.
    EXPECT_THROW(uucode::DecodeFile(f.fileName(), folder), ControlError);
}

TEST(UucodeDecode, ATextWithoutABeginLineIsAnErrorAndLinesWithCutBlanksStillDecode)
{
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/plain.nxl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just a letter\r\n");
    f.close();
    EXPECT_THROW(uucode::DecodeFile(f.fileName(), dir.path() + QLatin1Char('/')), ControlError);

    // An old encoder writes blanks for zero values, and a mailer strips the trailing ones.
    const QByteArray data("\0\0\0A\0\0", 6);
    QByteArray enc = uucode::Encode(data, QStringLiteral("z")).replace('`', ' ');
    QByteArray stripped;
    for (QByteArray line : enc.split('\n')) {
        // At least one character stays, so the line of length zero that ends the data, now a
        // single blank, does not become an empty line.
        while (line.endsWith(' ') && line.size() > 1)
            line.chop(1);
        stripped += line + "\r\n";
    }
    const uucode::Decoded d = uucode::Decode(stripped);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.data, data);
}
