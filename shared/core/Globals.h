#pragma once
// The project-wide variables through which the windows hand work to each other: a caller sets a
// dialog's mode and inputs, shows it, and reads the results when it closes. Each subsystem adds its
// variables in its own section below.
#include <QList>
#include <array>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "shared/core/AddressRecord.h"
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
inline int16_t CurrentAddressGroup = 0; // 0 is the general group
inline QStringList AddressGroups = {QStringLiteral("General Addresses"), QStringLiteral("----"), QStringLiteral("----"),
                                     QStringLiteral("----"), QStringLiteral("----"), QStringLiteral("----")};
inline bool AddressFormDone = false;
inline QString AddressToAdd;
inline int16_t AddressFormPrefill = 0;
inline QList<AddressRecord> AddressBook; // the current group's entries; AddressBook[i] is record i + 1
inline int16_t AddressCount = 0;         // entries in AddressBook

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
inline const QString DefaultNameServerHost = QStringLiteral("names.noxconference.invalid");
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

// ---- Transfer (peer file transfer and pictures; the running endpoint is chat/core/PeerTransfer.h) ----
inline int32_t TransferPort = 2088;          // the receiver's data port (tests use free ports)
inline QString TransferListenAddress;        // "" = every IPv4 interface; tests use "127.0.0.1"
inline int16_t TransferIdleSeconds = 60;     // a receiver with no data for this long gives up
inline int16_t TransferActive = 0;           // a transfer runs on this copy (mirrors the endpoint)
inline int16_t FileOfferAnswer = 0;          // the answer to our offer: 1 accepted, -1 refused, 0 none
inline QString PicRecipients;                // the sketch's recipients, each followed by "~!"
inline int16_t PicSendMode = 0;              // the sketch pad is open for sending
inline int16_t PictureReady = 0;             // a picture waits in FileDialogPath for the sender

} // namespace nox
