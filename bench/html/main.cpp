// Lays a page out with the browser's renderer on the screen's fonts (offscreen), as the browser
// does when a page arrives, several times; prints the median time and what the layout produced.
//   usage: nox_html_bench page.html [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "browser/SurferForm.h"
#include "browser/core/HtmlLayout.h"
#include "platform/core/ansi.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: nox_html_bench page.html [runs]\n");
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString page = nox::fromAnsi(f.readAll());
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QWidget surface;
    surface.setFont(QFont(QStringLiteral("Times New Roman")));
    nox::ScreenMetrics metrics(&surface);
    std::vector<double> seconds;
    qsizetype ops = 0, anchors = 0;
    bool truncated = false;
    for (int i = 0; i < runs; ++i) {
        nox::HtmlLayout layout(metrics);
        QElapsedTimer t;
        t.start();
        layout.begin(page, 9000, QStringLiteral("Times New Roman"), 9.75);
        layout.run();
        seconds.push_back(double(t.nsecsElapsed()) / 1e9);
        ops = layout.page().ops.size();
        anchors = layout.page().anchors.size();
        truncated = layout.page().truncated();
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("RESULT %.6f ops=%lld anchors=%lld truncated=%s\n", seconds[seconds.size() / 2], (long long)ops,
                (long long)anchors, truncated ? "yes" : "no");
    return 0;
}
