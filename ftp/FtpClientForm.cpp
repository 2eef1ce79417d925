#include "ftp/FtpClientForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include "ftp/core/FtpSessions.h"
#include "platform/core/basic.h"
#include "platform/core/ftpcontrol.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/helpdrag.h"
#include "platform/msgbox.h"
#include "platform/progressbox.h"
#include "platform/twips.h"
#include "platform/windowutil.h"
#include "shared/ContextHelp.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox {

namespace {
// Becomes null by itself when the window is destroyed, so a closed window is never returned and
// the next ShowFtpClientForm() builds a new one.
QPointer<FtpClientForm> g_window;

// The longest the logoff at a close is waited for; the control's own time-outs end it well before.
constexpr double EdgeWaitSeconds = 3600;

QLabel *captionFor(QWidget *parent, const QString &text, QWidget *buddy, int l, int t, int w)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    PlaceTwips(label, l, t, w, 255);
    return label;
}
} // namespace

// Walks the rows instead of asking for the selected items, so the names come in list order, not in
// the order of clicking: with rows a, b, c, selecting c and then a gives a, c. The result is empty
// when nothing is selected.
QStringList SelectedNames(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            out.append(list->item(i)->text());
    return out;
}

// Cancel is the default button, so pressing Enter without reading does not delete. Any answer
// other than OK counts as a refusal.
bool ConfirmDelete(const QString &name)
{
    return MsgBox(QStringLiteral("Delete The File '") + name + QStringLiteral("'?"), MsgButtons::OKCancel,
                  MsgIcon::Question, QStringLiteral("Delete File"), MsgDefault::Second)
           == MsgResult::OK;
}

// Null while no window exists; callers have to test the result.
FtpClientForm *FtpClientWindow()
{
    return g_window.data();
}

// There is at most one window made here. An open one is reused, and since show() does nothing for
// a window already visible, raise() and activateWindow() bring it to the front.
FtpClientForm *ShowFtpClientForm()
{
    if (!g_window)
        g_window = new FtpClientForm;
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window.data();
}

FtpClientForm::FtpClientForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("NoxFTP"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(TwipsToPixelsX(8835), TwipsToPixelsY(6555));
    m_session = new FtpSession(this);
    FTP1 = &m_session->control();
    buildControls();
    connectHandlers();
    Form_Load();
}

// closeEvent() clears the flag too; this covers a window that is deleted without being closed.
FtpClientForm::~FtpClientForm()
{
    FtpClientFormOpen = false;
}

void FtpClientForm::buildControls()
{
    // Session block.
    TextHostName = new QComboBox(this);
    TextHostName->setEditable(true);
    TextHostName->setInsertPolicy(QComboBox::NoInsert);
    PlaceTwips(TextHostName, 1560, 120, 2900, 315);
    LabelHostName = captionFor(this, QStringLiteral("FTP Session:"), TextHostName, 120, 150, 1400);
    ComAdd = new QPushButton(QStringLiteral("&Add"), this);
    PlaceTwips(ComAdd, 4560, 105, 900, 345);
    ComDelete = new QPushButton(QStringLiteral("&Delete"), this);
    PlaceTwips(ComDelete, 5520, 105, 900, 345);
    struct FieldPlace {
        QLineEdit **box;
        const char *caption;
        int left, top, width;
    } fields[] = {
        {&TextServerName, "FTP Server Name:", 120, 540, 3000}, {&TextUserName, "User Name:", 3240, 540, 1500},
        {&TextPassword, "Password:", 4860, 540, 1560},         {&TextLocalDir, "Local Directory:", 120, 1140, 3000},
        {&TextRemoteDir, "Remote Directory:", 3240, 1140, 3180},
    };
    for (const FieldPlace &f : fields) {
        *f.box = new QLineEdit(this);
        PlaceTwips(*f.box, f.left, f.top + 270, f.width, 315);
        captionFor(this, QString::fromLatin1(f.caption), *f.box, f.left, f.top, f.width);
    }
    TextPassword->setEchoMode(QLineEdit::Password);
    TextPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 45;")); // a "-" per character
    Command1 = new QPushButton(QStringLiteral("C&onnect"), this);
    PlaceTwips(Command1, 6600, 105, 1200, 345);
    Command2 = new QPushButton(QStringLiteral("&Close"), this);
    PlaceTwips(Command2, 6600, 540, 1200, 345);
    Command4 = new QToolButton(this);
    Command4->setText(QStringLiteral("?"));
    Command4->setAccessibleName(QStringLiteral("Help"));
    Command4->setToolTip(QStringLiteral("Drag onto a control for help"));
    PlaceTwips(Command4, 7920, 105, 780, 780);

    // Status row.
    Command3 = new QPushButton(QStringLiteral("Cancel &Op"), this);
    PlaceTwips(Command3, 6600, 1380, 1200, 345);
    PicProgHolder = new ProgressBox(this);
    PlaceTwips(PicProgHolder, 120, 1860, 2400, 285);
    PicProgress = new QLabel(PicProgHolder);
    PicProgress->setTextFormat(Qt::PlainText);
    PicProgress->setAlignment(Qt::AlignCenter);
    PicProgress->setGeometry(0, 0, PicProgHolder->width(), PicProgHolder->height());
    PicProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    PicProgHolder->hide();
    LabelStatus = new QLabel(this);
    // The trail is the server's text; a screen reader reads the row's words as its name.
    LabelStatus->setTextFormat(Qt::PlainText);
    PlaceTwips(LabelStatus, 2640, 1860, 6060, 285);
    LabelFileStatus = new QLabel(this);
    LabelFileStatus->setTextFormat(Qt::PlainText);
    PlaceTwips(LabelFileStatus, 2640, 1860, 6060, 285);
    LabelFileStatus->hide();

    buildPane(false);
    buildPane(true);

    // The transfer buttons between the panes: arrows without captions.
    ComDownload = new QToolButton(this);
    ComDownload->setArrowType(Qt::LeftArrow);
    ComDownload->setAccessibleName(QStringLiteral("Download"));
    ComDownload->setToolTip(QStringLiteral("Download"));
    PlaceTwips(ComDownload, 4200, 3900, 420, 420);
    ComUpload = new QToolButton(this);
    ComUpload->setArrowType(Qt::RightArrow);
    ComUpload->setAccessibleName(QStringLiteral("Upload"));
    ComUpload->setToolTip(QStringLiteral("Upload"));
    PlaceTwips(ComUpload, 4200, 4440, 420, 420);

    // Extended listing panel over the session block.
    TextExtended = new QPlainTextEdit(this);
    TextExtended->setReadOnly(true);
    TextExtended->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextExtended->setAccessibleName(QStringLiteral("Extended Listing"));
    PlaceTwips(TextExtended, 120, 60, 7680, 1740);
    ComCloseExtended = new QPushButton(QStringLiteral("&Close"), this);
    PlaceTwips(ComCloseExtended, 7920, 1020, 780, 345);
    Command5 = new QPushButton(QStringLiteral("Enlar&ge"), this);
    PlaceTwips(Command5, 7920, 1440, 780, 345);
    TextExtended->hide();
    ComCloseExtended->hide();
    Command5->hide();

    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    for (QWidget *w : {static_cast<QWidget *>(ListLocalDirs), static_cast<QWidget *>(ListLocalFiles),
                       static_cast<QWidget *>(ListRemoteDirs), static_cast<QWidget *>(ListRemoteFiles),
                       static_cast<QWidget *>(TextExtended)})
        w->setFont(fixed);

    m_helpDrag = new HelpDrag(Command4, this, this);
}

// Lays out one pane from a single set of offsets, so both sides stay alike: only the left edge
// (120 or 4680 twips), some texts and the members that receive the widgets differ. The members are
// assigned at the end, so inside this function only the local variables are usable.
void FtpClientForm::buildPane(bool remote)
{
    const int x = remote ? 4680 : 120;
    QLabel *folder = new QLabel(remote ? QStringLiteral("Remote Directory") : QStringLiteral("Local Directory"), this);
    folder->setTextFormat(Qt::PlainText);
    PlaceTwips(folder, x, 2220, 4035, 255);
    auto *dirs = new QListWidget(this);
    dirs->setSelectionMode(QAbstractItemView::SingleSelection);
    PlaceTwips(dirs, x, 2520, 2940, 1500);
    auto *files = new QListWidget(this);
    // In this mode a plain click toggles a row, so several files can be picked without holding a
    // key.
    files->setSelectionMode(QAbstractItemView::MultiSelection);
    PlaceTwips(files, x, 4080, 2940, 2355);
    dirs->setAccessibleName(remote ? QStringLiteral("Remote Directories") : QStringLiteral("Local Directories"));
    files->setAccessibleName(remote ? QStringLiteral("Remote Files") : QStringLiteral("Local Files"));
    // The lists are 2940 twips wide, which leaves a gap of 60 before the button column; in the
    // remote pane the buttons start at 7680.
    const int bx = x + 3000;
    auto button = [this, bx](const char *caption, int top) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        PlaceTwips(b, bx, top, 1035, 315);
        return b;
    };
    QPushButton *change = button("&Change", 2520), *make = button("&New", 2880), *rem = button("&Remove", 3240);
    auto *mask = new QLineEdit(QStringLiteral("*.*"), this);
    PlaceTwips(mask, bx, 3660, 1035, 315);
    mask->setAccessibleName(remote ? QStringLiteral("Remote File Mask") : QStringLiteral("Local File Mask"));
    QPushButton *view = button("&View", 4080), *rename = button("Rena&me", 4440), *del = button("D&elete", 4800),
                *ext = button("&Extended", 5160), *refresh = button("Re&fresh", 5520);
    if (remote) {
        LabelRemoteDir = folder, ListRemoteDirs = dirs, ListRemoteFiles = files, TextRemoteMask = mask;
        ComRemoteChange = change, ComRemoteNew = make, ComRemoteRem = rem;
        ComRemoteView = view, ComRemoteRename = rename, ComRemoteDelete = del, ComRemoteExt = ext, ComRemoteRefresh = refresh;
    } else {
        LabelLocalDir = folder, ListLocalDirs = dirs, ListLocalFiles = files, TextLocalMask = mask;
        ComLocalChange = change, ComLocalNew = make, ComLocalRem = rem;
        ComLocalView = view, ComLocalRename = rename, ComLocalDelete = del, ComLocalExt = ext, ComLocalRefresh = refresh;
    }
}

void FtpClientForm::connectHandlers()
{
    // Buttons: every handler but Add, Close, Cancel and Enlarge begins with the busy test.
    auto on = [this](QAbstractButton *b, void (FtpClientForm::*h)(), bool busyTest) {
        connect(b, &QAbstractButton::clicked, this, [this, h, busyTest] {
            if (busyTest && busyBeep())
                return;
            (this->*h)();
        });
    };
    on(ComAdd, &FtpClientForm::ComAdd_Click, false);
    on(ComDelete, &FtpClientForm::ComDelete_Click, true);
    on(Command1, &FtpClientForm::Command1_Click, true);
    on(Command2, &FtpClientForm::Command2_Click, false);
    on(Command3, &FtpClientForm::Command3_Click, false);
    on(Command5, &FtpClientForm::Command5_Click, false);
    on(ComCloseExtended, &FtpClientForm::ComCloseExtended_Click, true);
    on(ComRemoteChange, &FtpClientForm::ComRemoteChange_Click, true);
    on(ComRemoteNew, &FtpClientForm::ComRemoteNew_Click, true);
    on(ComRemoteRem, &FtpClientForm::ComRemoteRem_Click, true);
    on(ComRemoteRename, &FtpClientForm::ComRemoteRename_Click, true);
    on(ComRemoteDelete, &FtpClientForm::ComRemoteDelete_Click, true);
    on(ComRemoteRefresh, &FtpClientForm::ComRemoteRefresh_Click, true);
    on(ComRemoteExt, &FtpClientForm::ComRemoteExt_Click, true);
    on(ComRemoteView, &FtpClientForm::ListRemoteFiles_DblClick, true);
    on(ComLocalChange, &FtpClientForm::ComLocalChange_Click, true);
    on(ComLocalNew, &FtpClientForm::ComLocalNew_Click, true);
    on(ComLocalRem, &FtpClientForm::ComLocalRem_Click, true);
    on(ComLocalRename, &FtpClientForm::ComLocalRename_Click, true);
    on(ComLocalDelete, &FtpClientForm::ComLocalDelete_Click, true);
    on(ComLocalRefresh, &FtpClientForm::ComLocalRefresh_Click, true);
    on(ComLocalExt, &FtpClientForm::ComLocalExt_Click, true);
    on(ComLocalView, &FtpClientForm::ListLocalFiles_DblClick, true);
    on(ComDownload, &FtpClientForm::ComDownload_Click, true);
    on(ComUpload, &FtpClientForm::ComUpload_Click, true);

    // Lists.
    for (QListWidget *list : {ListLocalDirs, ListLocalFiles, ListRemoteDirs, ListRemoteFiles})
        connect(list, &QListWidget::itemClicked, this, [this, list] { listClicked(list); });
    auto dbl = [this](QListWidget *list, void (FtpClientForm::*h)()) {
        connect(list, &QListWidget::itemDoubleClicked, this, [this, h] {
            if (SuppressEvents || busyBeep())
                return;
            (this->*h)();
        });
    };
    dbl(ListLocalDirs, &FtpClientForm::ListLocalDirs_DblClick);
    dbl(ListRemoteDirs, &FtpClientForm::ListRemoteDirs_DblClick);
    dbl(ListLocalFiles, &FtpClientForm::ListLocalFiles_DblClick);
    dbl(ListRemoteFiles, &FtpClientForm::ListRemoteFiles_DblClick);

    // Session block.
    connect(TextHostName, &QComboBox::activated, this, [this] {
        if (!SuppressEvents)
            TextHostName_Click();
    });
    for (QLineEdit *box : {TextServerName, TextUserName, TextPassword, TextLocalDir, TextRemoteDir}) {
        connect(box, &QLineEdit::textEdited, this, [this, box] { fieldEdited(box); });
        box->installEventFilter(this);
    }
    TextLocalMask->installEventFilter(this);
    TextRemoteMask->installEventFilter(this);
    if (TextHostName->lineEdit())
        TextHostName->lineEdit()->installEventFilter(this);
    connect(TextLocalMask, &QLineEdit::textChanged, this, [](const QString &t) { FtpLocalMask = Trim(t); });
    connect(TextRemoteMask, &QLineEdit::textChanged, this, [](const QString &t) { FtpRemoteMask = Trim(t); });

    connectSession();

    connect(m_helpDrag, &HelpDrag::started, this, [] { HelpDragActive = true; });
    connect(m_helpDrag, &HelpDrag::droppedOnSource, this, [] { HelpDragActive = false; });
    connect(m_helpDrag, &HelpDrag::dropped, this, [this](QWidget *hit, const QPoint &) {
        HelpDragActive = false;
        onHelpDrop(hit);
    });
}

// Serves the edit boxes and the edit part of the session box. Returning true swallows the event;
// everything else goes on to the widget.
bool FtpClientForm::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click is taken away from the edit field, so it does not select a word there. The
    // handler is started from the event loop, after the delivery of this event has ended, and is
    // not started at all while busy.
    if (event->type() == QEvent::MouseButtonDblClick && TextHostName->lineEdit() && watched == TextHostName->lineEdit()) {
        if (!busyBeep())
            QTimer::singleShot(0, this, [self = QPointer<FtpClientForm>(this)] {
                if (self)
                    self->TextHostName_DblClick();
            });
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // A mouse press that gives the box the focus is delivered after FocusIn and would clear a
        // selection made now, so selecting waits for the event loop. With the box as context, the
        // call is dropped if the box is destroyed first.
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only keys with a printable first character count as typing. Arrow keys have no text and
        // Backspace gives a control character, so both still work in a field that refuses typing.
        const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
        if ((watched == TextLocalMask || watched == TextRemoteMask) && isBusy())
            return true; // masks swallow keys while a transfer runs
        const bool field = watched == TextServerName || watched == TextUserName || watched == TextPassword
                           || watched == TextLocalDir || watched == TextRemoteDir;
        // The five fields describe the session named in the box, so typing is refused while that
        // name is empty or only blanks.
        if (field && typing && Trim(TextHostName->currentText()).isEmpty()) {
            QApplication::beep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Load, activation, resize, unload

void FtpClientForm::Form_Load()
{
    CentreOnScreen(this);
    for (QWidget *w : {static_cast<QWidget *>(TextHostName), static_cast<QWidget *>(TextExtended),
                       static_cast<QWidget *>(TextServerName), static_cast<QWidget *>(TextUserName),
                       static_cast<QWidget *>(TextPassword), static_cast<QWidget *>(TextLocalDir),
                       static_cast<QWidget *>(TextRemoteDir), static_cast<QWidget *>(ListLocalDirs),
                       static_cast<QWidget *>(ListLocalFiles), static_cast<QWidget *>(ListRemoteDirs),
                       static_cast<QWidget *>(ListRemoteFiles)})
        ApplySystemColours(w);
    // The constructor has already set the size, so this is the one resizeEvent() returns to.
    DesignWidth = width();
    DesignHeight = height();
    Command3->setEnabled(false);
    FtpClientFormOpen = true;
    ListingPending = false;
    RawListing.clear();
    TextLocalMask->setText(FtpLocalMask);
    TextRemoteMask->setText(FtpRemoteMask);

    FtpSessions = LoadSessions(FtpSessionsPath(), FtpSessionKeys);
    // Three cases: with records, they are listed and one is selected; with a missing or empty file
    // (both report size 0), the default sessions are listed and written to disk at once; with a
    // file that has content but yields no record, the file is left alone here and nothing is
    // selected.
    if (!FtpSessions.isEmpty()) {
        // The box is sorted: the entries follow it, whatever order the file had.
        SortSessions(FtpSessions);
        // Adding the first item to an empty box makes it current. The flag keeps the handlers that
        // test it from taking this for a choice by the user.
        SuppressEvents = true;
        for (const ServerSessionRecord &s : FtpSessions)
            TextHostName->addItem(s.SessionName);
        SuppressEvents = false;
        // The first entry is the fallback: if the last used name is not found in the loop below,
        // the selection stays here. The comparison is exact, including upper and lower case.
        selectSession(0);
        const QString last = Trim(OwnProfile.LastFtpSession);
        for (int i = 0; i < TextHostName->count(); ++i) {
            if (TextHostName->itemText(i) == last) {
                selectSession(i);
                break;
            }
        }
    } else if (QFileInfo(FtpSessionsPath()).size() == 0) {
        FtpSessions = DefaultFtpSessions(Trim(OwnProfile.Email));
        // The nox:: prefix is needed to reach the free function, because the class has a
        // SaveSessions() of its own that would hide it.
        nox::SaveSessions(FtpSessionsPath(), FtpSessionKeys, FtpSessions);
        SuppressEvents = true;
        for (const ServerSessionRecord &s : FtpSessions)
            TextHostName->addItem(s.SessionName);
        SuppressEvents = false;
        selectSession(0);
    } else {
        // A file shorter than one record: no sessions, no selection.
        TextHostName->setCurrentIndex(-1);
    }
    UpdateButtons();
    LabelStatus->setText(QStringLiteral("Not Connected"));
    // Set last: until now resizeEvent() must not act, since DesignWidth and DesignHeight were not
    // yet valid.
    m_loaded = true;
}

// Showing the window and gaining activation, in changeEvent(), both lead to Form_Activate(), so
// that method runs many times and must stand repetition.
void FtpClientForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Activate();
}

void FtpClientForm::Form_Activate()
{
    SetBusy(false);
    if (!FTP1->isSocketLayerOn())
        FTP1->setSocketLayerOn(true);
}

// Keeps the window at its design size. The correction is posted to the event loop rather than made
// inside the event, and the window state is tested again there because it may have changed
// meanwhile. The correction causes another resize event, which finds the sizes equal and ends the
// cycle.
void FtpClientForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_loaded || windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (width() != DesignWidth || height() != DesignHeight) {
        QPointer<FtpClientForm> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !(self->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
                self->resize(self->DesignWidth, self->DesignHeight);
        });
    }
}

void FtpClientForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void FtpClientForm::closeEvent(QCloseEvent *event)
{
    if (isBusy() || m_closing) {
        QApplication::beep();
        event->ignore();
        return;
    }
    m_closing = true;
    QPointer<FtpClientForm> self(this);
    if (Command1->text() == QLatin1String("Disconnect")) {
        SetBusy(true);
        Command1->setEnabled(false);
        // The window's one wait, at its edge: the close is answered now, and the logoff is part of
        // it. Whatever else ran is dropped; the control's own time-outs bound the logoff.
        m_job = Job::Close;
        m_session->disconnectFrom(false);
        WaitUntil([&] { return !self || !m_session->isRunning(); }, EdgeWaitSeconds);
        if (!self)
            return;
        m_job = Job::None;
        Command1->setText(QStringLiteral("Connect"));
        SetBusy(false);
    }
    SaveSessions();
    FtpClientFormOpen = false;
    m_closing = false;
    event->accept();
}

// Goes through closeEvent(), so the button and the title bar share the busy test, the log-off and
// the saving.
void FtpClientForm::Command2_Click()
{
    close();
}

// ---------------------------------------------------------------------------------------------
// Enabling

void FtpClientForm::setConnectAndClose(bool on)
{
    Command1->setEnabled(on);
    Command2->setEnabled(on);
}

// UpdateButtons() restores the panes afterwards but not Connect and Close; those need
// setConnectAndClose(true) as well.
void FtpClientForm::lockForServerWork()
{
    setConnectAndClose(false);
    DisableAll();
}

void FtpClientForm::EnableSessionFields(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(TextHostName), static_cast<QWidget *>(TextServerName),
                       static_cast<QWidget *>(TextLocalDir), static_cast<QWidget *>(TextRemoteDir),
                       static_cast<QWidget *>(TextPassword), static_cast<QWidget *>(TextUserName),
                       static_cast<QWidget *>(ComAdd), static_cast<QWidget *>(ComDelete)})
        w->setEnabled(on);
}

// The transfer buttons and the masks are not disabled here: the busy test in their click handlers
// and in eventFilter() holds them back instead.
void FtpClientForm::DisableAll()
{
    for (QWidget *w : {ComLocalChange, ComLocalNew, ComLocalRem, ComLocalRefresh, ComLocalExt, ComLocalRename,
                       ComLocalView, ComLocalDelete, ComRemoteChange, ComRemoteNew, ComRemoteRem, ComRemoteRefresh,
                       ComRemoteExt, ComRemoteRename, ComRemoteView, ComRemoteDelete})
        w->setEnabled(false);
    for (QListWidget *l : {ListLocalDirs, ListLocalFiles, ListRemoteDirs, ListRemoteFiles})
        l->setEnabled(false);
}

// Derives every pane button from what the lists hold and what is selected, and enables the lists
// again, so it also undoes DisableAll(). It has to be called after each change of contents or
// selection.
void FtpClientForm::UpdateButtons()
{
    struct Pane {
        QListWidget *dirs, *files;
        QPushButton *change, *make, *refresh, *ext, *rem, *rename, *view, *del;
    } panes[] = {
        {ListLocalDirs, ListLocalFiles, ComLocalChange, ComLocalNew, ComLocalRefresh, ComLocalExt, ComLocalRem,
         ComLocalRename, ComLocalView, ComLocalDelete},
        {ListRemoteDirs, ListRemoteFiles, ComRemoteChange, ComRemoteNew, ComRemoteRefresh, ComRemoteExt, ComRemoteRem,
         ComRemoteRename, ComRemoteView, ComRemoteDelete},
    };
    for (const Pane &p : panes) {
        // An empty folder list means the pane shows no directory, so there is nothing to change,
        // refresh or list.
        const bool filled = p.dirs->count() > 0;
        p.change->setEnabled(filled);
        p.make->setEnabled(filled);
        p.refresh->setEnabled(filled);
        p.ext->setEnabled(filled);
        const int row = p.dirs->currentRow();
        // Row 0 can never be removed, and -1, for no current row, fails the same test, which also
        // keeps item(row) from being null. The selection is tested too because clearSelection()
        // leaves the current row in place.
        p.rem->setEnabled(row > 0 && p.dirs->item(row)->isSelected());
        // With one file selected all three buttons are on; with three, only Delete; with none,
        // none of them.
        const int n = int(p.files->selectedItems().size());
        p.rename->setEnabled(n == 1);
        p.view->setEnabled(n == 1);
        p.del->setEnabled(n >= 1);
    }
    for (QListWidget *l : {ListLocalDirs, ListLocalFiles, ListRemoteDirs, ListRemoteFiles})
        l->setEnabled(true);
}

bool FtpClientForm::isBusy() const
{
    return !PicProgHolder->isHidden() || m_session->isTransferring();
}

// True means the action was refused and the caller must return; the beep has already sounded.
bool FtpClientForm::busyBeep()
{
    if (!isBusy())
        return false;
    QApplication::beep();
    return true;
}

void FtpClientForm::listClicked(QListWidget *list)
{
    if (busyBeep())
        return;
    if (!SuppressEvents) {
        SuppressEvents = true;
        // Within a pane either folders or files are selected, not both, so a click in
        // ListLocalFiles clears ListLocalDirs. The other pane is left alone, and local and remote
        // files can be selected at the same time.
        QListWidget *other = list == ListLocalDirs    ? ListLocalFiles
                             : list == ListLocalFiles ? ListLocalDirs
                             : list == ListRemoteDirs ? ListRemoteFiles
                                                      : ListRemoteDirs;
        other->clearSelection();
        SuppressEvents = false;
    }
    UpdateButtons();
}

// ---------------------------------------------------------------------------------------------
// Extended-listing panel

void FtpClientForm::setCoveredShown(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command3),
                       static_cast<QWidget *>(Command4), static_cast<QWidget *>(ComRemoteNew),
                       static_cast<QWidget *>(ComRemoteChange), static_cast<QWidget *>(ComRemoteRem),
                       static_cast<QWidget *>(TextRemoteMask), static_cast<QWidget *>(ComLocalNew),
                       static_cast<QWidget *>(ComLocalChange), static_cast<QWidget *>(ComLocalRem),
                       static_cast<QWidget *>(TextLocalMask)})
        w->setVisible(on);
}

void FtpClientForm::setExtendedShown(bool on)
{
    m_extendedShown = on;
    TextExtended->setVisible(on);
    ComCloseExtended->setVisible(on);
    Command5->setVisible(on);
    if (on)
        TextExtended->raise(), ComCloseExtended->raise(), Command5->raise();
    // Closing always brings the covered controls back. Opening hides them only when the panel is
    // still enlarged from before, which the "&Reduce" caption shows.
    if (!on || Command5->text() == QLatin1String("&Reduce"))
        setCoveredShown(!on);
}

void FtpClientForm::Command5_Click()
{
    const int d = TwipsToPixelsY(100);
    if (Command5->text() == QLatin1String("Enlar&ge")) {
        setCoveredShown(false);
        Command5->setText(QStringLiteral("&Reduce"));
        EnlargeDelta = ListLocalFiles->y() - (TextExtended->y() + TextExtended->height());
        TextExtended->resize(TextExtended->width(), TextExtended->height() + EnlargeDelta - d);
        Command5->move(Command5->x(), Command5->y() + EnlargeDelta - d);
        ComCloseExtended->move(ComCloseExtended->x(), ComCloseExtended->y() + EnlargeDelta - d);
    } else {
        Command5->setText(QStringLiteral("Enlar&ge"));
        TextExtended->resize(TextExtended->width(), TextExtended->height() - (EnlargeDelta - d));
        Command5->move(Command5->x(), Command5->y() - (EnlargeDelta - d));
        ComCloseExtended->move(ComCloseExtended->x(), ComCloseExtended->y() - (EnlargeDelta - d));
        setCoveredShown(true);
    }
    update();
}

// Ends in the same state as setExtendedShown(false). Size and caption are kept, so a panel closed
// while enlarged opens enlarged again.
void FtpClientForm::ComCloseExtended_Click()
{
    TextExtended->hide();
    ComCloseExtended->hide();
    Command5->hide();
    m_extendedShown = false;
    setCoveredShown(true);
}

// ---------------------------------------------------------------------------------------------
// Context help

int FtpClientForm::helpTopicOf(QWidget *w) const
{
    // Matching controls of the two panes share a topic: 51 for the folder buttons and masks, 52
    // for the file buttons. The table is built on each call because it holds the current widget
    // pointers.
    const std::pair<const QWidget *, int> topics[] = {
        {ComAdd, 40},          {ComDelete, 41},         {TextServerName, 42},   {TextUserName, 43},
        {TextPassword, 44},    {TextLocalDir, 45},      {TextRemoteDir, 46},    {ListLocalDirs, 47},
        {ListRemoteDirs, 48},  {ListLocalFiles, 49},    {ListRemoteFiles, 50},  {ComLocalChange, 51},
        {ComLocalNew, 51},     {ComLocalRem, 51},       {TextLocalMask, 51},    {ComRemoteChange, 51},
        {ComRemoteNew, 51},    {ComRemoteRem, 51},      {TextRemoteMask, 51},   {ComLocalView, 52},
        {ComLocalRename, 52},  {ComLocalDelete, 52},    {ComLocalExt, 52},      {ComLocalRefresh, 52},
        {ComRemoteView, 52},   {ComRemoteRename, 52},   {ComRemoteDelete, 52},  {ComRemoteExt, 52},
        {ComRemoteRefresh, 52}, {Command1, 53},         {Command3, 54},         {Command2, 55},
        {ComDownload, 56},     {ComUpload, 56},
    };
    // The widget hit may be an inner part of a control, so the search climbs through the parents.
    // A drop on a list lands on its viewport, which matches nothing; its parent, ListLocalFiles
    // for example, then gives 49. The climb stops at the window, and null or an unlisted control
    // gives 0.
    for (const QWidget *p = w; p && p != this; p = p->parentWidget())
        for (const auto &[control, topic] : topics)
            if (control == p)
                return topic;
    return 0;
}

void FtpClientForm::onHelpDrop(QWidget *hit)
{
    const int topic = helpTopicOf(hit);
    // 0 stands for no topic, and such a drop is ignored without a message.
    if (topic > 0)
        ShowContextHelp(topic);
}

} // namespace nox
