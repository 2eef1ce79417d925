#pragma once
// Text in other character sets: mail bodies and web pages are kept as the bytes that arrived and
// turned into text by the character set they declare (a mail's Content-Type, a page's HTTP header
// or meta tag), Windows-1252 when none is declared or the name is unknown. Header fields written
// as encoded words are decoded for display; outgoing mail is declared and encoded here too.
#include <QByteArray>
#include <QString>

namespace nox::charset {

// The charset parameter of a Content-Type value ("text/plain; charset=\"utf-8\"" -> "utf-8"),
// "" when none.
QString FromContentType(const QString &contentType);
// The value of the first header field of this name in header lines (CR LF or LF ended, folded
// lines joined), "" when there is none.
QString HeaderField(const QString &rawHeader, const QString &field);
// The character set a page declares in a meta tag near its start ("<meta charset=...>" or
// http-equiv Content-Type), "" when none.
QString FromMetaTag(const QByteArray &html);

// The bytes as text in that character set; Windows-1252 (every byte one character, see ansi.h)
// when the name is empty or unknown. Bytes that are invalid in the declared set become U+FFFD.
QString Decode(const QByteArray &bytes, const QString &charsetName);

// A header value with its encoded words ("=?UTF-8?Q?Mia_M=C3=BCller?=", B or Q) decoded; the
// blanks between two adjacent encoded words go. value holds the received bytes one character
// each (as read through ansi.h); text outside encoded words stays as it is.
QString DecodeEncodedWords(const QString &value);

// True when every character is 7-bit ASCII.
bool IsAscii(const QString &text);
// An unstructured header value for sending: unchanged when ASCII, else UTF-8 encoded words
// (each at most 75 characters, separated by folding blanks that receivers drop).
QByteArray EncodeHeaderText(const QString &text);
// An address header value ("Name <addr>" or "Name<addr>"): a non-ASCII display name goes as
// encoded words, the address stays as it is.
QByteArray EncodeAddressHeader(const QString &value);
// Quoted-printable (RFC 2045) of bytes whose lines end in CR LF; soft breaks keep every line of
// the result within 76 characters.
QByteArray QuotedPrintable(const QByteArray &bytes);

} // namespace nox::charset
