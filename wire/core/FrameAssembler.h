#pragma once
// Reassembly of one receiving socket's arrivals into chat frames, for the chat client, the
// name-server client and the chat host.
//
// Each arrival is appended to the socket's buffer and every complete frame in it is cut out at
// once, in order; only the unfinished tail stays buffered. The size cap applies to that tail, so
// steady traffic of complete frames never trips it. A picture frame is complete when the declared
// length has arrived (never at a "~@~@" inside its data), and its tail may grow to its declared
// length (bounded by pictureCap). The first frame of a fresh buffer must begin with the protocol
// tag; a fresh buffer that is still shorter than the tag is kept while it is the start of the tag.
// Later frames of the same stream are cut without looking at their first 12 characters.
#include <QList>
#include <QString>

#include "wire/core/ChatFrame.h"

namespace nox {

class FrameAssembler {
public:
    struct Options {
        qsizetype tailCap = 16000;           // longest unfinished tail kept (exactly this is kept)
        bool pictureRule = true;             // cut picture frames by their length field
        qsizetype pictureCap = 8 * 1024 * 1024; // longest picture frame accepted
        bool tagTest = true;                 // test the start of a fresh buffer for the tag
    };

    enum class Fault {
        None,
        TooLarge,    // the unfinished tail passed its cap: tail dropped
        NotProtocol, // a fresh buffer did not begin with the tag: buffer and arrival dropped
        Malformed,   // a frame too short for tag, word and separator, or a picture frame whose
                     // length field is impossible or does not end on a terminator: the rest of
                     // the text is dropped
        PictureZero, // a picture frame whose length field reads 0: the rest is dropped silently
    };

    struct Result {
        QList<Frame> frames; // complete frames, in order (those before a fault included)
        Fault fault = Fault::None;
        QString lastWord;    // the last command word read in this pass (for the error message)
    };

    FrameAssembler();
    explicit FrameAssembler(Options options);

    Result feed(const QString &arrival);

    bool isEmpty() const { return buffer_.isEmpty(); }
    const QString &buffer() const { return buffer_; }
    void clear();
    const Options &options() const { return options_; }

    // The position (0-based index) where the first frame's terminator begins in `text`, -1 when
    // the text holds no complete frame yet, -2 for a malformed picture length (Malformed) and
    // -3 for a zero picture length (PictureZero). `needed` gets the picture frame's declared
    // length when one is known.
    static qsizetype findFrameEnd(QStringView text, bool pictureRule, qint64 *needed = nullptr);

private:
    Options options_;
    QString buffer_;
    bool tagChecked_ = false; // the buffer's start passed the tag test
};

} // namespace nox
