/*
 * Converts bytes to uuencoded text and back, in memory or from file to file. Both encoders share
 * beginLine and encodeLines, and both decoders feed single lines to LineDecoder, whose state moves
 * from BeforeBegin through InData to Done and never back. The file versions work in chunks, so a
 * large file is not held in memory as a whole; DecodeFile therefore has to carry a line that is
 * split between two reads. Output files are QSaveFile objects, so an exception thrown before
 * commit leaves an existing target untouched.
 */
#include "platform/core/uucode.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <memory>

namespace nox::uucode {

namespace {

// The read size is this times BytesPerLine, 23000 * 45 = 1035000 bytes. Being a multiple of 45, a
// full chunk ends on a line boundary and gives no short line in mid-file.
constexpr qsizetype ChunkLines = 23000; // about 1 MiB of input per read

inline char enc(unsigned v)
{
    // Only the low six bits count, so callers may pass values such as (a << 4) | (b >> 4) with
    // higher bits still set.
    v &= 0x3F;
    return v == 0 ? '`' : char(v + 32);
}

inline unsigned dec(char c)
{
    // The grave accent is code 96, and 96 - 32 = 64, which the mask turns into 0.
    return unsigned(c - 32) & 0x3F; // " " and "`" both give 0
}

// Encodes whole lines of data (the last may be short) into out.
void encodeLines(const char *p, qsizetype n, QByteArray &out)
{
    const qsizetype start = out.size();
    const qsizetype lines = (n + BytesPerLine - 1) / BytesPerLine;
    // A full line takes 62 characters: one for the length, 60 for 45 bytes in 15 groups of four,
    // and the LF. This is an upper bound that the last resize trims: 46 bytes reserve 2 * 62 + 4 =
    // 128 but use 62 + 6 = 68.
    out.resize(start + lines * 62 + 4);
    char *o = out.data() + start;
    while (n > 0) {
        const int len = int(qMin<qsizetype>(n, BytesPerLine));
        *o++ = enc(unsigned(len));
        int i = 0;
        for (; i + 3 <= len; i += 3) {
            const unsigned a = uchar(p[i]), b = uchar(p[i + 1]), c = uchar(p[i + 2]);
            *o++ = enc(a >> 2);
            *o++ = enc(((a << 4) | (b >> 4)));
            *o++ = enc(((b << 2) | (c >> 6)));
            *o++ = enc(c);
        }
        // One or two bytes are left over. They still fill a group of four, padded with zeros, and
        // the length character tells the decoder how many bytes are real. The single byte "A"
        // (0x41) becomes "!00``".
        if (i < len) {
            const unsigned a = uchar(p[i]);
            const unsigned b = i + 1 < len ? uchar(p[i + 1]) : 0;
            *o++ = enc(a >> 2);
            *o++ = enc(((a << 4) | (b >> 4)));
            *o++ = enc(b << 2);
            *o++ = enc(0);
        }
        *o++ = '\n';
        p += len;
        n -= len;
    }
    out.resize(o - out.constData());
}

QByteArray beginLine(const QString &name, int mode)
{
    // A line break left in the name would end the begin line early and push the rest of the name
    // into the data.
    QString clean;
    for (QChar c : name)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0))
            clean += c;
    // Just the nine permission bits are written, in octal, so 0644 appears as "644".
    return "begin " + QByteArray::number(mode & 0777, 8) + ' ' + clean.toLocal8Bit() + '\n';
}

// Scans lines of an encoded text: finds the begin line, then decodes until "end" or a line that
// is not part of the encoding.
class LineDecoder {
public:
    enum class State { BeforeBegin, InData, Done };
    State state = State::BeforeBegin;
    QString name;

    // Handles one line (without its line end); decoded bytes go to out.
    void line(const char *p, qsizetype n, QByteArray &out)
    {
        // The caller cuts at LF, so a CR LF file leaves the CR here.
        if (n > 0 && p[n - 1] == '\r')
            --n;
        if (state == State::BeforeBegin) {
            if (n > 6 && std::memcmp(p, "begin ", 6) == 0) {
                // "begin", the mode (octal digits), the name (the rest, blanks included).
                qsizetype i = 6;
                while (i < n && p[i] == ' ')
                    ++i;
                const qsizetype modeStart = i;
                while (i < n && p[i] >= '0' && p[i] <= '7')
                    ++i;
                // Ordinary prose such as "begin with this" has no octal mode after the word; the
                // state stays BeforeBegin and the search goes on. The mode itself is checked but
                // not kept.
                if (i == modeStart || i >= n || p[i] != ' ')
                    return;
                ++i;
                name = QString::fromLocal8Bit(p + i, n - i);
                state = State::InData;
            }
            return;
        }
        if (state != State::InData)
            return;
        // This cannot swallow a data line: a length character lies between the blank and the grave
        // accent (96), and "e" is 101.
        if (n >= 3 && std::memcmp(p, "end", 3) == 0 && (n == 3 || p[3] == ' ')) {
            state = State::Done;
            return;
        }
        // Empty lines are passed over, and a zero-length line does not finish the decoding; that
        // takes the end line or a line whose first character is no valid length.
        if (!DecodeLine(p, n, out) && n > 0 && !(n == 1 && (p[0] == '`' || p[0] == ' ')))
            state = State::Done; // text after the encoding without an end line
    }
};

} // namespace

QByteArray Encode(const QByteArray &data, const QString &name, int mode)
{
    QByteArray out = beginLine(name, mode);
    encodeLines(data.constData(), data.size(), out);
    // The zero-length line and "end" follow even when data is empty, so an empty file still makes
    // a complete encoding.
    out += "`\nend\n";
    return out;
}

bool DecodeLine(const char *line, qsizetype length, QByteArray &out)
{
    if (length <= 0)
        return false;
    const char first = line[0];
    // Bytes above 127 fail here whether char is signed or not: they are either negative or larger
    // than the grave accent.
    if (first < ' ' || first > '`')
        return false;
    const int count = int(dec(first));
    if (count == 0)
        return true;
    // Characters needed for count bytes, rounded up to whole groups of four: 1 byte needs 4, 4
    // bytes need 8, 45 bytes need 60. Characters beyond that number are ignored.
    const qsizetype need = (count + 2) / 3 * 4;
    if (length - 1 >= need) {
        // The whole line is there: no checks per character.
        const qsizetype start = out.size();
        out.resize(start + count);
        char *o = out.data() + start;
        const char *p = line + 1;
        int written = 0;
        for (; written + 3 <= count; written += 3, p += 4) {
            const unsigned a = dec(p[0]), b = dec(p[1]), c = dec(p[2]), d = dec(p[3]);
            o[written] = char((a << 2) | (b >> 4));
            o[written + 1] = char((b << 4) | (c >> 2));
            o[written + 2] = char((c << 6) | d);
        }
        // The last group holds more bytes than the length allows. With count 4, the loop above
        // wrote 3, and just the first of these three is taken.
        if (written < count) {
            const unsigned a = dec(p[0]), b = dec(p[1]), c = dec(p[2]), d = dec(p[3]);
            const char rest[3] = {char((a << 2) | (b >> 4)), char((b << 4) | (c >> 2)), char((c << 6) | d)};
            for (int k = 0; written < count; ++k)
                o[written++] = rest[k];
        }
        return true;
    }
    // A mailer may have cut trailing blanks: missing characters count as zero.
    auto at = [&](qsizetype i) -> unsigned {
        const qsizetype k = 1 + i;
        if (k >= length)
            return 0;
        const char c = line[k];
        // Here a character outside the alphabet counts as zero, like a missing one.
        if (c < ' ' || c > '`')
            return 0;
        return dec(c);
    };
    const qsizetype start = out.size();
    out.resize(start + count);
    char *o = out.data() + start;
    int written = 0;
    // The length character sets how many bytes come out, however short the line is. "#00" asks for
    // 3 bytes but has two of its four characters; the missing ones give 0, and the result is 0x41,
    // 0, 0.
    for (qsizetype g = 0; written < count; g += 4) {
        const unsigned a = at(g), b = at(g + 1), c = at(g + 2), d = at(g + 3);
        const unsigned char bytes[3] = {uchar((a << 2) | (b >> 4)), uchar((b << 4) | (c >> 2)), uchar((c << 6) | d)};
        for (int k = 0; k < 3 && written < count; ++k)
            o[written++] = char(bytes[k]);
    }
    return true;
}

Decoded Decode(const QByteArray &text)
{
    Decoded d;
    LineDecoder ld;
    const char *p = text.constData();
    const qsizetype n = text.size();
    qsizetype s = 0;
    while (s < n && ld.state != LineDecoder::State::Done) {
        const char *nl = static_cast<const char *>(std::memchr(p + s, '\n', size_t(n - s)));
        // A last line without LF runs to the end of the text.
        const qsizetype e = nl ? nl - p : n;
        ld.line(p + s, e - s, d.data);
        s = e + 1;
    }
    // True as soon as a begin line was seen, even if the end line never came, so ok does not prove
    // that the data is complete.
    d.ok = ld.state != LineDecoder::State::BeforeBegin;
    d.name = ld.name;
    return d;
}

QString SafeFileName(const QString &name)
{
    QString s = name;
    // Both separators count on every system, since the name may come from another one:
    // "C:\tmp\a.txt" gives "a.txt". A missing separator gives -1, and nothing is cut when both are
    // missing.
    const qsizetype cut = qMax(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        s = s.mid(cut + 1);
    QString out;
    for (QChar c : s)
        if (c.category() != QChar::Other_Control && c.unicode() >= 32 && c.unicode() != 127)
            out += c;
    // Trimming and the test for dots must come after the control characters are gone, because
    // removing one can leave blanks at the edge or turn the rest into "..".
    out = out.trimmed();
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return {};
    return out;
}

void EncodeFile(const QString &plainPath, const QString &encodedPath, const QString &nameInFile)
{
    QFile in(plainPath);
    if (!in.open(QIODevice::ReadOnly))
        throw ControlError(FileFailed, QStringLiteral("Cannot open the file ") + plainPath + QStringLiteral(": ") + in.errorString());
    QSaveFile out(encodedPath);
    if (!out.open(QIODevice::WriteOnly))
        throw ControlError(FileFailed, QStringLiteral("Cannot write ") + encodedPath + QStringLiteral(": ") + out.errorString());
    int mode = 0;
    const QFileDevice::Permissions perms = in.permissions();
    if (perms & QFileDevice::ReadOwner) mode |= 0400;
    if (perms & QFileDevice::WriteOwner) mode |= 0200;
    if (perms & QFileDevice::ExeOwner) mode |= 0100;
    if (perms & QFileDevice::ReadGroup) mode |= 040;
    if (perms & QFileDevice::WriteGroup) mode |= 020;
    if (perms & QFileDevice::ExeGroup) mode |= 010;
    if (perms & QFileDevice::ReadOther) mode |= 04;
    if (perms & QFileDevice::WriteOther) mode |= 02;
    if (perms & QFileDevice::ExeOther) mode |= 01;
    // The begin line waits in buf and goes out with the first chunk, or with the trailer when the
    // input is empty.
    QByteArray buf = beginLine(nameInFile, mode);
    QByteArray chunk(ChunkLines * BytesPerLine, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0)
            throw ControlError(FileFailed, QStringLiteral("Cannot read ") + plainPath + QStringLiteral(": ") + in.errorString());
        if (got == 0)
            break;
        encodeLines(chunk.constData(), got, buf);
        if (out.write(buf) != buf.size())
            throw ControlError(FileFailed, QStringLiteral("Cannot write ") + encodedPath + QStringLiteral(": ") + out.errorString());
        buf.clear();
        // A short read at the end of the file saves another round; a short read elsewhere goes on
        // reading.
        if (got < chunk.size() && in.atEnd())
            break;
    }
    buf += "`\nend\n";
    if (out.write(buf) != buf.size() || !out.commit())
        throw ControlError(FileFailed, QStringLiteral("Cannot write ") + encodedPath + QStringLiteral(": ") + out.errorString());
}

QString DecodeFile(const QString &encodedPath, const QString &folder, bool overwrite)
{
    QFile in(encodedPath);
    if (!in.open(QIODevice::ReadOnly))
        throw ControlError(FileFailed, QStringLiteral("Cannot open the file ") + encodedPath + QStringLiteral(": ") + in.errorString());
    LineDecoder ld;
    std::unique_ptr<QSaveFile> out;
    QString target;
    // Holds the start of a line whose LF has not been read yet.
    QByteArray carry;
    QByteArray decoded;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // Writes out what has been decoded so far and empties the buffer, so decoded stays about as
    // small as one chunk.
    auto flush = [&] {
        if (out && !decoded.isEmpty()) {
            if (out->write(decoded) != decoded.size())
                throw ControlError(FileFailed, QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + out->errorString());
        }
        decoded.clear();
    };
    auto handle = [&](const char *p, qsizetype n) {
        const bool before = ld.state == LineDecoder::State::BeforeBegin;
        ld.line(p, n, decoded);
        // This line was the begin line, so the name is known now and the target can be opened
        // before any data is decoded. Later lines skip this block, and the file is opened once.
        if (before && ld.state != LineDecoder::State::BeforeBegin) {
            const QString name = SafeFileName(ld.name);
            if (name.isEmpty())
                throw ControlError(BadName, QStringLiteral("The encoded file carries no usable file name."));
            target = folder + name;
            if (!overwrite && QFileInfo::exists(target))
                throw ControlError(Exists, QStringLiteral("The file ") + target + QStringLiteral(" exists already."));
            out = std::make_unique<QSaveFile>(target);
            if (!out->open(QIODevice::WriteOnly))
                throw ControlError(FileFailed, QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + out->errorString());
        }
    };
    bool eof = false;
    while (!eof && ld.state != LineDecoder::State::Done) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0)
            throw ControlError(FileFailed, QStringLiteral("Cannot read ") + encodedPath + QStringLiteral(": ") + in.errorString());
        // The end shows up as a read of 0 bytes. That round still runs, so that a last line
        // without LF, kept in carry, gets handled.
        eof = got == 0;
        const char *p = chunk.constData();
        qsizetype s = 0;
        const qsizetype n = got;
        if (!carry.isEmpty()) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(n)));
            // Still no LF: the line goes on beyond this chunk as well, so collect it and read
            // more.
            if (!nl && !eof) {
                carry.append(p, n);
                continue;
            }
            const qsizetype e = nl ? nl - p : n;
            carry.append(p, e);
            handle(carry.constData(), carry.size());
            carry.clear();
            // Continue behind the line just completed; without an LF nothing is left in this
            // chunk.
            s = nl ? e + 1 : n;
        }
        while (s < n && ld.state != LineDecoder::State::Done) {
            const char *nl = static_cast<const char *>(std::memchr(p + s, '\n', size_t(n - s)));
            if (!nl) {
                carry.append(p + s, n - s);
                break;
            }
            handle(p + s, nl - (p + s));
            s = nl - p + 1;
        }
        if (eof && !carry.isEmpty()) {
            handle(carry.constData(), carry.size());
            carry.clear();
        }
        flush();
    }
    // The output is created at the begin line, so a null pointer here means none was found.
    if (!out)
        throw ControlError(NoBeginLine, QStringLiteral("No uuencoded file was found in the message."));
    flush();
    if (!out->commit())
        throw ControlError(FileFailed, QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + out->errorString());
    return target;
}

} // namespace nox::uucode
