// The composer's "&Send": the message built for the SMTP control, and the copy in the self folder.
#include "mail/MessageForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTextEdit>

#include "mail/core/MailStore.h"
#include "mail/core/MailTexts.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/smtpcontrol.h"
#include "platform/core/textfiles.h"
#include "platform/core/uucode.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/ProfileFile.h"
#include "shared/core/Globals.h"

namespace nox {

void MessageForm::ComOkay_Click()
{
    if (m_sending)
        return;
    Status->setText(QStringLiteral("Initializing..."));
    Status->repaint();
    QString to;
    if (TextTo->isVisible() || m_fixedTo) {
        to = Trim(TextTo->text());
    } else {
        to = Trim(TextHostName->currentText());
        TextTo->setText(to);
    }
    if (to.isEmpty() || !to.contains(QLatin1Char('@'))) {
        MsgBox(QStringLiteral("Invalid 'To' Address!"));
        return;
    }
    const QString picked = AddressAroundAt(to);
    if (picked.isEmpty())
        return;
    lock(true);
    TextTo->setText(picked);
    QString server = Trim(Text1->text());
    if (server.isEmpty())
        server = ServerFromAddress(to);
    SetBusy(true);

    // Whether the attachment goes encoded: a file that is not text always does.
    bool encode = EncodeAttachment;
    if (!AttachmentPath.isEmpty() && !encode) {
        QFile f(AttachmentPath);
        if (f.open(QIODevice::ReadOnly) && !LooksLikeText(f.read(64 * 1024))) {
            encode = true;
            MsgBox(QStringLiteral("The attached file is not a text file, so it is sent UUENCODED."));
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    SmtpControl &s = *m_smtp;
    s.reset();
    s.Server = server;
    s.SendTo = SmtpRecipient(Trim(TextTo->text()));
    s.MailFrom = QStringLiteral("<") + Trim(TextFrom->text()) + QStringLiteral(">");
    s.MessageDate = MailDateText(now);
    s.DateValue = now;
    s.Subject = TextSubject->text();

    OutgoingHeaderInput in;
    in.ownEmail = Trim(OwnProfile.Email);
    in.fullName = TextName->text();
    in.fromBox = TextFrom->text();
    in.organization = TextOrganization->text();
    in.replyTo = TextReplyTo->text();
    in.sender = s.MailFrom;
    in.confirmDelivery = CheckReceipt->isChecked();
    if (!AttachmentPath.isEmpty() && encode)
        in.attachedName = QFileInfo(AttachmentPath).fileName();
    const QString extra = ExtraHeaders(in);

    if (!Trim(TextReplyTo->text()).isEmpty())
        s.ReplyTo = Trim(TextName->text()) + QStringLiteral("<") + Trim(TextReplyTo->text()) + QStringLiteral(">");
    QStringList cc;
    if (ListCC->isVisible() || !m_fixedTo)
        for (int i = 0; i < ListCC->count(); ++i)
            if (ListCC->item(i)->isSelected())
                cc << ListCC->item(i)->text();
    s.Cc = cc.join(QLatin1Char(','));

    if (!AttachmentPath.isEmpty()) {
        if (encode) {
            Status->setText(QStringLiteral("UUEncoding File . . ."));
            const QString coded = MailRoot() + QStringLiteral("lastcode.nxl");
            // An older encoding must never go out in place of this one.
            QFile::remove(coded);
            try {
                uucode::EncodeFile(AttachmentPath, coded, QFileInfo(AttachmentPath).fileName());
            } catch (const ControlError &e) {
                sendFailed(e.text);
                return;
            }
            s.AttachedFile = coded;
        } else {
            s.AttachedFile = AttachmentPath;
        }
    }

    const QString sig = textfiles::readAll(MailRoot() + QStringLiteral("signatur.nxl")).value_or(QString()).left(SignatureLength);
    const QString text = messageText();
    const QString body = RTrim(sig).isEmpty() ? text : BodyWithSignature(text, sig);
    const QString out = Reflow(body);
    s.OtherHeaders = extra;
    s.MessageText = out;
    OwnProfile.Target = Trim(TextTo->text());
    PublishOwnProfile();

    m_sentTo = s.SendTo;
    m_sentFrom = s.MailFrom;
    m_sentDate = s.MessageDate;
    m_sentSubject = s.Subject;
    m_sentReplyTo = s.ReplyTo;
    m_sentHeaders = extra;
    m_sentBody = out;
    Status->setText(QStringLiteral("Sending mail . . ."));
    m_sending = true;
    s.send();
}

// Ends a failed attempt, from the encoding step as well as from sendDone, and leaves the form open
// with its text for another try.
void MessageForm::sendFailed(const QString &error)
{
    // The form can be destroyed while the message box is up; the QPointer then turns null and no
    // member may be touched.
    QPointer<MessageForm> self(this);
    MsgBox(error);
    if (!self)
        return;
    Status->setText(QStringLiteral("Failed To Send Mail."));
    lock(false);
    SetBusy(false);
}

void MessageForm::sendDone(bool ok, const QString &error)
{
    m_sending = false;
    if (!ok) {
        sendFailed(error);
        return;
    }
    Status->setText(QStringLiteral("Mail Was Sent Successfully."));
    // Comes before close(), because writeSentCopy still reads TextOrganization and TextReplyTo.
    writeSentCopy();
    lock(false);
    SetBusy(false);
    close();
}

void MessageForm::writeSentCopy()
{
    MailHeaderRecord r;
    r.To = m_sentTo;
    r.From = m_sentFrom;
    r.Organization = Trim(TextOrganization->text());
    r.Date = m_sentDate;
    r.Subject = m_sentSubject;
    r.ReplyTo = m_sentReplyTo;
    r.ReturnReceiptTo = Trim(TextReplyTo->text()).isEmpty() ? m_sentFrom : Trim(TextReplyTo->text());
    r.ReadFlag = 0;
    r.SpareInt = 0;
    r.DateStored = ToOleDate(QDateTime::currentDateTime());
    r.Size = int32_t(m_sentHeaders.size() + m_sentBody.size());
    // Text that Windows-1252 cannot hold is kept as UTF-8 and declared so, as it was sent.
    QString headers = m_sentHeaders;
    QByteArray body = toAnsi(m_sentBody);
    if (fromAnsi(body) != m_sentBody) {
        body = m_sentBody.toUtf8();
        headers += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n");
    }
    if (!StoreMessage(FolderPath(QStringLiteral("self")), r, body, headers))
        MsgBox(QStringLiteral("The mail was sent, but its copy could not be kept in the sent folder."));
}

} // namespace nox
