#include "platform/core/smtpcontrol.h"

#include <QFile>
#include <QHostInfo>
#include <QTimer>

#include <QRandomGenerator>

#include "platform/core/ansi.h"
#include "platform/core/charset.h"

namespace nox {

namespace {

// The reply code of a reply line and whether more lines of the reply follow.
int replyCode(const QByteArray &line, bool &more)
{
    // In "250-SIZE" the dash marks a continuation, while "250 OK" or a bare "250" is the last
    // line. A line without a numeric code yields 0, which matches no code that onLine() accepts.
    more = line.size() > 3 && line.at(3) == '-';
    if (line.size() < 3)
        return 0;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

} // namespace

SmtpControl::SmtpControl(QObject *parent) : LineClient(DefaultPort, parent) {}

// Server is kept, and so is the state of a running transfer: step_, recipients_ and data_.
void SmtpControl::reset()
{
    SendTo.clear();
    MailFrom.clear();
    MessageDate.clear();
    DateValue = QDateTime();
    Subject.clear();
    ReplyTo.clear();
    Cc.clear();
    AttachedFile.clear();
    OtherHeaders.clear();
    MessageText.clear();
}

QString SmtpControl::BareAddress(const QString &text)
{
    if (HasLineBreak(text))
        return {};
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        return text.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    }
    return text.trimmed();
}

QString SmtpControl::DateHeader(const QString &dateText, const QDateTime &moment)
{
    const QDateTime m = moment.isValid() ? moment : QDateTime::currentDateTime();
    int offset = m.offsetFromUtc() / 60;
    // The sign is taken before qAbs() drops it. An offset of -12600 seconds is -210 minutes,
    // written as "-0330".
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    offset = qAbs(offset);
    return LineClient::OneLine(dateText) + QLatin1Char(' ') + sign + QStringLiteral("%1%2").arg(offset / 60, 2, 10, QLatin1Char('0')).arg(offset % 60, 2, 10, QLatin1Char('0'));
}

QString SmtpControl::NewMessageId(const QString &mailFrom)
{
    QString domain = BareAddress(mailFrom).section(QLatin1Char('@'), 1).trimmed();
    domain.remove(QLatin1Char('>'));
    if (domain.isEmpty() || !charset::IsAscii(domain) || domain.contains(QLatin1Char(' ')))
        domain = QStringLiteral("noxconference.invalid");
    const quint64 r = QRandomGenerator::global()->generate64();
    return QStringLiteral("<") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")) +
           QLatin1Char('.') + QString::number(r, 16) + QLatin1Char('@') + domain + QLatin1Char('>');
}

QByteArray SmtpControl::composeMessage(QString *error, bool eightBit, bool *went8Bit) const
{
    if (went8Bit)
        *went8Bit = false;
    QByteArray m;
    auto header = [&m](const char *name, const QByteArray &value) {
        m += name;
        m += ": ";
        m += value;
        m += "\r\n";
    };
    auto text = [](const QString &value) { return charset::EncodeHeaderText(LineClient::OneLine(value)); };
    auto address = [](const QString &value) { return charset::EncodeAddressHeader(LineClient::OneLine(value)); };
    header("Date", DateHeader(MessageDate, DateValue).toLatin1());
    const bool ownFrom = OtherHeaders.startsWith(QLatin1String("From:"), Qt::CaseInsensitive) ||
                         OtherHeaders.contains(QLatin1String("\r\nFrom:"), Qt::CaseInsensitive);
    if (!ownFrom)
        header("From", address(MailFrom));
    header("To", address(SendTo));
    if (!Cc.trimmed().isEmpty())
        header("Cc", address(Cc));
    header("Subject", text(Subject));
    if (!ReplyTo.trimmed().isEmpty())
        header("Reply-To", address(ReplyTo));
    const QString id = messageId_.isEmpty() ? (MessageId.isEmpty() ? NewMessageId(MailFrom) : MessageId) : messageId_;
    header("Message-ID", LineClient::OneLine(id).toLatin1());
    // The extra header lines, each kept to one line; an empty line would end the header early.
    // A field whose value is not ASCII goes as encoded words (address fields keep the address).
    for (const QString &line : OtherHeaders.split(QStringLiteral("\r\n"))) {
        const QString l = LineClient::OneLine(line);
        if (l.trimmed().isEmpty())
            continue;
        const qsizetype colon = l.indexOf(QLatin1Char(':'));
        if (charset::IsAscii(l) || colon <= 0) {
            m += charset::IsAscii(l) ? l.toLatin1() : toAnsi(l);
        } else {
            const QString name = l.left(colon);
            const QString value = l.mid(colon + 1).trimmed();
            static const QStringList addressFields = {QStringLiteral("from"), QStringLiteral("reply-to"), QStringLiteral("to"),
                                                      QStringLiteral("cc"), QStringLiteral("return-receipt-to")};
            m += name.toLatin1() + ": ";
            m += addressFields.contains(name.trimmed().toLower()) ? charset::EncodeAddressHeader(value)
                                                                  : charset::EncodeHeaderText(value);
        }
        m += "\r\n";
    }
    QByteArray body = MessageText.toUtf8();
    if (!AttachedFile.isEmpty()) {
        QFile f(AttachedFile);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Cannot read the attachment ") + AttachedFile + QStringLiteral(": ") + f.errorString();
            return {};
        }
        if (!body.endsWith("\r\n"))
            body += "\r\n";
        body += "\r\n";
        body += f.readAll();
    }
    bool ascii = true;
    for (char c : body)
        if (uchar(c) > 0x7e || c == '\0') {
            ascii = false;
            break;
        }
    header("MIME-Version", "1.0");
    if (ascii) {
        header("Content-Type", "text/plain; charset=us-ascii");
        header("Content-Transfer-Encoding", "7bit");
        m += "\r\n";
        m += body;
        return m;
    }
    header("Content-Type", "text/plain; charset=utf-8");
    if (eightBit && !HasLongLine(body)) {
        if (went8Bit)
            *went8Bit = true;
        header("Content-Transfer-Encoding", "8bit");
        m += "\r\n";
        m += body;
    } else {
        header("Content-Transfer-Encoding", "quoted-printable");
        m += "\r\n";
        m += charset::QuotedPrintable(body);
    }
    return m;
}

bool SmtpControl::HasLongLine(const QByteArray &bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0)
            nl = bytes.size();
        if (nl - start > MaxLineOctets)
            return true;
        start = nl + 1;
    }
    return false;
}

QByteArray SmtpControl::DataBlock(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 40 + 8);
    qsizetype s = 0;
    const qsizetype n = message.size();
    auto put = [&out](const char *p, qsizetype len) {
        // Pieces of at most 998 octets; a piece that starts with "." gets one more.
        do {
            qsizetype take = qMin(len, MaxLineOctets);
            if (take > 0 && p[0] == '.') {
                out += '.';
                // The added dot counts towards the limit, leaving room for 997 octets of the text.
                take = qMin(take, MaxLineOctets - 1);
            }
            out.append(p, take);
            out += "\r\n";
            p += take;
            len -= take;
        } while (len > 0);
    };
    while (s < n) {
        const qsizetype nl = message.indexOf('\n', s);
        qsizetype e = nl < 0 ? n : nl;
        // When the message ends with a line feed, next equals n and the loop stops without adding
        // an empty line.
        const qsizetype next = nl < 0 ? n : nl + 1;
        if (e > s && message.at(e - 1) == '\r')
            --e;
        // A lone CR inside a line is no line end: it goes as a blank.
        QByteArray line = message.mid(s, e - s);
        line.replace('\r', ' ');
        line.replace('\0', ' ');
        put(line.constData(), line.size());
        s = next;
    }
    out += ".\r\n";
    return out;
}

void SmtpControl::send()
{
    if (step_ != Step::Idle) {
        QTimer::singleShot(0, this, [this] { emit sendDone(false, QStringLiteral("The mail control is busy.")); });
        return;
    }
    recipients_.clear();
    const QString to = BareAddress(SendTo);
    const QString from = BareAddress(MailFrom);
    QString failure;
    if (to.isEmpty() || from.isEmpty() || HasLineBreak(SendTo) || HasLineBreak(MailFrom) || HasLineBreak(Cc))
        failure = QStringLiteral("Invalid sender or recipient address.");
    recipients_ << to;
    for (const QString &c : Cc.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString a = BareAddress(c);
        if (!a.isEmpty() && !recipients_.contains(a))
            recipients_ << a;
    }
    for (const QString &a : recipients_)
        if (a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('<')) || a.contains(QLatin1Char('>')))
            failure = QStringLiteral("Invalid recipient address: ") + a;
    // The message is built once the server has said whether it takes 8-bit data; a missing
    // attachment fails the send before any connection.
    if (failure.isEmpty() && !AttachedFile.isEmpty()) {
        QFile f(AttachedFile);
        if (!f.open(QIODevice::ReadOnly))
            failure = QStringLiteral("Cannot read the attachment ") + AttachedFile + QStringLiteral(": ") + f.errorString();
    }
    offers8Bit_ = false;
    sends8Bit_ = false;
    messageId_ = MessageId.isEmpty() ? NewMessageId(MailFrom) : MessageId;
    step_ = Step::Greeting;
    if (!failure.isEmpty()) {
        QTimer::singleShot(0, this, [this, failure] { finish(false, failure); });
        return;
    }
    reply_.clear();
    open(Server);
}

void SmtpControl::abort()
{
    closeConnection();
    if (step_ != Step::Idle)
        finish(false, QStringLiteral("Cancelled."));
}

// State is put back before the signal, so a slot on sendDone may call send() at once without its
// new data_ being cleared here.
void SmtpControl::finish(bool ok, const QString &error)
{
    step_ = Step::Idle;
    stopTimeout();
    data_.clear();
    emit sendDone(ok, error);
}

void SmtpControl::command(const QByteArray &cmd)
{
    sendLine(cmd, fromAnsi(cmd));
}

void SmtpControl::onConnected()
{
    // Nothing is sent yet: the server speaks first, and step_ stays at Greeting until its 220
    // arrives.
    emit trail(2, QStringLiteral("Connected"));
}

void SmtpControl::mailFrom()
{
    QString failure;
    const QByteArray message = composeMessage(&failure, offers8Bit_, &sends8Bit_);
    if (!failure.isEmpty()) {
        closeConnection();
        finish(false, failure);
        return;
    }
    data_ = DataBlock(message);
    step_ = Step::MailFrom;
    command("MAIL FROM:<" + toAnsi(BareAddress(MailFrom)) + '>' + (sends8Bit_ ? QByteArray(" BODY=8BITMIME") : QByteArray()));
}

// Called once after MAIL is accepted and again after each accepted RCPT. When the list is used up,
// it moves on to DATA.
void SmtpControl::nextRecipient()
{
    if (recipientIndex_ < recipients_.size()) {
        step_ = Step::Rcpt;
        command("RCPT TO:<" + toAnsi(recipients_[recipientIndex_++]) + '>');
        return;
    }
    step_ = Step::Data;
    command("DATA");
}

void SmtpControl::onLine(const QByteArray &line)
{
    emit trail(1, fromAnsi(line));
    if (step_ == Step::Idle)
        return;
    bool more = false;
    const int code = replyCode(line, more);
    if (step_ == Step::Ehlo && code == 250 && line.mid(4).trimmed().toUpper() == "8BITMIME")
        offers8Bit_ = true;
    if (more)
        return; // wait for the last line of the reply
    const QString text = fromAnsi(line);
    auto fail = [&] {
        closeConnection();
        finish(false, text);
    };
    switch (step_) {
    case Step::Greeting:
        if (code != 220)
            return fail();
        step_ = Step::Ehlo;
        command("EHLO " + QHostInfo::localHostName().toLatin1().replace(' ', '-'));
        return;
    case Step::Ehlo:
        if (code == 250) {
            mailFrom();
            return;
        }
        if (code >= 500) {
            step_ = Step::Helo;
            command("HELO " + QHostInfo::localHostName().toLatin1().replace(' ', '-'));
            return;
        }
        return fail();
    case Step::Helo:
        if (code != 250)
            return fail();
        mailFrom();
        return;
    case Step::MailFrom:
        if (code != 250)
            return fail();
        recipientIndex_ = 0;
        nextRecipient();
        return;
    case Step::Rcpt:
        if (code != 250 && code != 251)
            return fail();
        nextRecipient();
        return;
    case Step::Data:
        if (code != 354)
            return fail();
        step_ = Step::Body;
        emit transferStarted();
        emit trail(0, QStringLiteral("(message text, ") + QString::number(data_.size()) + QStringLiteral(" bytes)"));
        sendRaw(data_);
        emit progress(data_.size());
        return;
    case Step::Body:
        if (code != 250)
            return fail();
        step_ = Step::Quit;
        command("QUIT");
        return;
    case Step::Quit:
        closeConnection();
        finish(true);
        return;
    default:
        return;
    }
}

void SmtpControl::onFailure(const QString &text)
{
    emit trail(2, text);
    if (step_ != Step::Idle)
        finish(false, text);
}

void SmtpControl::onClosed()
{
    if (step_ == Step::Quit) {
        finish(true); // the message was taken; the server hung up on QUIT
        return;
    }
    // Before Quit there has been no 250 for the message, so a closed connection counts as failure.
    if (step_ != Step::Idle)
        finish(false, QStringLiteral("The mail server closed the connection."));
}

} // namespace nox
