// Fuzzes the host's receiving pass with its relays behind it: the input is cut into arrivals (each
// arrival's length is taken from the input itself) and fed to a host whose connections 1 to 4 are
// logged on, from connections chosen by the input. Every word reaches its relay or the room
// registry; nothing is sent (no connection is open), so what is checked is that no payload crashes
// the host or leaves a room listing a user twice.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/core/ChatHost.h"
#include "host/core/RoomRegistry.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

using namespace nox;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

const char *const kNames[] = {"ann", "bob", "cy", "bob smith"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz_relays";
    static char *argv[] = {arg0, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static ChatHost *host = [] {
        SetStatusSink([](const QString &) {});
        SetDiscussionSink([](const QString &) {});
        static QTemporaryDir base; // the host's folders and files go here, never elsewhere
        BaseFolder = base.path() + QStringLiteral("/");
        auto *h = new ChatHost;
        h->Form_Load();
        return h;
    }();
    (void)app;

    for (int k = 1; k <= ChatHost::MaxConnectionId; ++k) {
        ClearProfile(ConnectionTable[k]);
        ConnectionTable[k].ConnectionState = 0;
    }
    for (int k = 1; k <= 4; ++k) {
        ConnectionTable[k].UserName = QString::fromLatin1(kNames[k - 1]);
        ConnectionTable[k].ConnectionState = 2;
    }
    RoomRegistry *rooms = RoomRegistry::of(*host);
    rooms->clear();

    size_t at = 0;
    while (at + 1 < size) {
        // Two bytes per arrival: the sending connection (1..4) and the arrival's length (1..256,
        // or the rest of the input).
        const int sender = 1 + data[at] % 4;
        const size_t len = data[at + 1] == 255 ? size - at - 2 : size_t(data[at + 1]) + 1;
        at += 2;
        const size_t n = len < size - at ? len : size - at;
        const QString arrival = fromAnsi(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;
        host->DispatchHostData(sender, arrival);
    }

    for (int r = 1; r <= RoomRegistry::RoomCount; ++r) {
        QStringList seen;
        for (const QString &m : SplitFields(rooms->RoomMembers(r))) {
            if (Trim(m).isEmpty())
                continue;
            check(!seen.contains(m));
            seen.append(m);
        }
    }
    return 0;
}
