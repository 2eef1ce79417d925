#pragma once
// Rich text (RTF) as the desktop rich-text boxes of the old chat wrote and read it, through a
// small model of paragraphs and formatted runs. The reader takes text that other users sent, so
// it is hardened: group nesting is capped, sizes and indents are clamped, font and colour indexes
// are checked, objects, pictures and field instructions are never taken in (a field keeps only
// its result text), and its work and output grow linearly with the input.
//
// The writer writes what such a box writes: a font table, a colour table, and one \pard ... \par
// per paragraph. It writes "|" and "~" as \'7c and \'7e, so rich text never holds the shorthand
// separator or the chat frame's terminator; every character outside ASCII is a \'hh byte of
// Windows-1252 or a \uN? escape.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace nox::rtf {

enum class Alignment { Left, Center, Right, Justify };

struct CharFormat {
    QString fontName;               // "" = the box's default font
    double pointSize = 0;           // 0 = the box's default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<uint32_t> color;  // 0xRRGGBB; nullopt = automatic (the box's text colour)
    bool operator==(const CharFormat &) const = default;
};

struct Run {
    QString text;                   // may hold '\t' and U+2028 (a line break inside the paragraph)
    CharFormat format;
    bool operator==(const Run &) const = default;
};

struct Paragraph {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;             // twips
    int rightIndent = 0;            // twips
    int firstIndent = 0;            // twips, relative to the left indent
    QList<Run> runs;
    CharFormat endFormat;           // format of the paragraph mark (matters for empty lines)
    QString text() const;
    bool operator==(const Paragraph &) const = default;
};

// Paragraphs in order. The paragraph mark after the last paragraph is the end of the text: a
// document of one paragraph "Hi" is the text "Hi", of two paragraphs "Hi" and "" is "Hi" + a line end.
struct Document {
    QList<Paragraph> paragraphs;
    // The text with CR LF between paragraphs (and for line breaks inside one).
    QString plainText() const;
    bool operator==(const Document &) const = default;
};

// Limits of the reader.
inline constexpr int MaxGroupDepth = 64;       // deeper groups are dropped with their content
inline constexpr int MaxTableEntries = 1024;   // fonts and colours beyond these are ignored
inline constexpr int MaxFontNameLength = 64;
inline constexpr int MinHalfPoints = 2;        // \fs is clamped to 1..819 points
inline constexpr int MaxHalfPoints = 1638;
inline constexpr int MaxIndentTwips = 31680;   // 22 inches either way

// Whether the text starts (after blanks and line ends) with "{\rtf".
bool looksLikeRtf(const QString &text);

// Reads RTF. Text that does not look like RTF is taken as plain text (one paragraph per line,
// default formats). Never fails: broken or truncated input gives what could be read.
Document read(const QString &rtf);

// Writes the document as RTF (ASCII only, CR LF after each paragraph).
QString write(const Document &doc);

} // namespace nox::rtf
