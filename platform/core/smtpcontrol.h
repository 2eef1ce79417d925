#pragma once
// The SMTP client control the composer drives: the settings of one message, then send(), which
// connects, greets with EHLO (HELO when the server does not know it), names the sender and every
// recipient, sends the message with its lines dot-stuffed and kept to 998 octets, and quits.
// sendDone(ok, error) ends it; the trail, the start of the transfer and its progress come before.
//
// A CR, LF or NUL never reaches a command: an address holding one fails the send, and in header
// values each is replaced by a blank.
#include <QDateTime>
#include <QList>
#include <QString>

#include "platform/core/lineclient.h"

namespace nox {

class SmtpControl : public LineClient {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 25;
    static constexpr qsizetype MaxLineOctets = 998;

    explicit SmtpControl(QObject *parent = nullptr);

    QString Server;        // may carry ":port"
    QString SendTo;        // "<addr>" or "Name <addr>"
    QString MailFrom;      // "<addr>"
    QString MessageDate;   // the date text; the numeric zone of DateValue is added in the header
    QDateTime DateValue;   // the moment of MessageDate (its offset from UTC goes into the header)
    QString Subject;
    QString ReplyTo;       // "" = no Reply-To header
    QString Cc;            // addresses joined by ","; "" = none
    QString AttachedFile;  // a text file sent after the body; "" = none
    QString OtherHeaders;  // header lines, each ended by CR LF
    QString MessageText;   // the body, lines ended by CR LF
    QString MessageId;     // "<id@domain>"; "" = one is made for each send

    // Made for a message from the sender's domain: "<time.random@domain>".
    static QString NewMessageId(const QString &mailFrom);

    void reset(); // clears the settings of one message
    void send();
    void abort();
    bool isBusy() const { return step_ != Step::Idle; }

    // The address inside "<...>" (or the whole trimmed text); "" when it holds a line break.
    static QString BareAddress(const QString &text);
    // The date header value: the date text and the numeric zone ("+0100") of the moment.
    static QString DateHeader(const QString &dateText, const QDateTime &moment);
    // The message as sent in DATA (before dot-stuffing): header lines, a blank line, body. It
    // declares what it is (MIME 1.0, text/plain with its charset: us-ascii, or UTF-8 as 8bit when
    // eightBit - the server offered 8BITMIME - else quoted-printable); non-ASCII header text goes
    // as encoded words.
    QByteArray composeMessage(QString *error, bool eightBit = false, bool *went8Bit = nullptr) const;
    // Lines ended by CR LF, none longer than 998 octets, a "." doubled at the start of a line,
    // ending with the "." line.
    static QByteArray DataBlock(const QByteArray &message);

signals:
    void sendDone(bool ok, const QString &error);
    void transferStarted();
    void progress(qint64 bytesSent);

protected:
    void onConnected() override;
    void onLine(const QByteArray &line) override;
    void onFailure(const QString &text) override;
    void onClosed() override;

private:
    enum class Step { Idle, Greeting, Ehlo, Helo, MailFrom, Rcpt, Data, Body, Quit };
    void finish(bool ok, const QString &error = QString());
    void command(const QByteArray &cmd);
    void nextRecipient();
    void mailFrom();
    static bool HasLongLine(const QByteArray &bytes);

    Step step_ = Step::Idle;
    QByteArray reply_;      // the lines of a multi-line reply so far
    QStringList recipients_;
    int recipientIndex_ = 0;
    QByteArray data_;
    bool offers8Bit_ = false; // the EHLO reply named 8BITMIME
    bool sends8Bit_ = false;  // this message goes as 8bit data (BODY=8BITMIME)
    QString messageId_;
};

} // namespace nox
