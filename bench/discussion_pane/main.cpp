// The discussion pane's cost per line.
//
//   nox_discussion_pane_bench [lines] [line-length]
//
// Starts the main window (offscreen) as the program does and hands its discussion pane `lines`
// chat lines (default 40000) the way the chat client does: "name: " + CR LF + the text, in bursts
// of 200 lines with the event loop running between them (so each burst is laid out and shown).
// Prints the heap in use and the resident memory before and after, and the bytes per line of each.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

#include "chat/NoxForm.h"
#include "bench/bench_program.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "shared/core/Globals.h"

using namespace nox;

namespace {

long long heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 40000;
    const int length = argc > 2 ? std::atoi(argv[2]) : 60;
    QTemporaryDir dir;
    if (!bench::PrepareProgramData(dir))
        return 1;
    NotifySound = 0;
    auto *form = new NoxForm;
    form->show();
    if (!WaitUntil([] { return MainWindowActivated && !IsBusy(); }, 10)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    Pause(0.5);
    const long long heapBefore = heapInUse();
    const long rssBefore = bench::ResidentKb();
    const QString filler(std::max(0, length - 12), QLatin1Char('x'));
    for (int i = 0; i < lines; ++i) {
        form->AppendDiscussion(QStringLiteral("user%1: \r\n").arg(i % 31) + QString::number(i).rightJustified(10, u'0') + u' '
                               + filler);
        if (i % 200 == 199)
            Pause(0.001);
    }
    Pause(0.5);
    form->flushDiscussion();
    const long long heapAfter = heapInUse();
    const long rssAfter = bench::ResidentKb();
    std::printf("lines: %d of %d characters\n", lines, length);
    std::printf("heap in use: %lld kB before, %lld kB after: %.0f bytes a line\n", heapBefore / 1024, heapAfter / 1024,
                double(heapAfter - heapBefore) / lines);
    std::printf("resident memory: %ld kB before, %ld kB after: %.0f bytes a line\n", rssBefore, rssAfter,
                1024.0 * double(rssAfter - rssBefore) / lines);
    std::printf("blocks in the pane: %d\n", form->TextReceive->document()->blockCount());
    std::fflush(stdout);
    delete form;
    return 0;
}
