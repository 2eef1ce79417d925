#pragma once
// The chat frame: "NOXPHONE1.1:" + an 8-character command word + "~!" + payload + "~@~@".
// No escaping and no checksum. Picture frames ("NOX_SPIC", "NOX_UPIC", "NOX_EPIC") carry as their
// first field the length of the whole frame as 10 zero-padded decimal digits; the rest of such a
// frame is raw data that may hold "~!" and "~@~@".
// Text is single-byte (see platform/core/ansi.h): one character per byte on the wire.
#include <QString>
#include <QStringList>

namespace nox {

inline const QString ProtocolTag = QStringLiteral("NOXPHONE1.1:");
inline const QString FieldSeparator = QStringLiteral("~!");
inline const QString FrameTerminator = QStringLiteral("~@~@");
inline constexpr int TagLength = 12;
inline constexpr int WordLength = 8;
inline constexpr int PictureLengthDigits = 10;
// Tag, word, separator, length field and terminator of a picture frame.
inline constexpr int PictureFrameOverhead = TagLength + WordLength + 2 + PictureLengthDigits + 4;

// One frame cut out of a stream.
struct Frame {
    QString word;    // characters 13 to 20
    QString payload; // what follows the word and the separator, up to the terminator
};

// Set when the text is 12 characters or shorter or its first 12 characters are not the tag.
bool LacksProtocolTag(const QString &text);

// Whether the word is one of the three picture words.
bool IsPictureWord(const QString &word);
// The picture rule: the text is longer than 33 characters and its first 23 characters hold a
// picture word.
bool StartsPictureFrame(const QString &text);

// "NOXPHONE1.1:" + word + "~!" + payload + "~@~@" (the word must be 8 characters).
QString BuildFrame(const QString &word, const QString &payload);
// The frame of word with the payload made of the given fields, each followed by "~!".
QString BuildFieldsFrame(const QString &word, const QStringList &fields);
// A picture frame: the length field is computed; `rest` is what follows the length field in the
// payload (it normally begins with "~!").
QString BuildPictureFrame(const QString &word, const QString &rest);
// The declared length of a picture frame (characters 23 to 32 read as a decimal number, no digits
// giving 0), or -1 when the text is too short to hold the field.
qint64 DeclaredPictureLength(QStringView frameStart);

// The "~!"-terminated fields at the start of a payload, in order; text after the last "~!" (the
// unterminated rest, often empty) is not among them and is returned through `rest` when given.
QStringList SplitFields(const QString &payload, QString *rest = nullptr);

} // namespace nox
