#pragma once
// The project-wide variables through which the windows hand work to each other: a caller sets a
// dialog's mode and inputs, shows it, and reads the results when it closes. Each subsystem adds its
// variables in its own section below.
#include <QList>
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

} // namespace nox
