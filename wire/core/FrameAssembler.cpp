/*
 * Turns arbitrary pieces of a stream into whole frames. feed() joins an arrival to the kept tail,
 * tests the tag if the buffer is fresh, then calls findFrameEnd() repeatedly, moving past one
 * frame each time until the text is used up, unfinished or faulty. Negative results of
 * findFrameEnd() are codes that feed() turns into waiting or into a fault. A fault empties the
 * buffer, so the next arrival starts afresh, while frames already cut stay in the result.
 */
#include "wire/core/FrameAssembler.h"

namespace nox {

FrameAssembler::FrameAssembler() : FrameAssembler(Options{}) {}

FrameAssembler::FrameAssembler(Options options) : options_(options) {}

void FrameAssembler::clear()
{
    buffer_.clear();
    tagChecked_ = false;
}

qsizetype FrameAssembler::findFrameEnd(QStringView text, bool pictureRule, qint64 *needed)
{
    if (needed)
        *needed = -1;
    if (pictureRule) {
        // A frame that may still become a picture frame is not cut at a "~@~@" before its length
        // field has arrived.
        const QStringView head = text.left(23);
        const bool picture = head.contains(QLatin1String("NOX_SPIC")) ||
                             head.contains(QLatin1String("NOX_UPIC")) ||
                             head.contains(QLatin1String("NOX_EPIC"));
        if (picture) {
            if (text.size() <= 33)
                return -1;
            const qint64 length = DeclaredPictureLength(text.left(32));
            // A field that does not start with a digit, after any spaces, also reads as 0 and ends
            // here.
            if (length == 0)
                return -3;
            if (length < PictureFrameOverhead)
                return -2;
            if (needed)
                *needed = length;
            if (text.size() < length)
                return -1;
            if (text.mid(length - 4, 4) != FrameTerminator)
                return -2;
            // The terminator's index is returned, as in the ordinary case, so the caller steps
            // over both kinds alike: a declared 41 gives 37, and 37 + 4 is the next frame's start.
            return qsizetype(length - 4);
        }
    }
    return text.indexOf(FrameTerminator);
}

FrameAssembler::Result FrameAssembler::feed(const QString &arrival)
{
    Result result;
    if (arrival.isEmpty())
        return result;

    if (options_.tagTest && !tagChecked_) {
        // A fresh stream must begin with the tag; a start that is still shorter than the tag is
        // kept while it matches the tag so far.
        const QString start = buffer_ + arrival;
        if (start.size() < TagLength) {
            if (!ProtocolTag.startsWith(start)) {
                clear();
                result.fault = Fault::NotProtocol;
                return result;
            }
            // tagChecked_ stays false, so the next arrival is tested together with this start.
            buffer_ = start;
            return result;
        }
        if (!start.startsWith(ProtocolTag)) {
            clear();
            result.fault = Fault::NotProtocol;
            return result;
        }
        tagChecked_ = true;
        buffer_ = start;
    } else {
        buffer_ += arrival;
        tagChecked_ = true;
    }

    // Cut every complete frame; the working text is taken out of the buffer first.
    QString work;
    // The views below point into work, not into buffer_, so clearing or refilling buffer_ leaves
    // them valid.
    work.swap(buffer_);
    qsizetype from = 0;
    for (;;) {
        const QStringView rest = QStringView(work).mid(from);
        qint64 needed = -1;
        const qsizetype end = findFrameEnd(rest, options_.pictureRule, &needed);
        if (end == -1) {
            // Unfinished tail: kept within its cap (a picture frame's within its declared length).
            qint64 limit = options_.tailCap;
            if (needed > 0) {
                // An oversized picture is refused as soon as its length field is readable, before
                // its data piles up.
                if (needed > options_.pictureCap) {
                    result.fault = Fault::TooLarge;
                    clear();
                    return result;
                }
                // With a tailCap of 16000, a picture declaring 50000 may wait for all its 50000
                // characters.
                limit = qMax<qint64>(limit, needed);
            }
            if (rest.size() > limit) {
                result.fault = Fault::TooLarge;
                clear();
                return result;
            }
            // The whole tail is searched again on the next arrival, so a terminator split between
            // two arrivals is still found.
            buffer_ = rest.toString();
            tagChecked_ = !buffer_.isEmpty();
            return result;
        }
        if (end == -3) {
            result.fault = Fault::PictureZero;
            clear();
            return result;
        }
        if (end == -2) {
            if (rest.size() >= TagLength + WordLength)
                result.lastWord = rest.mid(TagLength, WordLength).toString();
            result.fault = Fault::Malformed;
            clear();
            return result;
        }
        const QStringView frameText = rest.left(end);
        if (frameText.size() >= TagLength + WordLength)
            result.lastWord = frameText.mid(TagLength, WordLength).toString();
        // Tag, word and separator take 22 characters; exactly 22 is a valid frame with an empty
        // payload.
        if (frameText.size() < TagLength + WordLength + 2) {
            result.fault = Fault::Malformed;
            clear();
            return result;
        }
        Frame f;
        f.word = frameText.mid(TagLength, WordLength).toString();
        f.payload = frameText.mid(TagLength + WordLength + 2).toString();
        result.frames.append(std::move(f));
        from += end + FrameTerminator.size();
        if (from >= work.size()) {
            // Nothing is left over, so the next arrival counts as a fresh start and has its tag
            // tested again.
            clear();
            return result;
        }
    }
}

} // namespace nox
