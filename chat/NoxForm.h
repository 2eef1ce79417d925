#pragma once
// The main window ("NoxConference", tag "MainNox"): the hub of the program. It holds the chat
// panes and buttons, opens every other window, owns the client sockets and drives the host.
//
// The class is split by area over several files:
//   NoxForm.cpp        construction, layout, start-up, first activation, shut-down, resize,
//                      EnableMainControls, the layout file nxwin.nxl
//   NoxForm_Menus.cpp  the menu tree, the launcher buttons and the menu commands that open windows
//   NoxForm_Panes.cpp  the status and discussion panes, the banner, FocusChatInput
//   NoxForm_Help.cpp   the Help button's drag-and-drop targets
//   NoxForm_Transfer.cpp the NoxFile and NoxPic buttons, the picture area, the File menu's
//                      picture commands
//   NoxForm_Chat*.cpp  the chat flow (connect, logon, timers, composing, sending, formatting, the
//                      Edit menu); its declarations are in the section at the end of the class
//
// Shared state lives in shared/core/Globals.h ("Main window" section: FontStyle, NoxTextFont,
// DiscussionFont, PlainTextFont, RingerOn, NotifySound, RtfSender, SuppressEvents, RoomSlots,
// the tool windows' open flags, ...). The chat flow's shared flags (ChatConnected, ChatConnectFailed,
// IntentionalDisconnect, PeerAddress, ConnectedSince, NoxTextOn, ...) belong to its section there;
// the chat connection's own state is kept by chat/core/ChatConnection.
#include <QMainWindow>
#include <QPointer>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "chat/core/ChatConnection.h"
#include "platform/core/ipdaemon.h"
#include "platform/core/ipport.h"
#include "platform/richtext.h"
#include "shared/core/Globals.h"
#include "sketch/PictureOwner.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace nox {

class HelpDrag;
struct ChatLine;
struct UserSelection;

// The tool windows the main window closes itself at shut-down, in closing order. Each window
// registers itself while it is loaded (NoxForm::registerToolWindow); one whose close is refused
// (its close event ignored) cancels the exit.
enum class ToolWindow {
    Profile = 0,   // ProfileForm
    Help,          // LittleForm
    AddressBook,   // AddressForm
    Notes,         // MsgForm
    MailComposer,  // MessageForm
    Mail,          // EmailForm
    Browser,       // SurferForm
    Picture,       // BmpForm
    Ftp,           // FtpClientForm
    FtpLink,       // FtpForm fetching a web page's "ftp:" link
    Count
};

class NoxForm : public QMainWindow {
    Q_OBJECT
public:
    explicit NoxForm(QWidget *parent = nullptr);
    ~NoxForm() override;

    // ---- Controls (form order) ----
    QTimer *Timer1 = nullptr;               // reconnect timer, one shot
    QTimer *Timer2 = nullptr;               // caption timer, 10000 ms at design
    // User buttons
    QPushButton *ComSurf = nullptr;         // "S&urf"
    QPushButton *ComEmail = nullptr;        // "E&mail"
    QPushButton *ComWhois = nullptr;        // "NoxFile" (access key on its third letter)
    QPushButton *ComUpload = nullptr;       // "&NoxPic"
    QPushButton *ComExtra = nullptr;        // "&Bye"
    QPushButton *ComPrivacy = nullptr;      // "Roo&m"
    QPushButton *ComPage = nullptr;         // "&Ring"
    QPushButton *ComListUsers = nullptr;    // "Pr&ofile"
    QPushButton *ComConnect = nullptr;      // "&Connect To A User"
    QPushButton *ComListRooms = nullptr;    // "&Rooms"
    QPushButton *ComSM = nullptr;           // "&Standby"
    // Launcher row
    QPushButton *Command5 = nullptr;        // "Nox&Talk", the chat switch
    QPushButton *Command1 = nullptr;        // "Nox&FTP"
    QPushButton *Command2 = nullptr;        // "Nox&Email"
    QPushButton *Command3 = nullptr;        // "Nox&Surf", the bookmark bar
    QPushButton *Command4 = nullptr;        // "Nox&Notes"
    QPushButton *Command6 = nullptr;        // "NoxHelp", the Help button (drag it onto a control)
    QLineEdit *Text1 = nullptr;             // hidden; the external browser's conversation
    QFrame *PicHolder = nullptr;            // picture holder
    QLabel *PicNox = nullptr;               // the picture area inside PicHolder
    QLabel *Label2 = nullptr;               // banner "NoxConference" inside PicHolder
    QListWidget *ListUsers = nullptr;       // the user list
    QPlainTextEdit *TextSystem = nullptr;   // status pane (plain)
    RichTextBox *TextReceive = nullptr;     // discussion pane
    RichTextBox *TextToSend = nullptr;      // composing pane
    std::array<QPushButton *, 11> Command7{}; // format bar; index 6 "NoxText"
    QPushButton *ComSend = nullptr;         // "Send"
    QPushButton *ComAction = nullptr;       // "Action"
    QLabel *LabelSize = nullptr;            // splitter between the discussion and composing panes
    QFrame *Shape3 = nullptr;               // chat light
    QFrame *Shape6 = nullptr;               // chat light
    QFrame *Line1 = nullptr;
    QFrame *Shape1 = nullptr;               // frame of the launcher row
    QFrame *Shape2 = nullptr;               // frame of the left column (picture, buttons, list)
    QFrame *Shape4 = nullptr;
    QFrame *Shape5 = nullptr;
    QFrame *Shape7 = nullptr;               // frame of the panes
    QFrame *Shape8 = nullptr;               // bar below the discussion pane (format bar, Send)
    IPPort *IPPort1 = nullptr;              // chat socket (owned by the chat connection)
    IPPort *IPPort2 = nullptr;              // name-server socket
    IPDaemon *IPD1 = nullptr;               // a listener nothing else uses
    QLabel *Label1 = nullptr;               // joined-system label
    QLabel *LabelTestFont = nullptr;        // hidden; the font probes

    // ---- Menus: top-level menus (their menuAction() is the item) and their items ----
    QMenu *MenuFile = nullptr;              // "&File"
    QAction *MenuFileSave = nullptr;        // "&Save Discussion As Text"
    QAction *MenuFileRTF = nullptr;         // "S&ave Discussion As .RTF"
    QAction *MenuFileSavePicture = nullptr; // "Save &NoxPic"
    QAction *MenuFileLoadPicture = nullptr; // "&Load NoxPic"
    QAction *MenuFileExit = nullptr;        // "E&xit"

    QMenu *MenuFileEdit = nullptr;          // "&Edit"
    QAction *MenuEditAccount = nullptr;     // "&Session Profile..."
    QAction *MenuEditShorthand = nullptr;   // "S&horthand Dictionary..."
    QAction *MenuEditCopy = nullptr;        // "&Copy Text" Ctrl+C
    QAction *MenuEditCRTF = nullptr;        // "Copy &RTF"
    QAction *MenuEditPaste = nullptr;       // "&Paste Text" Ctrl+V
    QAction *MenuEditPRTF = nullptr;        // "Paste RT&F"
    QAction *MenuEditAll = nullptr;         // "S&elect All"
    QAction *MenuEditClear = nullptr;       // "Clear &Discussion Area"
    QAction *MenuEditFont = nullptr;        // "&Discussion Window Font..."
    QAction *MenuEditFixed = nullptr;       // "System &Background Color"
    QAction *MenuEditForeColor = nullptr;   // "System &Foreground Color"
    QAction *MenuEditResetColor = nullptr;  // "&Reset System Colors"

    QMenu *MenuWWW = nullptr;               // "&Tools"
    QAction *MenuSystemAdd = nullptr;       // "NoxTalk &Address Book..."
    QAction *MenuWWWLatest = nullptr;       // "&Latest NoxTalk Connections"
    QAction *MenuWWWWhois = nullptr;        // "Nox&Whois"
    QAction *MenuSystemNoxPic = nullptr;    // "NoxPic &Sketch Pad..."
    QAction *MenuWWWFTP = nullptr;          // "NoxFTP..."
    QAction *MenuSystemEmail = nullptr;     // "Nox&Email"
    QAction *MenuWWWNoteSend = nullptr;     // "Send &A NoxNote..."
    QAction *MenuWWWNotes = nullptr;        // "&Check Notes"
    QAction *MenuSystemSounds = nullptr;    // "S&ounds..."
    QAction *MenuSystemRing = nullptr;      // "&Ringer" (checkable)
    QAction *MenuSystemMessage = nullptr;   // "Sound On &Message Arrival" (checkable)

    QMenu *MenuText = nullptr;              // "Te&xt", enabled only in NoxText mode
    QAction *MenuTextBold = nullptr;        // "&Bold" Ctrl+B        -> Command7_Click(0)
    QAction *MenuTextItalic = nullptr;      // "&Italic" Ctrl+I      -> 1
    QAction *MenuTextUnder = nullptr;       // "&Underline" Ctrl+U   -> 2
    QAction *MenuTextStrike = nullptr;      // "&Text Color" Ctrl+S  -> 5
    QAction *MenuTextFonts = nullptr;       // "&Fonts..." Ctrl+F    -> 7
    QAction *MenuTextEnlarge = nullptr;     // "&Enlarge Font" Ctrl+H -> 4
    QAction *MenuTextReduce = nullptr;      // "Reduce Fo&nt" Ctrl+G -> 3
    QAction *MenuTextLeft = nullptr;        // "&Left" Ctrl+L        -> 8
    QAction *MenuTextCenter = nullptr;      // "&Center" Ctrl+M      -> 9
    QAction *MenuTextRight = nullptr;       // "&Right" Ctrl+R       -> 10

    QMenu *MenuWeb = nullptr;               // "&WWW"
    QAction *MenuWebSelect = nullptr;       // "&Select Browser"
    QAction *MenuWWWGBB = nullptr;          // "Gadabout Bookmark Bar (GBB)"
    QAction *MenuWebHome = nullptr;         // "&NoxTalk Home Page"
    QAction *MenuWebSupport = nullptr;      // "Our S&upport Forum On The Web"
    QAction *MenuWebTarnwick = nullptr;     // "Tarnwick Software &Web Site"

    QMenu *MenuAdvance = nullptr;           // "&Advanced"
    QAction *MenuAdvanceReset = nullptr;    // "&Shut Down Chat Host"
    QAction *MenuAdvanceHost = nullptr;     // "&Host Setup..."
    QAction *MenuWWWViewers = nullptr;      // "&NoxFile Viewer Setup..."
    QAction *MenuAdvanceDeny = nullptr;     // "&Deny Access By IP..."
    QAction *MenuAdvanceStatus = nullptr;   // "Host &Status Window..."

    QMenu *MenuHelp = nullptr;              // "&Help"
    QAction *MenuHelpAbout = nullptr;       // "&About..."
    QAction *MenuHelpContents = nullptr;    // "&Contents..."

    // ---- The window's own events ----
    void Form_Load();
    void Form_Activate();
    // Runs the shut-down; cancel is set when a tool window refused to close (the window stays).
    void Form_Unload(bool &cancel);
    void Form_Resize();

    // Enables (true) or disables the Edit, Tools, WWW and Advanced menus, the launcher buttons
    // Command1..Command5, the Help button Command6, ComSend, ComAction and Command7(6). A launcher
    // whose window is not part of this build stays disabled.
    void EnableMainControls(bool on);

    // ---- Panes (ShowStatus, AppendDiscussion and FocusChatInput reach these through the sinks) ----
    void ShowStatus(const QString &text);
    void AppendDiscussion(const QString &text);
    void AppendDiscussionRtf(const QString &payload);
    void ApplyReceiveFont();
    void SlideBanner(int mode);
    void FocusChatInput();
    // The status pane's text with CR LF line ends, counted as the status lines were given.
    QString statusText() const;
    // Called with every status line after it was appended (the chat flow recognises the host's
    // logon acknowledgement here).
    std::function<void(const QString &line)> StatusLineHook;

    // ---- Launchers and menu commands (NoxForm_Menus.cpp) ----
    void Command3_Click();        // the bookmark bar, also MenuWWWGBB
    void Command4_Click();        // check notes
    void MenuFileExit_Click();
    void MenuEditAccount_Click();
    void MenuEditShorthand_Click();
    void MenuSystemSounds_Click();
    void MenuSystemRing_Click();
    void MenuSystemMessage_Click();
    void MenuWebSelect_Click();
    void MenuWebHome_Click();
    void MenuWebSupport_Click();
    void MenuWebTarnwick_Click();
    void MenuAdvanceHost_Click();
    void MenuWWWViewers_Click();
    void MenuAdvanceStatus_Click();
    void MenuHelpAbout_Click();
    void MenuHelpContents_Click();
    // Menu openings: set the items' enabled and checked states.
    void MenuWWW_Click();
    void MenuWeb_Click();
    void MenuAdvance_Click();

    // ---- Help button (NoxForm_Help.cpp) ----
    // The topic a drop on the control shows (0 = not a help target).
    int helpTopicOf(QWidget *control) const;
    // A drop of the Help button at a point of the window (window coordinates) that no enabled
    // help target took.
    void Form_DragDrop(const QPoint &windowPos);
    void Command6_MouseDown();
    void Command6_MouseMove();
    void Command6_MouseUp();
    // A drop on the discussion (topic 17) or composing (18) pane at windowPos (window
    // coordinates). While the splitter is dragged (SplitterDragging) the drop ends that drag
    // instead: SplitterDragging is cleared and SplitterDropHook resizes the panes.
    void TextReceive_DragDrop(const QPoint &windowPos);
    void TextToSend_DragDrop(const QPoint &windowPos);
    // Installed by the chat flow's splitter code: resize the panes for a splitter dropped at
    // windowPos on the discussion (true) or the composing pane (false).
    std::function<void(const QPoint &windowPos, bool onDiscussion)> SplitterDropHook;

    // Called at the first activation right after the host window was loaded (hidden).
    std::function<void()> HostWindowLoadedHook;

    // ---- Tool windows and shut-down ----
    void registerToolWindow(ToolWindow which, QWidget *window);
    QWidget *toolWindow(ToolWindow which) const;
    // Whether the shut-down has begun (handlers that run after a wait check it).
    bool isClosing() const { return m_closing; }

    // ---- Launchers that come with later windows: each is enabled once its window exists ----
    // (the window's code sets the hook; the menu item and button stay disabled while it is empty)
    struct Launchers {
        std::function<void()> addressBook;  // MenuSystemAdd
        std::function<void()> latest;       // MenuWWWLatest
        std::function<void()> whois;        // MenuWWWWhois
        std::function<void()> sketchPad;    // MenuSystemNoxPic
        std::function<void()> ftp;          // MenuWWWFTP, Command1
        std::function<void()> email;        // MenuSystemEmail, Command2
        std::function<void()> noteSend;     // MenuWWWNoteSend
        std::function<void()> checkNotes;   // MenuWWWNotes, Command4
        std::function<void()> denyAccess;   // MenuAdvanceDeny
        std::function<void()> savePicture;  // MenuFileSavePicture
        std::function<void()> loadPicture;  // MenuFileLoadPicture
    };
    // Installs the launchers and updates the enabled states.
    void setLaunchers(Launchers launchers);
    const Launchers &launchers() const { return m_launchers; }

    // The saved layout that Form_Load applied (-1 each when nxwin.nxl was empty), in twips.
    struct LayoutTwips { long top = -1, left = -1, width = -1, height = -1; };
    LayoutTwips loadedLayout() const { return m_loadedLayout; }
    // The layout file's 13 lines for the window's current state.
    QStringList layoutLines() const;
    // Writes nxwin.nxl (unless minimised); false when not written.
    bool writeLayoutFile();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void designLayout();
    void installSinks();
    void removeSinks();
    void applySystemColoursToPanes();
    void updateLauncherStates();
    void applyMenuStates();
    void setLight(QFrame *light, int paletteIndex);
    void probeFonts();
    void readLayoutFile();
    void setupHelpDrag();
    void setStatusPaneText(const QString &crlfText);
    void routeHelpDrop(QWidget *hit, const QPoint &windowPos);

    QPointer<QWidget> m_tools[int(ToolWindow::Count)];
    Launchers m_launchers;
    LayoutTwips m_loadedLayout;
    QRect m_appliedGeometry;      // frame geometry right after the saved layout was applied
    bool m_mainEnabled = true;    // EnableMainControls' last state
    bool m_closing = false;
    bool m_unloaded = false;
    bool m_activatePending = false;
    HelpDrag *m_helpDrag = nullptr;

    // ======================================================================================
    // Chat flow (connect, logon, timers, composing, sending, formatting, Edit menu).
    // Defined in chat/NoxForm_Chat*.cpp. Chat_Setup() runs at the end of the constructor, after
    // every control and menu item exists and before Form_Load: it connects the chat's handlers.
    // Add members below this line only.
    // ======================================================================================
public:
    void Chat_Setup();
    // (The chat's cores are only named here; their headers come with the chat's sources.)
    using NameServerClientPtr = std::shared_ptr<class NameServerClient>;

    // ---- Connection, logon and timers (NoxForm_Chat.cpp) ----
    void Command5_Click();        // the chat switch "Nox&Talk" / "C&hat Off"
    void ComConnect_Click();      // start the chat, call a user, or hang up
    // Logs the client on to the own host; false when that failed (the reason is in the status pane).
    bool ConnectOwnHost();
    // The chat socket's data event (the connection takes the socket's other events itself).
    void IPPort1_DataIn(const QString &text, bool endOfLine);
    void Timer1_Timer();          // one-shot reconnect
    void Timer2_Timer();          // caption timer
    void UpdateElapsedCaption();
    void MenuAdvanceReset_Click(); // "&Shut Down Chat Host"
    // The chat socket's receiver; the other chat windows plug their words in here.
    class ChatClient &chatClient();
    // The chat connection: the chat socket, its word table and the roads on it.
    ChatConnection &chatConnection();
    class NameServerClient *nameServerClient() const;
    // Whether the client sits on its own host (connected, host listening, not in a call).
    bool onOwnHost() const;
    // Frees and resets the 10 room windows and closes the room strip (the rooms code installs it).
    std::function<void()> ResetRoomWindowsHook;

    // ---- Composing and sending (NoxForm_Compose.cpp) ----
    void ComSend_Click();
    void ComAction_Click();
    // keyAscii 13 sends, 10 inserts a line break; a handled key comes back as 0.
    void TextToSend_KeyPress(int &keyAscii);
    void Form_KeyDown(int keyCode, int shift); // 116 (F5) sends
    void Form_KeyPress(int &keyAscii);         // NoxText mode: 10 inserts a line break in the pane
    // The composing pane's formatting back to the current mode's FontStyle.
    void ResetComposeFont(bool withIndent);
    // Send and Action: the checks before a line may go out (not connected, nothing to send, a
    // line still going out), and sending it with the length refusal and the pane's clean-up.
    bool composeReady(bool withIndent, bool clearWhenEmpty, QString &paneText);
    void sendComposedLine(const ChatLine &line, bool withIndent);

    // ---- Format bar, NoxText mode, Edit menu, saving, pane handlers (NoxForm_Text.cpp) ----
    void Command7_Click(int index);
    void MenuFileEdit_Click();    // the Edit menu opens: enabled states
    void MenuEditCopy_Click();
    void MenuEditCRTF_Click();
    void MenuEditPaste_Click();
    void MenuEditPRTF_Click();
    void MenuEditAll_Click();
    void MenuEditClear_Click();
    void MenuEditFont_Click();
    void MenuEditFixed_Click();
    void MenuEditForeColor_Click();
    void MenuEditResetColor_Click();
    void MenuFileSave_Click();
    void MenuFileRTF_Click();
    void TextReceive_Change();
    void TextReceive_DblClick();
    void TextReceive_KeyPress(int &keyAscii);
    void TextReceive_MouseDown();
    void TextSystem_Change();
    void TextSystem_DblClick();
    void TextSystem_KeyPress(int &keyAscii);
    void TextSystem_MouseDown();
    void TextToSend_DblClick();
    void TextToSend_GotFocus();
    void TextToSend_MouseDown();
    void LabelSize_MouseDown();
    void LabelSize_MouseUp();
    // The colour and font dialogs (Dialog1). Empty: the platform's dialogs. They give nothing on
    // Cancel. The font dialog's style carries the colour only when withEffects is set.
    inline static std::function<std::optional<QColor>(const QColor &initial)> ColorDialogHook;
    inline static std::function<std::optional<FontStyle>(const FontStyle &initial, bool withEffects)> FontDialogHook;
    // Whether PickedAddress is a known address (the address book may offer to add an unknown one).
    // Empty: known when one of the address groups holds it exactly.
    inline static std::function<bool()> EnsureAddressKnownHook;
    // Lights of the room strip's main discussion (the rooms code installs it): active = new text.
    std::function<void(bool active)> RoomStripLightsHook;

private:
    class ConnectInProgress;
    // The connect button's roads; each gives a flag that is set once the road has ended.
    std::shared_ptr<bool> chatStartRoad();
    std::shared_ptr<bool> chatHangUpRoad();
    std::shared_ptr<bool> chatCallRoad();
    void chatBackOnOwnHost();
    void chatLeftOwnHost();
    void chatConnected(ChatConnection::Host host);
    void chatClosed(bool own);
    // A connect (own host or a call) is under way: a handler's or the connection's road.
    bool connectUnderWay() const;
    // The one wait of the chat's handlers, at the window's edge: runs the event loop until done()
    // holds; false when the window is gone or closing meanwhile.
    bool waitAtEdge(const std::function<bool()> &done);
    // Starts a road of the connection (start() false: refused) and runs `next` when it ends.
    void runRoad(const std::function<bool()> &start, std::function<void(bool ok)> next);
    void setUserButtonsEnabled(bool on);
    void resetRoomWindows();
    class ChatHost *chatHost() const;
    bool hostListening() const; // the own host listens
    void scrollDiscussionSoon();
    bool m_discussionScrollDue = false;
public:
    // Puts the plain lines gathered since the event loop last came round into the pane.
    void flushDiscussion();
private:
    QString m_pendingDiscussion;
    bool m_discussionFlushDue = false;
    void wireHost();
    bool chatGone() const;
    void installChatFilters();
    bool chatEventFilter(QObject *watched, QEvent *event);
    void insertComposeLineBreak();
    void pickAddressFrom(QWidget *pane, const QPoint &pos);
    void callPickedAddress(bool urlTest);
    void saveDiscussion(const QString &ext);
    void applyPaneColours(const QColor *back, const QColor *fore);

    ChatConnection *m_connection = nullptr; // a child of the window; owns IPPort1
    NameServerClientPtr m_nameServer;
    QObject *m_chatFilter = nullptr;
    int m_connectHandlers = 0;                 // connect handlers running (ConnectInProgress)

    // ======================================================================================
    // Users, profiles, rings, surf and rooms. Defined in chat/NoxForm_Users.cpp (user list,
    // per-user buttons, profiles, rings, Bye, surfing) and chat/NoxForm_Rooms.cpp (rooms and the
    // invitation / file-offer prompt). Users_Setup() plugs their words into chatClient() and
    // connects the buttons; it runs after Chat_Setup(), and a second call does nothing.
    // ======================================================================================
public:
    void Users_Setup();

    // ---- User list, profiles, rings, Bye (NoxForm_Users.cpp) ----
    void FillUserList(const QString &payload);       // "NOX_LIST"
    void HandleWhoIsOn(const QString &payload);      // "NOX_WHON"
    void ListUsers_Click();                          // the selection changed
    void ComListUsers_Click();                       // "Pr&ofile"
    void ComEmail_Click();                           // "E&mail"
    void ComExtra_Click();                           // "&Bye"
    void ComPage_Click();                            // "&Ring" / "Rin&g"
    void ShowUserProfile(const QString &payload);    // "NOX_PROF"
    void HandleRing(const QString &payload);         // "NOX_RING"
    // ---- Surfing ----
    void ComSurf_Click();
    void HandleSurf(const QString &payload);         // "NOX_SURF"
    // ---- Rooms (NoxForm_Rooms.cpp) ----
    void ComPrivacy_Click();                         // "Roo&m": invite the selected users
    void ComListRooms_Click();                       // "&Rooms"
    void ShowRoomList(const QString &payload);       // "NOX_PLIS"
    void OpenPrivateRoom(const QString &payload);    // "NOX_PRAS", "NOX_PNTR"
    void ShowRoomText(const QString &payload);       // "NOX_PTXT"
    void ShowRoomSystemText(const QString &payload); // "NOX_PSTX"
    void ShowRoomLock(const QString &payload);       // "NOX_PLOC"
    // ---- The invitation and file-offer prompt (ChatClient's request handler) ----
    void HandleRequest(int mode, const QString &payload);

    // Names (without their marks) of the selected list items, in list order.
    QStringList selectedUserNames() const;
    // The name of the list's current item; "" when there is none.
    QString currentUserName() const;
    // The address of the page the program's own web browser shows ("" when none); the surf
    // prompt proposes it before the clipboard's.
    inline static std::function<QString()> OwnBrowserPageHook;

private:
    void requestProfile(const QString &name);
    // What the user list's selection holds (for UserButtonRule).
    UserSelection userSelection() const;
    bool m_usersSetup = false;
    QStringList m_profileViewRequests; // users whose profile the Profile button asked for

    // ======================================================================================
    // Peer transfer and pictures (chat/NoxForm_Transfer.cpp), notes, whois and the access
    // editor's launchers (chat/NoxForm_Menus.cpp). Transfer_Setup() runs after Users_Setup() (the
    // transfer's words replace the users code's); Tools_Setup() installs the launchers. A second
    // call of either does nothing.
    // ======================================================================================
public:
    void Transfer_Setup();
    void Tools_Setup();
    void ComWhois_Click();              // "NoxFile": send a file to the selected users
    void ComUpload_Click();             // "&NoxPic": draw a sketch and send it
    void MenuFileSavePicture_Click();   // "Save &NoxPic"
    void MenuFileLoadPicture_Click();   // "&Load NoxPic"
    // Shows an image in the picture area, centred in PicHolder (the picture sink).
    void ShowInPicNox(const QImage &image);
    // The picture the picture area shows.
    QImage picNoxImage() const;
    // The transfer's clean-up: NoxFile and NoxPic enabled only while exactly one other present
    // user is selected.
    void RestoreTransferButtons();
    // The picture area as the sketch pad and the picture dialog see it (its picture, showing one,
    // the main window disabled while they are open).
    PictureOwner *pictureOwner();

private:
    std::unique_ptr<PictureOwner> m_pictureOwner;
    bool m_transferSetup = false;
    bool m_toolsSetup = false;
};

// The main window, created on first use (not shown).
NoxForm *MainForm();
// The main window when it exists, else nullptr.
NoxForm *MainFormIfLoaded();

// What the shut-down runs last to end the program (default: stop every wait and quit the event
// loop). Tests replace it. Returns the previous one.
std::function<void()> SetEndProgramHook(std::function<void()> hook);

// The three web pages of the WWW menu (settings; tests may change them).
inline QString HomePageAddress = QStringLiteral("https://noxconference.invalid/");
inline QString SupportForumAddress = QStringLiteral("https://noxconference.invalid/forum/");
inline QString MakerSiteAddress = QStringLiteral("https://tarnwick.invalid/");

} // namespace nox
