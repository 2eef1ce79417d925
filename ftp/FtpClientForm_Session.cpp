// The session block: the saved sessions and their fields, and connecting and disconnecting, with
// the session's signals and the end of each of its operations.
#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ftp/core/FtpSessions.h"
#include "platform/core/basic.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/lineclient.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox {

// ---------------------------------------------------------------------------------------------
// Sessions

void FtpClientForm::selectSession(int index)
{
    // The index changes with SuppressEvents up, and the fields are then filled by the direct call
    // below. That also works when the index was current already, where the box would signal no
    // change.
    SuppressEvents = true;
    TextHostName->setCurrentIndex(index);
    SuppressEvents = false;
    if (index >= 0)
        TextHostName_Click();
}

void FtpClientForm::TextHostName_Click()
{
    // Box item k and entry k of FtpSessions belong together, both counted from 0. An index outside
    // the list leaves the fields as they are.
    const int k = TextHostName->currentIndex();
    if (k < 0 || k >= FtpSessions.size())
        return;
    const ServerSessionRecord &s = FtpSessions.at(k);
    TextServerName->setText(s.Server);
    TextUserName->setText(s.User);
    TextPassword->setText(s.Password);
    TextLocalDir->setText(s.LocalDir);
    TextRemoteDir->setText(s.RemoteDir);
}

void FtpClientForm::TextHostName_DblClick()
{
    if (TextHostName->currentIndex() >= 0)
        Command1_Click();
}

void FtpClientForm::fieldEdited(QLineEdit *box)
{
    // Server paths use "/", so a typed backslash is turned at once. Replacing the text moves the
    // cursor, which is put at the end.
    if (box == TextRemoteDir && box->text().contains(u'\\')) {
        QString t = box->text();
        t.replace(u'\\', u'/');
        box->setText(t);
        box->setCursorPosition(int(t.size()));
    }
    // In an editable box the index stays on the last chosen item while another name is typed.
    // Comparing the texts tells the two apart: with "Work" chosen and "Work2" typed, the record of
    // "Work" must not change.
    const int k = TextHostName->currentIndex();
    if (Trim(TextHostName->currentText()).isEmpty() || k < 0 || k >= FtpSessions.size()
        || TextHostName->currentText() != TextHostName->itemText(k))
        return; // a name typed in: the edit reaches no saved session
    // A reference into the list, so the edit is in the record at once but reaches the file only
    // through SaveSessions. The last branch takes any other box for TextRemoteDir.
    ServerSessionRecord &s = FtpSessions[k];
    if (box == TextServerName)
        s.Server = box->text();
    else if (box == TextUserName)
        s.User = box->text();
    else if (box == TextPassword)
        s.Password = box->text();
    else if (box == TextLocalDir)
        s.LocalDir = box->text();
    else
        s.RemoteDir = box->text();
}

void FtpClientForm::ComAdd_Click()
{
    const QString name = Trim(TextHostName->currentText());
    // Measured after trimming: "abc" is refused and "abcd" passes.
    if (name.size() < 4) {
        MsgBox(QStringLiteral("Invalid FTP Session Name. Name Must Be At Least 4 Characters Long."));
        TextHostName->setFocus();
        return;
    }
    // An exact match in case and length counts as known, so "Work" and "work" can stand side by
    // side. A known name is never added twice; the button then clears the fields for a new entry.
    if (TextHostName->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) {
        // A blank entry to type a new name into.
        SuppressEvents = true;
        TextHostName->setCurrentIndex(-1);
        TextHostName->setEditText(QString());
        SuppressEvents = false;
        TextServerName->clear();
        TextLocalDir->clear();
        TextRemoteDir->clear();
        // The usual anonymous login, with the mail address as the password.
        TextUserName->setText(QStringLiteral("anonymous"));
        TextPassword->setText(Trim(OwnProfile.Email));
        TextHostName->setFocus();
        return;
    }
    ServerSessionRecord s;
    s.SessionName = name;
    s.Server = Trim(TextServerName->text());
    s.User = Trim(TextUserName->text());
    s.Password = Trim(TextPassword->text());
    s.LocalDir = Trim(TextLocalDir->text());
    s.RemoteDir = Trim(TextRemoteDir->text());
    // One position serves both the list and the box, which keeps their indexes equal. Changing one
    // without the other would make the fields show and edit the wrong session.
    const int p = SessionInsertPosition(FtpSessions, name);
    FtpSessions.insert(p, s);
    SuppressEvents = true;
    TextHostName->insertItem(p, name);
    SuppressEvents = false;
    // Fills the fields again from the new record, so they show the trimmed values that were
    // stored.
    selectSession(p);
    TextServerName->setFocus();
}

void FtpClientForm::ComDelete_Click()
{
    const int p = TextHostName->currentIndex();
    // A name that was only typed, or changed after choosing, is not the item at p and must not
    // delete it.
    if (p < 0 || TextHostName->currentText() != TextHostName->itemText(p)) {
        MsgBox(QStringLiteral("You Must First Select A Server Address To Delete."));
        return;
    }
    QPointer<FtpClientForm> self(this);
    const MsgResult r = MsgBox(QStringLiteral("Delete Session '") + TextHostName->itemText(p) + QStringLiteral("'?"),
                               MsgButtons::YesNo, MsgIcon::Question, AppTitle);
    if (!self || r != MsgResult::Yes)
        return;
    // Record and item go together at the same index, for the same reason as when adding.
    FtpSessions.removeAt(p);
    SuppressEvents = true;
    TextHostName->removeItem(p);
    SuppressEvents = false;
    if (TextHostName->count() > 0) {
        selectSession(0);
    } else {
        SuppressEvents = true;
        TextHostName->setCurrentIndex(-1);
        TextHostName->setEditText(QString());
        SuppressEvents = false;
    }
}

void FtpClientForm::SaveSessions()
{
    if (Trim(TextHostName->currentText()).isEmpty())
        return;
    // The qualification is needed: inside the class the plain name would find this method and not
    // the function that writes the file.
    nox::SaveSessions(FtpSessionsPath(), FtpSessionKeys, FtpSessions);
    const QString name = FixWidth(TextHostName->currentText(), 25);
    UpdateOwnProfile([&name](SessionProfile &p) { p.LastFtpSession = name; });
}

// ---------------------------------------------------------------------------------------------
// The session's signals

void FtpClientForm::connectSession()
{
    FtpSession *f = m_session;
    connect(f, &FtpSession::trailShown, LabelStatus, &QLabel::setText);
    connect(f, &FtpSession::folderChanged, this, [this](bool ok) {
        // A refused change beeps (not for an empty path, nor for ".."); the label shows where the
        // server is now.
        if (!ok && m_job != Job::FolderUp && !m_folderPath.isEmpty())
            QApplication::beep();
        ShowPath(LabelRemoteDir, FTP1->remotePath(), 1);
    });
    connect(f, &FtpSession::listingStarted, this, &FtpClientForm::ListRemote);
    connect(f, &FtpSession::entryListed, this, &FtpClientForm::ParseDirEntry);
    connect(f, &FtpSession::fileStarted, this, [this](int k, int n, const QString &) {
        const QString receiving = QStringLiteral("Receiving") + Str(k) + QStringLiteral(" of") + Str(n);
        if (m_job == Job::Download) {
            LabelLocalDir->setText(receiving);
            ExpectedSizeText.clear();
        } else if (m_job == Job::Upload) {
            LabelRemoteDir->setText(receiving);
        }
        TransferBusy = true;
        SetBusy(true);
    });
    connect(f, &FtpSession::transferStarted, this, &FtpClientForm::FTP1_StartTransfer);
    connect(f, &FtpSession::transferProgress, this, &FtpClientForm::FTP1_Transfer);
    connect(f, &FtpSession::transferEnded, this, &FtpClientForm::FTP1_EndTransfer);
    connect(f, &FtpSession::finished, this, &FtpClientForm::sessionFinished);
}

bool FtpClientForm::sayFailure(const QString &text)
{
    QPointer<FtpClientForm> self(this);
    SetBusy(false);
    MsgBox(text);
    return bool(self);
}

bool FtpClientForm::began(bool started)
{
    if (started)
        return true;
    m_job = Job::None;
    QApplication::beep();
    ListingPending = false;
    UpdateButtons();
    setConnectAndClose(true);
    SetBusy(false);
    return false;
}

void FtpClientForm::sessionFinished(const FtpSession::Result &r)
{
    const Job job = m_job;
    m_job = Job::None;
    switch (job) {
    case Job::Connect:
        return connectFinished(r);
    case Job::ConnectFailed:
        Command1->setText(QStringLiteral("Connect"));
        Command1->setEnabled(true);
        clearPanes();
        EnableSessionFields(true);
        Command3->setEnabled(false);
        ListingPending = false;
        UpdateButtons();
        SetBusy(false);
        return;
    case Job::Disconnect:
        if (!r.serverClosed.isEmpty())
            LabelStatus->setText(r.serverClosed);
        clearPanes();
        EnableSessionFields(true);
        Command1->setText(QStringLiteral("Connect"));
        Command1->setEnabled(true);
        UpdateButtons();
        Command3->setEnabled(false);
        setExtendedShown(false);
        SetBusy(false);
        return;
    case Job::FolderOpen:
    case Job::FolderUp:
    case Job::FolderChange:
    case Job::FolderRefresh:
        return folderFinished(job, r);
    case Job::MakeFolder:
    case Job::RemoveFolder:
    case Job::Rename:
    case Job::Delete: {
        // A refused command is said; nothing else changes and the listing is not re-read.
        if (!r.ok && !sayFailure(r.error))
            return;
        SetBusy(false);
        if (job == Job::Delete)
            return deleteNext(); // the next selected file is asked about
        UpdateButtons();
        setConnectAndClose(true);
        return;
    }
    case Job::Download:
    case Job::Upload:
    case Job::View:
        return transferFinished(job, r);
    case Job::Close:
    case Job::None:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Connect and disconnect

void FtpClientForm::clearPanes()
{
    LabelLocalDir->clear();
    LabelRemoteDir->clear();
    for (QListWidget *l : {ListLocalDirs, ListLocalFiles, ListRemoteDirs, ListRemoteFiles})
        l->clear();
    // Has to go with the rows of ListLocalDirs, whose paths it holds. m_localDir stays, so the
    // local folder itself is not forgotten.
    m_localDirs.clear();
}

void FtpClientForm::Command1_Click()
{
    if (Command1->text() == QLatin1String("Disconnect")) {
        SetBusy(true);
        Command1->setEnabled(false);
        m_job = Job::Disconnect;
        m_session->disconnectFrom(true);
        return;
    }

    LabelStatus->setText(QStringLiteral("Connecting..."));
    const QString server = Trim(TextServerName->text());
    if (!LineClient::IsServerAddress(server)) {
        MsgBox(QStringLiteral("Invalid FTP Server Address. You Must Use A Valid Address To Identify The Server You Want To Connect To."));
        TextHostName->setFocus();
        return;
    }
    if (m_session->isRunning()) {
        QApplication::beep();
        return;
    }
    SetBusy(true);
    EnableSessionFields(false);
    DisableAll();
    ListingPending = true;
    LabelLocalDir->clear();
    LabelRemoteDir->clear();
    repaint();
    if (Trim(TextLocalDir->text()).isEmpty()) {
        TextLocalDir->setText(BaseFolder + QStringLiteral("download"));
        fieldEdited(TextLocalDir);
    }
    SetLocalDir(Trim(TextLocalDir->text()));
    ListRemoteDirs->clear();
    ListRemoteFiles->clear();
    Command1->setEnabled(false);
    repaint();
    Command1->setText(QStringLiteral("Disconnect"));
    SetBusy(true);
    m_job = Job::Connect;
    m_folderPath = Trim(TextRemoteDir->text());
    m_session->connectTo(server, Trim(TextUserName->text()), Trim(TextPassword->text()), m_folderPath, FtpRemoteMask);
}

void FtpClientForm::connectFinished(const FtpSession::Result &r)
{
    if (!r.ok) {
        // A failed logon: said, then the session is closed quietly and the block comes back.
        if (!sayFailure(r.error))
            return;
        m_job = Job::ConnectFailed;
        m_session->disconnectFrom(false);
        return;
    }
    QPointer<FtpClientForm> self(this);
    folderFinished(Job::Connect, r);
    if (!self)
        return;
    Command1->setEnabled(true);
    Command3->setEnabled(true);
    SetBusy(false);
}

} // namespace nox
