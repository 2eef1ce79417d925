// The user list and the per-user buttons: filling and marking the list, the buttons' enabled
// states, profile requests and replies, rings, dropping a user from the own host ("Bye"), and
// sending users surfing / opening an address another user sent.
#include "chat/NoxForm.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "chat/ProfileForm.h"
#include "chat/RoomForm.h"
#include "chat/ServiceForm.h"
#include "chat/core/ChatClient.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/ChatSender.h"
#include "chat/core/PeerTransfer.h"
#include "chat/core/UserRooms.h"
#include "host/core/HostService.h"
#include "platform/core/basic.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/sound.h"
#include "shared/BrowserBridge.h"
#include "shared/Dialogs.h"
#include "shared/PromptHooks.h"
#include "shared/SoundEvents.h"
#include "shared/ToolHooks.h"
#include "shared/core/Procedures.h"
#include "shared/core/SessionProfile.h"

namespace nox {

namespace {
// When each sender last had an address opened in the browser; one per main window.
class SurfLaunches : public QObject {
public:
    using QObject::QObject;
    // Counted in milliseconds from the last start that was let through, separately for each
    // sender.
    static constexpr qint64 IntervalMs = 5000; // at most one browser start per sender this often
    // Whether a start for this sender may go now (and records it when so).
    bool mayStart(const QString &sender)
    {
        // A sender not seen before gets a default-constructed timer, which is not valid, so the
        // first address passes at once. After a start, an address 3000 ms later is refused and one
        // 5000 ms later is let through.
        QElapsedTimer &last = m_last[sender];
        if (last.isValid() && last.elapsed() < IntervalMs)
            return false;
        // Only a start that is let through resets the clock. A refused one leaves it running, so a
        // sender who keeps sending still gets a start once the interval is over.
        last.start();
        return true;
    }

private:
    // Keyed by the sender's name as HandleSurf trims it. Entries stay as long as this object,
    // which is a child of the main window.
    QHash<QString, QElapsedTimer> m_last;
};
QString crlf() { return QString::fromLatin1(CrLf); }
// Trimmed because userSelection and HandleSurf compare it by exact equality.
QString ownName() { return Trim(OwnProfile.UserName); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void NoxForm::Users_Setup()
{
    // A second run would connect the buttons again, and each click would then run its handler
    // twice.
    if (m_usersSetup)
        return;
    m_usersSetup = true;
    // The handlers given to the client are not tied to this window's lifetime, so they hold a
    // guarded pointer that turns null when the window is deleted. The button connections use the
    // window as their context and need no guard.
    QPointer<NoxForm> self(this);

    // Several users can be marked at once. Surfing and NoxPic go to all marked users, while
    // profile, mail, ring and Bye take the current row only.
    ListUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ListUsers, &QListWidget::itemSelectionChanged, this, [this] { ListUsers_Click(); });
    connect(ComListUsers, &QPushButton::clicked, this, [this] { ComListUsers_Click(); });
    connect(ComEmail, &QPushButton::clicked, this, [this] { ComEmail_Click(); });
    connect(ComExtra, &QPushButton::clicked, this, [this] { ComExtra_Click(); });
    connect(ComPage, &QPushButton::clicked, this, [this] { ComPage_Click(); });
    connect(ComSurf, &QPushButton::clicked, this, [this] { ComSurf_Click(); });
    connect(ComPrivacy, &QPushButton::clicked, this, [this] { ComPrivacy_Click(); });
    connect(ComListRooms, &QPushButton::clicked, this, [this] { ComListRooms_Click(); });

    ChatClient &client = chatClient();
    // Ties a frame word to a method that takes the payload. The word itself is not passed on, so a
    // method plugged for two words, such as OpenPrivateRoom, cannot tell which one came.
    auto plug = [&client, self](const char *word, void (NoxForm::*handler)(const QString &)) {
        client.setHandler(QLatin1String(word), [self, handler](const Frame &f) {
            if (self && !self->isClosing())
                (self.data()->*handler)(f.payload);
        });
    };
    plug("NOX_LIST", &NoxForm::FillUserList);
    plug("NOX_WHON", &NoxForm::HandleWhoIsOn);
    plug("NOX_PROF", &NoxForm::ShowUserProfile);
    plug("NOX_RING", &NoxForm::HandleRing);
    plug("NOX_SURF", &NoxForm::HandleSurf);
    plug("NOX_PLIS", &NoxForm::ShowRoomList);
    plug("NOX_PRAS", &NoxForm::OpenPrivateRoom);
    plug("NOX_PNTR", &NoxForm::OpenPrivateRoom);
    plug("NOX_PTXT", &NoxForm::ShowRoomText);
    plug("NOX_PSTX", &NoxForm::ShowRoomSystemText);
    plug("NOX_PLOC", &NoxForm::ShowRoomLock);
    // A request that arrives while the window is closing or gone never reaches HandleRequest, so
    // PromptBusy is cleared here instead of staying set.
    client.setRequestHandler([self](int mode, const QString &payload) {
        if (self && !self->isClosing())
            self->HandleRequest(mode, payload);
        else
            PromptBusy = 0;
    });

    // These hooks capture nothing of the window, so they need no guard. The picture code calls the
    // lights hook too when a picture arrives.
    ResetRoomWindowsHook = [] { FreeAllRoomWindows(); };
    RoomStripLightsHook = [](bool active) { SetMainLights(active); };
}

// ---------------------------------------------------------------------------------------------
// The list

QStringList NoxForm::selectedUserNames() const
{
    // Walks the rows from the top, so the names come in list order, whatever order they were
    // marked in.
    QStringList names;
    for (int i = 0; i < ListUsers->count(); ++i)
        if (ListUsers->item(i)->isSelected())
            names.append(UserListItemName(ListUsers->item(i)->text()));
    return names;
}

QString NoxForm::currentUserName() const
{
    // The current row is the one with the keyboard focus, which need not be a marked one. Without
    // such a row the name is empty, and the profile and mail requests stop on that.
    const QListWidgetItem *item = ListUsers->currentItem();
    return item ? UserListItemName(item->text()) : QString();
}

void NoxForm::FillUserList(const QString &payload)
{
    ListUsers->clear();
    for (const UserListEntry &e : ParseUserList(payload))
        ListUsers->addItem(UserListItemText(e.name, e.present));
    // A single user is marked straight away, so the buttons can be used without a click. The
    // direct call brings them up to date even if marking the row gave no signal.
    if (ListUsers->count() == 1) {
        ListUsers->setCurrentRow(0);
        ListUsers->item(0)->setSelected(true);
        ListUsers_Click();
    }
    SetBusy(false);
}

void NoxForm::HandleWhoIsOn(const QString &payload)
{
    ShowStatus(QStringLiteral("NoxTalk: ") + payload);
    // The text is shown in the status pane whether or not it parses as a notice. A notice only
    // rewrites rows that already carry the name; it adds none.
    if (const auto notice = ParseWhoIsOn(payload)) {
        for (int i = 0; i < ListUsers->count(); ++i) {
            QListWidgetItem *item = ListUsers->item(i);
            if (UserListItemName(item->text()) == notice->name)
                item->setText(UserListItemText(notice->name, notice->joined));
        }
    }
    // Clearing the selection would signal a change and run ListUsers_Click. The former value is
    // put back rather than false, so a suppression begun further out stays in force.
    const bool was = SuppressEvents;
    SuppressEvents = true;
    ListUsers->clearSelection();
    SuppressEvents = was;
    // With the click handler held back, the buttons have to be switched off directly.
    setUserButtonsEnabled(false);
}

// Gathers the facts from which UserButtonRule decides the buttons. Marking only oneself gives a
// count of 1 with anySelf set and onOwnHost still false.
UserSelection NoxForm::userSelection() const
{
    UserSelection s;
    const QString me = ownName();
    for (int i = 0; i < ListUsers->count(); ++i) {
        const QListWidgetItem *item = ListUsers->item(i);
        if (!item->isSelected())
            continue;
        ++s.count;
        const QString name = UserListItemName(item->text());
        if (!UserListItemPresent(item->text()))
            s.anyAbsent = true;
        if (name == me) {
            // The own entry is left out before the host's table is searched, so one's own client
            // connected to one's own host does not set onOwnHost.
            s.anySelf = true;
            continue;
        }
        // Without a host service onOwnHost stays false. One marked user found in the table is
        // enough to set it for the whole selection.
        if (const HostService *service = TheHostService())
            for (const HostUser &u : service->table())
                if (u.state == 2 && u.name == name)
                    s.onOwnHost = true;
    }
    return s;
}

void NoxForm::ListUsers_Click()
{
    if (SuppressEvents)
        return;
    // The rule also depends on whether a transfer is running. When there is no rule for the
    // selection, the buttons keep the state they had.
    const auto rule = UserButtonRule(userSelection(), TransferActive != 0);
    if (!rule)
        return;
    ComListUsers->setEnabled(rule->profile);
    // The composer comes with the mail window: until it is there the button stays off.
    ComEmail->setEnabled(rule->email && bool(OpenComposerHook));
    // An unset noxFile leaves ComWhois as it is, which differs from false, which switches it off.
    // An empty ring caption likewise keeps the old text.
    if (rule->noxFile)
        ComWhois->setEnabled(*rule->noxFile);
    ComPage->setEnabled(rule->ring);
    if (!rule->ringCaption.isEmpty())
        ComPage->setText(rule->ringCaption);
    ComExtra->setEnabled(rule->bye);
    ComPrivacy->setEnabled(rule->room);
    ComSurf->setEnabled(rule->surf);
    ComUpload->setEnabled(rule->noxPic);
}

// ---------------------------------------------------------------------------------------------
// Profiles

void NoxForm::requestProfile(const QString &name)
{
    // The answer comes later as a NOX_PROF frame. Nothing is noted here about who asked, so
    // callers record their request before calling.
    SendChatMessage(BuildFrame(QStringLiteral("NOX_PROF"), name));
}

void NoxForm::ComListUsers_Click()
{
    if (!IPPort1->isEstablished())
        return;
    const QString name = currentUserName();
    if (name.isEmpty())
        return;
    // The busy state lasts until ShowUserProfile has dealt with a reply.
    SetBusy(true);
    // Trimmed to match the trimmed name in the reply. Each request adds its own entry, so asking
    // twice for one user lets two replies through.
    m_profileViewRequests.append(Trim(name));
    requestProfile(name);
    FocusChatInput();
}

void NoxForm::ComEmail_Click()
{
    // Without a connection nothing is asked, so no later reply is taken for this request.
    if (!IPPort1->isEstablished() || !OpenComposerHook)
        return;
    const QString name = currentUserName();
    if (name.isEmpty())
        return;
    // There is one slot for mail: a second request before the reply replaces the name, and the
    // mail use then waits for the new user only.
    ProfileForMail = 1;
    ProfileMailUser = Trim(name);
    SetBusy(true);
    requestProfile(name);
    FocusChatInput();
}

// Offers a reply to the file transfer, then to the mail request, then to the profile window, and
// the first that fits takes it. If both mail and a profile view wait for the same user, the first
// reply opens the composer and the second shows the profile.
void NoxForm::ShowUserProfile(const QString &payload)
{
    // A reply the file transfer asked for (the requested user's) addresses the transfer only.
    if (TheTransfer()->HandleProfileReply(payload))
        return;
    SetBusy(true);
    SessionProfile p;
    ParseProfileFields(p, payload);
    const QString name = Trim(p.UserName);

    // Each use takes only the reply for the user it asked about.
    if (ProfileForMail != 0 && name == Trim(ProfileMailUser)) {
        // Cleared before the composer opens, so a further reply for this user falls through to the
        // profile requests instead of opening another composer.
        ProfileForMail = 0;
        ProfileMailUser.clear();
        OpenComposerFor(Trim(p.Email));
        SetBusy(false);
        return;
    }
    const int asked = m_profileViewRequests.indexOf(name);
    if (asked < 0) {
        SetBusy(false); // nobody asked for this user's profile
        return;
    }
    m_profileViewRequests.removeAt(asked);
    ProfileWindow()->showProfile(p);
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Bye and rings

void NoxForm::ComExtra_Click()
{
    if (!IPPort1->isEstablished())
        return;
    const QString name = currentUserName();
    SetBusy(true);
    if (HostService *service = TheHostService()) {
        // The lambda holds the name by reference, so it has to finish before this method returns.
        service->call([&name](ChatHost &host) {
            // Connection numbers run from 1 to MaxConnectionId inclusive. The loop does not stop
            // at the first match, so a user with several connections loses them all.
            for (int k = 1; k <= ChatHost::MaxConnectionId; ++k) {
                // A matching name alone is not enough: the connection must also be up.
                if (Trim(ConnectionTable[k].UserName) != name || !host.IPD1.isConnected(k))
                    continue;
                if (host.isOwnerConnection(k))
                    continue; // never the user's own client
                host.closeConnection(k);
                // Clearing the entry takes the name out of the table, so later searches by name no
                // longer find this connection.
                ClearProfile(ConnectionTable[k]);
            }
        });
    }
    SetBusy(false);
    FocusChatInput();
}

void NoxForm::ComPage_Click()
{
    if (!IPPort1->isEstablished())
        return;
    ShowStatus(QStringLiteral("NoxTalk: ") + QStringLiteral("-Ringing User-") + crlf());
    SendChatMessage(BuildFrame(QStringLiteral("NOX_RING"), currentUserName() + FieldSeparator));
    FocusChatInput();
}

void NoxForm::HandleRing(const QString &payload)
{
    const int end = payload.indexOf(FieldSeparator);
    const QString caller = end < 0 ? payload : payload.left(end);
    ShowStatus(QStringLiteral("NoxTalk: User ") + caller + QStringLiteral(" Is Ringing You...") + crlf());
    if (RingerOn == 0)
        return;
    PlayAlertSound(InstalledSoundPath(BaseFolder + QStringLiteral("harp.wav")));
}

// ---------------------------------------------------------------------------------------------
// Surfing

void NoxForm::ComSurf_Click()
{
    if (InputPromptOpen()) {
        Beep(); // the prompt's hand-over belongs to the one that is open
        return;
    }
    // No other program's current page can be read here: the program's own browser's page, else
    // a web address on the clipboard, else nothing.
    QString address;
    // The browser's page goes through the same filter as clipboard text, and when nothing is left
    // of it the clipboard is tried.
    if (OwnBrowserPageHook)
        address = SurfProposalFromClipboard(OwnBrowserPageHook());
    if (address.isEmpty())
        if (const QClipboard *clip = QGuiApplication::clipboard())
            address = SurfProposalFromClipboard(clip->text());

    // Events are handled while the prompt is open, and the window may be closed or deleted
    // meanwhile. Members are touched after the wait only once this pointer has been checked.
    QPointer<NoxForm> self(this);
    FocusChatInput();
    // Must be zero before the prompt opens, because the loop below takes any other value as the
    // answer.
    DialogResult = 0;
    PromptMainWindow = this;
    setEnabled(false);
    InputMode = 9;
    // Carries the proposed address into the prompt and the edited one back out.
    InputResult = address;
    ShowInputPrompt();
    // A single wait can run out before the user answers, so it is repeated until there is a result
    // or the prompt is gone. A program shutdown also ends it.
    while (DialogResult == 0 && InputPromptOpen()) {
        WaitUntil([] { return DialogResult != 0 || !InputPromptOpen(); }, 3600);
        if (!self || self->isClosing())
            return;
        if (IsShuttingDown())
            break;
    }
    if (!self || self->isClosing())
        return;
    setEnabled(true);
    // A result of 2, a prompt that went away with the result still 0, and a blank address all end
    // here without sending.
    if (DialogResult == 2 || DialogResult == 0 || Trim(InputResult).isEmpty()) {
        SetBusy(false);
        FocusChatInput();
        return;
    }
    SetBusy(true);
    // The recipients are read after the prompt, so the selection as it stands now counts, not the
    // one at the click.
    SendChatMessage(BuildFrame(QStringLiteral("NOX_SURF"), SurfPayload(InputResult, selectedUserNames())));
    if (!self)
        return;
    SetBusy(false);
    FocusChatInput();
}

void NoxForm::HandleSurf(const QString &payload)
{
    // A field that is not there reads as an empty string, so a short payload needs no check of its
    // own.
    const QStringList fields = SplitFields(payload);
    const QString received = fields.value(0);
    const QString sender = fields.value(1);
    // An address that carries the user's own name as sender is not opened here.
    if (Trim(sender) != ownName()) {
        // Another user's address reaches the browser only as one absolute web address.
        const QString address = SurfAddressToOpen(received);
        // SurfLaunches has no Q_OBJECT macro, so it is looked up with dynamic_cast instead of
        // findChild. It is made at the first need and kept as a child, because the intervals must
        // outlast a single frame.
        SurfLaunches *launches = nullptr;
        for (QObject *child : children())
            if ((launches = dynamic_cast<SurfLaunches *>(child)))
                break;
        if (!launches)
            launches = new SurfLaunches(this);
        if (address.isEmpty()) {
            ShowStatus(QStringLiteral("NoxSurf: ") + sender + QStringLiteral(" Sent An Address That Was Not Opened.") + crlf());
        } else if (!launches->mayStart(Trim(sender))) {
            // A flood of addresses starts one browser, not hundreds.
            ShowStatus(QStringLiteral("NoxSurf: ") + sender + QStringLiteral(" Sent Another Address Too Soon. Not Opened: ")
                       + address + crlf());
        } else {
            // Set only around this call, so code that runs within it can tell an address from
            // another user from one opened locally.
            IncomingSurf = true;
            OpenUrlInExternalBrowser(address);
            IncomingSurf = false;
        }
    }
    SetBusy(false);
}

} // namespace nox
