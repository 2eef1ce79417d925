#include "chat/NoxForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "chat/Notes.h"
#include "chat/PictureFiles.h"
#include "chat/ProfileForm.h"
#include "chat/RoomForm.h"
#include "chat/WhoForm.h"
#include "chat/core/PeerTransfer.h"
#include "chat/core/Pictures.h"
#include "chat/core/ChatSender.h"
#include "host/NoxCForm.h"
#include "platform/core/basic.h"
#include "platform/core/credentials.h"
#include "platform/core/textfiles.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/twips.h"
#include "shared/BmpForm.h"
#include "shared/ContextHelp.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/LittleForm.h"
#include "shared/PromptHooks.h"
#include "shared/SystemColours.h"
#include "shared/core/DataFolder.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// Turns null by itself when the window is deleted, so MainForm() can then build a new one and
// MainFormIfLoaded() returns null.
QPointer<NoxForm> g_main;

std::function<void()> &endProgram()
{
    static std::function<void()> hook = [] {
        SetShuttingDown(true);
        // Not quit(): that first asks every window to close, and one that refuses (the transfer
        // window while data flows) would keep the program running after its main window went.
        QCoreApplication::exit(0);
    };
    return hook;
}

const QString LayoutFileName = QStringLiteral("nxefiles/nxwin.nxl");

// The picture the window opens with, 127 x 103 pixels: the size of the picture area is what the
// sketch pad clears to and what loaded pictures are fitted into. The splash drawing on its sky,
// above the banner.
QPixmap startPicture()
{
    const QSize size(127, 103);
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(0, 0, 96));
    sky.setColorAt(1.0, QColor(0, 96, 160));
    p.fillRect(pm.rect(), sky);
    const QPixmap splash = SplashPicture().scaledToWidth(size.width(), Qt::SmoothTransformation);
    p.drawPixmap(0, (size.height() * 4 / 5 - splash.height()) / 2, splash);
    return pm;
}

// The first family of the list that the system has, else "".
QString firstInstalled(const QStringList &families)
{
    for (const QString &f : families)
        if (QFontDatabase::hasFamily(f))
            return f;
    return QString();
}

// When none of the families is installed, the font keeps the application's default family and
// takes just the size, so a pane always gets a usable font.
QFont paneFont(const QStringList &families, int points)
{
    QFont f;
    const QString family = firstInstalled(families);
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPointSize(points);
    return f;
}

// In order of preference: the later names stand in where the first is not installed.
const QStringList FixedFamilies = {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                                   QStringLiteral("DejaVu Sans Mono")};
const QStringList ProportionalFamilies = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                          QStringLiteral("DejaVu Sans")};

// A number as the layout file keeps it: a leading blank when not negative; fractions only when
// the value has one.
QString layoutNumber(double v)
{
    // Whole values go through Str() and come out without a decimal part: 9.0 is written as " 9",
    // 8.25 as " 8.25" and -8.25 as "-8.25". Val() reads these lines back in readLayoutFile().
    if (v == double(qint64(v)))
        return Str(qint64(v));
    const QString s = QString::number(v, 'g', 7);
    return v < 0 ? s : QStringLiteral(" ") + s;
}

void setTextColour(QWidget *w, const QColor &c)
{
    // Works on a copy of the widget's palette, so its other colours stay. Both roles are set
    // because edits and lists draw with Text, while plain labels draw with WindowText.
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

void setBaseColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// Reads the style that the next typed character would get. A format that names no family or size
// leaves these to the box's own font. The flags are stored as -1 for on and 0 for off. Colour and
// alignment are not read here; callers that need them fill them in themselves.
FontStyle styleOfTypingFormat(RichTextBox *box)
{
    FontStyle s;
    const QTextCharFormat f = box->currentCharFormat();
    const QFont font = f.font();
    const QStringList fams = f.fontFamilies().toStringList();
    s.FontName = fams.isEmpty() ? box->font().family() : fams.first();
    s.FontSize = float(f.fontPointSize() > 0 ? f.fontPointSize() : box->font().pointSizeF());
    s.Bold = font.bold() ? -1 : 0;
    s.Italic = f.fontItalic() ? -1 : 0;
    s.Underline = f.fontUnderline() ? -1 : 0;
    s.Strikethru = f.fontStrikeOut() ? -1 : 0;
    return s;
}
} // namespace

NoxForm *MainForm()
{
    if (!g_main)
        g_main = new NoxForm;
    return g_main;
}

NoxForm *MainFormIfLoaded() { return g_main; }

// Hands back the previous hook so that a caller can restore it later. An empty hook is allowed:
// Form_Unload() tests it before the call and then simply ends without quitting.
std::function<void()> SetEndProgramHook(std::function<void()> hook)
{
    std::function<void()> old = std::move(endProgram());
    endProgram() = std::move(hook);
    return old;
}

NoxForm::NoxForm(QWidget *parent) : QMainWindow(parent)
{
    // Registered before anything is built, so that a MainForm() call made while this constructor
    // runs finds this window instead of starting a second one.
    if (!g_main)
        g_main = this;
    // An accepted close deletes the window, which is why the long-running methods below hold a
    // QPointer to themselves and test it before they touch a member again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("NoxForm"));
    setProperty("tag", QStringLiteral("MainNox"));
    setWindowTitle(QStringLiteral("NoxConference"));

    // The order matters: designLayout() positions the controls and so needs them all made,
    // SetChatSocket() needs IPPort1, and Form_Load() comes last because it reads and changes the
    // finished panes and the Text menu.
    buildControls();
    buildMenus();
    designLayout();
    setupHelpDrag();
    installSinks();

    SetChatSocket(IPPort1);

    Chat_Setup();
    Users_Setup();
    Transfer_Setup();
    Tools_Setup();
    Form_Load();
}

NoxForm::~NoxForm()
{
    // The panes' event filter reads the panes: it goes before they do, so no event sent while the
    // children are deleted reaches it.
    delete m_chatFilter;
    m_chatFilter = nullptr;
    removeSinks();
    // Cleared just when it is still this window's socket, so that a socket which another window
    // has registered since stays in place.
    if (ChatSocket() == IPPort1)
        SetChatSocket(nullptr);
}

void NoxForm::buildControls()
{
    auto *surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("NoxFormSurface"));
    setCentralWidget(surface);

    auto frame = [surface](const char *name) {
        auto *f = new QFrame(surface);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Plain);
        return f;
    };
    // Frames first so that every control lies above them.
    Shape7 = frame("Shape7");
    Shape2 = frame("Shape2");
    Shape4 = frame("Shape4");
    Shape4->setFrameShape(QFrame::NoFrame);
    Shape5 = frame("Shape5");
    Shape5->setFrameShape(QFrame::NoFrame);
    Shape1 = frame("Shape1");
    Shape8 = frame("Shape8");
    Line1 = frame("Line1");
    Line1->setFrameShape(QFrame::HLine);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);

    auto button = [surface](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, surface);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    ComSurf = button("ComSurf", QStringLiteral("S&urf"));
    ComEmail = button("ComEmail", QStringLiteral("E&mail"));
    ComWhois = button("ComWhois", QStringLiteral("No&xFile"));
    ComUpload = button("ComUpload", QStringLiteral("&NoxPic"));
    ComExtra = button("ComExtra", QStringLiteral("&Bye"));
    ComPrivacy = button("ComPrivacy", QStringLiteral("Roo&m"));
    ComPage = button("ComPage", QStringLiteral("&Ring"));
    ComListUsers = button("ComListUsers", QStringLiteral("Pr&ofile"));
    ComConnect = button("ComConnect", QStringLiteral("&Connect To A User"));
    ComListRooms = button("ComListRooms", QStringLiteral("&Rooms"));
    ComSM = button("ComSM", QStringLiteral("&Standby"));
    // The user buttons wait for a user to be selected; the rooms button for a logon.
    for (QPushButton *b : {ComSurf, ComEmail, ComWhois, ComUpload, ComExtra, ComPrivacy, ComPage, ComListUsers,
                           ComListRooms})
        b->setEnabled(false);

    Command5 = button("Command5", QStringLiteral("Nox&Talk"));
    Command1 = button("Command1", QStringLiteral("Nox&FTP"));
    Command2 = button("Command2", QStringLiteral("Nox&Email"));
    Command3 = button("Command3", QStringLiteral("Nox&Surf"));
    Command4 = button("Command4", QStringLiteral("Nox&Notes"));
    Command6 = button("Command6", QStringLiteral("NoxHelp"));
    Command6->setToolTip(QStringLiteral("Drag this button onto a part of the window to get help about it"));

    Text1 = new QLineEdit(surface);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->hide();

    PicHolder = new QFrame(surface);
    PicHolder->setObjectName(QStringLiteral("PicHolder"));
    PicHolder->setFrameShape(QFrame::Panel);
    PicHolder->setFrameShadow(QFrame::Sunken);
    PicNox = new QLabel(PicHolder);
    PicNox->setObjectName(QStringLiteral("PicNox"));
    PicNox->setAccessibleName(QStringLiteral("Picture"));
    PicNox->setAlignment(Qt::AlignCenter);
    PicNox->setPixmap(startPicture());
    Label2 = new QLabel(QStringLiteral("NoxConference"), PicHolder);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    {
        QFont f = paneFont({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                            QStringLiteral("DejaVu Serif")},
                           12);
        f.setBold(true);
        Label2->setFont(f);
        QPalette p = Label2->palette();
        p.setColor(QPalette::WindowText, QBColor(14));
        Label2->setPalette(p);
    }

    ListUsers = new QListWidget(surface);
    ListUsers->setObjectName(QStringLiteral("ListUsers"));
    ListUsers->setAccessibleName(QStringLiteral("Users"));
    ListUsers->setFont(paneFont(FixedFamilies, 10));

    TextSystem = new QPlainTextEdit(surface);
    TextSystem->setObjectName(QStringLiteral("TextSystem"));
    TextSystem->setAccessibleName(QStringLiteral("Status"));
    TextSystem->setReadOnly(true);
    TextSystem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TextSystem->setFont(paneFont(ProportionalFamilies, 9));

    TextReceive = new RichTextBox(surface);
    TextReceive->setObjectName(QStringLiteral("TextReceive"));
    TextReceive->setBeforeAccess([this] { flushDiscussion(); });
    TextReceive->setAccessibleName(QStringLiteral("Discussion"));
    TextReceive->setReadOnly(true);
    // Nothing is ever undone in the discussion: it keeps no undo history (which would hold a
    // record of every insertion for the whole run).
    TextReceive->document()->setUndoRedoEnabled(false);
    TextReceive->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TextReceive->setFont(paneFont(ProportionalFamilies, 10));

    TextToSend = new RichTextBox(surface);
    TextToSend->setObjectName(QStringLiteral("TextToSend"));
    TextToSend->setAccessibleName(QStringLiteral("Message"));
    TextToSend->setFont(paneFont(ProportionalFamilies, 10));

    static const char *const formatCaptions[11] = {"B", "I", "U", "<", ">", "#", "NoxText", "F", "L", "C", "R"};
    for (int i = 0; i < 11; ++i) {
        Command7[i] = button("Command7", QString::fromLatin1(formatCaptions[i]));
        Command7[i]->setProperty("index", i);
        Command7[i]->setAccessibleName(i == 6 ? QStringLiteral("NoxText") : QStringLiteral("Format %1").arg(formatCaptions[i]));
        if (i != 6)
            Command7[i]->hide(); // shown in NoxText mode
    }
    Command7[6]->setCheckable(true);
    ComSend = button("ComSend", QStringLiteral("Send"));
    ComAction = button("ComAction", QStringLiteral("Action"));

    LabelSize = new QLabel(surface);
    LabelSize->setObjectName(QStringLiteral("LabelSize"));
    LabelSize->setAccessibleName(QStringLiteral("Pane splitter"));
    LabelSize->setCursor(Qt::SizeVerCursor);

    Shape3 = frame("Shape3");
    Shape6 = frame("Shape6");
    for (QFrame *light : {Shape3, Shape6}) {
        light->setAutoFillBackground(true);
        light->setAccessibleName(QStringLiteral("Chat light"));
    }
    setLight(Shape3, 2);
    setLight(Shape6, 10);

    // The chat sockets carry small frames that must not wait for a delayed acknowledgement.
    m_connection = new ChatConnection(this);
    IPPort1 = m_connection->socket();
    IPPort2 = new IPPort(this);
    IPPort2->setObjectName(QStringLiteral("IPPort2"));
    IPPort2->setNoDelay(true);
    IPD1 = new IPDaemon(this);
    IPD1->setObjectName(QStringLiteral("IPD1"));

    Label1 = new QLabel(surface);
    Label1->setObjectName(QStringLiteral("Label1"));
    // User names come from other users; a screen reader reads the label's words as its name.
    Label1->setTextFormat(Qt::PlainText);

    LabelTestFont = new QLabel(surface);
    LabelTestFont->setObjectName(QStringLiteral("LabelTestFont"));
    LabelTestFont->hide();

    // The panes' design colours: yellow text on black, light cyan status lines.
    for (QWidget *w : {static_cast<QWidget *>(ListUsers), static_cast<QWidget *>(TextSystem),
                       static_cast<QWidget *>(TextReceive), static_cast<QWidget *>(TextToSend)})
        setBaseColour(w, QColor(0, 0, 0));
    setTextColour(ListUsers, QBColor(14));
    setTextColour(TextSystem, QColor(0, 255, 255));
    setTextColour(TextReceive, QBColor(14));
    setTextColour(TextToSend, QBColor(14));
    TextToSend->setTextColor(QBColor(14));
    TextReceive->setTextColor(QBColor(14));
}

void NoxForm::setLight(QFrame *light, int paletteIndex)
{
    QPalette p = light->palette();
    p.setColor(QPalette::Window, QBColor(paletteIndex));
    light->setPalette(p);
}

// The design positions (pixels of the window's client area); Form_Resize moves and sizes what
// depends on the window's size.
void NoxForm::designLayout()
{
    resize(640, 480);

    // Left column: picture, lights and joined-system label, the buttons, the user list.
    Shape2->setGeometry(2, 2, 136, 480 - 66);
    // The picture area holds the 127 x 103 start picture centred; the rows below it are packed so
    // that the user list keeps its place.
    PicHolder->setGeometry(4, 4, 132, 107);
    PicNox->setGeometry(QRect(CentredPicturePosition(PicHolder->size(), PicNox->pixmap().size()), PicNox->pixmap().size()));
    Label2->setGeometry(0, 107 * 4 / 5, 132, 20);
    Shape3->setGeometry(6, 115, 10, 10);
    Shape6->setGeometry(18, 115, 10, 10);
    Label1->setGeometry(32, 112, 104, 16);
    ComConnect->setGeometry(4, 130, 132, 19);
    const std::array<QPushButton *, 10> grid = {ComListUsers, ComEmail, ComWhois, ComPage, ComExtra,
                                                ComUpload,    ComPrivacy, ComSurf, ComListRooms, ComSM};
    for (int i = 0; i < 10; ++i)
        grid[i]->setGeometry(4 + (i % 2) * 67, 151 + (i / 2) * 18, 65, 17);
    ListUsers->setGeometry(4, 242, 132, Shape2->height() - 243);

    // Right column: launcher row, status pane, discussion pane, bar, composing pane.
    const int left = 145;
    const int paneW = 640 - 160 + 3;
    Shape7->setGeometry(140, 2, paneW + 10, 480 - 57);
    Shape4->setGeometry(140, 2, 1, 480 - 57);
    Shape5->setGeometry(0, 0, 0, 0);
    Shape1->setGeometry(left, 4, paneW, 28);
    const std::array<QPushButton *, 6> row = {Command5, Command1, Command2, Command3, Command4, Command6};
    const int bw = paneW / 7;
    int x = left + (paneW - (5 * (bw + 5) + bw)) / 2;
    for (QPushButton *b : row) {
        b->setGeometry(x, 7, bw, 22);
        x += bw + 5;
    }
    TextSystem->setGeometry(left, 34, paneW - 3, 62);
    Line1->setGeometry(left, 97, paneW, 2);
    TextReceive->setGeometry(left, 100, paneW, int(480 / 2.3));
    const int barTop = TextReceive->y() + TextReceive->height();
    Shape8->setGeometry(left, barTop, paneW, 26);
    LabelSize->setGeometry(left, barTop, paneW, 26);
    // The format bar: the ten formatting buttons from the left, then NoxText, Action and Send
    // from the right.
    const std::array<int, 10> order = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        Command7[order[i]]->setGeometry(left + 3 + i * 21, barTop, 20, 24);
    ComSend->resize(48, 24);
    ComAction->resize(48, 24);
    Command7[6]->resize(56, 24);
    ComSend->move(left + paneW - 3 - ComSend->width(), barTop);
    ComAction->move(ComSend->x() - 3 - ComAction->width(), barTop);
    Command7[6]->move(ComAction->x() - 3 - Command7[6]->width(), barTop);
    const int composeTop = barTop + Shape8->height();
    TextToSend->setGeometry(left, composeTop, paneW,
                            std::max(0, ListUsers->y() + ListUsers->height() - composeTop));

    // Stacking: frames at the bottom, the splitter under the bar's buttons.
    for (QFrame *f : {Shape2, Shape4, Shape7, Shape1, Shape8})
        f->lower();
    LabelSize->stackUnder(Command7[0]);
    for (QWidget *w : {static_cast<QWidget *>(Shape3), static_cast<QWidget *>(Shape6)})
        w->raise();
}

// ---------------------------------------------------------------------------------------------
// Sinks

void NoxForm::installSinks()
{
    // The sinks are global and can outlive the window. They capture this guarded pointer instead
    // of a plain one, so that a call arriving after the window is gone does nothing.
    QPointer<NoxForm> self(this);
    SetStatusSink([self](const QString &t) {
        if (self)
            self->ShowStatus(t);
    });
    SetDiscussionSink([self](const QString &t) {
        if (self)
            self->AppendDiscussion(t);
    });
    SetFocusChatInputSink([self] {
        if (self)
            self->FocusChatInput();
    });
    SetMainWindowEnabledHook([self] { return self && self->isEnabled(); });
    PromptMainWindow = this;
    // This handler still reports when the window is gone, through the free function. The nox::
    // prefix is needed because a plain ShowStatus would name the member function here.
    SetCredentialNoticeHandler([self](const QString &line) {
        if (self)
            self->ShowStatus(line);
        else
            nox::ShowStatus(line);
    });
}

// Called at the end of Form_Unload() and again from the destructor; the second call merely stores
// empty sinks once more. The destructor's call covers a window that is deleted without having been
// unloaded.
void NoxForm::removeSinks()
{
    if (g_main && g_main != this)
        return; // another main window owns them
    SetStatusSink({});
    SetDiscussionSink({});
    SetFocusChatInputSink({});
    SetMainWindowEnabledHook({});
    SetCredentialNoticeHandler({});
    SetPictureAreaSink({});
    SetRoomStripLightsSink({});
}

// ---------------------------------------------------------------------------------------------
// Start-up

void NoxForm::Form_Load()
{
    // 1. Top-left corner.
    move(0, 0);
    // 2. Shared tables. The host keeps its own receive buffers; the picture receiver comes with
    // the pictures.
    NotesList = QStringList(1);
    // 3. The ten room windows, loaded hidden; every slot free.
    LoadRoomWindows();
    // 4. The program's folder is ProgramFolder() (InitialForm.h).
    // 5. Data folders.
    EnsureDataFolders();
    // 6. There is no system folder on Linux; the home folder stands in where a path is needed.
    WindowsFolder = QDir::homePath() + u'/';
    // 7. Layout and colours.
    readLayoutFile();
    // 8, 10, 12, 13, 17: profile, sounds, viewers, shorthand, browser path.
    // 9. Send time-out before the host settings may replace it.
    SendTimeout = DefaultSendTimeout;
    LoadSharedSettings();
    // 11. The user list's design height.
    ListUsers->resize(ListUsers->width(), TwipsToPixelsY(2340));
    // 14. The picture area's size is what the sketch pad draws for.
    DefaultPicWidth = PicNox->width();
    // designLayout() has given the picture label its size by now, 132 by 78, and the two defaults
    // take it from there.
    DefaultPicHeight = PicNox->height();
    // 15. Fonts for the room windows.
    probeFonts();
    // 16.
    RingerOn = 1;
    NotifySound = 1;
    // 18.
    FtpLocalMask = QStringLiteral("*.*");
    FtpRemoteMask = QStringLiteral("*.*");
    CurrentMailFolder = QStringLiteral("MAIN");
    // 19. Banner position.
    Label2->move(Label2->x(), PicHolder->height() * 4 / 5);
    // 20. Received plain text: the composing pane's font, the saved text colour or yellow.
    const FontStyle composing = styleOfTypingFormat(TextToSend);
    // This replaces the whole record, including a colour that applySystemColoursToPanes() may have
    // put in while the layout file was read. The next line therefore sets the colour again; -1 in
    // SystemForeColor means that none was saved.
    DiscussionFont = composing;
    DiscussionFont.Color = SystemForeColor != -1 ? int32_t(SystemForeColor) : int32_t(NumberFromColor(QBColor(14)));
    TextReceive->setTextColor(ColorFromNumber(DiscussionFont.Color));
    TextToSend->setTextColor(ColorFromNumber(DiscussionFont.Color));
    // 21. Plain composing.
    PlainTextFont = composing;
    PlainTextFont.Alignment = int16_t(TextToSend->SelAlignment().value_or(RichAlignment::Left));
    // Unlike DiscussionFont, plain composing starts with yellow even when the layout file holds
    // another text colour.
    PlainTextFont.Color = int32_t(NumberFromColor(QBColor(14)));
    // 22. The Text menu belongs to NoxText mode.
    MenuText->menuAction()->setEnabled(false);

    updateLauncherStates();
}

void NoxForm::probeFonts()
{
    // Taken before the first probe. When no family of the second list is installed,
    // ProportionalFontName thus falls back to the label's starting family and not to the fixed
    // font that the first probe has just set.
    const QString remembered = LabelTestFont->font().family();
    auto probe = [&](const QStringList &families) {
        QFont f = LabelTestFont->font();
        const QString found = firstInstalled(families);
        f.setFamily(found.isEmpty() ? remembered : found);
        LabelTestFont->setFont(f);
        return LabelTestFont->font().family();
    };
    FixedFontName = probe({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("DejaVu Sans Mono"), QStringLiteral("FixedSys"), QStringLiteral("Terminal")});
    ProportionalFontName = probe({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helv"),
                                  QStringLiteral("Times Roman")});
}

void NoxForm::readLayoutFile()
{
    const QString path = BaseFolder + LayoutFileName;
    textfiles::touch(path);
    // A file that cannot be read is treated like an empty one: the defaults below are set and the
    // window keeps its present place and size.
    const QStringList lines = textfiles::readLines(path).value_or(QStringList());

    // Defaults, which stay for every line the file does not have.
    const FontStyle composing = styleOfTypingFormat(TextToSend);
    NoxTextFont = composing;
    NoxTextFont.Color = int32_t(NumberFromColor(QBColor(14)));
    NoxTextFont.Alignment = 0;
    SystemBackColor = -1;
    SystemForeColor = -1;
    m_loadedLayout = LayoutTwips{};
    if (lines.isEmpty())
        return;

    // Lines are counted from 1, as layoutLines() writes them: top, left, width, height, font name,
    // font size, bold, italic, underline, strikethrough, font colour, back colour, fore colour. A
    // missing line gives the fallback: a file of six lines sets the size and leaves bold at the
    // default. Reader and writer must keep the same order.
    auto num = [&lines](int line, double fallback) { return line <= lines.size() ? Val(lines[line - 1]) : fallback; };
    // Place and size are taken together or not at all, so a file cut off within its first four
    // lines does not move the window.
    if (lines.size() >= 4) {
        m_loadedLayout.top = long(num(1, 0));
        m_loadedLayout.left = long(num(2, 0));
        m_loadedLayout.width = long(num(3, 0));
        m_loadedLayout.height = long(num(4, 0));
        QPoint topLeft(TwipsToPixelsX(int(m_loadedLayout.left)), TwipsToPixelsY(int(m_loadedLayout.top)));
        // A window saved on a screen that is gone comes back on the primary screen.
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            // virtualGeometry() spans all connected screens, and just the window's top-left corner
            // is tested. With one 1920 pixel wide screen at the origin, a saved left edge of 2000
            // or of -1 puts the window back into the top-left corner.
            const QRect avail = s->virtualGeometry();
            if (!avail.contains(topLeft))
                topLeft = avail.topLeft();
        }
        move(topLeft);
        // A width or height of zero or less leaves the present size, because such a window could
        // not be used.
        if (m_loadedLayout.width > 0 && m_loadedLayout.height > 0)
            resize(TwipsToPixelsX(int(m_loadedLayout.width)), TwipsToPixelsY(int(m_loadedLayout.height)));
    }
    if (lines.size() >= 5)
        NoxTextFont.FontName = lines[4];
    NoxTextFont.FontSize = float(num(6, NoxTextFont.FontSize));
    NoxTextFont.Bold = int16_t(num(7, NoxTextFont.Bold));
    NoxTextFont.Italic = int16_t(num(8, NoxTextFont.Italic));
    NoxTextFont.Underline = int16_t(num(9, NoxTextFont.Underline));
    NoxTextFont.Strikethru = int16_t(num(10, NoxTextFont.Strikethru));
    NoxTextFont.Color = int32_t(num(11, NoxTextFont.Color));
    SystemBackColor = long(num(12, -1));
    SystemForeColor = long(num(13, -1));
    applySystemColoursToPanes();
}

// The saved colours on the lists and panes of this window and the host's log pane.
void NoxForm::applySystemColoursToPanes()
{
    // -1 stands for "nothing saved" and leaves the design colours alone. Text and background are
    // tested separately, so a file may set one without the other.
    if (SystemForeColor != -1) {
        const QColor c = ColorFromNumber(SystemForeColor);
        setTextColour(ListUsers, c);
        setTextColour(TextSystem, c);
        TextReceive->setTextColor(c);
        TextToSend->setTextColor(c);
        DiscussionFont.Color = int32_t(SystemForeColor);
    }
    if (SystemBackColor != -1) {
        const QColor c = ColorFromNumber(SystemBackColor);
        for (QWidget *w : {static_cast<QWidget *>(TextToSend), static_cast<QWidget *>(TextReceive),
                           static_cast<QWidget *>(TextSystem), static_cast<QWidget *>(ListUsers)})
            setBaseColour(w, c);
    }
    // The host window need not exist yet when the layout file is read at start-up. Form_Activate()
    // calls this method again after loading it, and that call reaches the log pane.
    if (NoxCForm *host = HostWindow()) {
        if (SystemForeColor != -1)
            setTextColour(host->TextWindow, ColorFromNumber(SystemForeColor));
        if (SystemBackColor != -1)
            setBaseColour(host->TextWindow, ColorFromNumber(SystemBackColor));
    }
}

QStringList NoxForm::layoutLines() const
{
    // A maximised window is saved with the size and place it would return to. Otherwise the place
    // is pos(), which includes the window frame, because move() in readLayoutFile() expects that;
    // the size comes from geometry(), which excludes the frame, as resize() does.
    const QRect g = (isMaximized() || isFullScreen()) ? normalGeometry() : geometry();
    const QPoint p = (isMaximized() || isFullScreen()) ? g.topLeft() : pos();
    // A value the user did not change is written as it was read, so the file does not drift by
    // the rounding between twips and pixels.
    auto keep = [](long loaded, int pixels, int (*toPixels)(int), int (*toTwips)(int)) -> long {
        // At 15 twips to the pixel, a loaded 991 becomes pixel 66. If the window still stands at
        // 66, the line gets 991 again and not 66 * 15 = 990. Negative loaded values are always
        // converted anew from the pixels.
        if (loaded >= 0 && toPixels(int(loaded)) == pixels)
            return loaded;
        return toTwips(pixels);
    };
    QStringList l;
    l << Str(keep(m_loadedLayout.top, p.y(), TwipsToPixelsY, PixelsToTwipsY))
      << Str(keep(m_loadedLayout.left, p.x(), TwipsToPixelsX, PixelsToTwipsX))
      << Str(keep(m_loadedLayout.width, g.width(), TwipsToPixelsX, PixelsToTwipsX))
      << Str(keep(m_loadedLayout.height, g.height(), TwipsToPixelsY, PixelsToTwipsY)) << NoxTextFont.FontName
      << layoutNumber(NoxTextFont.FontSize) << Str(NoxTextFont.Bold) << Str(NoxTextFont.Italic)
      << Str(NoxTextFont.Underline) << Str(NoxTextFont.Strikethru) << Str(NoxTextFont.Color) << Str(SystemBackColor)
      << Str(SystemForeColor);
    return l;
}

bool NoxForm::writeLayoutFile()
{
    if (isMinimized())
        return false;
    return textfiles::writeLines(BaseFolder + LayoutFileName, layoutLines());
}

// ---------------------------------------------------------------------------------------------
// First activation

void NoxForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!MainWindowActivated && !m_activatePending) {
        // The activation work runs once the window is on screen, also where the platform does
        // not report an activation.
        m_activatePending = true;
        QPointer<NoxForm> self(this);
        // Runs when control is back in the event loop. m_activatePending keeps a second show event
        // from queueing the work again in the meantime, and an activation reported earlier has set
        // MainWindowActivated, so the start-up steps are not repeated.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_activatePending = false;
                self->Form_Activate();
            }
        });
    }
}

bool NoxForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !m_closing)
        Form_Activate();
    const bool handled = QMainWindow::event(event);
    // Enabling the window enables each menu in it, and an enabled menu turns its menu-bar entry
    // back on: once the window is enabled again (after the sketch pad, a dialog, a prompt), the
    // entries take the states the window itself gave them.
    if (event->type() == QEvent::EnabledChange && isEnabled())
        applyMenuStates();
    return handled;
}

// Reached from the queued call in showEvent() and on each window activation. Each call restores
// the normal pointer; the rest is start-up work, skipped once MainWindowActivated is set or the
// shut-down has begun.
void NoxForm::Form_Activate()
{
    SetBusy(false);
    if (MainWindowActivated || m_closing)
        return;
    QPointer<NoxForm> self(this);
    // 1.
    SetBusy(true);
    CloseSplash();
    NoxCForm *host = LoadHostWindow();
    if (!self)
        return;
    // The host works with the chat's own sockets, so both are handed over before
    // HostWindowLoadedHook gives others a chance to use the host.
    host->host().setOwnerClient(IPPort1);
    host->host().setNameServerSocket(IPPort2);
    applySystemColoursToPanes();
    if (HostWindowLoadedHook)
        HostWindowLoadedHook();
    // 2.
    ShowStatus(QString::fromLatin1(CrLf));
    ShowStatus(QString::fromLatin1(CrLf));
    ShowStatus(QString::fromLatin1(CrLf));
    ShowStatus(QStringLiteral("NoxTalk: Ready.") + QString::fromLatin1(CrLf));
    // Set before the message boxes: closing a box activates this window again, and without the
    // flag that activation would start the whole sequence anew.
    MainWindowActivated = true;
    // 3. The socket layer is always usable here, but the check stays for a socket that says not.
    if (IPPort1->statusText().toLower().contains(QStringLiteral("not initialized"))) {
        MsgBox(QStringLiteral("Error: Winsock Not Initialized.  Make sure your WinSock is functioning properly, then "
                              "restart the program."));
    } else if (OwnProfileIncomplete()) {
        // 4.
        SetBusy(false);
        // Cancel is the default button, so pressing Enter does not open the profile. The box runs
        // its own event loop, which is why self is tested again before the dialog is shown.
        const MsgResult r = MsgBox(
            QStringLiteral("Welcome to NoxTalk!  Before connecting you'll need to enter your Email Address, a User "
                           "Name, and a Password into your Session Profile.  Do you want to do that now? "),
            MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("NoxConference"), MsgDefault::Second);
        if (r == MsgResult::OK && self) {
            DialogResult = 0;
            ShowProfileDialog();
        }
    }
    // 5.
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Shut-down

void NoxForm::registerToolWindow(ToolWindow which, QWidget *window)
{
    // Count is the number of slots and not a slot itself, so using it as an index would reach past
    // the last one.
    if (which == ToolWindow::Count)
        return;
    m_tools[int(which)] = window;
    updateLauncherStates();
}

QWidget *NoxForm::toolWindow(ToolWindow which) const
{
    if (which == ToolWindow::Count)
        return nullptr;
    // A registered window comes first. Help and Picture are also found when nobody registered
    // them, so that Form_Unload() can close those two as well.
    if (QWidget *w = m_tools[int(which)].data())
        return w;
    // The shared windows that exist already are found through their own modules.
    switch (which) {
    case ToolWindow::Help: return LittleFormWindow();
    case ToolWindow::Picture: return PictureWindow();
    default: return nullptr;
    }
}

void NoxForm::closeEvent(QCloseEvent *event)
{
    // After a finished Form_Unload() a further close is accepted at once. While one is still
    // running, its pauses can let another close request in; that is ignored, or the shut-down
    // would be entered twice.
    if (m_unloaded) {
        event->accept();
        return;
    }
    if (m_closing) {
        event->ignore(); // the shut-down is running
        return;
    }
    QPointer<NoxForm> self(this);
    bool cancel = false;
    Form_Unload(cancel);
    if (!self)
        return;
    if (cancel) {
        event->ignore();
        return;
    }
    event->accept();
}

void NoxForm::Form_Unload(bool &cancel)
{
    cancel = false;
    QPointer<NoxForm> self(this);

    // 1. The external browser is started per address; there is no conversation to end.
    // 2. Tool windows, in order.
    for (int i = 0; i < int(ToolWindow::Count); ++i) {
        if (ToolWindow(i) == ToolWindow::Notes) {
            // The notes window refuses while a note is being sent.
            if (!CloseNotesWindow())
                cancel = true;
            if (!self)
                return;
        }
        QWidget *w = toolWindow(ToolWindow(i));
        if (!w)
            continue;
        QPointer<QWidget> guard(w);
        if (!w->close() && guard)
            cancel = true;
        if (!self)
            return;
    }
    // The whois window refuses while a look-up runs.
    if (!CloseWhoForm())
        cancel = true;
    if (!self)
        return;
    // 3.
    if (cancel) {
        MsgBox(QStringLiteral("There are open windows you need to close before exiting."));
        return;
    }
    // From here on the window is going: timers and socket events no longer reach its handlers.
    m_closing = true;
    m_connection->stop();
    Timer2->stop();

    // A file transfer does not hold the exit up: it is given up now, while the chat socket can
    // still tell the peer.
    TheTransfer()->AbandonForExit();
    if (!self)
        return;

    // 4. Leave every open room.
    if (IPPort1->isEstablished()) {
        ShowStatus(QStringLiteral("NoxTalk: Disconnecting...") + QString::fromLatin1(CrLf));
        for (int i = 1; i <= RoomWindowCount; ++i) {
            if (RoomSlots[i] == 0)
                continue;
            SendChatMessage(QStringLiteral("NOXPHONE1.1:NOX_PLEA~!") + QString::number(RoomSlots[i]) + QStringLiteral("~!") +
                            Trim(OwnProfile.UserName) + QStringLiteral("~@~@"));
            YieldOnce();
            if (!self)
                return;
        }
    }
    // 5. The client sockets. Their close events would run the chat's handlers (and arm the
    // reconnect timer); the window is closing, so they are not delivered any more.
    IPPort1->blockSignals(true);
    IPPort2->blockSignals(true);
    try {
        IPPort1->setConnected(false);
    } catch (const ControlError &) {
    }
    Timer1->stop();
    try {
        IPPort2->setConnected(false);
    } catch (const ControlError &) {
    }
    Pause(0.3);
    if (!self)
        return;
    Timer1->stop();
    Timer2->stop();

    // 6. The host.
    HostLog(QStringLiteral("Host Message:"), QStringLiteral("Shutting Down..."));
    ShowStatus(QStringLiteral("NoxTalk: Shutting Down Host...") + QString::fromLatin1(CrLf));
    if (HostService *service = TheHostService())
        service->shutDown();
    Pause(0.3);
    if (!self)
        return;
    Timer1->stop();
    Timer2->stop();

    // 7. The layout, unless minimised (a minimised window has no size worth keeping).
    writeLayoutFile();

    // 8. Unload the rest and end.
    UnloadHostWindow();
    MainWindowClosing = true;
    UnloadRoomWindows();
    UnloadProfileWindow();
    m_unloaded = true;
    removeSinks();
    if (endProgram())
        endProgram()();
}

// ---------------------------------------------------------------------------------------------
// Layout on resizing

void NoxForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void NoxForm::Form_Resize()
{
    // A resize that arrives before the panes have been created has nothing to lay out.
    if (!TextSystem)
        return;
    SetBusy(true);
    const int W = width();
    const int H = height();

    // At 15 twips to the pixel this holds from a width of 535 pixels (8025 twips). A narrower
    // window keeps the horizontal layout it last had and is cut off at the edge. The height is
    // tested separately below, where the limit is 358 pixels (5370 twips).
    if (PixelsToTwipsX(W) > 8024) {
        // 1.
        TextSystem->resize(W - 160, TextSystem->height());
        // At the design width of 640 this gives 640 - 160 + 3 = 483, the same as in
        // designLayout(). At 800 it gives 643, launcher buttons of 91 and a row that starts at 145
        // + (643 - 571) / 2 = 181.
        const int paneW = TextSystem->width() + 3;
        TextReceive->resize(paneW, TextReceive->height());
        TextToSend->resize(paneW, TextToSend->height());
        Shape1->resize(paneW, Shape1->height());
        Shape8->resize(paneW, Shape8->height());
        LabelSize->resize(paneW, LabelSize->height());
        // 2.
        const int bw = Shape1->width() / 7;
        int x = Shape1->x() + (Shape1->width() - (5 * (bw + 5) + bw)) / 2;
        for (QPushButton *b : {Command5, Command1, Command2, Command3, Command4, Command6}) {
            b->setGeometry(x, b->y(), bw, b->height());
            x += bw + 5;
        }
        // 3.
        Shape7->resize(TextReceive->width() + 10, Shape7->height());
        Line1->resize(paneW, Line1->height());
        // 4.
        ComSend->move(Shape8->x() + Shape8->width() - 3 - ComSend->width(), ComSend->y());
        // Action is placed from Send and NoxText from Action, so the three must be moved in this
        // order or they would follow old positions.
        ComAction->move(ComSend->x() - 3 - ComAction->width(), ComAction->y());
        Command7[6]->move(ComAction->x() - 3 - Command7[6]->width(), Command7[6]->y());
        // 5.
        const bool wasSuppressed = SuppressEvents;
        SuppressEvents = true;
        // The margin is measured in twips from the left edge: a pane of 483 pixels is 7245 twips
        // at 15 to the pixel, which puts it at 6945. It is held at 0 for a pane narrower than 300
        // twips.
        const int margin = std::max(0, PixelsToTwipsX(TextToSend->width()) - 300);
        TextReceive->setRightMargin(margin);
        TextToSend->setRightMargin(margin);
        TextReceive->setSelIndent(100);
        TextToSend->setSelIndent(100);
        SuppressEvents = wasSuppressed;
    }

    if (PixelsToTwipsY(H) > 5369) {
        // 6.
        TextReceive->resize(TextReceive->width(), int(H / 2.3));
        // For a height of 600 the discussion pane is 260 high, the bar starts at 360 and the
        // composing pane at 386. Everything on the bar gets the same y, and the x positions set
        // above are kept.
        const int barTop = TextReceive->y() + TextReceive->height();
        Shape8->move(Shape8->x(), barTop);
        LabelSize->move(LabelSize->x(), barTop);
        ComAction->move(ComAction->x(), barTop);
        ComSend->move(ComSend->x(), barTop);
        for (QPushButton *b : Command7)
            b->move(b->x(), barTop);
        TextToSend->move(TextToSend->x(), barTop + Shape8->height());
        // 7. A size that would come out negative is not applied.
        Shape7->resize(Shape7->width(), std::max(0, H - 57));
        Shape4->resize(Shape4->width(), std::max(0, H - 57));
        Shape2->resize(Shape2->width(), std::max(0, H - 66));
        if (Shape2->height() - 243 >= 0)
            ListUsers->resize(ListUsers->width(), Shape2->height() - 243);
        // Worked out last because it needs the list's new height and the composing pane's new top.
        // For a height of 600 the list is 534 - 243 = 291 high and ends at 533, which leaves 533 -
        // 386 = 147.
        const int composeH = ListUsers->y() + ListUsers->height() - TextToSend->y();
        if (composeH >= 0)
            TextToSend->resize(TextToSend->width(), composeH);
    }

    // In every case: the newest status line and the carets' ends come into view.
    setStatusPaneText(statusText());
    // Comes before the caret is moved, so that the caret ends up behind any text this call still
    // adds to the pane.
    flushDiscussion();
    TextReceive->moveCursor(QTextCursor::End);
    TextToSend->moveCursor(QTextCursor::End);
    SetBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Main controls

void NoxForm::applyMenuStates()
{
    if (!MenuText)
        return;
    for (QMenu *m : {MenuFileEdit, MenuWWW, MenuWeb, MenuAdvance})
        m->menuAction()->setEnabled(m_mainEnabled);
    MenuText->menuAction()->setEnabled(NoxTextOn != 0);
}

void NoxForm::EnableMainControls(bool on)
{
    m_mainEnabled = on;
    applyMenuStates();
    Command1->setEnabled(on && bool(m_launchers.ftp));
    Command2->setEnabled(on && bool(m_launchers.email));
    Command3->setEnabled(on);
    Command4->setEnabled(on && bool(m_launchers.checkNotes));
    Command5->setEnabled(on);
    Command6->setEnabled(on);
    ComSend->setEnabled(on);
    ComAction->setEnabled(on);
    Command7[6]->setEnabled(on);
}

void NoxForm::setLaunchers(Launchers launchers)
{
    // The set is replaced as a whole and not merged: a function missing from the new set is gone,
    // even if the former set had it. The buttons are brought into line straight afterwards.
    m_launchers = std::move(launchers);
    updateLauncherStates();
}

} // namespace nox
