#pragma once
// The project-wide variables through which the windows hand work to each other: a caller sets a
// dialog's mode and inputs, shows it, and reads the results when it closes. Each subsystem adds its
// variables in its own section below.
#include <QDateTime>
#include <QList>
#include <array>
#include <atomic>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "shared/core/AddressRecord.h"
#include "shared/core/ServerSessionRecord.h"
#include "shared/core/SessionProfile.h"
#include "shared/core/ShorthandTable.h"
#include "shared/core/ViewerTable.h"

namespace nox {

// ---- Start-up and data folder ----
inline QString BaseFolder;        // the data folder, ending in "/"; "" until the start-up check passed
inline int16_t PathFormMode = 0;  // folder chooser: 0 data folder, 1 locate the web browser
inline QString ProgramFolderOverride; // tests point "the program's folder" here; "" = the executable's folder

// ---- Dialog hand-over ----
inline int16_t InputMode = 0;     // text prompt mode; 0 while no prompt is open
inline QString InputResult;       // prompt / chooser result; "" = cancelled
inline int16_t DialogResult = 0;  // 1 OK, 2 Cancel (prompt); profile dialog: 1 = Cancel
inline int16_t FileDialogMode = 0;
inline QString FileDialogExt;
inline QString FileDialogFolder;
inline QString FileDialogPath;
inline QString FileDialogName;
inline int16_t FileDialogSelOnly = 0;
inline QString OfferedFileName;   // file a peer offers (proposed by the file dialog, mode 16)
inline QString DownloadFileName;  // file the web browser downloads (mode 15)
inline bool FileDialogHasSelection = false; // mode 12: the composer's message text has a selection
inline int16_t NoxFileFormMode = 0;
inline bool BmpFormOpen = false;

// ---- Main window colours (-1 = the platform's) ----
inline long SystemBackColor = -1;
inline long SystemForeColor = -1;

// ---- Profile ----
inline SessionProfile OwnProfile;
inline constexpr int16_t DefaultSendTimeout = 30;
inline constexpr int16_t DefaultHostPort = 2082;

// ---- Address book (filled by the address book, the connect prompt and the composer) ----
// 0 is the general group. Atomic: the windows switch it while the host's group gate reads it on
// the host's thread (through CurrentAccessGroup, which checks it against the group published).
inline std::atomic<int16_t> CurrentAddressGroup = 0;
inline QStringList AddressGroups = {QStringLiteral("General Addresses"), QStringLiteral("----"), QStringLiteral("----"),
                                     QStringLiteral("----"), QStringLiteral("----"), QStringLiteral("----")};
inline bool AddressFormDone = false;
inline QString AddressToAdd;
inline int16_t AddressFormPrefill = 0;
inline QList<AddressRecord> AddressBook; // the current group's entries; AddressBook[i] is record i + 1
inline int16_t AddressCount = 0;         // entries in AddressBook
inline bool AddressBookCancelled = false; // the address book was left with "&Cancel" (the composer reads it)

// ---- Notes window inputs ----
inline QString NoteRecipient;
inline int16_t NoteMode = 0;
inline int16_t MsgFormOpen = 0; // 1 while the notes window is loaded

// ---- Whois ----
// The whois server asked by the whois window; the user's own choice may replace the default.
inline const QString DefaultWhoisServer = QStringLiteral("whois.iana.org");
inline QString WhoisServer = DefaultWhoisServer;
inline int32_t WhoisPort = 43;
inline int16_t WhoisIdleSeconds = 60; // an answer silent this long is given up
inline int16_t WhoFormOpen = 0;       // 1 while the whois window is loaded
// The mail composer's addressee hand-over; also carries a domain to the whois window, which
// takes it over at load and empties it.
inline QString MailToAddress;

// ---- External web browser ----
inline QString BrowserPath;            // full path of the user's browser; "" = none known
inline int16_t BrowserKind = 0;        // 0..2, the entry chosen in the folder chooser's list
inline bool BrowserPromptCancelled = false;
inline bool IncomingSurf = false;      // opening an address another user sent: fail quietly
inline QString BrowserWindowId;
inline qint64 BrowserWindow = 0;        // the browser found running (a process this run started); 0 = none

// ---- Context help ----
inline int16_t HelpTopic = 0;
inline int16_t HelpTopicShown = 0;
inline bool LittleFormOpen = false;
inline bool HelpDragActive = false;
inline bool SplitterDragging = false;

// ---- Sounds ----
inline QStringList SoundTable = QStringList(1); // element 0 exists and is not used
inline int16_t SoundsEnabled = 1;

// ---- Viewer table and shorthand dictionary (0-based lists: entry i is element i - 1) ----
inline QList<ViewerEntry> ViewerTable;
inline int ViewerCount = 0;
inline QString ViewerCommand;          // the last viewer command line, "" when no viewer matched
inline QList<ShorthandEntry> ShorthandTable;
inline int ShorthandCount = 0;

// ---- Web browser (the program's own) ----
inline int16_t LinksActive = 0;
inline bool SurferFormOpen = false;

// ---- Host settings (read from nxcfiles/noxserve.cfg when the host window loads) ----
inline int32_t HostPort = DefaultHostPort;       // the chat host's listening port
inline int16_t SendTimeout = DefaultSendTimeout; // whole seconds; socket waits derive from it
inline QString NameServerIP;                     // dotted address; may be empty
inline QString NameServerHost;                   // DNS name, tried when NameServerIP fails
inline int32_t NameServerPort = 7;
inline QString WelcomeText;                      // "Welcome!" in memory when empty
inline int16_t MaxConnections = 25;        // most open connections admitted at a logon

// ---- Name-server client (shared by the requests and the name-server socket's events) ----
inline int16_t NameServerConnected = 0;
inline int16_t NameServerConnectFailed = 0;
inline int16_t DirectoryReply = 0;    // -1 positive name-server reply; file-offer answer 1 / -1
inline int16_t DirectoryNotFound = 0; // -1 negative name-server reply
inline QString LookedUpAddress;
inline QString OwnIPAddress;
inline QStringList NotesList = QStringList(1); // fetched notes from element 1 (0 unused)

// ---- Chat host (the host's own settings and tables; the main window reads the table's
// UserName and ConnectionState for its user list) ----
// The name server of this machine (noxnamed, which the setup script starts for the program); a
// network that shares one name server names its machine in the host setup.
inline const QString DefaultNameServerHost = QStringLiteral("localhost");
inline int16_t HostSetting1 = 1;             // kept and written back, not used otherwise
inline int16_t TransferSendBuffer = 2048;    // piece size of the peer transfer's sender
inline int16_t TransferReceiveBuffer = 2048; // receive buffer of the peer transfer
inline std::array<SessionProfile, 33> ConnectionTable; // record k = host connection k; 0 unused
inline int16_t LoggedOnCount = 0;            // open connections counted at the latest logon
inline int16_t RestrictFormMode = 0;         // the restrictions dialog: 0 deny list, 1 group names

// ---- Chat client receiving (flags the dispatcher sets for the prompt and the transfer) ----
inline int16_t PromptBusy = 0;        // one accept/decline prompt at a time
inline int16_t TransferConfirmed = 0; // set by an incoming "NOX_EFIL"
inline int16_t TransferAbort = 0;     // set by "NOX_EFIL" and "NOX_AFIL"

// ---- Main window (start-up, panes, layout file nxwin.nxl, shut-down) ----
// The formatting of one kind of text. Flags are 0 off, -1 on; Color is red + 256 * (green +
// 256 * blue); Alignment 0 left, 1 right, 2 centre.
struct FontStyle {
    QString FontName;
    float FontSize = 0;
    int16_t Bold = 0;
    int16_t Italic = 0;
    int16_t Underline = 0;
    int16_t Strikethru = 0;
    int32_t Color = 0;
    int16_t Alignment = 0;
};
inline FontStyle NoxTextFont;      // composing in NoxText mode; saved in nxwin.nxl
inline FontStyle DiscussionFont;   // received plain text
inline FontStyle PlainTextFont;    // composing in plain mode
inline int16_t RingerOn = 1;
inline int16_t NotifySound = 1;    // "Sound On &Message Arrival"
inline QString RtfSender;          // sender label of the last rich-text message
inline bool SuppressEvents = false; // set while the program itself formats text or selects
inline QString WindowsFolder;      // no system folder here: the user's home folder, ending in "/"
inline constexpr int RoomWindowCount = 10;
inline std::array<int16_t, RoomWindowCount + 1> RoomSlots{}; // room number shown in window 1..10; 0 = free
inline int RoomWindowWidth = 0;
inline int RoomWindowHeight = 0;
inline QString FixedFontName;
inline QString ProportionalFontName;
inline int DefaultPicWidth = 0;    // size of the picture area PicNox at start, pixels
inline int DefaultPicHeight = 0;
inline QString CurrentMailFolder = QStringLiteral("MAIN");
inline QString FtpLocalMask = QStringLiteral("*.*");
inline QString FtpRemoteMask = QStringLiteral("*.*");
inline bool MainWindowActivated = false;
inline bool MainWindowClosing = false;
inline int16_t HelpTipShown = 0;   // the Help button's tip was shown in this run
// Open flags of the tool windows (each window sets its own while it is loaded).
inline bool ProfileWindowOpen = false;
inline bool AddressFormOpen = false;
inline bool MessageFormOpen = false;
inline bool EmailFormOpen = false;
inline bool FtpClientFormOpen = false;

// ---- Chat client (connection, logon, timers, composing) ----
inline int16_t ChatConnected = 0;         // the connected event saw "OK", or the logon was acknowledged
inline int16_t ChatConnectFailed = 0;     // the connected event reported a failure
inline int16_t IntentionalDisconnect = 0; // the client itself closes the chat socket to call a user
inline QString PeerAddress;               // the chat socket's remote address when the logon went out
inline QDateTime ConnectedSince;          // first caption tick after a logon; invalid = empty
inline int16_t TransferActive = 0;        // a peer file transfer runs
inline int16_t NoxTextOn = 0;             // composing mode: 0 plain, -1 NoxText (rich text)
inline bool NoxTextNoticeShown = false;   // the NoxText reminder was shown in this run
inline QString PickedAddress;             // the word under the last mouse-down in a pane
inline bool RoomStripOpen = false;        // the room strip ServiceForm is open

// ---- Users, profiles, rings, surf and rooms ----
inline int16_t ProfileForMail = 0;     // the next profile reply for ProfileMailUser goes to the mail composer
inline QString ProfileMailUser;        // the user whose profile the Email button asked for
inline int16_t ProfileForTransfer = 0; // 1 while the transfer sender waits for a profile; the reply sets 2
inline QString ProfileTransferUser;    // the user the transfer sender asked for; only that user's reply is taken
inline int16_t SelfInvite = 0;         // the user invited only himself: the host's invitation back is not asked
inline QString CurrentRoomNumber;      // room number (text) of the room message in hand
inline QString InvitationRoom;         // the open invitation's room, kept for the answer
inline QString Inviter;                // the open invitation's inviting user
inline QString OfferingUser;           // the user whose file offer is asked
inline int16_t QueryFormMode = 0;      // 0 invitation, 1 file offer, -1 the offer was answered
inline QString RoomListText;           // the last rooms-list reply
inline double OfferPromptSeconds = 60; // an unanswered file offer closes after this long

// ---- Transfer (peer file transfer and pictures; the running endpoint is chat/core/PeerTransfer.h) ----
inline int32_t TransferPort = 2088;          // the receiver's data port (tests use free ports)
inline QString TransferListenAddress;        // "" = every IPv4 interface; tests use "127.0.0.1"
inline int16_t TransferIdleSeconds = 60;     // a receiver with no data for this long gives up
inline int16_t FileOfferAnswer = 0;          // the answer to our offer: 1 accepted, -1 refused, 0 none
inline QString PicRecipients;                // the sketch's recipients, each followed by "~!"
inline int16_t PicSendMode = 0;              // the sketch pad is open for sending
inline int16_t PictureReady = 0;             // a picture waits in FileDialogPath for the sender

// ---- Sketch pad and picture dialog ----
inline QString PicDialogFolder;     // full path, without extension, of the last picture loaded
inline int LoadedPicWidth = 0;      // limits into which previews and loaded pictures are fitted, pixels
inline int LoadedPicHeight = 0;
inline int16_t ShowSketchInMain = 0; // the sketch pad's "Display" box when it closed

// ---- Hand-over from the browser's "ftp:" links to the file-transfer window ----
inline QString FtpLinkHost;            // the host of the link
inline QString FtpLinkRemotePath;      // the remote folder and file name, from the link
inline QString FtpLinkTarget;          // the local file the user chose
inline int16_t FtpDownloadRunning = 0; // an "ftp:" link's download runs

// ---- Mail (the composer's hand-over, read once by its load; the mail windows' shared state) ----
inline QString MailSubjectHandOff;
inline QString MailBodyHandOff;      // a forwarded text
inline QString MailServerHandOff;    // the mail window's POP server, the outgoing server when none is set
inline QString OriginalMessageText;  // the message answered, for quoting
inline int16_t FolderFormMode = 0;   // 0 file the marked messages, 1 open a folder
// The mail auto-check's session: a copy of the mail session chosen last (blank Server = none).
inline ServerSessionRecord AutoCheckSession;

} // namespace nox
