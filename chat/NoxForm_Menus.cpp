// The menu tree, the launcher buttons and the menu commands that open windows or set switches.
// The commands of the chat flow (saving the discussion, the Edit items, the Text menu, shutting
// the host down) are connected by the chat flow's set-up.
#include "chat/NoxForm.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "browser/SurferForm.h"
#include "chat/MsgForm.h"
#include "chat/Notes.h"
#include "chat/TransferForm.h"
#include "chat/WhoForm.h"
#include "chat/core/NameServerClient.h"
#include "ftp/FtpClientForm.h"
#include "host/NoxCForm.h"
#include "host/RestrictForm.h"
#include "host/SetupForm.h"
#include "mail/AddressForm.h"
#include "mail/MailWindows.h"
#include "platform/core/basic.h"
#include "platform/core/launch.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/BrowserBridge.h"
#include "shared/ContextHelp.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/PromptHooks.h"
#include "shared/ToolHooks.h"
#include "shared/core/Procedures.h"
#include "sketch/NoxPicForm.h"

namespace nox {

namespace {
// Builds the main window's menu bar and runs its commands, either through NoxForm methods or
// through replaceable functions kept in m_launchers. buildMenus() makes the actions and connects
// them; Tools_Setup() later supplies the launchers, together with the shared hooks through which
// other windows reach the address book, browser, mail and FTP windows. updateLauncherStates()
// disables whatever has no launcher, while the handlers for opening a menu refresh its check marks
// and enabled states from the current settings. Where a window serves two purposes, its mode
// variable is set before it is shown.
const QString BookmarkBarProgram = QStringLiteral("bookbar.nxl");
}

void NoxForm::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Adds one action and gives it its object name, by which it can be found as a child object. An
    // empty key, the default, sets no shortcut.
    auto item = [](QMenu *menu, const char *name, const QString &caption,
                   const QKeySequence &key = QKeySequence()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    // Names both the QMenu and its menuAction(), since the entry in the menu bar is a separate
    // object from the menu it opens.
    auto menu = [bar](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };

    MenuFile = menu("MenuFile", QStringLiteral("&File"));
    MenuFileSave = item(MenuFile, "MenuFileSave", QStringLiteral("&Save Discussion As Text"));
    MenuFileRTF = item(MenuFile, "MenuFileRTF", QStringLiteral("S&ave Discussion As .RTF"));
    MenuFile->addSeparator();
    MenuFileSavePicture = item(MenuFile, "MenuFileSavePicture", QStringLiteral("Save &NoxPic"));
    MenuFileLoadPicture = item(MenuFile, "MenuFileLoadPicture", QStringLiteral("&Load NoxPic"));
    MenuFile->addSeparator();
    MenuFileExit = item(MenuFile, "MenuFileExit", QStringLiteral("E&xit"));

    // Despite its name, MenuFileEdit is a menu of its own in the bar, not a submenu of MenuFile.
    MenuFileEdit = menu("MenuFileEdit", QStringLiteral("&Edit"));
    MenuEditAccount = item(MenuFileEdit, "MenuEditAccount", QStringLiteral("&Session Profile..."));
    MenuEditShorthand = item(MenuFileEdit, "MenuEditShorthand", QStringLiteral("S&horthand Dictionary..."));
    MenuFileEdit->addSeparator();
    MenuEditCopy = item(MenuFileEdit, "MenuEditCopy", QStringLiteral("&Copy Text"), ctrl(Qt::Key_C));
    MenuEditCRTF = item(MenuFileEdit, "MenuEditCRTF", QStringLiteral("Copy &RTF"));
    MenuEditPaste = item(MenuFileEdit, "MenuEditPaste", QStringLiteral("&Paste Text"), ctrl(Qt::Key_V));
    MenuEditPRTF = item(MenuFileEdit, "MenuEditPRTF", QStringLiteral("Paste RT&F"));
    MenuEditAll = item(MenuFileEdit, "MenuEditAll", QStringLiteral("S&elect All"));
    MenuEditClear = item(MenuFileEdit, "MenuEditClear", QStringLiteral("Clear &Discussion Area"));
    MenuFileEdit->addSeparator();
    MenuEditFont = item(MenuFileEdit, "MenuEditFont", QStringLiteral("&Discussion Window Font..."));
    MenuEditFixed = item(MenuFileEdit, "MenuEditFixed", QStringLiteral("System &Background Color"));
    MenuEditForeColor = item(MenuFileEdit, "MenuEditForeColor", QStringLiteral("System &Foreground Color"));
    MenuEditResetColor = item(MenuFileEdit, "MenuEditResetColor", QStringLiteral("&Reset System Colors"));

    // The names and captions cross here: MenuWWW is the Tools menu, and the one captioned WWW is
    // MenuWeb further down. Action prefixes are no guide to the menu either, as MenuWWWGBB sits in
    // MenuWeb and MenuWWWViewers in MenuAdvance.
    MenuWWW = menu("MenuWWW", QStringLiteral("&Tools"));
    MenuSystemAdd = item(MenuWWW, "MenuSystemAdd", QStringLiteral("NoxTalk &Address Book..."));
    MenuWWWLatest = item(MenuWWW, "MenuWWWLatest", QStringLiteral("&Latest NoxTalk Connections"));
    MenuWWWWhois = item(MenuWWW, "MenuWWWWhois", QStringLiteral("Nox&Whois"));
    MenuSystemNoxPic = item(MenuWWW, "MenuSystemNoxPic", QStringLiteral("NoxPic &Sketch Pad..."));
    MenuWWW->addSeparator();
    MenuWWWFTP = item(MenuWWW, "MenuWWWFTP", QStringLiteral("NoxFTP..."));
    MenuWWW->addSeparator();
    MenuSystemEmail = item(MenuWWW, "MenuSystemEmail", QStringLiteral("Nox&Email"));
    MenuWWW->addSeparator();
    MenuWWWNoteSend = item(MenuWWW, "MenuWWWNoteSend", QStringLiteral("Send &A NoxNote..."));
    MenuWWWNotes = item(MenuWWW, "MenuWWWNotes", QStringLiteral("&Check Notes"));
    MenuWWW->addSeparator();
    MenuSystemSounds = item(MenuWWW, "MenuSystemSounds", QStringLiteral("S&ounds..."));
    MenuSystemRing = item(MenuWWW, "MenuSystemRing", QStringLiteral("&Ringer"));
    MenuSystemMessage = item(MenuWWW, "MenuSystemMessage", QStringLiteral("Sound On &Message Arrival"));
    // Qt flips the mark of a checkable action by itself on a click. RingerOn and NotifySound hold
    // the real state, so the click handlers and MenuWWW_Click() set the marks again from them.
    MenuSystemRing->setCheckable(true);
    MenuSystemMessage->setCheckable(true);

    MenuText = menu("MenuText", QStringLiteral("Te&xt"));
    MenuTextBold = item(MenuText, "MenuTextBold", QStringLiteral("&Bold"), ctrl(Qt::Key_B));
    MenuTextItalic = item(MenuText, "MenuTextItalic", QStringLiteral("&Italic"), ctrl(Qt::Key_I));
    MenuTextUnder = item(MenuText, "MenuTextUnder", QStringLiteral("&Underline"), ctrl(Qt::Key_U));
    // MenuTextStrike is the Text Color command, on Ctrl+S; saving the discussion has no shortcut
    // in the File menu.
    MenuTextStrike = item(MenuText, "MenuTextStrike", QStringLiteral("&Text Color"), ctrl(Qt::Key_S));
    MenuText->addSeparator();
    MenuTextFonts = item(MenuText, "MenuTextFonts", QStringLiteral("&Fonts..."), ctrl(Qt::Key_F));
    MenuTextEnlarge = item(MenuText, "MenuTextEnlarge", QStringLiteral("&Enlarge Font"), ctrl(Qt::Key_H));
    MenuTextReduce = item(MenuText, "MenuTextReduce", QStringLiteral("Reduce Fo&nt"), ctrl(Qt::Key_G));
    MenuText->addSeparator();
    MenuTextLeft = item(MenuText, "MenuTextLeft", QStringLiteral("&Left"), ctrl(Qt::Key_L));
    MenuTextCenter = item(MenuText, "MenuTextCenter", QStringLiteral("&Center"), ctrl(Qt::Key_M));
    MenuTextRight = item(MenuText, "MenuTextRight", QStringLiteral("&Right"), ctrl(Qt::Key_R));

    MenuWeb = menu("MenuWeb", QStringLiteral("&WWW"));
    MenuWebSelect = item(MenuWeb, "MenuWebSelect", QStringLiteral("&Select Browser"));
    MenuWWWGBB = item(MenuWeb, "MenuWWWGBB", QStringLiteral("Gadabout Bookmark Bar (GBB)"));
    MenuWeb->addSeparator();
    MenuWebHome = item(MenuWeb, "MenuWebHome", QStringLiteral("&NoxTalk Home Page"));
    MenuWebSupport = item(MenuWeb, "MenuWebSupport", QStringLiteral("Our S&upport Forum On The Web"));
    MenuWebTarnwick = item(MenuWeb, "MenuWebTarnwick", QStringLiteral("Tarnwick Software &Web Site"));

    MenuAdvance = menu("MenuAdvance", QStringLiteral("&Advanced"));
    MenuAdvanceReset = item(MenuAdvance, "MenuAdvanceReset", QStringLiteral("&Shut Down Chat Host"));
    MenuAdvance->addSeparator();
    MenuAdvanceHost = item(MenuAdvance, "MenuAdvanceHost", QStringLiteral("&Host Setup..."));
    MenuWWWViewers = item(MenuAdvance, "MenuWWWViewers", QStringLiteral("&NoxFile Viewer Setup..."));
    MenuAdvanceDeny = item(MenuAdvance, "MenuAdvanceDeny", QStringLiteral("&Deny Access By IP..."));
    MenuAdvance->addSeparator();
    MenuAdvanceStatus = item(MenuAdvance, "MenuAdvanceStatus", QStringLiteral("Host &Status Window..."));

    MenuHelp = menu("MenuHelp", QStringLiteral("&Help"));
    MenuHelpAbout = item(MenuHelp, "MenuHelpAbout", QStringLiteral("&About..."));
    MenuHelp->addSeparator();
    MenuHelpContents = item(MenuHelp, "MenuHelpContents", QStringLiteral("&Contents..."));

    // Menu openings.
    connect(MenuWWW, &QMenu::aboutToShow, this, &NoxForm::MenuWWW_Click);
    // aboutToShow comes before the menu is drawn, so the states set by the handler are the ones
    // the user sees on this opening.
    connect(MenuWeb, &QMenu::aboutToShow, this, &NoxForm::MenuWeb_Click);
    connect(MenuAdvance, &QMenu::aboutToShow, this, &NoxForm::MenuAdvance_Click);

    // Commands that open windows or set switches.
    auto on = [this](QAction *a, void (NoxForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] {
            if (!m_closing)
                (this->*handler)();
        });
    };
    on(MenuFileExit, &NoxForm::MenuFileExit_Click);
    on(MenuEditAccount, &NoxForm::MenuEditAccount_Click);
    on(MenuEditShorthand, &NoxForm::MenuEditShorthand_Click);
    on(MenuSystemSounds, &NoxForm::MenuSystemSounds_Click);
    on(MenuSystemRing, &NoxForm::MenuSystemRing_Click);
    on(MenuSystemMessage, &NoxForm::MenuSystemMessage_Click);
    on(MenuWebSelect, &NoxForm::MenuWebSelect_Click);
    // The menu item and the Command3 button run the same method, so the check for a running
    // bookmark bar holds for both.
    on(MenuWWWGBB, &NoxForm::Command3_Click);
    on(MenuWebHome, &NoxForm::MenuWebHome_Click);
    on(MenuWebSupport, &NoxForm::MenuWebSupport_Click);
    on(MenuWebTarnwick, &NoxForm::MenuWebTarnwick_Click);
    on(MenuAdvanceHost, &NoxForm::MenuAdvanceHost_Click);
    on(MenuWWWViewers, &NoxForm::MenuWWWViewers_Click);
    on(MenuAdvanceStatus, &NoxForm::MenuAdvanceStatus_Click);
    on(MenuHelpAbout, &NoxForm::MenuHelpAbout_Click);
    on(MenuHelpContents, &NoxForm::MenuHelpContents_Click);

    // The launchers of windows that come later run whatever their window installs.
    auto launch = [this](QAction *a, std::function<void()> Launchers::*which) {
        connect(a, &QAction::triggered, this, [this, which] {
            if (!m_closing && m_launchers.*which)
                (m_launchers.*which)();
        });
    };
    launch(MenuSystemAdd, &Launchers::addressBook);
    launch(MenuWWWLatest, &Launchers::latest);
    launch(MenuWWWWhois, &Launchers::whois);
    launch(MenuSystemNoxPic, &Launchers::sketchPad);
    launch(MenuWWWFTP, &Launchers::ftp);
    launch(MenuSystemEmail, &Launchers::email);
    launch(MenuWWWNoteSend, &Launchers::noteSend);
    launch(MenuWWWNotes, &Launchers::checkNotes);
    launch(MenuAdvanceDeny, &Launchers::denyAccess);
    launch(MenuFileSavePicture, &Launchers::savePicture);
    launch(MenuFileLoadPicture, &Launchers::loadPicture);

    // Command1 and Command2 share the launchers of the NoxFTP and NoxEmail menu items, again
    // looked up at the moment of the click.
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (!m_closing && m_launchers.ftp)
            m_launchers.ftp();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (!m_closing && m_launchers.email)
            m_launchers.email();
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        if (!m_closing)
            Command3_Click();
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        if (!m_closing)
            Command4_Click();
    });
}

// A std::function converts to false when empty, so an action is enabled exactly when its launcher
// is installed. Call this again after m_launchers changes, or the menus show the old state.
void NoxForm::updateLauncherStates()
{
    const std::pair<QAction *, bool> items[] = {
        {MenuSystemAdd, bool(m_launchers.addressBook)}, {MenuWWWLatest, bool(m_launchers.latest)},
        {MenuWWWWhois, bool(m_launchers.whois)},        {MenuSystemNoxPic, bool(m_launchers.sketchPad)},
        {MenuWWWFTP, bool(m_launchers.ftp)},            {MenuSystemEmail, bool(m_launchers.email)},
        {MenuWWWNoteSend, bool(m_launchers.noteSend)},  {MenuWWWNotes, bool(m_launchers.checkNotes)},
        {MenuAdvanceDeny, bool(m_launchers.denyAccess)}, {MenuFileSavePicture, bool(m_launchers.savePicture)},
        {MenuFileLoadPicture, bool(m_launchers.loadPicture)},
    };
    for (const auto &[action, available] : items)
        action->setEnabled(available);
    // The buttons also need m_mainEnabled, which the menu actions above ignore. Command3 is left
    // out because it runs its own method and depends on no launcher.
    Command1->setEnabled(m_mainEnabled && bool(m_launchers.ftp));
    Command2->setEnabled(m_mainEnabled && bool(m_launchers.email));
    Command4->setEnabled(m_mainEnabled && bool(m_launchers.checkNotes));
}

// ---- The launchers of the tool windows and the notes, whois, access-editor and picture commands ----

void NoxForm::Tools_Setup()
{
    if (m_toolsSetup)
        return;
    m_toolsSetup = true;
    QPointer<NoxForm> self(this);
    // The name server's note count opens the notes window.
    InstallNotesHooks(nameServerClient());
    Launchers l = m_launchers;
    l.whois = [] { OpenWhoForm(); };
    // The address book: modal from the menu (it enables the main window again when it closes),
    // without waiting from the connect prompt, modal to add an address for the other windows.
    l.addressBook = [self] {
        if (!self)
            return;
        SetBusy(true);
        PromptMainWindow = self.data();
        self->setEnabled(false);
        ShowAddressFormModal();
    };
    OpenAddressBookHook = [] { OpenAddressFormModeless(); };
    OpenAddressBookModalHook = [] { ShowAddressFormModal(); };
    OpenGroupEditorHook = [] { ShowGroupEditor(); };
    // From a modal window (the address book) a window opened without waiting would take no input:
    // the look-up is then shown modally over it.
    OpenWhoisHook = [] {
        if (QApplication::activeModalWidget())
            ShowWhoFormModal();
        else
            OpenWhoForm();
    };
    AddressFormLoadedHook = [self](QWidget *book) {
        if (self)
            self->registerToolWindow(ToolWindow::AddressBook, book);
    };
    EnsureAddressKnownHook = [] {
        int16_t known = 0;
        EnsureAddressKnown(known);
        return known == 1;
    };
    l.noteSend = [] { nox::MenuWWWNoteSend_Click(); };
    l.checkNotes = [] { nox::MenuWWWNotes_Click(); };
    l.denyAccess = [] {
        SetBusy(true);
        RestrictFormMode = 0;
        ShowRestrictForm();
        SetBusy(false);
    };
    // The program's own web browser: this menu command opens it with its links to chat users
    // inert; the connect prompt's "Who's Been On?" button (which sets LinksActive itself) with
    // them live; the surf prompt proposes the page it shows.
    auto openBrowser = [self] {
        SurferForm *form = OpenSurferForm();
        if (self)
            self->registerToolWindow(ToolWindow::Browser, form);
    };
    l.latest = [openBrowser] {
        SetBusy(true);
        LinksActive = 0;
        openBrowser();
    };
    OpenBrowserHook = openBrowser;
    OwnBrowserPageHook = [] { return SurferFormPage(); };
    // The mail windows: the main window closes them at shut-down; the composer opens for the
    // chat's Email button, the address book and the browser's "mailto:" links.
    SetMailWindowOpenedHook([self](QWidget *window, bool composer) {
        if (self)
            self->registerToolWindow(composer ? ToolWindow::MailComposer : ToolWindow::Mail, window);
    });
    l.email = [] {
        SetBusy(true);
        OpenEmailForm();
    };
    OpenComposerHook = [] { OpenMessageForm(); };
    l.ftp = [self] {
        SetBusy(true); // the FTP window's activation sets the pointer back
        FtpClientForm *w = ShowFtpClientForm();
        if (self)
            self->registerToolWindow(ToolWindow::Ftp, w);
    };
    // The window of an "ftp:" link's fetch is closed at shut-down like the other tool windows (it
    // refuses while the file comes in).
    StartFtpLinkDownloadHook = [self] {
        FtpForm *w = StartFtpLinkDownload();
        if (self)
            self->registerToolWindow(ToolWindow::FtpLink, w);
    };
    l.sketchPad = [self] {
        if (!self)
            return;
        SetBusy(true);
        PicSendMode = 0;
        ShowSketchPad(self->pictureOwner());
    };
    l.savePicture = [self] {
        if (self)
            self->MenuFileSavePicture_Click();
    };
    l.loadPicture = [self] {
        if (self)
            self->MenuFileLoadPicture_Click();
    };
    setLaunchers(std::move(l));
}

// ---- Menu openings ----

void NoxForm::MenuWWW_Click()
{
    // Both settings are plain variables that can change without a click on these items, so the
    // marks are read afresh at each opening.
    MenuSystemRing->setChecked(RingerOn != 0);
    MenuSystemMessage->setChecked(NotifySound != 0);
    // NoxWhois needs its launcher and also an unconnected chat socket. updateLauncherStates()
    // looks at the launcher alone, so this stricter test has to be repeated whenever the menu
    // opens.
    MenuWWWWhois->setEnabled(bool(m_launchers.whois) && !IPPort1->isConnected());
}

void NoxForm::MenuWeb_Click()
{
    // The three web pages open in the external browser and need its path. Select Browser is not
    // touched, so a user with no path set can still choose one.
    const bool haveBrowser = !BrowserPath.isEmpty();
    MenuWebHome->setEnabled(haveBrowser);
    MenuWebSupport->setEnabled(haveBrowser);
    MenuWebTarnwick->setEnabled(haveBrowser);
}

void NoxForm::MenuAdvance_Click()
{
    // Two or more entries count as other users being present; an empty list or a single entry
    // takes the other branch. With 2 entries Deny, Shut Down and Host Setup are disabled; with 1,
    // Host Setup is enabled and the others depend on their own conditions.
    if (ListUsers->count() > 1) {
        // Other users are on the own host: its settings stay as they are.
        MenuAdvanceDeny->setEnabled(false);
        MenuAdvanceReset->setEnabled(false);
        MenuAdvanceHost->setEnabled(false);
    } else {
        // These are set in both branches because the actions keep their state between openings: an
        // item disabled while others were present would otherwise stay so after they left. Shut
        // Down also needs a host that is listening.
        MenuAdvanceDeny->setEnabled(bool(m_launchers.denyAccess));
        MenuAdvanceHost->setEnabled(true);
        MenuAdvanceReset->setEnabled(hostListening());
    }
    MenuAdvanceStatus->setEnabled(true);
}

// ---- Launcher buttons ----

void NoxForm::Command3_Click()
{
    // Looks for a running bookmark bar under each title in turn and starts the program only when
    // none is found. The first match ends the method with a message.
    WindowHandle window;
    QString whole;
    QPointer<NoxForm> self(this);
    for (const QString &title : {QStringLiteral("Gadabout Bookmark Bar"), QStringLiteral("NoxSurf Bookmark Bar"),
                                 BookmarkBarProgram}) {
        // The last one finds a bookmark bar this run started that still runs.
        const bool found = FindWindowByTitle(window, title, whole, false);
        // The search can let events run, and those can destroy the form. The test comes before
        // found is used, so no message box opens for a window that is gone.
        if (!self)
            return;
        if (found) {
            MsgBox(QStringLiteral("Gadabout Bookmark Bar Is Already Up!"));
            return;
        }
    }
    SetBusy(true);
    const LaunchResult r = Launch(ProgramFolder() + BookmarkBarProgram);
    // Pending events get one turn here, so the form needs a second test before ShowStatus(), which
    // is a member. The launch result is a local variable and stays valid either way.
    YieldOnce();
    if (!self)
        return;
    SetBusy(false);
    if (!r.ok)
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Start The Bookmark Bar - ") + r.error + QString::fromLatin1(CrLf));
}

void NoxForm::Command4_Click()
{
    // This method can be called without a launcher being installed, and calling an empty
    // std::function throws. The pointer is set back in either case.
    if (m_launchers.checkNotes)
        m_launchers.checkNotes();
    SetBusy(false);
}

// ---- Menu commands ----

void NoxForm::MenuFileExit_Click()
{
    // close() goes through the window's close event, so Exit follows the same route as the
    // window's own close button and can be refused there.
    close();
}

void NoxForm::MenuEditAccount_Click()
{
    SetBusy(true);
    ShowProfileDialog();
    SetBusy(false);
}

void NoxForm::MenuEditShorthand_Click()
{
    // The shorthand dictionary and the viewer setup share one window: 1 selects the dictionary
    // here, 0 the viewers in MenuWWWViewers_Click(). The mode must be set before
    // ShowNoxFileForm(), or the window opens with the previous choice.
    NoxFileFormMode = 1;
    SetBusy(true);
    ShowNoxFileForm();
    SetBusy(false);
}

void NoxForm::MenuSystemSounds_Click()
{
    SetBusy(true);
    ShowSoundForm();
    SetBusy(false);
}

void NoxForm::MenuSystemRing_Click()
{
    // Any value other than 0 counts as on and turns to 0; only 0 turns to 1. A stored -1 thus goes
    // to 0 and then to 1, not back to -1.
    RingerOn = RingerOn != 0 ? 0 : 1;
    MenuSystemRing->setChecked(RingerOn != 0);
}

void NoxForm::MenuSystemMessage_Click()
{
    // The new value takes effect with the next discussion line, as AppendDiscussion() and
    // AppendDiscussionRtf() read NotifySound each time before playing the arrival sound.
    NotifySound = NotifySound != 0 ? 0 : 1;
    MenuSystemMessage->setChecked(NotifySound != 0);
}

void NoxForm::MenuWebSelect_Click()
{
    // Set before the window is shown, since the mode tells the shared path window what it is
    // opened for.
    PathFormMode = 1;
    ShowPathForm();
}

void NoxForm::MenuWebHome_Click() { OpenUrlInExternalBrowser(HomePageAddress); }
void NoxForm::MenuWebSupport_Click() { OpenUrlInExternalBrowser(SupportForumAddress); }
void NoxForm::MenuWebTarnwick_Click() { OpenUrlInExternalBrowser(MakerSiteAddress); }

void NoxForm::MenuAdvanceHost_Click()
{
    SetBusy(true);
    ShowSetupForm();
    SetBusy(false);
}

void NoxForm::MenuWWWViewers_Click()
{
    NoxFileFormMode = 0;
    SetBusy(true);
    ShowNoxFileForm();
    SetBusy(false);
}

void NoxForm::MenuAdvanceStatus_Click()
{
    // show() alone does not bring forward a window that is already visible but covered; raise()
    // puts it on top and activateWindow() asks for the keyboard focus.
    NoxCForm *host = LoadHostWindow();
    host->show();
    host->raise();
    host->activateWindow();
}

void NoxForm::MenuHelpAbout_Click()
{
    SetBusy(true);
    ShowAboutBox();
    SetBusy(false);
}

void NoxForm::MenuHelpContents_Click()
{
    SetBusy(true);
    OpenHelpFile();
    SetBusy(false);
}

} // namespace nox
