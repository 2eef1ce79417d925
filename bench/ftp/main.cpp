// Downloads one file through the FTP control, as the FTP window does (logon, change folder,
// download into the local file through its part file), and prints
//   RESULT <seconds of the download> <bytes>
// usage: nox_ftp_bench HOST:PORT REMOTE_FOLDER REMOTE_NAME LOCAL_FILE
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "platform/core/ftpcontrol.h"
#include "platform/core/wait.h"

using namespace nox;

namespace {
bool run(FtpControl &ftp, int action, const QString &path = QString())
{
    bool ended = false, ok = false;
    QString error;
    auto c = QObject::connect(&ftp, &FtpControl::ActionDone, [&](int, bool o, const QString &e) {
        ended = true;
        ok = o;
        error = e;
    });
    try {
        if (action == FtpControl::ActChangeDir)
            ftp.setRemotePath(path);
        else
            ftp.setAction(action);
    } catch (const ControlError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text));
        return false;
    }
    WaitUntil([&] { return ended; }, 600);
    QObject::disconnect(c);
    if (!ok)
        std::fprintf(stderr, "action %d failed: %s\n", action, qPrintable(error));
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST:PORT REMOTE_FOLDER REMOTE_NAME LOCAL_FILE\n", argv[0]);
        return 2;
    }
    FtpControl ftp;
    ftp.setHost(QString::fromLocal8Bit(argv[1]));
    ftp.setUser(QStringLiteral("anonymous"));
    ftp.setPassword(QStringLiteral("bench@example.org"));
    if (!run(ftp, FtpControl::ActLogon) || !run(ftp, FtpControl::ActChangeDir, QString::fromLocal8Bit(argv[2])))
        return 1;
    ftp.setTransferMode(2);
    ftp.setRemoteFile(QString::fromLocal8Bit(argv[3]));
    ftp.setLocalFile(QString::fromLocal8Bit(argv[4]));
    QElapsedTimer t;
    t.start();
    if (!run(ftp, FtpControl::ActDownload))
        return 1;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    run(ftp, FtpControl::ActLogoff);
    std::printf("RESULT %.3f %lld\n", seconds, (long long)QFileInfo(QString::fromLocal8Bit(argv[4])).size());
    return 0;
}
