/*
 * Reads and writes fixed-length records, both as fields in a byte buffer and as slots in a file.
 * RecordBuffer turns byte offsets into text, integers and floats, and an access outside the buffer
 * yields an empty or zero value or changes nothing. The records functions open the file anew on
 * each call and place record n at (n - 1) * recordLength, so callers must use the same length
 * throughout.
 */
#include "platform/core/records.h"

#include "platform/core/ansi.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace nox {

RecordBuffer::RecordBuffer(int length) : m_bytes(length, ' ') {}

RecordBuffer::RecordBuffer(const QByteArray &bytes) : m_bytes(bytes) {}

RecordBuffer::RecordBuffer(const QByteArray &bytes, int length) : m_bytes(bytes.left(length))
{
    if (m_bytes.size() < length)
        m_bytes.append(QByteArray(length - m_bytes.size(), ' '));
}

QString RecordBuffer::text(int offset, int width) const
{
    // A field that starts inside the buffer but runs past its end gives the bytes that are there;
    // setText instead needs the whole field to fit.
    if (offset < 0 || width <= 0 || offset >= m_bytes.size())
        return {};
    return fromAnsi(m_bytes.mid(offset, width));
}

void RecordBuffer::setText(int offset, int width, const QString &value)
{
    if (offset < 0 || width <= 0 || offset + width > m_bytes.size())
        return;
    QByteArray b = toAnsi(value.left(width));
    // The blanks overwrite the rest of the old value: "ab" in a width of 5 is stored with three
    // blanks after it.
    b.append(QByteArray(width - b.size(), ' '));
    std::memcpy(m_bytes.data() + offset, b.constData(), size_t(width));
}

namespace {
template <typename T>
T getLE(const QByteArray &b, int offset)
{
    if (offset < 0 || offset + int(sizeof(T)) > b.size())
        return T{};
    // Built from the highest byte down in an unsigned type, whatever the byte order of the
    // machine. Bytes FE FF give 0xFFFE, which as int16_t is -2.
    std::make_unsigned_t<T> v = 0;
    for (int i = int(sizeof(T)) - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(offset + i));
    return static_cast<T>(v);
}

template <typename T>
void setLE(QByteArray &b, int offset, T value)
{
    if (offset < 0 || offset + int(sizeof(T)) > b.size())
        return;
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (int i = 0; i < int(sizeof(T)); ++i) {
        b[offset + i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
}
} // namespace

int16_t RecordBuffer::int16(int offset) const { return getLE<int16_t>(m_bytes, offset); }
void RecordBuffer::setInt16(int offset, int16_t value) { setLE<int16_t>(m_bytes, offset, value); }
int32_t RecordBuffer::int32(int offset) const { return getLE<int32_t>(m_bytes, offset); }
void RecordBuffer::setInt32(int offset, int32_t value) { setLE<int32_t>(m_bytes, offset, value); }

double RecordBuffer::float64(int offset) const
{
    const auto bits = static_cast<uint64_t>(getLE<int64_t>(m_bytes, offset));
    double d;
    // Copies the bit pattern; a cast would convert the number instead. Outside the buffer the bits
    // are 0 and the result is 0.0.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void RecordBuffer::setFloat64(int offset, double value)
{
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    setLE<int64_t>(m_bytes, offset, bits);
}

namespace records {

int count(const QString &path, int recordLength)
{
    if (recordLength <= 0)
        return 0;
    QFile f(path);
    if (!f.exists())
        return 0;
    // The division drops a partial last record: 250 bytes at length 100 count as 2.
    return int(f.size() / recordLength);
}

std::optional<QByteArray> read(const QString &path, int recordLength, int n)
{
    if (n < 1 || recordLength <= 0)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The 64-bit products keep large files from overflowing int. Record 3 at length 100 starts at
    // 200 and needs 300 bytes.
    if (f.size() < qint64(n) * recordLength || !f.seek(qint64(n - 1) * recordLength))
        return std::nullopt;
    QByteArray b = f.read(recordLength);
    if (b.size() != recordLength)
        return std::nullopt;
    return b;
}

QList<QByteArray> readAll(const QString &path, int recordLength)
{
    QList<QByteArray> out;
    QFile f(path);
    if (recordLength <= 0 || !f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.readAll();
    for (qsizetype at = 0; at + recordLength <= all.size(); at += recordLength)
        out.append(all.mid(at, recordLength));
    return out;
}

bool write(const QString &path, int recordLength, int n, const QByteArray &record)
{
    if (n < 1 || recordLength <= 0)
        return false;
    QByteArray r = record.left(recordLength);
    r.append(QByteArray(recordLength - r.size(), ' '));
    QFile f(path);
    // ReadWrite creates a missing file and keeps the contents of an existing one.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 at = qint64(n - 1) * recordLength;
    // With 250 bytes and record 5 at length 100, the record starts at 400 and 150 blanks go in
    // first.
    if (f.size() < at) {
        f.seek(f.size());
        // Whole blank records fill the gap; a partial trailing record is completed with blanks.
        f.write(QByteArray(int(at - f.size()), ' '));
    }
    if (!f.seek(at))
        return false;
    const bool ok = f.write(r) == r.size();
    // Written bytes may still sit in the buffer, so a failed flush also counts as a failed write.
    return f.flush() && ok;
}

bool rewrite(const QString &path, int recordLength, const QList<QByteArray> &list)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &rec : list) {
        QByteArray r = rec.left(recordLength);
        r.append(QByteArray(recordLength - r.size(), ' '));
        if (f.write(r) != r.size()) {
            f.cancelWriting();
            return false;
        }
    }
    // The old file is replaced at this point and not before.
    return f.commit();
}

} // namespace records
} // namespace nox
