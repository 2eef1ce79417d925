// The discussion pane's cost per line.
//
//   nox_discussion_pane_bench [lines] [line-length] [--reference]
//
// Starts the main window (offscreen) as the program does and hands its discussion pane `lines`
// chat lines (default 40000) the way the chat client does: "name: " + CR LF + the text, in bursts
// of 200 lines with the event loop running between them (so each burst is laid out and shown).
// Prints the heap in use and the resident memory before and after, and the bytes per line of each.
// With --reference the same lines go, in the same bursts, into a bare read-only QTextEdit (the
// box the pane is built on, as Qt gives it) through its own append(): what a pane costs before
// the program adds or saves anything. run.sh runs both and compares them.
#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>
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

QString chatLine(int i, const QString &filler)
{
    return QStringLiteral("user%1: \r\n").arg(i % 31) + QString::number(i).rightJustified(10, u'0') + u' ' + filler;
}

void printFigures(int lines, int length, long long heapBefore, long long heapAfter, long rssBefore, long rssAfter,
                  int blocks)
{
    std::printf("lines: %d of %d characters\n", lines, length);
    std::printf("heap in use: %lld kB before, %lld kB after: %.0f bytes a line\n", heapBefore / 1024, heapAfter / 1024,
                double(heapAfter - heapBefore) / lines);
    std::printf("resident memory: %ld kB before, %ld kB after: %.0f bytes a line\n", rssBefore, rssAfter,
                1024.0 * double(rssAfter - rssBefore) / lines);
    std::printf("blocks in the pane: %d\n", blocks);
    std::fflush(stdout);
}

int runReference(int lines, int length)
{
    auto *pane = new QTextEdit;
    pane->setReadOnly(true);
    pane->resize(640, 400);
    pane->show();
    Pause(0.5);
    const long long heapBefore = heapInUse();
    const long rssBefore = bench::ResidentKb();
    const QString filler(std::max(0, length - 12), QLatin1Char('x'));
    for (int i = 0; i < lines; ++i) {
        pane->append(chatLine(i, filler).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        if (i % 200 == 199)
            Pause(0.001);
    }
    Pause(0.5);
    printFigures(lines, length, heapBefore, heapInUse(), rssBefore, bench::ResidentKb(), pane->document()->blockCount());
    delete pane;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool reference = argc > 3 && QByteArray(argv[3]) == "--reference";
    const int lines = argc > 1 ? std::atoi(argv[1]) : 40000;
    const int length = argc > 2 ? std::atoi(argv[2]) : 60;
    if (reference)
        return runReference(lines, length);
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
        form->AppendDiscussion(chatLine(i, filler));
        if (i % 200 == 199)
            Pause(0.001);
    }
    Pause(0.5);
    form->flushDiscussion();
    printFigures(lines, length, heapBefore, heapInUse(), rssBefore, bench::ResidentKb(),
                 form->TextReceive->document()->blockCount());
    delete form;
    return 0;
}
