#include "browser/core/HttpFetch.h"

#include <QHostInfo>
#include <QRegularExpression>

#include "platform/core/ansi.h"
#include "platform/core/charset.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"

namespace nox {

namespace {

HttpFetch::Timings &timingsSlot()
{
    // One set of timings serves all fetches. It is read at each attempt, so a change also reaches
    // a fetch that is already running.
    static HttpFetch::Timings t;
    return t;
}

// A header line (without its line feed) that ends the header: empty after trimming blanks, or a
// lone carriage return.
bool endsHeader(const QString &line)
{
    const QString t = Trim(line);
    return t.isEmpty() || t == QLatin1String("\r");
}

} // namespace

void HttpFetch::SetTimings(const Timings &timings)
{
    timingsSlot() = timings;
}

HttpFetch::Timings HttpFetch::CurrentTimings()
{
    return timingsSlot();
}

HttpFetch::HttpFetch(QObject *parent) : QObject(parent)
{
    attemptTimer_.setSingleShot(true);
    connect(&attemptTimer_, &QTimer::timeout, this, &HttpFetch::onAttemptTimeout);
    readTimer_.setSingleShot(true);
    connect(&readTimer_, &QTimer::timeout, this, &HttpFetch::onReadTimeout);
}

HttpFetch::~HttpFetch()
{
    stop();
}

QByteArray HttpFetch::BuildRequest(const QString &path, const QString &hostHeader)
{
    // Asking with HTTP/1.0 keeps the server from answering in chunks, which takeBody would store
    // undecoded. The empty line at the end closes the request.
    QString r = QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.0") + CrLf;
    r += QStringLiteral("Connection: Keep-Alive") + QLatin1String(CrLf);
    r += QStringLiteral("User-Agent: Mozilla/2.0 (Compatible; WebSkiff 1.0)") + QLatin1String(CrLf);
    r += QStringLiteral("Host: ") + hostHeader + CrLf;
    r += QStringLiteral("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*") + QLatin1String(CrLf);
    r += QLatin1String(CrLf);
    return toAnsi(r);
}

qint64 HttpFetch::ContentLength(const QString &header)
{
    // The match has to begin a line, so a longer field name ending in the same words is not taken.
    // Eighteen digits fit a qint64. A result of -1 means no length was given, which differs from a
    // length of 0.
    static const QRegularExpression re(QStringLiteral("(?:^|\\n)content-length:[ \\t]*([0-9]{1,18})"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(header);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok ? n : -1;
}

QString HttpFetch::PageText(const QString &header, const QByteArray &body)
{
    QString name = charset::FromContentType(charset::HeaderField(header, QStringLiteral("Content-Type")));
    if (name.isEmpty())
        name = charset::FromMetaTag(body);
    return charset::Decode(body, name);
}

bool HttpFetch::DownloadAccepted(const QString &header)
{
    // The code must be 200 exactly, so a redirect or an error is refused. So is a header that
    // mentions text/html, which keeps a web page from being saved as the file.
    static const QRegularExpression status(QStringLiteral("^http/1\\.[0-9]+[ ]+200(?:[ \\r]|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString first = header.section(QLatin1Char('\n'), 0, 0);
    return status.match(first).hasMatch() && !header.toLower().contains(QLatin1String("text/html"));
}

QString HttpFetch::RedirectTarget(const QString &header)
{
    static const QRegularExpression re(QStringLiteral("(?:^|\\n)location:([^\\r\\n]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(header);
    return m.hasMatch() ? Trim(m.captured(1)) : QString();
}

void HttpFetch::start(const WebLocation &loc, Mode mode, const QString &target)
{
    stop();
    const quint64 gen = ++gen_;
    running_ = true;
    mode_ = mode;
    loc_ = loc;
    target_ = target;
    reached_.clear();
    header_.clear();
    body_.clear();
    pending_.clear();
    headerDone_ = false;
    contentLength_ = -1;
    written_ = 0;
    expected_ = 0;
    failure_.clear();
    tries_ = 0;
    emit status(QStringLiteral("Looking up host ") + loc.host);
    // The lookup cannot be taken back once it is under way. It carries the number of its run, and
    // onResolved drops the answer if stop() or another start() came in between.
    QHostInfo::lookupHost(loc.host, this, [this, gen](const QHostInfo &info) {
        onResolved(gen, FirstIPv4Address(info));
    });
}

bool HttpFetch::hasConnection() const
{
    return running_ && socket_ && socket_->isConnected();
}

void HttpFetch::stop()
{
    ++gen_;
    running_ = false;
    attemptTimer_.stop();
    readTimer_.stop();
    dropSocket();
    if (file_.isOpen())
        file_.close();
}

void HttpFetch::dropSocket()
{
    if (!socket_)
        return;
    // Often called from within one of the socket's own signals, so the socket must outlive this
    // call: it is released, cut off from this object and deleted later by the event loop.
    IPPort *s = socket_.release();
    s->disconnect(this);
    // A graceful close (a keep-alive server sees the connection end); the close's own event is
    // posted to the socket, which is gone by then, so it reaches nobody.
    try {
        s->setConnected(false);
    } catch (const ControlError &) {
    }
    s->deleteLater();
}

void HttpFetch::onResolved(quint64 gen, const QString &address)
{
    if (gen != gen_ || !running_)
        return;
    if (address.isEmpty()) {
        finish(Outcome::HostNotFound);
        return;
    }
    reached_ = address;
    emit resolved(address);
    if (!running_ || gen != gen_)
        return;
    // Checked after the lookup, so an unknown host is reported ahead of a bad port.
    if (loc_.port <= 0) {
        failure_ = QStringLiteral("Invalid remote port");
        finish(Outcome::Failed);
        return;
    }
    emit status(QStringLiteral("Contacting host: ") + reached_);
    if (!running_ || gen != gen_)
        return;
    attempt();
}

void HttpFetch::attempt()
{
    dropSocket();
    ++tries_;
    socket_ = std::make_unique<IPPort>();
    IPPort *s = socket_.get();
    s->setSocketLayerOn(true);
    s->setEndOfLine(QString()); // raw pieces: the header is split here, the body stays byte-exact
    // The signals are connected before the connection is opened, so that none of its events is
    // missed.
    connect(s, &IPPort::Connected, this, &HttpFetch::onConnected);
    connect(s, &IPPort::DataIn, this, &HttpFetch::onData);
    connect(s, &IPPort::Disconnected, this, &HttpFetch::onDisconnected);
    try {
        s->setRemoteHost(reached_);
        s->setRemotePort(loc_.port);
        s->setConnected(true);
    } catch (const ControlError &e) {
        failure_ = e.text;
        finish(Outcome::Failed);
        return;
    }
    attemptTimer_.start(int(CurrentTimings().connectTrySeconds * 1000));
}

void HttpFetch::onAttemptTimeout()
{
    if (!running_)
        return;
    // The first attempt has been made by now, so a setting of 0 acts like 1. With 3 tries of 5
    // seconds each, TimedOut comes after about 15 seconds.
    if (tries_ < qMax(1, CurrentTimings().connectTries)) {
        attempt();
        return;
    }
    finish(Outcome::TimedOut);
}

void HttpFetch::onConnected(int code, const QString &description)
{
    if (!running_)
        return;
    attemptTimer_.stop();
    if (code != 0) {
        failure_ = description;
        finish(Outcome::ConnectFailed);
        return;
    }
    emit status(QStringLiteral("Host contacted, waiting for a reply..."));
    if (!running_)
        return;
    if (mode_ == Mode::Probe) {
        finish(Outcome::Done);
        return;
    }
    const quint64 gen = gen_;
    emit connected();
    if (gen != gen_ || !running_ || !socket_)
        return;
    try {
        socket_->sendBytes(BuildRequest(loc_.requestPath(), loc_.hostHeader()));
    } catch (const ControlError &e) {
        failure_ = e.text;
        finish(Outcome::Failed);
        return;
    }
    readTimer_.start(int(CurrentTimings().readSeconds * 1000));
}

void HttpFetch::onReadTimeout()
{
    if (!running_)
        return;
    failure_ = QStringLiteral("No data from the host for ") + QString::number(CurrentTimings().readSeconds)
               + QStringLiteral(" seconds");
    finish(Outcome::Broken);
}

void HttpFetch::onData(const QString &text, bool)
{
    if (!running_)
        return;
    readTimer_.start(int(CurrentTimings().readSeconds * 1000));
    const quint64 gen = gen_;
    emit status(QStringLiteral("Transferring data..."));
    if (gen != gen_ || !running_)
        return;
    const QByteArray bytes = toAnsi(text);
    if (headerDone_) {
        takeBody(bytes);
        return;
    }
    pending_ += bytes;
    auto headerTooLong = [this] {
        header_.truncate(HeaderLimit);
        pending_.clear();
        failure_ = QStringLiteral("The server's answer has no readable header");
        finish(Outcome::Broken);
    };
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = pending_.indexOf('\n', from);
        if (lf < 0)
            break;
        const QString line = fromAnsi(pending_.mid(from, lf - from));
        from = lf + 1;
        header_ += line + QLatin1Char('\n');
        if (header_.size() > HeaderLimit) {
            headerTooLong();
            return;
        }
        if (endsHeader(line)) {
            headerDone_ = true;
            break;
        }
    }
    const QByteArray rest = pending_.mid(from);
    pending_.clear();
    if (!headerDone_) {
        pending_ = rest;
        if (pending_.size() + header_.size() > HeaderLimit)
            headerTooLong();
        return;
    }
    headerEnded();
    if (gen != gen_ || !running_)
        return;
    takeBody(rest);
}

void HttpFetch::headerEnded()
{
    contentLength_ = ContentLength(header_);
    if (mode_ != Mode::Download)
        return;
    if (!DownloadAccepted(header_)) {
        finish(Outcome::Refused);
        return;
    }
    expected_ = contentLength_ > 0 ? contentLength_ : 0;
    // The file is opened only once the header is accepted, so a refused download leaves an
    // existing target untouched. An expected_ of 0 means the size is unknown, and no progress is
    // reported.
    file_.setFileName(target_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failure_ = file_.errorString();
        finish(Outcome::Failed);
        return;
    }
    emit downloadStarted(expected_);
}

void HttpFetch::takeBody(const QByteArray &bytes)
{
    const quint64 gen = gen_;
    QByteArray piece = bytes;
    const qint64 have = mode_ == Mode::Download ? written_ : qint64(body_.size());
    // Bytes past the announced length are dropped: with a length of 100 and 90 already there, a
    // piece of 25 keeps 10.
    if (contentLength_ >= 0 && have + piece.size() > contentLength_)
        piece.truncate(qMax<qint64>(0, contentLength_ - have));
    if (mode_ == Mode::Download) {
        if (!piece.isEmpty()) {
            if (file_.write(piece) != piece.size()) {
                failure_ = file_.errorString();
                finish(Outcome::Failed);
                return;
            }
            written_ += piece.size();
            if (expected_ > 0)
                emit downloadProgress(written_, expected_);
            if (gen != gen_ || !running_)
                return;
        }
        // A keep-alive server may leave the connection open, so reaching the length ends the run.
        // The test stands outside the block above so that a length of 0 finishes too, with an
        // empty file.
        if (contentLength_ >= 0 && written_ >= contentLength_)
            finish(Outcome::Done);
        return;
    }
    if (body_.size() + piece.size() > PageLimit)
        piece.truncate(PageLimit - body_.size());
    body_ += piece;
    // A page that reaches PageLimit is cut there and still counts as done.
    if ((contentLength_ >= 0 && body_.size() >= contentLength_) || body_.size() >= PageLimit)
        finish(Outcome::Done);
}

void HttpFetch::onDisconnected(int code, const QString &description)
{
    if (!running_)
        return;
    attemptTimer_.stop();
    if (code != 0) { // a normal close, by either side, comes with code 0
        failure_ = description;
        finish(Outcome::Broken);
        return;
    }
    if (!headerDone_ && !pending_.isEmpty()) {
        // The last header line came without its line end.
        header_ += fromAnsi(pending_) + QLatin1Char('\n');
        pending_.clear();
    }
    if (mode_ == Mode::Download && !file_.isOpen() && !headerDone_) {
        finish(Outcome::Refused);
        return;
    }
    const qint64 have = mode_ == Mode::Download ? written_ : qint64(body_.size());
    if (headerDone_ && contentLength_ >= 0 && have < contentLength_) {
        // The announced length can no longer be reached: what arrived is not the whole answer.
        failure_ = QStringLiteral("The host closed the connection after ") + QString::number(have)
                   + QStringLiteral(" of ") + QString::number(contentLength_) + QStringLiteral(" bytes");
        finish(Outcome::Broken);
        return;
    }
    finish(Outcome::Done);
}

void HttpFetch::finish(Outcome outcome)
{
    running_ = false;
    ++gen_;
    attemptTimer_.stop();
    readTimer_.stop();
    dropSocket();
    if (file_.isOpen()) {
        file_.flush();
        file_.close();
    }
    emit finished(outcome);
}

} // namespace nox
