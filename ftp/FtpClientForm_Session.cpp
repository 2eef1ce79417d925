// The session block: the saved sessions and their fields, and connecting and disconnecting, with
// the window's edge waits on the FTP control.
#include "ftp/FtpClientForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ftp/core/FtpSessions.h"
#include "platform/core/basic.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/lineclient.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox {

namespace {
// The longest an edge wait lasts; the control's own time-outs end every action well before.
constexpr double EdgeWaitSeconds = 3600;
} // namespace

// ---------------------------------------------------------------------------------------------
// Sessions

void FtpClientForm::selectSession(int index)
{
    SuppressEvents = true;
    TextHostName->setCurrentIndex(index);
    SuppressEvents = false;
    if (index >= 0)
        TextHostName_Click();
}

void FtpClientForm::TextHostName_Click()
{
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
    if (box == TextRemoteDir && box->text().contains(u'\\')) {
        QString t = box->text();
        t.replace(u'\\', u'/');
        box->setText(t);
        box->setCursorPosition(int(t.size()));
    }
    const int k = TextHostName->currentIndex();
    if (Trim(TextHostName->currentText()).isEmpty() || k < 0 || k >= FtpSessions.size()
        || TextHostName->currentText() != TextHostName->itemText(k))
        return; // a name typed in: the edit reaches no saved session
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
    if (name.size() < 4) {
        MsgBox(QStringLiteral("Invalid FTP Session Name. Name Must Be At Least 4 Characters Long."));
        TextHostName->setFocus();
        return;
    }
    if (TextHostName->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) {
        // A blank entry to type a new name into.
        SuppressEvents = true;
        TextHostName->setCurrentIndex(-1);
        TextHostName->setEditText(QString());
        SuppressEvents = false;
        TextServerName->clear();
        TextLocalDir->clear();
        TextRemoteDir->clear();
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
    const int p = SessionInsertPosition(FtpSessions, name);
    FtpSessions.insert(p, s);
    SuppressEvents = true;
    TextHostName->insertItem(p, name);
    SuppressEvents = false;
    selectSession(p);
    TextServerName->setFocus();
}

void FtpClientForm::ComDelete_Click()
{
    const int p = TextHostName->currentIndex();
    if (p < 0 || TextHostName->currentText() != TextHostName->itemText(p)) {
        MsgBox(QStringLiteral("You Must First Select A Server Address To Delete."));
        return;
    }
    QPointer<FtpClientForm> self(this);
    const MsgResult r = MsgBox(QStringLiteral("Delete Session '") + TextHostName->itemText(p) + QStringLiteral("'?"),
                               MsgButtons::YesNo, MsgIcon::Question, AppTitle);
    if (!self || r != MsgResult::Yes)
        return;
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
    nox::SaveSessions(FtpSessionsPath(), FtpSessionKeys, FtpSessions);
    const QString name = FixWidth(TextHostName->currentText(), 25);
    UpdateOwnProfile([&name](SessionProfile &p) { p.LastFtpSession = name; });
}

// ---------------------------------------------------------------------------------------------
// Connect and disconnect

void FtpClientForm::runAction(int code)
{
    QPointer<FtpClientForm> self(this);
    FtpControl *ftp = FTP1;
    // The replies of an interrupted action may still be arriving.
    WaitUntil([&] { return !self || !ftp->isBusy(); }, EdgeWaitSeconds);
    if (!self)
        throw ControlError(FtpError::Interrupted, QStringLiteral("Interrupted."));
    const int before = m_actionEnds;
    if (code == FtpControl::ActChangeDir)
        ftp->setRemotePath(m_pathToSet);
    else
        ftp->setAction(code);
    WaitUntil([&] { return !self || m_actionEnds != before; }, EdgeWaitSeconds);
    if (!self)
        throw ControlError(FtpError::Interrupted, QStringLiteral("Interrupted."));
    if (m_actionEnds == before)
        throw ControlError(FtpError::TimedOut, QStringLiteral("Timed out."));
    if (!ftp->lastActionOk())
        throw ControlError(FtpError::ServerRefused, ftp->lastError());
}

void FtpClientForm::changeRemotePath(const QString &path)
{
    m_pathToSet = path;
    runAction(FtpControl::ActChangeDir);
}

bool FtpClientForm::runShown(int code)
{
    QPointer<FtpClientForm> self(this);
    try {
        runAction(code);
    } catch (const ControlError &e) {
        if (!self)
            return false;
        SetBusy(false);
        MsgBox(e.text);
    }
    if (!self)
        return false;
    YieldOnce();
    return bool(self);
}

void FtpClientForm::logOffQuietly()
{
    QPointer<FtpClientForm> self(this);
    FTP1->setAction(FtpControl::ActReset);
    YieldOnce();
    if (!self)
        return;
    try {
        runAction(FtpControl::ActLogoff);
    } catch (const ControlError &) {
    }
    if (self)
        YieldOnce();
}

void FtpClientForm::clearPanes()
{
    LabelLocalDir->clear();
    LabelRemoteDir->clear();
    for (QListWidget *l : {ListLocalDirs, ListLocalFiles, ListRemoteDirs, ListRemoteFiles})
        l->clear();
    m_localDirs.clear();
}

void FtpClientForm::Command1_Click()
{
    QPointer<FtpClientForm> self(this);
    if (Command1->text() == QLatin1String("Disconnect")) {
        SetBusy(true);
        Command1->setEnabled(false);
        FTP1->setAction(FtpControl::ActReset);
        YieldOnce();
        if (!self)
            return;
        if (FTP1->lastReply().left(10).contains(QStringLiteral("421"))) {
            LabelStatus->setText(Trim(FTP1->lastReply()));
            FTP1->close();
        } else {
            try {
                runAction(FtpControl::ActLogoff);
            } catch (const ControlError &) {
            }
            if (!self)
                return;
        }
        YieldOnce();
        if (!self)
            return;
        clearPanes();
        EnableSessionFields(true);
        Command1->setText(QStringLiteral("Connect"));
        Command1->setEnabled(true);
        UpdateButtons();
        Command3->setEnabled(false);
        setExtendedShown(false);
        SetBusy(false);
        return;
    }

    LabelStatus->setText(QStringLiteral("Connecting..."));
    const QString server = Trim(TextServerName->text());
    if (!LineClient::IsServerAddress(server)) {
        MsgBox(QStringLiteral("Invalid FTP Server Address. You Must Use A Valid Address To Identify The Server You Want To Connect To."));
        TextHostName->setFocus();
        return;
    }
    try {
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
        FTP1->setHost(server);
        FTP1->setUser(Trim(TextUserName->text()));
        FTP1->setPassword(Trim(TextPassword->text()));
        Command1->setText(QStringLiteral("Disconnect"));
        runAction(FtpControl::ActLogon);
        if (!self)
            return;
        SetRemoteDir(Trim(TextRemoteDir->text()));
        if (!self)
            return;
        Command1->setEnabled(true);
        Command3->setEnabled(true);
        SetBusy(false);
    } catch (const ControlError &e) {
        if (!self)
            return;
        SetBusy(false);
        MsgBox(e.text);
        if (!self)
            return;
        logOffQuietly();
        if (!self)
            return;
        Command1->setText(QStringLiteral("Connect"));
        Command1->setEnabled(true);
        clearPanes();
        EnableSessionFields(true);
        Command3->setEnabled(false);
        ListingPending = false;
        UpdateButtons();
        SetBusy(false);
    }
}

} // namespace nox
