#pragma once
// The fetch behind a web page's "ftp:" link: an anonymous logon to the link's host with the
// user's e-mail address as password, a change to the link's folder, the file into the local path
// the user chose (through the control's part file, so an existing file survives a failure), and a
// logoff. Event-driven: start() returns at once; status, progress and the end come as signals.
#include <QObject>
#include <QString>

#include "platform/core/ftpcontrol.h"

namespace nox {

class FtpLinkDownload : public QObject {
    Q_OBJECT
public:
    explicit FtpLinkDownload(QObject *parent = nullptr);

    // host: the link's host ("name" or "name:port"); remotePath: folder and file name as the link
    // gives them ("/pub/file.txt"); target: the local file.
    void start(const QString &host, const QString &remotePath, const QString &target, const QString &email);
    // Breaks the fetch off; finished(false, "Transfer Cancelled.") follows.
    void cancel();
    bool isRunning() const { return running_; }
    FtpControl &control() { return ftp_; }

    // The link's folder and file name: the text up to and including the last "/", and after it.
    static void SplitRemotePath(const QString &remotePath, QString &folder, QString &name);

signals:
    void status(const QString &text);
    // total 0: the server named no size.
    void progress(qint64 done, qint64 total);
    void finished(bool ok, const QString &text);

private:
    void step(int action, bool ok, const QString &error);
    void end(bool ok, const QString &text);

    FtpControl ftp_;
    bool running_ = false;
    bool cancelled_ = false;
    bool downloaded_ = false;
    QString folder_, name_, target_, sizeText_, error_;
};

} // namespace nox
