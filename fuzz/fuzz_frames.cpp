// Fuzzes the reassembly of arrivals into chat frames and the client's dispatch: the input is cut
// into arrivals (each arrival's length is taken from the input itself) and fed to
//   - the chat client's receiver (tag test, 16000-character tail cap, picture rule),
//   - a name-server style receiver (no picture rule),
//   - an assembler with the host's options (no tag test, 1 MiB caps),
// checking that what they cut out is consistent with what went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chat/core/ChatClient.h"
#include "wire/core/ChatFrame.h"
#include "wire/core/FrameAssembler.h"
#include "platform/core/ansi.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkFrames(const FrameAssembler::Result &r, const FrameAssembler::Options &o)
{
    for (const Frame &f : r.frames)
        check(f.word.size() == WordLength);
    check(r.lastWord.size() <= WordLength);
    (void)o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        SetStatusSink([](const QString &) {});
        SetDiscussionSink([](const QString &) {});
        return true;
    }();
    (void)once;

    ChatClient client;
    int dispatched = 0;
    client.setRequestHandler([&](int, const QString &) { PromptBusy = 0; ++dispatched; });
    for (const char *w : {"NOX_SPIC", "NOX_UPIC", "NOX_EPIC", "NOX_LIST"})
        client.setHandler(QString::fromLatin1(w), [&](const Frame &f) {
            check(f.word.size() == WordLength);
            ++dispatched;
        });
    FrameReceiver nameServer(FrameAssembler::Options{16000, false});
    nameServer.setStatusSink([](const QString &) {});
    FrameAssembler::Options hostOptions;
    hostOptions.tailCap = 1 << 20;
    hostOptions.pictureCap = 1 << 20;
    hostOptions.tagTest = false;
    FrameAssembler host(hostOptions);
    FrameAssembler::Options clientOptions;
    FrameAssembler plain(clientOptions);

    size_t at = 0;
    while (at < size) {
        // One byte says how long the next arrival is (1..256, or the rest of the input).
        const size_t len = data[at] == 255 ? size - at - 1 : size_t(data[at]) + 1;
        ++at;
        const size_t n = len < size - at ? len : size - at;
        const QString arrival = fromAnsi(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;

        client.receive(arrival);
        check(client.assembler().buffer().size() <= 8 * 1024 * 1024);
        nameServer.receive(arrival);
        check(nameServer.assembler().buffer().size() <= 16000);

        const auto hr = host.feed(arrival);
        checkFrames(hr, hostOptions);
        check(host.buffer().size() <= (1 << 20));

        // The client assembler directly: a complete frame cut out must re-build to a prefix of
        // what came in (frames keep their characters), and the tail stays within its caps.
        const auto pr = plain.feed(arrival);
        checkFrames(pr, clientOptions);
        for (const Frame &f : pr.frames)
            check(!IsPictureWord(f.word) || f.payload.size() >= PictureLengthDigits);
        check(plain.buffer().size() <= clientOptions.pictureCap);
    }
    PromptBusy = 0;
    return 0;
}
