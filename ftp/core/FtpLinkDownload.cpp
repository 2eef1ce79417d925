/*
 * Fetches one file over FTP as a chain of control actions, each started when the one before
 * reports its end. start() checks the input and logs on; step() then moves through folder change,
 * download and logoff. Failures, cancels and success all leave through end(), which emits finished
 * once per run because running_ guards it.
 */
#include "ftp/core/FtpLinkDownload.h"

#include "ftp/core/FtpListing.h"

namespace nox {

FtpLinkDownload::FtpLinkDownload(QObject *parent) : QObject(parent)
{
    connect(&ftp_, &FtpControl::ActionDone, this, &FtpLinkDownload::step);
    // Received lines are searched for the file size; a line without one keeps the size found so
    // far.
    connect(&ftp_, &FtpControl::Trace, this, [this](int direction, const QString &text) {
        if (direction == FtpControl::Received)
            sizeText_ = ExpectedSizeFromReply(text, sizeText_);
    });
    connect(&ftp_, &FtpControl::Transfer, this, [this](qint64 n) { emit progress(n, sizeText_.toLongLong()); });
}

// "/pub/file.txt" gives "/pub/" and "file.txt". Without a slash, lastIndexOf is -1, so the folder
// is empty and mid(0) takes the whole text.
void FtpLinkDownload::SplitRemotePath(const QString &remotePath, QString &folder, QString &name)
{
    const qsizetype last = remotePath.lastIndexOf(u'/');
    folder = last >= 0 ? remotePath.left(last + 1) : QString();
    name = remotePath.mid(last + 1);
}

void FtpLinkDownload::start(const QString &host, const QString &remotePath, const QString &target, const QString &email)
{
    if (running_)
        return;
    SplitRemotePath(remotePath, folder_, name_);
    target_ = target;
    sizeText_.clear();
    error_.clear();
    cancelled_ = downloaded_ = false;
    // Set before the check below, because end() does nothing unless a run is on.
    running_ = true;
    if (!IsBareFileName(name_) || target.trimmed().isEmpty())
        return end(false, QStringLiteral("Sorry, Not A Valid URL..."));
    emit status(QStringLiteral("Connecting To ") + host + QStringLiteral("..."));
    ftp_.setHost(host);
    ftp_.setUser(QStringLiteral("anonymous"));
    ftp_.setPassword(email);
    try {
        ftp_.setAction(FtpControl::ActLogon);
    } catch (const ControlError &e) {
        end(false, e.text);
    }
}

void FtpLinkDownload::cancel()
{
    if (!running_)
        return;
    // Set before the reset, which may call step() at once; step() then ends the run as cancelled.
    // If nothing was reported, the test below ends it.
    cancelled_ = true;
    ftp_.setAction(FtpControl::ActReset); // a running action ends at once and reports it
    if (running_)
        end(false, QStringLiteral("Transfer Cancelled."));
}

void FtpLinkDownload::step(int action, bool ok, const QString &error)
{
    if (!running_)
        return;
    if (cancelled_)
        return end(false, QStringLiteral("Transfer Cancelled."));
    try {
        switch (action) {
        case FtpControl::ActLogon:
            if (!ok)
                return end(false, error);
            // A link without a folder, or with just "/", skips the change and falls through to the
            // download.
            if (!folder_.isEmpty() && folder_ != QLatin1String("/")) {
                emit status(QStringLiteral("Changing To ") + folder_ + QStringLiteral("..."));
                ftp_.setRemotePath(folder_);
                return;
            }
            [[fallthrough]];
        case FtpControl::ActChangeDir:
            if (!ok) {
                // Kept over the logoff, whose own result is ignored; downloaded_ is still false,
                // so the run ends with this error.
                error_ = error;
                ftp_.setAction(FtpControl::ActLogoff);
                return;
            }
            emit status(QStringLiteral("Receiving ") + name_);
            ftp_.setTransferMode(2);
            ftp_.setRemoteFile(name_);
            ftp_.setLocalFile(target_);
            ftp_.setAction(FtpControl::ActDownload);
            return;
        case FtpControl::ActDownload:
            downloaded_ = ok;
            error_ = error;
            // With the logon gone there is nothing to log off from, so the run ends here.
            if (!ftp_.isLoggedOn())
                return end(ok, error);
            ftp_.setAction(FtpControl::ActLogoff);
            return;
        case FtpControl::ActLogoff:
            return end(downloaded_, error_);
        default:
            return;
        }
    } catch (const ControlError &e) {
        end(false, e.text);
    }
}

void FtpLinkDownload::end(bool ok, const QString &text)
{
    if (!running_)
        return;
    // Cleared before close(), so an action end reported from there is ignored by step(), and a
    // slot of finished may call start() again.
    running_ = false;
    ftp_.close();
    emit finished(ok, ok ? QStringLiteral("Transfer Complete - file ") + name_ + QStringLiteral(" received successfully.")
                         : (text.isEmpty() ? QStringLiteral("Transfer Aborted.") : text));
}

} // namespace nox
