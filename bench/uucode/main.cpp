// uuencode benchmark driver.
//   nox_uucode_bench encode <plain> <encoded> <name>   encodes <plain> into <encoded>
//   nox_uucode_bench decode <encoded> <folder>          decodes into <folder>/<name from the file>
// Prints "RESULT <seconds>" for the action alone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "platform/core/uucode.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        std::fprintf(stderr, "usage: %s encode <plain> <encoded> <name> | decode <encoded> <folder>\n", argv[0]);
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        if (a[1] == QLatin1String("encode") && a.size() >= 5)
            nox::uucode::EncodeFile(a[2], a[3], a[4]);
        else if (a[1] == QLatin1String("decode"))
            nox::uucode::DecodeFile(a[2], a[3].endsWith(QLatin1Char('/')) ? a[3] : a[3] + QLatin1Char('/'), true);
        else
            return 2;
    } catch (const nox::ControlError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text));
        return 1;
    }
    std::printf("RESULT %.3f\n", double(t.nsecsElapsed()) / 1e9);
    return 0;
}
