#include "platform/core/popcontrol.h"

#include <QTimer>

#include "platform/core/ansi.h"

namespace nox {

PopControl::PopControl(QObject *parent) : LineClient(DefaultPort, parent) {}

// Refuses a second action while one runs. The refusal is posted and leaves step_ alone, so the
// running action goes on; on true the caller has to set step_ itself.
bool PopControl::startAction()
{
    if (step_ != Step::Idle) {
        QTimer::singleShot(0, this, [this] { emit actionDone(false, QStringLiteral("The mail control is busy.")); });
        return false;
    }
    return true;
}

void PopControl::finish(bool ok, const QString &error)
{
    // Idle is set before the signal, so a slot on actionDone can start the next action directly.
    step_ = Step::Idle;
    stopTimeout();
    emit actionDone(ok, error);
}

void PopControl::command(const QByteArray &cmd, const QString &trailText)
{
    sendLine(cmd, trailText.isEmpty() ? fromAnsi(cmd) : trailText);
}

void PopControl::logon()
{
    if (!startAction())
        return;
    if (HasLineBreak(User) || HasLineBreak(Password)) {
        QTimer::singleShot(0, this, [this] { finish(false, QStringLiteral("The user name or password holds a line break.")); });
        step_ = Step::Greeting;
        return;
    }
    count_ = 0;
    total_ = 0;
    sizes_.clear();
    loggedOn_ = false;
    pipelining_ = false;
    step_ = Step::Greeting;
    open(Server);
}

void PopControl::retrieve(int messageNumber, int maxLines)
{
    if (!startAction())
        return;
    if (!loggedOn_ || !isConnected()) {
        step_ = Step::FetchStatus;
        QTimer::singleShot(0, this, [this] { finish(false, QStringLiteral("Not connected to the mail server.")); });
        return;
    }
    startFetch(messageNumber, maxLines, true);
}

void PopControl::startFetch(int messageNumber, int maxLines, bool send)
{
    pendingField_.clear();
    pendingValue_.clear();
    bytes_ = 0;
    fetched_ = 0;
    tooLarge_ = false;
    step_ = Step::FetchStatus;
    armTimeout();
    fetchCommand_ = maxLines > 0 ? "TOP " + QByteArray::number(messageNumber) + ' ' + QByteArray::number(maxLines)
                                 : "RETR " + QByteArray::number(messageNumber);
    if (send)
        command(fetchCommand_);
}

void PopControl::removeThenRetrieve(int deleteNumber, int messageNumber, int maxLines)
{
    if (!startAction())
        return;
    deleteOk_ = false;
    deleteError_ = QStringLiteral("Not connected to the mail server.");
    if (!loggedOn_ || !isConnected()) {
        step_ = Step::FetchStatus;
        QTimer::singleShot(0, this, [this] { finish(false, QStringLiteral("Not connected to the mail server.")); });
        return;
    }
    deleteError_.clear();
    // Both commands go in one write: the server's two replies come back in order, and the
    // round trip between them is saved.
    startFetch(messageNumber, maxLines, false);
    step_ = Step::DeleThenFetch;
    command("DELE " + QByteArray::number(deleteNumber));
    if (pipelining_)
        command(fetchCommand_);
}

void PopControl::remove(int messageNumber)
{
    if (!startAction())
        return;
    if (!loggedOn_ || !isConnected()) {
        step_ = Step::Dele;
        QTimer::singleShot(0, this, [this] { finish(false, QStringLiteral("Not connected to the mail server.")); });
        return;
    }
    step_ = Step::Dele;
    armTimeout();
    command("DELE " + QByteArray::number(messageNumber));
}

void PopControl::quit()
{
    if (!startAction())
        return;
    step_ = Step::Quit;
    if (!isConnected()) {
        loggedOn_ = false;
        QTimer::singleShot(0, this, [this] { finish(true); });
        return;
    }
    armTimeout();
    command("QUIT");
}

void PopControl::abort()
{
    loggedOn_ = false;
    // This raises no onClosed, since the socket is detached first; the action must therefore be
    // finished here.
    closeConnection();
    if (step_ != Step::Idle)
        finish(false, QStringLiteral("Cancelled."));
}

QString PopControl::TooLargeText(qint64 limit)
{
    return QStringLiteral("The message is larger than the limit of ") + QString::number(limit) +
           QStringLiteral(" bytes; it was left on the server.");
}

void PopControl::onConnected()
{
    emit trail(2, QStringLiteral("Connected"));
}

void PopControl::flushHeader()
{
    if (pendingField_.isEmpty())
        return;
    // Copied and cleared before the signal, so the same field is not reported twice.
    const QString f = pendingField_, v = pendingValue_;
    pendingField_.clear();
    pendingValue_.clear();
    emit header(f, v);
}

void PopControl::onLine(const QByteArray &raw)
{
    const bool multiLine = step_ == Step::ListLines || step_ == Step::CapaLines || step_ == Step::FetchHeader || step_ == Step::FetchBody;
    if (!multiLine) {
        const QString text = fromAnsi(raw);
        emit trail(1, text);
        const bool ok = raw.startsWith("+OK");
        if (step_ == Step::Idle)
            return; // nothing asked
        if (step_ == Step::DeleThenFetch) {
            // The delete's answer; the fetch's own answer follows.
            deleteOk_ = ok;
            deleteError_ = ok ? QString() : text;
            step_ = Step::FetchStatus;
            if (!pipelining_)
                command(fetchCommand_);
            return;
        }
        if (step_ == Step::Capa) {
            // A server without CAPA answers -ERR: it is then asked one command at a time.
            if (ok) {
                step_ = Step::CapaLines;
            } else {
                loggedOn_ = true;
                finish(true);
            }
            return;
        }
        if (!ok) {
            const Step failed = step_;
            if (failed == Step::Greeting || failed == Step::User || failed == Step::Pass || failed == Step::Stat ||
                failed == Step::List) {
                closeConnection();
                loggedOn_ = false;
            }
            finish(false, text);
            return;
        }
        switch (step_) {
        case Step::Greeting:
            step_ = Step::User;
            command("USER " + toAnsi(User));
            return;
        case Step::User:
            step_ = Step::Pass;
            command("PASS " + toAnsi(Password), QStringLiteral("PASS ********"));
            return;
        case Step::Pass:
            step_ = Step::Stat;
            command("STAT");
            return;
        case Step::Stat: {
            const QList<QByteArray> parts = raw.mid(3).trimmed().split(' ');
            count_ = parts.size() > 0 ? parts[0].toInt() : 0;
            total_ = parts.size() > 1 ? parts[1].toLongLong() : 0;
            step_ = Step::List;
            command("LIST");
            return;
        }
        case Step::List:
            sizes_ = QList<qint64>(qMax(0, count_), 0);
            step_ = Step::ListLines;
            return;
        case Step::FetchStatus:
            step_ = Step::FetchHeader;
            return;
        case Step::Dele:
            finish(true);
            return;
        case Step::Quit:
            loggedOn_ = false;
            closeConnection();
            finish(true);
            return;
        default:
            return;
        }
    }

    // Multi-line replies end with a line holding one "."; a line that starts with "." had one added.
    if (raw == ".") {
        if (step_ == Step::ListLines) {
            step_ = Step::Capa;
            command("CAPA");
            return;
        }
        if (step_ == Step::CapaLines) {
            loggedOn_ = true;
            finish(true);
            return;
        }
        if (step_ == Step::FetchHeader) {
            flushHeader();
            emit transferStarted();
        }
        emit transferEnded();
        finish(true);
        return;
    }
    const QByteArray line = raw.startsWith('.') ? raw.mid(1) : raw;
    if (step_ == Step::FetchHeader || step_ == Step::FetchBody) {
        fetched_ += raw.size() + 2;
        if (MaxMessageBytes > 0 && fetched_ > MaxMessageBytes) {
            tooLarge_ = true;
            loggedOn_ = false;
            closeConnection();
            finish(false, TooLargeText(MaxMessageBytes));
            return;
        }
    }
    if (step_ == Step::CapaLines) {
        if (line.trimmed().toUpper() == "PIPELINING")
            pipelining_ = true;
        return;
    }
    if (step_ == Step::ListLines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        const int n = parts.value(0).toInt();
        if (n >= 1 && n <= sizes_.size())
            sizes_[n - 1] = parts.value(1).toLongLong();
        return;
    }
    if (step_ == Step::FetchHeader) {
        if (line.isEmpty()) {
            flushHeader();
            step_ = Step::FetchBody;
            emit transferStarted();
            return;
        }
        const QString text = fromAnsi(line);
        if ((line.at(0) == ' ' || line.at(0) == '\t')) {
            if (!pendingField_.isEmpty())
                pendingValue_ += text; // folded: the line break goes, the blank stays
            return;
        }
        flushHeader();
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return; // not a header field
        pendingField_ = text.left(colon).trimmed();
        QString value = text.mid(colon + 1);
        while (value.startsWith(QLatin1Char(' ')) || value.startsWith(QLatin1Char('\t')))
            value.remove(0, 1);
        pendingValue_ = value;
        return;
    }
    // Body.
    bytes_ += line.size() + 2;
    emit transfer(bytes_, fromAnsi(line));
}

void PopControl::onFailure(const QString &text)
{
    loggedOn_ = false;
    emit trail(2, text);
    if (step_ != Step::Idle)
        finish(false, text);
}

void PopControl::onClosed()
{
    loggedOn_ = false;
    // A server may close before its QUIT reply is read; that still counts as success.
    if (step_ == Step::Quit) {
        finish(true);
        return;
    }
    if (step_ != Step::Idle)
        finish(false, QStringLiteral("The mail server closed the connection."));
}

} // namespace nox
