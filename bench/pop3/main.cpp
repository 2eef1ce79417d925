// POP3 benchmark driver: runs the mail window's Get Mail with "Clear From Host And Save In MAIN
// Folder" (every message fetched whole, filed in MAIN, deleted on the server) into the folder
// store under <data folder>, against <server> ("host:port").
//   nox_pop3_bench <server> <user> <password> <data folder>
// Prints "RESULT <seconds> <messages filed> <failures>".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

#include "mail/core/MailRetrieval.h"
#include "mail/core/MailStore.h"
#include "platform/core/popcontrol.h"
#include "shared/core/Globals.h"

using namespace nox;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) {
        std::fprintf(stderr, "usage: %s <server> <user> <password> <data folder>\n", argv[0]);
        return 2;
    }
    BaseFolder = QDir(a[4]).absolutePath() + QLatin1Char('/');
    EnsureMailFolders();
    // The window's one-second pause before the disconnect is left out of the measurement.
    MailRetrieval::SetSettleSeconds(0);
    PopControl pop;
    MailRetrieval retrieval(&pop);
    int code = 0;
    QElapsedTimer t;
    QObject::connect(&retrieval, &MailRetrieval::finished, &app, [&](MailRetrieval::Outcome o, const QString &error) {
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (o != MailRetrieval::Outcome::Done) {
            std::fprintf(stderr, "retrieval failed: %s\n", qPrintable(error));
            code = 1;
        }
        std::printf("RESULT %.3f %d %d\n", seconds, retrieval.movedCount(), int(retrieval.failures().size()));
        app.quit();
    });
    t.start();
    retrieval.getMail(a[2], a[3], a[1], true);
    app.exec();
    return code;
}
