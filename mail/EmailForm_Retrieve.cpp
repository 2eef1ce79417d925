// Get Mail, the New view and deleting on the server.
#include "mail/EmailForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "mail/core/MailRetrieval.h"
#include "platform/core/basic.h"
#include "platform/core/lineclient.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"

namespace nox {

// Wires the job's signals to the window once m_retrieval exists. Giving this as the context makes
// Qt drop the connections when the window is destroyed, so no lambda runs on a dead form.
void EmailForm::connectRetrieval()
{
    MailRetrieval *r = m_retrieval;
    connect(r, &MailRetrieval::trailShown, this, [this](const QString &t) { LabelStatus->setText(t); });
    connect(r, &MailRetrieval::messageFailed, this, [this](const QString &t) { LabelStatus->setText(t); });
    connect(r, &MailRetrieval::fileStatus, this, [this](const QString &t) { LabelFileStatus->setText(t); });
    connect(r, &MailRetrieval::progress, this, &EmailForm::DrawMailProgress);
    // The progress display and the status line take turns. Hiding the display also resets it, so
    // the next transfer does not start with old values.
    connect(r, &MailRetrieval::transferShown, this, [this](bool shown) {
        LabelStatus->setVisible(!shown);
        LabelFileStatus->setVisible(shown);
        PicProgHolder->setVisible(shown);
        PicProgress->setVisible(shown);
        if (!shown) {
            PicProgHolder->setValue(0);
            PicProgress->clear();
        }
    });
    connect(r, &MailRetrieval::loggedOn, this, [this](int count, qint64 total) {
        // Three messages of 45210 bytes give "NoxEmail: 3 Messages Waiting: 45,210 Bytes Total".
        // The line is kept because later signals overwrite LabelStatus; retrievalFinished puts it
        // back.
        m_statusText = count == 0 ? QStringLiteral("NoxEmail: No Messages Waiting.")
                                  : QStringLiteral("NoxEmail: ") + QString::number(count) +
                                        (count > 1 ? QStringLiteral(" Messages") : QStringLiteral(" Message")) +
                                        QStringLiteral(" Waiting: ") + QLocale(QLocale::English).toString(total) +
                                        QStringLiteral(" Bytes Total");
        LabelStatus->setText(m_statusText);
        MessageHeaders = QList<MessageHeader>(1);
    });
    connect(r, &MailRetrieval::messageListed, this, [this](int, const QString &line) {
        ListMessages->addItem(line);
        // The job's own header list replaces the window's after each added row, so the two stay in
        // step while the listing is still running.
        MessageHeaders = m_retrieval->headers();
    });
    // The outcome crosses as an int because the form's header only forward-declares MailRetrieval
    // and cannot name its nested enum.
    connect(r, &MailRetrieval::finished, this, [this](MailRetrieval::Outcome o, const QString &error) {
        retrievalFinished(int(o), error);
    });
}

void EmailForm::ComConnect_Click()
{
    if (beepWhenBusy())
        return;
    const QString server = Trim(TextServerName->text());
    if (!LineClient::IsServerAddress(server)) {
        MsgBox(QStringLiteral("Invalid Email Server Address. You Must Use A Valid Address To Identify The Server You Want To Connect To."));
        TextHostName->setFocus();
        return;
    }
    SetBusy(true);
    LabelStatus->setText(QStringLiteral("Initializing..."));
    LabelLocalDir->setText(QStringLiteral("New Message Headers:"));
    setView(View::New);
    MailSortKey = 0;
    for (QPushButton *b : {ComSortDate, ComSortSubject, ComSortFrom, ComCode, ComHeaders, ComCheck, ComReply, ComForward,
                           ComDeleteMessage, ComFile})
        b->setEnabled(false);
    CheckDelete->setEnabled(false);
    CheckDelete->show();
    LockWindow(false);
    ComCancel->setEnabled(true);
    ListMessages->clear();
    ComCopy->hide();
    TextMessage->clear();
    MessageHeaders = QList<MessageHeader>(1);
    m_statusText.clear();
    m_job = Job::GetMail;
    TransferActive = true;
    ReadingMessage = false;
    m_retrieval->getMail(TextUserName->text(), TextPassword->text(), server, CheckDelete->isChecked());
}

// Only asks the job to stop. The lock, the flags and m_job are left to the finished handler, and
// the button goes off so the request is not repeated.
void EmailForm::ComCancel_Click()
{
    m_retrieval->cancel();
    ComCancel->setEnabled(false);
}

// Sends the marked positions to the server job. Cancel is disabled with the other buttons, so a
// running delete cannot be stopped from here.
void EmailForm::deleteInNewView()
{
    LockWindow(false);
    for (QPushButton *b : {ComCheck, ComReply, ComForward, ComCancel, ComDeleteMessage, ComFile})
        b->setEnabled(false);
    ComCopy->hide();
    TextMessage->clear();
    m_job = Job::DeleteNew;
    TransferActive = true;
    m_retrieval->deleteOnServer(TextUserName->text(), TextPassword->text(), TextServerName->text(), markedPositions());
}

void EmailForm::getMailFailed(const QString &error)
{
    // A server that refused the logon says why; a server that was never reached gets the old words.
    LabelStatus->setText(error.startsWith(QLatin1String("-ERR")) ? QStringLiteral("Server: ") + error
                                                                 : QStringLiteral("DNS Lookup Failed.  Try again."));
    ComCancel->setEnabled(false);
    TransferActive = false;
    ListMessages->clear();
    ComCopy->hide();
    TextMessage->clear();
    LockWindow(true);
    CheckDelete->setEnabled(true);
    PicProgHolder->hide();
    PicProgress->hide();
    LabelFileStatus->hide();
    LabelStatus->show();
    UpdateButtons();
    SetBusy(false);
}

void EmailForm::retrievalFinished(int outcome, const QString &error)
{
    const Job job = m_job;
    m_job = Job::None;
    const auto o = MailRetrieval::Outcome(outcome);
    if (job == Job::Read) {
        if (o == MailRetrieval::Outcome::Done)
            continueRead();
        else
            failRead(error);
        return;
    }
    if (job == Job::DeleteNew) {
        TransferActive = false;
        ListMessages->clear();
        LockWindow(true);
        SetBusy(false);
        if (o == MailRetrieval::Outcome::LogonFailed) {
            getMailFailed(error);
            return;
        }
        if (o == MailRetrieval::Outcome::Cancelled) {
            LabelStatus->setText(QStringLiteral("Cancelled."));
            ComCancel->setEnabled(false);
            UpdateButtons();
            return;
        }
        ComConnect_Click(); // lists what is left on the server
        return;
    }
    if (job != Job::GetMail)
        return;
    if (o == MailRetrieval::Outcome::LogonFailed) {
        getMailFailed(error);
        return;
    }
    const bool moved = m_retrieval->deleteMode();
    MessageHeaders = m_retrieval->headers();
    if (moved) {
        CheckDelete->setChecked(false);
        CheckDelete->hide();
        LockWindow(true);
        ComCancel->setEnabled(false);
        TransferActive = false;
        SetBusy(false);
        CurrentMailFolder = QStringLiteral("MAIN");
        const QStringList failures = m_retrieval->failures();
        DisplayFolder(CurrentMailFolder);
        if (failures.size() == 1)
            LabelStatus->setText(failures.first());
        else if (!failures.isEmpty())
            LabelStatus->setText(QString::number(failures.size()) +
                                 QStringLiteral(" message(s) could not be stored and were left on the server."));
        return;
    }
    // A message that could not be taken (too large, say) is named instead of the count.
    const QStringList failures = m_retrieval->failures();
    LabelStatus->setText(o == MailRetrieval::Outcome::Cancelled ? QStringLiteral("Cancelled.")
                         : failures.isEmpty()                   ? m_statusText
                                                                : failures.last());
    if (ListMessages->count() > 0) {
        m_suppressSelect = true;
        ListMessages->clearSelection();
        ListMessages->setCurrentRow(ListMessages->count() - 1);
        m_suppressSelect = false;
    }
    LockWindow(true);
    ComCheck->setText(QStringLiteral("Retrieve"));
    CheckDelete->setEnabled(true);
    ComCancel->setEnabled(false);
    UpdateButtons();
    TransferActive = false;
    SetBusy(false);
}

} // namespace nox
