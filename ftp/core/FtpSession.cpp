#include "ftp/core/FtpSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include "ftp/core/FtpSettings.h"
#include "platform/core/basic.h"

namespace nox {

namespace {
double g_settleSeconds = 1.0;

// A transfer failure that ends a batch: any error but an interruption.
bool IsBatchFailure(const QString &error)
{
    return !error.isEmpty() && !error.contains(QStringLiteral("Interrupted"));
}
} // namespace

void FtpSession::SetSettleSeconds(double seconds)
{
    g_settleSeconds = seconds;
}

FtpSession::FtpSession(QObject *parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (step_ == Step::Settle)
            end();
    });
    idlePoll_.setInterval(5);
    connect(&idlePoll_, &QTimer::timeout, this, [this] {
        if (ftp_.isBusy() && !QDeadlineTimer(idleDeadline_).hasExpired())
            return;
        idlePoll_.stop();
        std::function<void()> next = std::move(onIdle_);
        onIdle_ = nullptr;
        if (next)
            next();
    });
    connect(&ftp_, &FtpControl::ActionDone, this, &FtpSession::onActionDone);
    connect(&ftp_, &FtpControl::DirEntry, this, &FtpSession::onDirEntry);
    connect(&ftp_, &FtpControl::Trace, this, [this](int direction, const QString &text) {
        const QString prefix = direction == FtpControl::Sent       ? QStringLiteral("NoxFTP: ")
                               : direction == FtpControl::Received ? QStringLiteral("Server: ")
                                                                   : QString();
        if (!text.contains(QStringLiteral("PASS")))
            emit trailShown(prefix + text);
        if (direction == FtpControl::Received)
            sizeText_ = ExpectedSizeFromReply(text, sizeText_);
    });
    connect(&ftp_, &FtpControl::StartTransfer, this, [this] { emit transferStarted(sizeText_.toLongLong()); });
    connect(&ftp_, &FtpControl::Transfer, this, [this](qint64 n) { emit transferProgress(n, sizeText_.toLongLong()); });
    connect(&ftp_, &FtpControl::EndTransfer, this, [this] {
        const qint64 size = sizeText_.toLongLong();
        if (size > 0)
            sizeText_.clear();
        emit transferEnded(size);
    });
}

FtpSession::~FtpSession()
{
    ftp_.disconnect(this);
}

QString FtpSession::ListingMask(const QString &mask)
{
    const QString t = Trim(mask);
    return t.isEmpty() || t == QLatin1String("*.*") ? QString() : mask;
}

QString FtpSession::DownloadTarget(const QString &folder, const QString &name)
{
    if (!IsBareFileName(name) || folder.isEmpty())
        return {};
    const QString path = (folder.endsWith(u'/') ? folder : folder + u'/') + name;
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return {};
    return path;
}

// ---------------------------------------------------------------------------------------------
// Running one operation

bool FtpSession::begin(Op op)
{
    if (running_)
        return false;
    running_ = true;
    ++gen_;
    op_ = op;
    step_ = Step::WaitIdle;
    result_ = Result{};
    result_.op = op;
    cancelled_ = transferring_ = false;
    return true;
}

void FtpSession::end()
{
    if (!running_ || step_ == Step::Idle)
        return;
    step_ = Step::Idle;
    transferring_ = false;
    settle_.stop();
    idlePoll_.stop();
    onIdle_ = nullptr;
    // Never from inside the call that started the operation or the one that cancelled it.
    const quint64 gen = gen_;
    const Result r = result_;
    QMetaObject::invokeMethod(
        this,
        [this, gen, r] {
            if (gen != gen_)
                return;
            running_ = false;
            op_ = Op::None;
            emit finished(r);
        },
        Qt::QueuedConnection);
}

void FtpSession::whenIdle(std::function<void()> next)
{
    // Looked at once the control's current call has returned: an interrupt reports the end of
    // its action first and only then starts reading the replies still owed (the control is busy
    // again). While it reads them the session polls; the control's own time-out ends that, this
    // bound only keeps a stuck control from holding the session forever.
    onIdle_ = std::move(next);
    idleDeadline_ = QDeadlineTimer(qint64((ftp_.timings().replySeconds * 2 + 5) * 1000)).deadline();
    QMetaObject::invokeMethod(
        this,
        [this, gen = gen_] {
            if (gen != gen_ || !onIdle_)
                return;
            if (ftp_.isBusy()) {
                idlePoll_.start();
                return;
            }
            std::function<void()> f = std::move(onIdle_);
            onIdle_ = nullptr;
            f();
        },
        Qt::QueuedConnection);
}

void FtpSession::startAction(Step step, int action)
{
    step_ = step;
    try {
        if (action == FtpControl::ActChangeDir)
            ftp_.setRemotePath(folder_);
        else
            ftp_.setAction(action);
    } catch (const ControlError &e) {
        onActionDone(action, false, e.text);
    }
}

void FtpSession::onActionDone(int action, bool ok, const QString &error)
{
    if (!running_)
        return;
    switch (step_) {
    case Step::Logon:
        if (action != FtpControl::ActLogon)
            return;
        if (!ok) {
            result_.ok = false;
            result_.error = error;
            return end();
        }
        return startChange(folder_);
    case Step::ChangeDir:
        if (action != FtpControl::ActChangeDir)
            return;
        result_.folderChanged = ok;
        step_ = Step::WaitIdle;
        emit folderChanged(ok);
        if (!running_ || step_ != Step::WaitIdle)
            return;
        if (!ok && !listWhenRefused_)
            return end();
        return whenIdle([this, gen = gen_] {
            if (gen == gen_)
                startList();
        });
    case Step::List:
        if (action != FtpControl::ActList)
            return;
        result_.listed = int(listing_.size());
        if (cut_) {
            // Broken off on purpose: the server's answer to the break ends the trail, and then
            // the session is in step for the next command.
            result_.listing = Listing::Cut;
            step_ = Step::WaitIdle;
            return whenIdle([this, gen = gen_] {
                if (gen == gen_)
                    end();
            });
        }
        result_.listing = ok ? Listing::Done : Listing::Failed;
        result_.listingError = ok ? QString() : error;
        return end();
    case Step::Command:
        if (action != FtpControl::ActMakeDir && action != FtpControl::ActRemoveDir && action != FtpControl::ActRename
            && action != FtpControl::ActDelete)
            return;
        result_.ok = ok;
        result_.error = ok ? QString() : error;
        return end();
    case Step::Transfer: {
        if (action != FtpControl::ActDownload && action != FtpControl::ActUpload)
            return;
        transferring_ = false;
        if (cancelled_) {
            result_.cancelled = true;
            return end();
        }
        const QString text = ok ? QString() : (error.isEmpty() ? QStringLiteral("Transfer Aborted.") : error);
        if (IsBatchFailure(text))
            return failBatch(text);
        result_.lastName = names_.at(index_);
        ++index_;
        return nextFile();
    }
    case Step::Logoff:
        if (action != FtpControl::ActLogoff)
            return;
        return end();
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Logon, folders and listings

bool FtpSession::connectTo(const QString &host, const QString &user, const QString &password, const QString &folder,
                           const QString &mask)
{
    if (!begin(Op::Connect))
        return false;
    folder_ = folder;
    mask_ = ListingMask(mask);
    listWhenRefused_ = true;
    ftp_.setHost(host);
    ftp_.setUser(user);
    ftp_.setPassword(password);
    whenIdle([this, gen = gen_] {
        if (gen == gen_)
            startAction(Step::Logon, FtpControl::ActLogon);
    });
    return true;
}

bool FtpSession::openFolder(const QString &path, const QString &mask, bool listWhenRefused)
{
    if (!begin(Op::OpenFolder))
        return false;
    mask_ = ListingMask(mask);
    listWhenRefused_ = listWhenRefused;
    startChange(path);
    return true;
}

void FtpSession::startChange(const QString &path)
{
    folder_ = path;
    step_ = Step::WaitIdle;
    whenIdle([this, gen = gen_] {
        if (gen == gen_)
            startAction(Step::ChangeDir, FtpControl::ActChangeDir);
    });
}

void FtpSession::startList()
{
    listing_.clear();
    folders_.clear();
    files_.clear();
    cut_ = false;
    sizeText_.clear();
    emit listingStarted();
    if (!running_)
        return;
    ftp_.setRemoteFile(mask_);
    ftp_.setTransferMode(1);
    startAction(Step::List, FtpControl::ActList);
}

void FtpSession::onDirEntry(const QString &line)
{
    if (step_ != Step::List || cut_)
        return;
    if (listing_.size() >= qMax(1, FtpListingLimit)) {
        // Past the limit (an endless listing above all) the rest is never read.
        cut_ = true;
        ftp_.setAction(FtpControl::ActInterrupt);
        return;
    }
    listing_.append(line);
    const ListingEntry e = ParseListingLine(line);
    if (e.kind == ListingEntry::Folder)
        folders_.append(e.name);
    else if (e.kind == ListingEntry::File)
        files_.append(e.name);
    emit entryListed(line, e);
}

bool FtpSession::makeFolder(const QString &name)
{
    return command(Op::MakeFolder, FtpControl::ActMakeDir, name);
}

bool FtpSession::removeFolder(const QString &name)
{
    return command(Op::RemoveFolder, FtpControl::ActRemoveDir, name);
}

bool FtpSession::rename(const QString &from, const QString &to)
{
    return command(Op::Rename, FtpControl::ActRename, from, to);
}

bool FtpSession::removeFile(const QString &name)
{
    return command(Op::Delete, FtpControl::ActDelete, name);
}

bool FtpSession::command(Op op, int action, const QString &remoteFile, const QString &newName)
{
    if (!begin(op))
        return false;
    ftp_.setRemoteFile(remoteFile);
    if (action == FtpControl::ActRename)
        ftp_.setNewName(newName);
    whenIdle([this, gen = gen_, action] {
        if (gen == gen_)
            startAction(Step::Command, action);
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool FtpSession::download(const QStringList &names, const QString &folder)
{
    if (!begin(Op::Download))
        return false;
    names_ = names;
    localFolder_ = folder;
    index_ = 0;
    nextFile();
    return true;
}

bool FtpSession::upload(const QStringList &names, const QString &folder)
{
    if (!begin(Op::Upload))
        return false;
    names_ = names;
    localFolder_ = folder.endsWith(u'/') ? folder : folder + u'/';
    index_ = 0;
    nextFile();
    return true;
}

void FtpSession::nextFile()
{
    if (index_ >= names_.size()) {
        if (op_ == Op::Download && !names_.isEmpty()) {
            step_ = Step::Settle;
            settle_.start(int(g_settleSeconds * 1000));
            return;
        }
        return end();
    }
    const QString name = names_.at(index_);
    step_ = Step::WaitIdle;
    emit fileStarted(index_ + 1, int(names_.size()), name);
    if (!running_ || step_ != Step::WaitIdle)
        return;
    QString local;
    if (op_ == Op::Download) {
        sizeText_.clear();
        local = DownloadTarget(localFolder_, name);
        if (local.isEmpty())
            return failBatch(QStringLiteral("Invalid File Name."));
    } else {
        local = localFolder_ + name;
        sizeText_ = QString::number(QFileInfo(local).size());
    }
    whenIdle([this, gen = gen_, name, local] {
        if (gen != gen_)
            return;
        if (cancelled_) {
            result_.cancelled = true;
            return end();
        }
        startFile(name, local);
    });
}

void FtpSession::startFile(const QString &name, const QString &local)
{
    ftp_.setTransferMode(2);
    ftp_.setRemoteFile(name);
    ftp_.setLocalFile(local);
    transferring_ = true;
    startAction(Step::Transfer, op_ == Op::Download ? FtpControl::ActDownload : FtpControl::ActUpload);
}

void FtpSession::failBatch(const QString &error)
{
    result_.ok = false;
    result_.error = error;
    end();
}

void FtpSession::cancel()
{
    if (running_ && (op_ == Op::Download || op_ == Op::Upload) && step_ != Step::Settle && step_ != Step::Idle)
        cancelled_ = true;
    ftp_.setAction(FtpControl::ActInterrupt);
    ftp_.setAction(FtpControl::ActReset);
}

void FtpSession::disconnectFrom(bool skipWhenServerClosed)
{
    if (running_) {
        // Dropped: its late steps and its finish are ignored from here.
        ++gen_;
        running_ = false;
        step_ = Step::Idle;
        transferring_ = false;
        settle_.stop();
        idlePoll_.stop();
        onIdle_ = nullptr;
    }
    begin(Op::Disconnect);
    skipWhenServerClosed_ = skipWhenServerClosed;
    ftp_.setAction(FtpControl::ActReset);
    whenIdle([this, gen = gen_] {
        if (gen != gen_)
            return;
        if (skipWhenServerClosed_ && ftp_.lastReply().left(10).contains(QStringLiteral("421"))) {
            result_.serverClosed = Trim(ftp_.lastReply());
            ftp_.close();
            return end();
        }
        startAction(Step::Logoff, FtpControl::ActLogoff);
    });
}

} // namespace nox
