#include "mail/core/MailRetrieval.h"

#include <QDir>
#include <QTimer>

#include "mail/core/MailSettings.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/popcontrol.h"
#include "platform/core/textfiles.h"

namespace nox {

namespace {
// One value for all retrievals, kept in a function so that it is initialised on first use.
double &settleSlot()
{
    static double s = 1.0;
    return s;
}
QString newFolder()
{
    return FolderPath(QStringLiteral("new"));
}
} // namespace

void MailRetrieval::SetSettleSeconds(double seconds)
{
    settleSlot() = seconds;
}

MailRetrieval::MailRetrieval(PopControl *pop, QObject *parent) : QObject(parent), pop_(pop)
{
    connect(pop, &PopControl::actionDone, this, &MailRetrieval::onDone);
    connect(pop, &PopControl::header, this, &MailRetrieval::onHeader);
    connect(pop, &PopControl::transferStarted, this, &MailRetrieval::onStart);
    connect(pop, &PopControl::transfer, this, &MailRetrieval::onLine);
    connect(pop, &PopControl::transferEnded, this, &MailRetrieval::onEnd);
    // The disconnect is noted before any line is filtered out, because endSession depends on it to
    // decide whether quit() is still needed.
    connect(pop, &PopControl::trail, this, [this](int direction, const QString &text) {
        if (text.toLower().contains(QLatin1String("disconnected")))
            serverDisconnected_ = true;
        if (text.contains(QLatin1String("PASS")))
            return; // the password command is never shown
        const QString prefix = direction == 0 ? QStringLiteral("NoxEmail: ") : direction == 1 ? QStringLiteral("Server: ") : QString();
        emit trailShown(prefix + text);
    });
}

MailRetrieval::~MailRetrieval() = default;

void MailRetrieval::start(Job job, const QString &user, const QString &password, const QString &server)
{
    ++runId_;
    aborting_ = false;
    job_ = job;
    running_ = true;
    cancelRequested_ = false;
    cancelled_ = false;
    serverDisconnected_ = false;
    moved_ = 0;
    failures_.clear();
    outcome_ = Outcome::Done;
    error_.clear();
    entry_ = nullptr;
    pendingDelete_ = 0;
    phase_ = Phase::Logon;
    pop_->User = Trim(user);
    pop_->Password = Trim(password);
    pop_->Server = Trim(server);
    pop_->MaxMessageBytes = MailMessageLimit;
    pop_->logon();
}

void MailRetrieval::getMail(const QString &user, const QString &password, const QString &server, bool deleteOnServer)
{
    deleteMode_ = deleteOnServer;
    count_ = 0;
    total_ = 0;
    // The one empty entry at the front makes the list index equal to the server's message number.
    headers_ = QList<MessageHeader>(1);
    start(Job::GetMail, user, password, server);
}

void MailRetrieval::readOne(const QString &user, const QString &password, const QString &server, int number,
                            const MessageHeader &entry)
{
    deleteMode_ = false;
    readEntry_ = entry;
    // onHeader appends to RawHeader, so without this the old header text would stand in front of
    // the fetched one.
    readEntry_.RawHeader.clear();
    current_ = number;
    start(Job::ReadOne, user, password, server);
}

void MailRetrieval::deleteOnServer(const QString &user, const QString &password, const QString &server, const QList<int> &numbers)
{
    deleteMode_ = false;
    deleteList_ = numbers;
    deleteIndex_ = 0;
    start(Job::Delete, user, password, server);
}

void MailRetrieval::cancel()
{
    if (!running_)
        return;
    cancelRequested_ = true;
    if (phase_ == Phase::Logon || phase_ == Phase::Quit) {
        abortNow();
        return;
    }
    const quint64 run = runId_;
    QTimer::singleShot(int(CancelGraceSeconds * 1000), this, [this, run] {
        if (running_ && runId_ == run)
            abortNow();
    });
}

void MailRetrieval::abortNow()
{
    if (!running_)
        return;
    if (phase_ == Phase::Fetch) {
        // The message under way is not kept: it stays on the server.
        body_.reset();
        QFile::remove(MessageFilePath(newFolder(), 'e', current_));
        if (job_ == Job::GetMail && entry_ && current_ >= 1 && current_ == headers_.size() - 1)
            headers_.removeLast();
    }
    entry_ = nullptr;
    cancelled_ = true;
    aborting_ = true; // the control's own end of the action is not a step of the job
    if (pop_)
        pop_->abort();
    aborting_ = false;
    complete(Outcome::Cancelled, QStringLiteral("Cancelled."));
}

void MailRetrieval::onDone(bool ok, const QString &error)
{
    if (!running_ || aborting_)
        return;
    switch (phase_) {
    case Phase::Logon:
        if (!ok) {
            outcome_ = Outcome::LogonFailed;
            error_ = error;
            complete(Outcome::LogonFailed, error);
            return;
        }
        if (job_ == Job::GetMail) {
            count_ = pop_->messageCount();
            total_ = pop_->totalSize();
            emit loggedOn(count_, total_);
            if (count_ <= 0) {
                endSession();
                return;
            }
            // Every retrieval replaces the new folder's index.
            QDir().mkpath(newFolder());
            QFile::remove(IndexPath(newFolder()));
            current_ = 0;
            if (!deleteMode_) {
                emit fileStatus(QStringLiteral("0"));
                emit transferShown(true);
                emit progress(0, count_);
            }
            fetchNext();
        } else if (job_ == Job::ReadOne) {
            phase_ = Phase::Fetch;
            expected_ = Str(readEntry_.rec.Size);
            entry_ = &readEntry_;
            stored_ = false;
            pop_->retrieve(current_, 0);
        } else {
            phase_ = Phase::Dele;
            deleteNext();
        }
        return;
    case Phase::Fetch:
        if (job_ == Job::ReadOne) {
            entry_ = nullptr;
            body_.reset();
            if (!ok) {
                outcome_ = Outcome::Failed;
                error_ = error;
                if (pop_->lastFetchTooLarge())
                    QFile::remove(MessageFilePath(newFolder(), 'e', current_));
            }
            endSession();
            return;
        }
        afterFetch(ok, error);
        return;
    case Phase::Dele:
        if (job_ == Job::Delete) {
            if (!ok)
                failures_ << error;
            deleteNext();
            return;
        }
        if (!ok) {
            failures_ << error;
            emit messageFailed(error);
        }
        fetchNext();
        return;
    case Phase::Quit:
        complete(outcome_, error_);
        return;
    case Phase::Idle:
        return;
    }
}

void MailRetrieval::fetchNext(int deleteFirst)
{
    const bool last = current_ >= count_ || cancelled_;
    if (deleteFirst > 0 && (last || (deleteMode_ && MailMessageLimit > 0 && pop_->messageSize(current_ + 1) > MailMessageLimit))) {
        // Nothing to fetch with it: the delete goes alone, and this runs again after it.
        phase_ = Phase::Dele;
        pop_->remove(deleteFirst);
        return;
    }
    if (last) {
        if (!deleteMode_) {
            emit transferShown(false);
            emit fileStatus(QString());
        }
        endSession();
        return;
    }
    const int i = current_ + 1;
    if (!deleteMode_) {
        emit fileStatus(QStringLiteral("Retrieving Header ") + QString::number(i) + QStringLiteral(" Of") + Str(count_) + QStringLiteral("."));
        emit progress(i, count_);
    }
    const qint64 s = pop_->messageSize(i);
    if (deleteMode_ && MailMessageLimit > 0 && s > MailMessageLimit) {
        // Fetched whole it would pass the bound: it is not fetched and not deleted.
        current_ = i;
        headers_.append(MessageHeader());
        const QString why = QStringLiteral("Message ") + QString::number(i) + QStringLiteral(": ") + PopControl::TooLargeText(MailMessageLimit);
        failures_ << why;
        emit messageFailed(why);
        QTimer::singleShot(0, this, [this] { fetchNext(); });
        return;
    }
    current_ = i;
    MessageHeader h;
    h.rec.Size = int32_t(qMin<qint64>(s, INT32_MAX));
    h.rec.Subject = QStringLiteral("'");
    h.rec.Date = QStringLiteral("'");
    headers_.append(h);
    entry_ = &headers_.last();
    expected_ = Str(s);
    stored_ = false;
    phase_ = Phase::Fetch;
    pendingDelete_ = deleteFirst;
    if (deleteFirst > 0)
        pop_->removeThenRetrieve(deleteFirst, i, deleteMode_ ? 0 : 1);
    else
        pop_->retrieve(i, deleteMode_ ? 0 : 1);
}

void MailRetrieval::afterFetch(bool ok, const QString &error)
{
    const int i = current_;
    MessageHeader &h = headers_[i];
    entry_ = nullptr;
    body_.reset();
    if (pendingDelete_ > 0) {
        if (!pop_->lastDeleteOk()) {
            failures_ << pop_->lastDeleteError();
            emit messageFailed(pop_->lastDeleteError());
        }
        pendingDelete_ = 0;
    }
    if (!ok && pop_->lastFetchTooLarge()) {
        // The connection is gone with the endless or oversized message: what arrived of it is
        // dropped, it stays on the server, and the retrieval ends here.
        QFile::remove(MessageFilePath(newFolder(), 'e', i));
        headers_.removeLast();
        const QString why = QStringLiteral("Message ") + QString::number(i) + QStringLiteral(": ") + error;
        failures_ << why;
        outcome_ = Outcome::Failed;
        error_ = why;
        emit messageFailed(why);
        if (!deleteMode_) {
            emit transferShown(false);
            emit fileStatus(QString());
        }
        endSession();
        return;
    }
    if (!ok) {
        stored_ = false;
        failures_ << QStringLiteral("Message ") + QString::number(i) + QStringLiteral(": ") + error;
        emit messageFailed(error);
    }
    emit messageListed(i, ListLine(i, h.rec, false));
    if (cancelRequested_) {
        cancelRequested_ = false;
        cancelled_ = true;
    }
    if (deleteMode_ && ok && stored_) {
        // Into MAIN first; the server's copy goes only once the message is safe here.
        const std::optional<int> m = MoveMessage(newFolder(), FolderPath(QStringLiteral("folder")), h.rec, false);
        if (m) {
            ++moved_;
            fetchNext(i);
            return;
        }
        const QString why = QStringLiteral("Message ") + QString::number(i) +
                            QStringLiteral(" could not be stored in MAIN; it stays on the server.");
        failures_ << why;
        emit messageFailed(why);
    } else if (deleteMode_ && ok && !stored_) {
        const QString why = QStringLiteral("Message ") + QString::number(i) +
                            QStringLiteral(" could not be written; it stays on the server.");
        failures_ << why;
        emit messageFailed(why);
    }
    fetchNext();
}

void MailRetrieval::deleteNext()
{
    if (deleteIndex_ >= deleteList_.size()) {
        endSession();
        return;
    }
    // The index moves on before the result is known, so a failed deletion is not tried a second
    // time.
    pop_->remove(deleteList_[deleteIndex_++]);
}

void MailRetrieval::endSession()
{
    phase_ = Phase::Quit;
    QPointer<MailRetrieval> self(this);
    const quint64 run = runId_;
    auto quit = [self, run] {
        if (!self || !self->pop_ || !self->running_ || self->runId_ != run)
            return;
        if (self->serverDisconnected_) {
            self->serverDisconnected_ = false;
            self->complete(self->outcome_, self->error_);
            return;
        }
        self->pop_->quit();
    };
    if (job_ == Job::GetMail)
        QTimer::singleShot(int(settleSlot() * 1000), this, quit);
    else
        QTimer::singleShot(0, this, quit);
}

// The state is back to idle before finished goes out, so a receiver can start the next job right
// from its slot.
void MailRetrieval::complete(Outcome o, const QString &error)
{
    phase_ = Phase::Idle;
    running_ = false;
    body_.reset();
    entry_ = nullptr;
    if (o == Outcome::LogonFailed && pop_)
        pop_->abort();
    emit finished(o, error);
}

void MailRetrieval::onHeader(const QString &field, const QString &value)
{
    if (!entry_)
        return;
    // A field that occurs twice is kept twice in the raw header, while the record below takes the
    // later value.
    entry_->RawHeader += field + QStringLiteral(": ") + value + QLatin1String(CrLf);
    if (job_ == Job::ReadOne)
        return; // the parsed fields keep the values of the retrieval
    const QString f = field.toUpper();
    MailHeaderRecord &r = entry_->rec;
    if (f == QLatin1String("TO")) r.To = value;
    else if (f == QLatin1String("SUBJECT")) r.Subject = value;
    else if (f == QLatin1String("FROM")) r.From = value;
    else if (f == QLatin1String("DATE")) r.Date = value;
    else if (f == QLatin1String("REPLY-TO")) r.ReplyTo = value;
    else if (f == QLatin1String("RETURN-RECEIPT-TO")) r.ReturnReceiptTo = value;
    else if (f == QLatin1String("ORGANIZATION")) r.Organization = value;
}

void MailRetrieval::onStart()
{
    if (!entry_)
        return;
    const int n = job_ == Job::ReadOne ? current_ : current_;
    if (job_ == Job::ReadOne || deleteMode_) {
        emit fileStatus(QStringLiteral("0 Of ") + expected_ + QStringLiteral(" Bytes."));
        emit transferShown(true);
        emit progress(0, ValInt(expected_));
    }
    if (job_ == Job::ReadOne)
        QDir().mkpath(newFolder()); // Get Mail made it at the logon
    // The old file of that number goes first: MAIN may hold a second name of it.
    QFile::remove(MessageFilePath(newFolder(), 'e', n));
    body_ = std::make_unique<QFile>(MessageFilePath(newFolder(), 'e', n));
    stored_ = body_->open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void MailRetrieval::onLine(qint64 bytes, const QString &line)
{
    if (!entry_)
        return;
    if (job_ == Job::ReadOne || deleteMode_) {
        emit fileStatus(QString::number(bytes) + QStringLiteral(" Of ") + expected_ + QStringLiteral(" Bytes."));
        emit progress(bytes, ValInt(expected_));
    }
    if (body_ && stored_) {
        QByteArray b = toAnsi(line);
        b += "\r\n";
        // One short write marks the message as not stored; the lines after it are skipped.
        if (body_->write(b) != b.size())
            stored_ = false;
    }
}

void MailRetrieval::onEnd()
{
    if (!entry_)
        return;
    const QString expected = expected_;
    expected_.clear();
    if (job_ == Job::ReadOne || deleteMode_) {
        emit transferShown(false);
        emit fileStatus(QString());
    }
    if (body_) {
        // Buffered data may fail only when it is flushed, so the result counts towards stored_ as
        // well.
        if (!body_->flush())
            stored_ = false;
        body_->close();
        body_.reset();
    } else {
        // Without an open body the transfer never passed through onStart, so there is no file to
        // keep.
        stored_ = false;
    }
    const int n = current_;
    entry_->rec.DateStored = ToOleDate(QDateTime::currentDateTime());
    entry_->rec.FileNumber = n;
    // The record number is the message number. getMail removed the old index, so the records grow
    // from 1 in server order; readOne overwrites the record of its message.
    if (!WriteRecord(newFolder(), n, entry_->rec))
        stored_ = false;
    if (!WriteMessageFile(MessageFilePath(newFolder(), 'h', n), entry_->RawHeader))
        stored_ = false;
}

} // namespace nox
