#pragma once
// Fixed-length record files: random-access files of records numbered from 1, whose count is the
// file length divided by the record length. Fields are explicit codecs over a byte buffer:
// blank-padded single-byte text, little-endian 16- and 32-bit integers, 64-bit float dates.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace nox {

class RecordBuffer {
public:
    explicit RecordBuffer(int length);                 // all blanks
    explicit RecordBuffer(const QByteArray &bytes);    // takes the bytes as they are
    // A record read from a file that may end early: the bytes cut or padded with blanks to length.
    RecordBuffer(const QByteArray &bytes, int length);
    int length() const { return int(m_bytes.size()); }
    const QByteArray &bytes() const { return m_bytes; }

    // Text as stored (not trimmed); the caller trims as its readers do.
    QString text(int offset, int width) const;
    // Cut to width, padded with blanks; characters without a byte become "?".
    void setText(int offset, int width, const QString &value);

    int16_t int16(int offset) const;
    void setInt16(int offset, int16_t value);
    int32_t int32(int offset) const;
    void setInt32(int offset, int32_t value);
    double float64(int offset) const;
    void setFloat64(int offset, double value);

private:
    QByteArray m_bytes;
};

namespace records {

// Number of whole records (0 when the file is missing).
int count(const QString &path, int recordLength);
// Record n (1-based); nullopt when the file holds fewer records or cannot be read.
std::optional<QByteArray> read(const QString &path, int recordLength, int n);
// All whole records in file order.
QList<QByteArray> readAll(const QString &path, int recordLength);
// Writes record n in place, creating the file when missing; a gap before n is filled with blanks.
bool write(const QString &path, int recordLength, int n, const QByteArray &record);
// Replaces the file with these records through a save file: a failed write keeps the old file.
bool rewrite(const QString &path, int recordLength, const QList<QByteArray> &records);

} // namespace records
} // namespace nox
