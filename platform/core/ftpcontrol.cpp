/*
 * Runs one FTP action at a time over a control socket, driven by Qt signals and a single timer.
 * setAction checks the arguments, marks the action as current and sends its first command; a reply
 * then travels through onControlReadable and handleReply to the handler left by send, which sends
 * the next command or ends the action. Listings, downloads and uploads share startTransfer and
 * complete only when both the final reply and the end of the data have been seen, in either order.
 * An interrupted action ends at once, but its late replies are drained before the session is used
 * again.
 */
#include "platform/core/ftpcontrol.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/ansi.h"

namespace nox {

namespace {
constexpr qint64 UploadPiece = 256 * 1024;
// pumpUpload adds a piece whenever less than this is queued on the socket, so at most just under
// 1.25 MiB of a file waits in memory, whatever its size.
constexpr qint64 UploadQueue = 1024 * 1024;
constexpr qsizetype LineCap = 64 * 1024;  // a longer reply or listing line is cut here
constexpr qsizetype ReplyLineCap = 1000;  // lines of one multi-line reply kept
constexpr qsizetype ReadPiece = 1024 * 1024;

// The code is the first three characters read as digits: "226 Done" gives 2 * 100 + 2 * 10 + 6 =
// 226. Anything else gives 0, which onControlReadable takes as "not the start of a reply".
int replyCodeOf(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (line.at(i) < '0' || line.at(i) > '9')
            return 0;
    return (line.at(0) - '0') * 100 + (line.at(1) - '0') * 10 + (line.at(2) - '0');
}

bool positive(int code) { return code >= 200 && code < 300; }

// Takes the next whole line (without its CR LF or LF) off the front of buffer; a buffer that
// grows past the cap without a line end is cut, so a peer cannot make it grow for ever.
bool takeLine(QByteArray &buffer, QByteArray &line)
{
    const qsizetype nl = buffer.indexOf('\n');
    if (nl < 0) {
        // The cut drops the tail, so the start of an overlong line is kept; when its line end
        // arrives, the line is handed out shortened and the rest is discarded with it.
        if (buffer.size() > LineCap)
            buffer.truncate(LineCap);
        return false;
    }
    line = buffer.left(qMin(nl, LineCap));
    buffer.remove(0, nl + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}
} // namespace

FtpControl::FtpControl(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Copied first, because a slot on Trace may rearm the timer with another text.
        const QString what = timerWhat_;
        emit Trace(Other, QStringLiteral("Timed out: ") + what);
        const bool wasBusy = isBusy();
        // The connection goes before the failure is reported: a reply that came late would
        // otherwise be taken as the answer to the next command. A timeout while draining has no
        // current action left to fail, so dropping the connection is all that happens then.
        dropConnection();
        if (wasBusy && current_ != -1)
            fail(FtpError::TimedOut, QStringLiteral("Timed out waiting for ") + what + u'.');
    });
}

FtpControl::~FtpControl()
{
    closeData(true);
    if (file_.isOpen())
        file_.close();
    cleanupPartFile();
    if (control_) {
        // Signals are cut before abort, so the socket's disconnected signal does not call back
        // into an object that is being destroyed.
        control_->disconnect(this);
        control_->abort();
        delete control_;
    }
}

bool FtpControl::isConnected() const
{
    // Also true while the socket is still looking up the host or connecting; a usable session
    // additionally needs loggedOn_.
    return control_ && control_->state() != QAbstractSocket::UnconnectedState;
}

bool FtpControl::SplitHost(const QString &text, QString &name, quint16 &port)
{
    const QString t = text.trimmed();
    port = 21;
    name = t;
    // Only a single colon separates a port: "host:2121" gives "host" and 2121, while "host:" and
    // "host:0" are refused. Text with several colons, such as an IPv6 address, is taken whole as
    // the name with port 21.
    if (t.count(u':') == 1) {
        const qsizetype i = t.indexOf(u':');
        bool ok = false;
        const uint p = t.mid(i + 1).toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        name = t.left(i);
        port = quint16(p);
    }
    return !name.isEmpty();
}

// A CR or LF inside an argument would end the command line early and make the server read the
// remainder as another command, so setAction tests the texts it puts into commands before sending.
bool FtpControl::IsSafeArgument(const QString &text)
{
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

// Takes the path out of a 257 reply, where a quote inside the path is doubled: 257 "/a""b" gives
// /a"b. Without an opening or a closing quote the result is empty.
QString FtpControl::ParseQuotedPath(const QString &reply)
{
    const qsizetype open = reply.indexOf(u'"');
    if (open < 0)
        return {};
    QString out;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) == u'"') {
            if (i + 1 < reply.size() && reply.at(i + 1) == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            return out;
        }
        out += reply.at(i);
    }
    return {};
}

// The last two of the six numbers are the high and low byte of the port: 19,137 gives 19 * 256 +
// 137 = 5001. The search starts after the reply code and its separator; no match or a number above
// 255 gives 0, which the caller treats as a refusal.
quint16 FtpControl::ParsePassivePort(const QString &reply)
{
    static const QRegularExpression re(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = re.match(reply, 4);
    if (!m.hasMatch())
        return 0;
    for (int i = 1; i <= 6; ++i)
        if (m.captured(i).toUInt() > 255)
            return 0;
    const uint port = m.captured(5).toUInt() * 256 + m.captured(6).toUInt();
    return quint16(port);
}

// Assigning the path performs the folder change, so this throws when another action runs or no
// session is open. remotePath_ itself changes only when the server's PWD answer arrives.
void FtpControl::setRemotePath(const QString &path)
{
    if (!IsSafeArgument(path))
        throw ControlError(FtpError::BadArgument, QStringLiteral("Invalid character in the folder name."));
    pendingPath_ = path;
    setAction(ActChangeDir);
}

void FtpControl::armTimer(double seconds, const char *what)
{
    // The text is converted only when it changes, because a running transfer rearms the timer with
    // the same text for chunk after chunk.
    if (what != timerWhatText_) {
        timerWhatText_ = what;
        timerWhat_ = QString::fromLatin1(what);
    }
    // Starting a running timer begins its interval anew, so a stall is measured from the last
    // progress and not from the start of the transfer. The shortest interval is 50 ms.
    timer_.start(int(qMax(0.05, seconds) * 1000));
}

// setAction makes its argument checks and opens the local file before calling this: an exception
// thrown later would leave current_ set with no reply on its way to end the action.
void FtpControl::begin(int code)
{
    current_ = code;
    lastError_.clear();
}

void FtpControl::finish(bool ok, int number, const QString &text)
{
    // Several events can report the end of one action, such as a reply, a timeout or a closed
    // socket; a later report finds -1 here and does nothing.
    if (current_ == -1)
        return;
    const int code = current_;
    timer_.stop();
    onReply_ = nullptr;
    if (isTransfer(code)) {
        // A failed transfer aborts its data socket and throws away what is queued; a successful
        // one closes it normally. The file is closed before the part file is removed.
        closeData(!ok);
        if (file_.isOpen())
            file_.close();
        if (code == ActDownload && !ok)
            cleanupPartFile();
        endTransferEvent();
    }
    // Reset before Error and ActionDone go out, so a slot on them no longer finds this action
    // current.
    current_ = -1;
    lastOk_ = ok;
    lastError_ = ok ? QString() : text;
    if (!ok)
        emit Error(number, text);
    emit ActionDone(code, ok, lastError_);
}

void FtpControl::send(const QByteArray &line, ReplyHandler onReply, bool masked)
{
    // There is one handler slot, so one command is outstanding at a time: a handler sends the next
    // command only from within the reply to the previous one.
    onReply_ = std::move(onReply);
    emit Trace(Sent, masked ? QStringLiteral("PASS ********") : fromAnsi(line));
    control_->write(line + "\r\n");
    armTimer(timings_.replySeconds, "the server's reply");
}

void FtpControl::setAction(int code)
{
    auto need = [](bool ok, int number, const char *text) {
        if (!ok)
            throw ControlError(number, QString::fromLatin1(text));
    };
    // These two act on the running action, so they come before the busy check.
    if (code == ActReset || code == ActInterrupt) {
        interruptRunning(code == ActReset);
        return;
    }
    need(!isBusy(), FtpError::Busy, "Another FTP operation is running.");
    if (code == ActLogoff) {
        begin(code);
        if (!isConnected()) {
            loggedOn_ = false;
            finish(true);
            return;
        }
        // Set by hand instead of through send, because QUIT has its own time bound. The reply's
        // code does not matter here, and a server that closes without replying also counts as a
        // successful logoff in onControlClosed.
        onReply_ = [this](int, const QString &) {
            dropConnection();
            finish(true);
        };
        emit Trace(Sent, QStringLiteral("QUIT"));
        control_->write("QUIT\r\n");
        armTimer(timings_.quitSeconds, "the reply to QUIT");
        return;
    }
    if (code == ActLogon) {
        QString name;
        quint16 port = 21;
        need(IsSafeArgument(host_) && IsSafeArgument(user_) && IsSafeArgument(password_), FtpError::BadArgument,
             "Invalid character in the host, user or password.");
        need(SplitHost(host_, name, port), FtpError::BadArgument, "Invalid FTP server address.");
        // Only after the checks, so a mistyped address throws and leaves an existing session as it
        // was.
        dropConnection();
        begin(code);
        serverClosing_ = false;
        control_ = new QTcpSocket(this);
        connect(control_, &QTcpSocket::readyRead, this, &FtpControl::onControlReadable);
        connect(control_, &QTcpSocket::disconnected, this, &FtpControl::onControlClosed);
        connect(control_, &QTcpSocket::errorOccurred, this, &FtpControl::onControlError);
        emit Trace(Other, QStringLiteral("Connecting to ") + name + u':' + QString::number(port) + QStringLiteral("..."));
        // The greeting comes first; 120 means "wait a little".
        onReply_ = [this](int c, const QString &t) {
            if (c == 120)
                return;
            if (!positive(c))
                return fail(FtpError::ServerRefused, t);
            send("USER " + toAnsi(user_), [this](int c, const QString &t) {
                // Shared by both ways in: a 230 right after USER means no password is wanted,
                // while a 331 asks for one and the reply to PASS lands here.
                auto afterPass = [this](int c, const QString &t) {
                    if (c != 230 && c != 202)
                        return fail(FtpError::ServerRefused, t);
                    loggedOn_ = true;
                    // Binary type for the whole session, so that the server sends and stores file
                    // bytes without converting line ends.
                    send("TYPE I", [this](int c, const QString &t) {
                        if (!positive(c))
                            return fail(FtpError::ServerRefused, t);
                        // The folder is only information: a PWD the server refuses leaves
                        // remotePath_ alone and the logon still succeeds.
                        send("PWD", [this](int c, const QString &t) {
                            if (c == 257)
                                remotePath_ = ParseQuotedPath(t);
                            finish(true);
                        });
                    });
                };
                if (c == 230)
                    return afterPass(c, t);
                if (c != 331)
                    return fail(FtpError::ServerRefused, t);
                send("PASS " + toAnsi(password_), afterPass, true);
            });
        };
        // IPv4 only, because the PASV reply used for transfers describes an IPv4 endpoint and the
        // data goes to this same peer.
        control_->connectToHost(name, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
        armTimer(timings_.connectSeconds, "the connection to the server");
        return;
    }
    // After a 421 the socket may still be open for a moment, but the server has announced the end,
    // so no new command is started on it.
    need(loggedOn_ && isConnected() && !serverClosing_, FtpError::NotConnected, "Not connected to an FTP server.");
    switch (code) {
    case ActChangeDir: {
        const QString path = pendingPath_;
        need(!path.isEmpty(), FtpError::BadArgument, "No folder named.");
        begin(code);
        send("CWD " + toAnsi(path), [this](int c, const QString &t) {
            if (!positive(c))
                return fail(FtpError::ServerRefused, t);
            // The server is asked where it now is, since the argument may be relative: CWD b from
            // /a leads to /a/b.
            send("PWD", [this](int c, const QString &t) {
                if (c == 257)
                    remotePath_ = ParseQuotedPath(t);
                finish(true);
            });
        });
        return;
    }
    case ActDelete:
    case ActMakeDir:
    case ActRemoveDir: {
        need(IsSafeArgument(remoteFile_), FtpError::BadArgument, "Invalid character in the name.");
        need(!remoteFile_.isEmpty(), FtpError::BadArgument, "No name given.");
        const char *verb = code == ActDelete ? "DELE " : code == ActMakeDir ? "MKD " : "RMD ";
        begin(code);
        send(QByteArray(verb) + toAnsi(remoteFile_), [this](int c, const QString &t) {
            if (!positive(c))
                return fail(FtpError::ServerRefused, t);
            finish(true);
        });
        return;
    }
    case ActRename: {
        need(IsSafeArgument(remoteFile_) && IsSafeArgument(newName_), FtpError::BadArgument,
             "Invalid character in the name.");
        need(!remoteFile_.isEmpty() && !newName_.isEmpty(), FtpError::BadArgument, "No name given.");
        begin(code);
        send("RNFR " + toAnsi(remoteFile_), [this](int c, const QString &t) {
            // 350 means the server holds the old name and waits for the new one; RNTO has a
            // meaning only directly after it.
            if (c != 350)
                return fail(FtpError::ServerRefused, t);
            send("RNTO " + toAnsi(newName_), [this](int c, const QString &t) {
                if (!positive(c))
                    return fail(FtpError::ServerRefused, t);
                finish(true);
            });
        });
        return;
    }
    case ActList: {
        need(IsSafeArgument(remoteFile_), FtpError::BadArgument, "Invalid character in the mask.");
        begin(code);
        startTransfer(remoteFile_.isEmpty() ? QByteArray("LIST") : "LIST " + toAnsi(remoteFile_));
        return;
    }
    case ActDownload:
    case ActUpload: {
        need(IsSafeArgument(remoteFile_), FtpError::BadArgument, "Invalid character in the file name.");
        need(!remoteFile_.isEmpty() && !localFile_.isEmpty(), FtpError::BadArgument, "No file named.");
        if (code == ActDownload) {
            // The part file lies beside the target, so the closing rename stays within one folder
            // and does not have to copy between file systems.
            partPath_ = localFile_ + QStringLiteral(".part");
            file_.setFileName(partPath_);
            if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
                const QString e = file_.errorString();
                // Forgotten because it was not opened here; cleanupPartFile would otherwise delete
                // whatever bears that name.
                partPath_.clear();
                throw ControlError(FtpError::LocalFile, QStringLiteral("Cannot write ") + localFile_ + QStringLiteral(": ") + e);
            }
        } else {
            file_.setFileName(localFile_);
            if (!file_.open(QIODevice::ReadOnly))
                throw ControlError(FtpError::LocalFile, QStringLiteral("Cannot read ") + localFile_ + QStringLiteral(": ") + file_.errorString());
        }
        begin(code);
        startTransfer((code == ActDownload ? "RETR " : "STOR ") + toAnsi(remoteFile_));
        return;
    }
    default:
        throw ControlError(FtpError::BadArgument, QStringLiteral("Unknown FTP action ") + QString::number(code) + u'.');
    }
}

// ---- The control connection ----

void FtpControl::onControlReadable()
{
    if (!control_)
        return;
    replyBuffer_ += control_->readAll();
    QByteArray line;
    while (takeLine(replyBuffer_, line)) {
        const QString text = fromAnsi(line);
        emit Trace(Received, text);
        const int code = replyCodeOf(line);
        // A reply opening with "230-" runs until a line "230" or "230 ...". Lines between them,
        // even ones that begin with another code or with "230-", belong to its text, and the
        // handler sees the reply as one piece.
        if (replyCode_ == 0) {
            if (code == 0)
                continue; // noise between replies
            if (line.size() > 3 && line.at(3) == '-') {
                replyCode_ = code;
                replyLines_ = {text};
                continue;
            }
            handleReply(code, text);
        } else {
            // Lines beyond the cap are dropped from the text, but the closing line is still looked
            // for, so the replies stay in step.
            if (replyLines_.size() < ReplyLineCap)
                replyLines_.append(text);
            if (code == replyCode_ && (line.size() == 3 || line.at(3) == ' ')) {
                const int c = replyCode_;
                replyCode_ = 0;
                handleReply(c, replyLines_.join(QStringLiteral("\r\n")));
            }
        }
        // The handler may have dropped the connection, and then there is no socket to go on
        // reading for.
        if (!control_)
            return;
    }
}

void FtpControl::handleReply(int code, const QString &text)
{
    lastReply_ = text;
    // Noted before anything else, so it also counts when the 421 arrives during a drain or with no
    // command outstanding.
    if (code == 421)
        serverClosing_ = true;
    if (draining_) {
        // Replies of the interrupted action; the answer to our NOOP ends them.
        if (code == 200) {
            draining_ = false;
            timer_.stop();
        }
        return;
    }
    if (!onReply_) {
        // Nothing asked: a server closing an idle session ("421 Timeout.") is noted; the rest is
        // only trail.
        return;
    }
    if (code == 421) {
        // The session is over whatever was asked.
        dropConnection();
        return fail(FtpError::Connection, text);
    }
    // onReply_ stays in place here, because the same command still owes its final reply.
    if (isTransfer(current_) && code >= 100 && code < 200) {
        // 125 or 150: the transfer starts; the final reply follows.
        preliminary_ = true;
        timer_.stop();
        if (!startEmitted_) {
            startEmitted_ = true;
            emit StartTransfer();
        }
        // Uploading waits for this reply: pumpUpload sends nothing until preliminary_ is set, even
        // when the data socket has long been connected.
        if (current_ == ActUpload)
            pumpUpload();
        if (data_ && !dataEnded_)
            armTimer(timings_.stallSeconds, "data from the server");
        return;
    }
    // The local copy keeps the handler alive while it runs, since its own call to send assigns
    // onReply_. Clearing the slot first lets that new handler stand afterwards.
    ReplyHandler h = onReply_;
    onReply_ = nullptr;
    timer_.stop();
    h(code, text);
}

// The server or the network ended the session. The socket object stays until the next
// dropConnection or the destructor; if an action was running it ends here, with the server's own
// last reply as the reason when that reply announced the close.
void FtpControl::onControlClosed()
{
    const bool wasLoggedOn = loggedOn_;
    loggedOn_ = false;
    draining_ = false;
    if (current_ != -1) {
        if (current_ == ActLogoff)
            return finish(true);
        const QString why = serverClosing_ && !lastReply_.isEmpty() ? lastReply_
                                                                    : QStringLiteral("Connection closed by the server.");
        emit Trace(Other, why);
        fail(FtpError::Connection, why);
    } else if (wasLoggedOn) {
        emit Trace(Other, QStringLiteral("Connection closed by the server."));
    }
}

void FtpControl::onControlError()
{
    if (!control_)
        return;
    if (control_->error() == QAbstractSocket::RemoteHostClosedError)
        return; // the disconnected signal follows
    const QString text = control_->errorString();
    // Outside a logon, an error on a socket that has not closed ends nothing by itself; the action
    // goes on until a reply, a disconnect or the timer.
    if (control_->state() == QAbstractSocket::UnconnectedState || current_ == ActLogon) {
        emit Trace(Other, text);
        const int code = current_;
        loggedOn_ = false;
        if (code != -1)
            fail(FtpError::Connection, text);
    }
}

// Discards the session and all half-read reply state, but leaves current_ alone: a caller with a
// running action has to end it afterwards.
void FtpControl::dropConnection()
{
    timer_.stop();
    closeData(true);
    loggedOn_ = false;
    draining_ = false;
    onReply_ = nullptr;
    replyBuffer_.clear();
    replyCode_ = 0;
    if (control_) {
        QTcpSocket *s = control_;
        // Cleared and disconnected before abort, so the abort does not come back through
        // onControlClosed as a second failure. deleteLater is needed because this can run inside
        // one of the socket's own signals.
        control_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void FtpControl::close()
{
    dropConnection();
    if (current_ != -1)
        fail(FtpError::Interrupted, QStringLiteral("Interrupted."));
}

void FtpControl::interruptRunning(bool quiet)
{
    if (current_ == -1)
        return;
    const int code = current_;
    // Without an established logon there is no session worth keeping, so the connection is dropped
    // instead of drained. An interrupted logoff has reached its goal that way and counts as a
    // success.
    if (code == ActLogon || code == ActLogoff || !control_ || !loggedOn_) {
        dropConnection();
        finish(code == ActLogoff, FtpError::Interrupted, QStringLiteral("Interrupted."));
        return;
    }
    // Stop the data at once, then read every reply of the interrupted command until the answer
    // to a NOOP shows the replies are in step again.
    const bool transfer = isTransfer(code);
    closeData(true);
    QByteArray out;
    // Once the final reply is in, there is nothing left to abort and the NOOP alone is sent.
    if (transfer && !finalReplied_)
        out += "ABOR\r\n";
    out += "NOOP\r\n";
    if (transfer && !finalReplied_)
        emit Trace(Sent, QStringLiteral("ABOR"));
    emit Trace(Sent, QStringLiteral("NOOP"));
    // A cut download may answer 426, then 226 to the ABOR and 200 to the NOOP; handleReply
    // discards the first two and ends the drain at the 200.
    control_->write(out);
    onReply_ = nullptr;
    finish(false, FtpError::Interrupted, quiet ? QStringLiteral("Interrupted by reset.") : QStringLiteral("Interrupted."));
    draining_ = true;
    // Armed after finish, which stops the timer. If the server stays silent, the timeout drops the
    // connection, as its replies can no longer be matched to commands.
    armTimer(timings_.replySeconds, "the server after an interrupt");
}

// ---- Transfers ----

void FtpControl::startTransfer(const QByteArray &command)
{
    // Kept until the data connection stands: PASV gives the port, onDataConnected sends this
    // command, and tryCompleteTransfer joins the two ends. The flags below belong to one transfer
    // and must all start afresh, or the end of the previous one would complete this one early.
    command_ = command;
    dataEnded_ = dataClean_ = false;
    dataError_.clear();
    finalReplied_ = finalOk_ = false;
    finalText_.clear();
    preliminary_ = endEmitted_ = startEmitted_ = false;
    moved_ = 0;
    listBuffer_.clear();
    uploadEof_ = false;
    send("PASV", [this](int c, const QString &t) {
        const quint16 port = ParsePassivePort(t);
        if (c != 227 || port == 0)
            return fail(FtpError::ServerRefused, t);
        // Whatever address the reply names, the data goes to the server we are talking to.
        const QHostAddress peer = control_->peerAddress();
        emit Trace(Other, QStringLiteral("Data connection to ") + peer.toString() + u':' + QString::number(port));
        data_ = new QTcpSocket(this);
        connect(data_, &QTcpSocket::connected, this, &FtpControl::onDataConnected);
        connect(data_, &QTcpSocket::readyRead, this, &FtpControl::onDataReadable);
        connect(data_, &QTcpSocket::disconnected, this, &FtpControl::onDataClosed);
        connect(data_, &QTcpSocket::errorOccurred, this, &FtpControl::onDataError);
        connect(data_, &QTcpSocket::bytesWritten, this, &FtpControl::onDataWritten);
        data_->connectToHost(peer, port);
        armTimer(timings_.dataConnectSeconds, "the data connection");
    });
}

void FtpControl::onDataConnected()
{
    if (current_ == -1 || !control_)
        return;
    // The command goes out only now, so when the data connection cannot be made the server has not
    // started a RETR or STOR and owes no further reply.
    send(command_, [this](int c, const QString &t) {
        // The final reply (preliminary ones are taken in handleReply).
        finalReplied_ = true;
        finalOk_ = positive(c);
        finalText_ = t;
        if (!finalOk_) {
            closeData(true);
            return fail(FtpError::ServerRefused, t);
        }
        // The final reply can overtake data still under way on the other socket; the transfer then
        // waits for the data to end, within the stall bound.
        if (!dataEnded_)
            armTimer(timings_.stallSeconds, "data from the server");
        tryCompleteTransfer();
    });
}

void FtpControl::onDataReadable()
{
    if (!data_ || current_ == -1)
        return;
    if (current_ == ActDownload) {
        // Straight from the socket into the file through one reused buffer.
        if (readBuffer_.isEmpty())
            readBuffer_.resize(ReadPiece);
        bool any = false;
        for (;;) {
            const qint64 n = data_->read(readBuffer_.data(), readBuffer_.size());
            if (n <= 0)
                break;
            any = true;
            moved_ += n;
            // A short write, as on a full disk, ends the download at once instead of leaving a gap
            // in the file.
            if (file_.write(readBuffer_.constData(), n) != n) {
                const QString e = file_.errorString();
                return fail(FtpError::LocalFile, QStringLiteral("Cannot write ") + localFile_ + QStringLiteral(": ") + e);
            }
        }
        // onDataClosed also calls this to fetch the remainder, and there may be none; then no
        // progress is reported and the timer is not extended.
        if (!any)
            return;
        emit Transfer(moved_);
        if (current_ != -1)
            armTimer(timings_.stallSeconds, "data from the server");
        return;
    }
    const QByteArray bytes = data_->readAll();
    if (bytes.isEmpty())
        return;
    moved_ += bytes.size();
    if (current_ == ActList) {
        listBuffer_ += bytes;
        QByteArray line;
        // Chunks end anywhere, so an unfinished line stays in listBuffer_ for the next chunk or
        // for onDataClosed.
        while (takeLine(listBuffer_, line)) {
            emit DirEntry(fromAnsi(line));
            // A slot on DirEntry may have interrupted the listing; the lines left over are then
            // not reported.
            if (current_ != ActList)
                return;
        }
    }
    if (current_ != -1)
        armTimer(timings_.stallSeconds, "data from the server");
}

void FtpControl::pumpUpload()
{
    // Called when the transfer's preliminary reply arrives and again whenever the socket has
    // written something, so the file is read at the pace of the network.
    if (!data_ || current_ != ActUpload || !preliminary_ || uploadEof_)
        return;
    if (data_->state() != QAbstractSocket::ConnectedState)
        return;
    while (data_->bytesToWrite() < UploadQueue) {
        const QByteArray piece = file_.read(UploadPiece);
        if (piece.isEmpty() && !file_.atEnd()) {
            // A read error is not the end of the file: the server must not keep a cut copy.
            return dataFinished(false, QStringLiteral("Cannot read ") + localFile_ + QStringLiteral(": ") + file_.errorString());
        }
        if (piece.isEmpty()) {
            // Set before disconnectFromHost, which can emit disconnected at once when nothing is
            // queued; onDataClosed would otherwise report that the server had closed. An empty
            // file comes straight here and is sent as a connection without data.
            uploadEof_ = true;
            file_.close();
            data_->disconnectFromHost(); // graceful: what is queued still goes out
            return;
        }
        data_->write(piece);
    }
}

void FtpControl::onDataWritten()
{
    if (!data_ || current_ != ActUpload)
        return;
    // Counts what has left the queue, not what was read: 1048576 bytes read with 262144 still
    // queued make 786432. After the end of the file, file_ is closed and the last count stays.
    moved_ = file_.isOpen() ? file_.pos() - data_->bytesToWrite() : moved_;
    if (file_.isOpen())
        emit Transfer(qMax<qint64>(0, moved_));
    if (!finalReplied_)
        armTimer(timings_.stallSeconds, "the server to take the data");
    pumpUpload();
}

void FtpControl::onDataClosed()
{
    if (!data_ || current_ == -1)
        return;
    // Before the whole file was handed over, a close can only cut the upload short; afterwards it
    // is the answer to our own disconnect.
    if (current_ == ActUpload && !uploadEof_)
        return dataFinished(false, QStringLiteral("The server closed the data connection."));
    // Bytes received before the close are still in the socket's buffer and have to be taken before
    // the data counts as complete.
    onDataReadable();
    if (current_ == -1)
        return;
    // The last listing line may come without a line end, so takeLine left it in the buffer.
    if (current_ == ActList && !listBuffer_.isEmpty()) {
        QByteArray line = listBuffer_;
        listBuffer_.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        emit DirEntry(fromAnsi(line));
        if (current_ == -1)
            return;
    }
    dataFinished(true, QString());
}

void FtpControl::onDataError()
{
    if (!data_ || current_ == -1)
        return;
    const QAbstractSocket::SocketError e = data_->error();
    if (e == QAbstractSocket::RemoteHostClosedError)
        return; // an end of data; disconnected follows
    const QString text = data_->errorString();
    // No transfer command has been sent in this case, so the action can fail at once without a
    // stray reply following.
    if (!preliminary_ && !finalReplied_ && data_->state() != QAbstractSocket::ConnectedState && !dataEnded_) {
        // The data connection could not be made at all.
        return fail(FtpError::DataConnection, QStringLiteral("Data connection failed: ") + text);
    }
    dataFinished(false, QStringLiteral("Data connection failed: ") + text);
}

void FtpControl::dataFinished(bool clean, const QString &error)
{
    // An error is often followed by disconnected; the first report decides whether the data was
    // clean.
    if (dataEnded_)
        return;
    dataEnded_ = true;
    dataClean_ = clean;
    dataError_ = error;
    closeData(!clean);
    if (current_ == ActDownload && file_.isOpen() && !file_.flush())
        dataClean_ = false, dataError_ = file_.errorString();
    endTransferEvent();
    if (current_ == -1)
        return;
    // With the final reply still due, a failed data connection is only remembered in dataClean_.
    // Waiting for that reply keeps the control connection in step, and tryCompleteTransfer fails
    // the action even if the server reports success.
    if (!clean && finalReplied_)
        return fail(FtpError::DataConnection, error);
    if (!finalReplied_)
        armTimer(timings_.replySeconds, "the server's final reply");
    tryCompleteTransfer();
}

void FtpControl::tryCompleteTransfer()
{
    // Reached from the final reply and from the end of the data; the first call returns here and
    // the second completes the transfer.
    if (current_ == -1 || !finalReplied_ || !dataEnded_)
        return;
    if (!dataClean_)
        return fail(FtpError::DataConnection, dataError_);
    if (current_ == ActDownload) {
        file_.close();
        // Over the real name only now: a failure earlier leaves an existing file as it was.
        const QByteArray from = QFile::encodeName(partPath_);
        const QByteArray to = QFile::encodeName(localFile_);
        // std::rename replaces an existing target on POSIX systems, whereas QFile::rename refuses
        // one.
        if (std::rename(from.constData(), to.constData()) != 0) {
            const QString e = QString::fromLocal8Bit(std::strerror(errno));
            return fail(FtpError::LocalFile, QStringLiteral("Cannot move the download to ") + localFile_ + QStringLiteral(": ") + e);
        }
        partPath_.clear();
    }
    finish(true);
}

// dataFinished and finish both come here, and the flag lets the signal out once per transfer. It
// can be sent without a StartTransfer before it, as when the server refuses the command.
void FtpControl::endTransferEvent()
{
    if (endEmitted_)
        return;
    endEmitted_ = true;
    emit EndTransfer();
}

void FtpControl::closeData(bool abort)
{
    if (!data_)
        return;
    QTcpSocket *s = data_;
    // The other data slots return when data_ is null, and the signals are cut as well, so closing
    // here does not run onDataClosed. The socket is deleted later because the caller may be one of
    // its own slots.
    data_ = nullptr;
    s->disconnect(this);
    if (abort)
        s->abort();
    else
        s->close();
    s->deleteLater();
}

// partPath_ is non-empty only while a download is unfinished; a completed one has cleared it, so
// this touches nothing then.
void FtpControl::cleanupPartFile()
{
    if (partPath_.isEmpty())
        return;
    if (file_.isOpen())
        file_.close();
    QFile::remove(partPath_);
    partPath_.clear();
}

} // namespace nox
