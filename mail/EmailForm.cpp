// The mail window: its controls, load and unload, the sessions, the button rules and the layouts.
#include "mail/EmailForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "mail/MailUi.h"
#include "mail/core/MailRetrieval.h"
#include "platform/core/basic.h"
#include "platform/core/popcontrol.h"
#include "platform/cursor.h"
#include "platform/helpdrag.h"
#include "platform/msgbox.h"
#include "platform/windowutil.h"
#include "shared/ContextHelp.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

namespace nox {

namespace {
// The joined path gets no separator here, so MailRoot() must bring its own trailing one. Form_Load
// reads this file and saveSessions writes it; both go through this function so that they can't
// drift apart.
QString sessionsPath()
{
    return MailRoot() + QStringLiteral("sessions.nxl");
}

// The parent frame owns the returned edit, so the caller must not delete it. The buddy link ties
// the label to the edit, which lets assistive tools name the box by its label.
QLineEdit *box(QWidget *parent, const char *name, QLabel *buddy)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    buddy->setBuddy(e);
    return e;
}
} // namespace

// The order matters: the retrieval is built on m_pop, its connections come after the controls
// exist, and Form_Load fills those controls and so has to run last.
EmailForm::EmailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailForm"));
    setWindowTitle(QStringLiteral("NoxEmail"));
    m_pop = new PopControl(this);
    m_retrieval = new MailRetrieval(m_pop, this);
    buildControls();
    connectRetrieval();
    Form_Load();
}

EmailForm::~EmailForm() = default;

void EmailForm::buildControls()
{
    auto *outer = new QVBoxLayout(this);

    Shape2 = new QFrame(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFrameShape(QFrame::Box);
    auto *session = new QGridLayout(Shape2);
    Label6 = new QLabel(QStringLiteral("Session Name:"), Shape2);
    TextHostName = new QComboBox(Shape2);
    TextHostName->setObjectName(QStringLiteral("TextHostName"));
    TextHostName->setEditable(true);
    TextHostName->setInsertPolicy(QComboBox::NoInsert);
    Label6->setBuddy(TextHostName);
    Label5 = new QLabel(QStringLiteral("Mail Server Name:"), Shape2);
    TextServerName = box(Shape2, "TextServerName", Label5);
    Label2 = new QLabel(QStringLiteral("User Name:"), Shape2);
    TextUserName = box(Shape2, "TextUserName", Label2);
    Label1 = new QLabel(QStringLiteral("Password:"), Shape2);
    TextPassword = box(Shape2, "TextPassword", Label1);
    TextPassword->setEchoMode(QLineEdit::Password);
    session->addWidget(Label6, 0, 0);
    session->addWidget(TextHostName, 0, 1);
    session->addWidget(Label5, 1, 0);
    session->addWidget(TextServerName, 1, 1);
    session->addWidget(Label2, 0, 2);
    session->addWidget(TextUserName, 0, 3);
    session->addWidget(Label1, 1, 2);
    session->addWidget(TextPassword, 1, 3);
    auto *sessionButtons = new QHBoxLayout;
    ComAdd = NamedButton(Shape2, "ComAdd", QStringLiteral("&Add"));
    ComDelete = NamedButton(Shape2, "ComDelete", QStringLiteral("&Delete"));
    ComConnect = NamedButton(Shape2, "ComConnect", QStringLiteral("&Get Mail"));
    ComCancel = NamedButton(Shape2, "ComCancel", QStringLiteral("C&ancel"));
    ComClose = NamedButton(Shape2, "ComClose", QStringLiteral("&Close"));
    ComNew = NamedButton(Shape2, "ComNew", QStringLiteral("Comp&ose"));
    ComFolder = NamedButton(Shape2, "ComFolder", QStringLiteral("&Folders"));
    Command2 = NamedButton(Shape2, "Command2", QStringLiteral("Sent Mail"));
    Command3 = NamedButton(Shape2, "Command3", QStringLiteral("?"));
    Command3->setAccessibleName(QStringLiteral("Help: drag onto a control"));
    for (QPushButton *b : {ComAdd, ComDelete, ComConnect, ComCancel, ComClose, ComNew, ComFolder, Command2, Command3})
        sessionButtons->addWidget(b);
    session->addLayout(sessionButtons, 2, 0, 1, 4);
    CheckDelete = new QCheckBox(QStringLiteral(" Clear From Host And Save In MAIN Folder"), Shape2);
    CheckDelete->setObjectName(QStringLiteral("CheckDelete"));
    LabelStatus = new QLabel(Shape2);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    session->addWidget(CheckDelete, 3, 0, 1, 2);
    session->addWidget(LabelStatus, 3, 2, 1, 2);
    outer->addWidget(Shape2);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    auto *reader = new QVBoxLayout(Shape1);
    LabelLocalDir = new QLabel(QStringLiteral("New Message Headers:"), Shape1);
    LabelLocalDir->setObjectName(QStringLiteral("LabelLocalDir"));
    reader->addWidget(LabelLocalDir);
    auto *listRow = new QHBoxLayout;
    ListMessages = new QListWidget(Shape1);
    ListMessages->setObjectName(QStringLiteral("ListMessages"));
    ListMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListMessages->setFont(QFont(QStringLiteral("Courier New"), 9));
    LabelLocalDir->setBuddy(ListMessages);
    ListMessages->setFixedHeight(82);
    listRow->addWidget(ListMessages, 1);
    auto *listButtons = new QVBoxLayout;
    ComCheck = NamedButton(Shape1, "ComCheck", QStringLiteral("&Read"));
    ComFile = NamedButton(Shape1, "ComFile", QStringLiteral("Fi&le It"));
    ComDeleteMessage = NamedButton(Shape1, "ComDeleteMessage", QStringLiteral("&Delete"));
    ComReply = NamedButton(Shape1, "ComReply", QStringLiteral("Re&ply"));
    ComForward = NamedButton(Shape1, "ComForward", QStringLiteral("&Forward"));
    ComFolder2 = NamedButton(Shape1, "ComFolder2", QStringLiteral("&Folders"));
    ComCheck2 = NamedButton(Shape1, "ComCheck2", QStringLiteral("&Sent Mail"));
    Command1 = NamedButton(Shape1, "Command1", QStringLiteral("Enlar&ge"));
    for (QPushButton *b : {ComCheck, ComFile, ComDeleteMessage, ComReply, ComForward, ComFolder2, ComCheck2, Command1})
        listButtons->addWidget(b);
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    reader->addLayout(listRow);
    auto *sortRow = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("Sort By:"), Shape1);
    ComSortDate = NamedButton(Shape1, "ComSortDate", QStringLiteral("D&ate"));
    ComSortSubject = NamedButton(Shape1, "ComSortSubject", QStringLiteral("Su&bject"));
    ComSortFrom = NamedButton(Shape1, "ComSortFrom", QStringLiteral("Addre&ss"));
    ComCode = NamedButton(Shape1, "ComCode", QStringLiteral("Dec&ode"));
    ComHeaders = NamedButton(Shape1, "ComHeaders", QStringLiteral("&View Headers"));
    ComCopy = NamedButton(Shape1, "ComCopy", QStringLiteral("Cop&y"));
    sortRow->addWidget(Label3);
    for (QPushButton *b : {ComSortDate, ComSortSubject, ComSortFrom, ComCode, ComHeaders, ComCopy})
        sortRow->addWidget(b);
    sortRow->addStretch();
    reader->addLayout(sortRow);
    auto *progressRow = new QHBoxLayout;
    PicProgHolder = new QProgressBar(Shape1);
    PicProgHolder->setObjectName(QStringLiteral("PicProgHolder"));
    PicProgHolder->setRange(0, 100);
    PicProgHolder->setTextVisible(false);
    PicProgHolder->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: rgb(255,0,0); }"));
    PicProgress = new QLabel(Shape1);
    PicProgress->setObjectName(QStringLiteral("PicProgress"));
    LabelFileStatus = new QLabel(Shape1);
    LabelFileStatus->setObjectName(QStringLiteral("LabelFileStatus"));
    progressRow->addWidget(PicProgHolder, 1);
    progressRow->addWidget(PicProgress);
    progressRow->addWidget(LabelFileStatus, 1);
    reader->addLayout(progressRow);
    TextMessage = new QTextEdit(Shape1);
    TextMessage->setObjectName(QStringLiteral("TextMessage"));
    TextMessage->setAccessibleName(QStringLiteral("Message text"));
    TextMessage->setReadOnly(true);
    TextMessage->setAcceptRichText(false);
    TextMessage->setFont(QFont(QStringLiteral("Courier New"), 9));
    TextMessage->setMinimumHeight(200);
    reader->addWidget(TextMessage, 1);
    outer->addWidget(Shape1, 1);

    // The progress row and the delete box keep their room while hidden, so the window and the
    // reader stay in place whether a transfer shows them or not.
    for (QWidget *w : std::initializer_list<QWidget *>{PicProgHolder, PicProgress, LabelFileStatus, CheckDelete, LabelStatus}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    PicProgHolder->hide();
    PicProgress->hide();
    LabelFileStatus->hide();
    ComFolder2->hide();
    ComCheck2->hide();

    connect(ComAdd, &QPushButton::clicked, this, &EmailForm::ComAdd_Click);
    connect(ComDelete, &QPushButton::clicked, this, &EmailForm::ComDelete_Click);
    connect(ComConnect, &QPushButton::clicked, this, &EmailForm::ComConnect_Click);
    connect(ComCancel, &QPushButton::clicked, this, &EmailForm::ComCancel_Click);
    connect(ComClose, &QPushButton::clicked, this, &EmailForm::ComClose_Click);
    connect(ComNew, &QPushButton::clicked, this, &EmailForm::ComNew_Click);
    connect(ComFolder, &QPushButton::clicked, this, &EmailForm::ComFolder_Click);
    connect(ComFolder2, &QPushButton::clicked, this, &EmailForm::ComFolder_Click);
    connect(ComFile, &QPushButton::clicked, this, &EmailForm::ComFile_Click);
    connect(Command2, &QPushButton::clicked, this, &EmailForm::Command2_Click);
    connect(ComCheck2, &QPushButton::clicked, this, &EmailForm::Command2_Click);
    connect(ComCheck, &QPushButton::clicked, this, &EmailForm::ComCheck_Click);
    connect(ComDeleteMessage, &QPushButton::clicked, this, &EmailForm::ComDeleteMessage_Click);
    connect(ComReply, &QPushButton::clicked, this, &EmailForm::ComReply_Click);
    connect(ComForward, &QPushButton::clicked, this, &EmailForm::ComForward_Click);
    connect(ComSortDate, &QPushButton::clicked, this, &EmailForm::ComSortDate_Click);
    connect(ComSortSubject, &QPushButton::clicked, this, &EmailForm::ComSortSubject_Click);
    connect(ComSortFrom, &QPushButton::clicked, this, &EmailForm::ComSortFrom_Click);
    connect(ComCode, &QPushButton::clicked, this, &EmailForm::ComCode_Click);
    connect(ComHeaders, &QPushButton::clicked, this, &EmailForm::ComHeaders_Click);
    connect(ComCopy, &QPushButton::clicked, this, &EmailForm::ComCopy_Click);
    connect(Command1, &QPushButton::clicked, this, &EmailForm::Command1_Click);
    connect(TextHostName, &QComboBox::activated, this, [this](int) { TextHostName_Click(); });
    connect(ListMessages, &QListWidget::itemSelectionChanged, this, &EmailForm::ListMessages_Click);
    connect(ListMessages, &QListWidget::itemDoubleClicked, this, [this] {
        if (ListMessages->currentItem())
            ComCheck_Click();
    });
    for (QLineEdit *b : {TextServerName, TextUserName, TextPassword}) {
        connect(b, &QLineEdit::textEdited, this, [this, b] { sessionBoxChanged(b); });
        b->installEventFilter(this);
    }
    TextHostName->lineEdit()->installEventFilter(this);
    TextHostName->installEventFilter(this);
    TextMessage->viewport()->installEventFilter(this);

    m_helpDrag = new HelpDrag(Command3, this, this);
    connect(m_helpDrag, &HelpDrag::started, this, [] { HelpDragActive = true; });
    connect(m_helpDrag, &HelpDrag::droppedOnSource, this, [] { HelpDragActive = false; });
    connect(m_helpDrag, &HelpDrag::dropped, this, [this](QWidget *hit, const QPoint &) {
        HelpDragActive = false;
        const int topic = helpTopicFor(hit);
        if (topic > 0)
            ShowContextHelp(topic);
    });
}

// Finds the help topic for the widget under a drop by climbing from it towards the form until a
// listed control is met. A drop on the message list hits its viewport, which is not in the table;
// its parent ListMessages is, so the result is 57. The form's bare background or a plain label
// gives 0, and no help is shown.
int EmailForm::helpTopicFor(QWidget *w) const
{
    const std::pair<QWidget *, int> topics[] = {
        {ComAdd, 22}, {ComDelete, 23}, {TextServerName, 24}, {TextUserName, 25}, {TextPassword, 26},
        {ComConnect, 27}, {ComFolder, 28}, {Command2, 29}, {ComNew, 30}, {ComClose, 31}, {ComCancel, 32},
        {ComCheck, 33}, {ComReply, 34}, {ComForward, 35}, {ComDeleteMessage, 36}, {Command1, 37},
        {ComCopy, 38}, {TextMessage, 39}, {ListMessages, 57}, {TextHostName, 63}, {ComSortDate, 64},
        {ComSortFrom, 65}, {ComSortSubject, 66}, {ComHeaders, 67}, {ComCode, 68}, {ComFile, 72},
        {CheckDelete, 58},
    };
    for (QWidget *p = w; p && p != this; p = p->parentWidget())
        for (const auto &[control, topic] : topics)
            if (p == control)
                return topic;
    return 0;
}

// Resets the shared mail state, loads the sessions, restores the last one used and freezes the
// window size. Needs all controls built.
void EmailForm::Form_Load()
{
    // A colour of -1 or below counts as not set; one set colour is enough for the boxes to be
    // recoloured.
    if (SystemBackColor > -1 || SystemForeColor > -1)
        for (QWidget *w : std::initializer_list<QWidget *>{TextHostName, TextServerName, TextUserName, TextPassword, ListMessages, TextMessage})
            ApplySystemColours(w);
    EmailFormOpen = true;
    MailSortKey = 0;
    TransferActive = false;
    ReadingMessage = false;
    DecodeRequested = false;

    EnsureMailFolders();
    MailSessions = LoadSessions(sessionsPath(), MailSessionKeys);
    // Items are added in the order of MailSessions, which makes a combo index also a record index.
    // QComboBox makes the first item added to an empty box current, so the index is put back to -1
    // and the text cleared; the box then stays empty unless the last session is found below.
    m_suppressSelect = true;
    for (const ServerSessionRecord &s : MailSessions)
        TextHostName->addItem(Trim(s.SessionName));
    TextHostName->setCurrentIndex(-1);
    TextHostName->setEditText(QString());
    m_suppressSelect = false;
    const int last = TextHostName->findText(Trim(OwnProfile.LastMailSession), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The profile may name a session that no longer exists; then nothing is chosen and the boxes
    // stay blank.
    if (last >= 0) {
        TextHostName->setCurrentIndex(last);
        TextHostName_Click();
    }
    UpdateButtons();
    LabelStatus->setText(QStringLiteral("Not Connected"));
    DisplayFolder(CurrentMailFolder);
    // Shown before the window is measured, because a hidden widget takes no space in a layout. The
    // fixed size then has room for the check box whichever view DisplayFolder has set.
    CheckDelete->show();
    adjustSize();
    m_designSize = size();
    setFixedSize(m_designSize);
    CentreOnScreen(this);
}

// Two states count as a transfer: a job of the form itself, or a retrieval in progress. Testing
// just one would let the window close during the other.
bool EmailForm::isTransferRunning() const
{
    return m_job != Job::None || m_retrieval->isRunning();
}

void EmailForm::closeEvent(QCloseEvent *event)
{
    // Refused in every phase of a transfer: logon, retrieval, delete on the server.
    if (isTransferRunning()) {
        event->ignore();
        return;
    }
    // Saving comes after the transfer check, so a refused close leaves the files and EmailFormOpen
    // untouched.
    saveSessions();
    EmailFormOpen = false;
    event->accept();
}

// Coming back to this window clears the busy state, so a wait cursor set before another window
// took over does not linger.
bool EmailForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QDialog::event(e);
}

bool EmailForm::eventFilter(QObject *watched, QEvent *e)
{
    const bool sessionBox = watched == TextServerName || watched == TextUserName || watched == TextPassword;
    if (sessionBox && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (!k->text().isEmpty() && k->text().at(0).isPrint() && Trim(TextHostName->currentText()).isEmpty()) {
            QApplication::beep();
            return true;
        }
    }
    if (watched == TextHostName->lineEdit() && e->type() == QEvent::MouseButtonDblClick) {
        const int k = TextHostName->currentIndex();
        // A double click on a session's name gets its mail.
        if (k >= 0 && TextHostName->itemText(k) == TextHostName->currentText())
            QTimer::singleShot(0, this, [this] { ComConnect_Click(); });
    }
    if (e->type() == QEvent::FocusIn) {
        if (auto *line = qobject_cast<QLineEdit *>(watched)) {
            // A click that gives the focus selects the text when the button comes up: the press
            // and any small move while it is down would otherwise move the caret and the anchor.
            if (static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason)
                m_focusClick = line;
            else if (!line->text().isEmpty())
                QTimer::singleShot(0, line, [line] { line->selectAll(); });
        }
    }
    if (e->type() == QEvent::MouseButtonRelease && watched == m_focusClick) {
        QLineEdit *line = m_focusClick;
        m_focusClick = nullptr;
        if (!line->text().isEmpty())
            QTimer::singleShot(0, line, [line] { line->selectAll(); });
    }
    if (e->type() == QEvent::FocusOut && watched == m_focusClick)
        m_focusClick = nullptr;
    if (watched == TextMessage->viewport() && e->type() == QEvent::MouseButtonPress) {
        QTimer::singleShot(0, this, [this] {
            const auto w = PickWordAtCaret(TextMessage);
            if (w)
                PickedAddress = *w;
        });
    }
    if (watched == TextMessage->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        QTimer::singleShot(0, this, [] { MessageTextDoubleClick(); });
    }
    return QDialog::eventFilter(watched, e);
}

// Changes to sessions live in MailSessions until this writes them, on closing. A blank session
// name leaves both the session file and the remembered session as they were.
void EmailForm::saveSessions()
{
    if (Trim(TextHostName->currentText()).isEmpty())
        return;
    SaveSessions(sessionsPath(), MailSessionKeys, MailSessions);
    const QString name = TextHostName->currentText();
    // Form_Load looks this name up, with an exact match of case, to choose the session again; at
    // most 25 characters are kept.
    UpdateOwnProfile([&](SessionProfile &p) { p.LastMailSession = name.left(25); });
}

// Copies the chosen record into the three boxes. Runs from the combo's activated signal and by
// direct call after the code has set an index itself.
void EmailForm::TextHostName_Click()
{
    if (SuppressEvents || m_suppressSelect)
        return;
    const int k = TextHostName->currentIndex();
    // Index -1 means no session is chosen. The upper bound covers any moment when the combo and
    // MailSessions differ in length.
    if (k < 0 || k >= MailSessions.size())
        return;
    const ServerSessionRecord &s = MailSessions[k];
    TextServerName->setText(Trim(s.Server));
    TextUserName->setText(Trim(s.User));
    TextPassword->setText(Trim(s.Password));
    AutoCheckSession = s;
}

void EmailForm::sessionBoxChanged(QLineEdit *b)
{
    // The session is the one the name box names: a name typed in rather than picked from the
    // list is that session too (the list's current entry may still be another one). A name that
    // is not listed is a new session being typed; it is no session yet.
    const QString name = Trim(TextHostName->currentText());
    if (name.isEmpty())
        return;
    const int k = TextHostName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (k < 0 || k >= MailSessions.size())
        return;
    if (TextHostName->currentIndex() != k) {
        m_suppressSelect = true;
        TextHostName->setCurrentIndex(k);
        m_suppressSelect = false;
    }
    ServerSessionRecord &s = MailSessions[k];
    if (b == TextServerName)
        s.Server = b->text().left(100);
    else if (b == TextUserName)
        s.User = b->text().left(25);
    else
        s.Password = b->text().left(100);
    if (Trim(AutoCheckSession.SessionName) == name)
        AutoCheckSession = s;
}

void EmailForm::ComAdd_Click()
{
    const QString name = Trim(TextHostName->currentText());
    // The name is trimmed first, so padding does not help: "abc" followed by spaces counts as 3
    // and is refused.
    if (name.size() < 4) {
        MsgBox(QStringLiteral("Name Must Be At Least 4 Characters Long."));
        TextHostName->setFocus();
        return;
    }
    // An existing name is not added twice; the boxes are emptied for a new session instead. The
    // stored record keeps its values, because clear() does not emit textEdited. The match respects
    // case, so "home" can be added beside "Home".
    if (TextHostName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        TextHostName->setCurrentIndex(-1);
        TextHostName->setEditText(QString());
        TextServerName->clear();
        TextUserName->clear();
        TextPassword->clear();
        TextHostName->setFocus();
        return;
    }
    // The box is sorted: the entry goes where the name sorts.
    int p = 0;
    // Stops at the first item that does not sort before the new name, ignoring case. With "Home"
    // and "Work" listed, "Office" passes "Home", stops at "Work" and gets p = 1. A name after all
    // others ends at count(), which appends it. The result is right only while the items are
    // already in this order.
    while (p < TextHostName->count() && QString::localeAwareCompare(TextHostName->itemText(p).toLower(), name.toLower()) < 0)
        ++p;
    ServerSessionRecord s;
    s.SessionName = name;
    s.Server = Trim(TextServerName->text());
    s.User = Trim(TextUserName->text());
    s.Password = Trim(TextPassword->text());
    // Item and record go in at the same position to keep the indexes paired. Selection is
    // suppressed meanwhile, as the two lists differ in length between the insertions.
    m_suppressSelect = true;
    TextHostName->insertItem(p, name);
    MailSessions.insert(p, s);
    TextHostName->setCurrentIndex(p);
    m_suppressSelect = false;
    // Has to follow the lifting of m_suppressSelect, or it would return without refilling the
    // boxes and setting AutoCheckSession.
    TextHostName_Click();
    TextServerName->setFocus();
}

void EmailForm::ComDelete_Click()
{
    if (beepWhenBusy())
        return;
    const int k = TextHostName->currentIndex();
    // A typed name that differs from the current item does not count as a selection, otherwise the
    // question would be about a session other than the one the user sees.
    if (k < 0 || TextHostName->itemText(k) != Trim(TextHostName->currentText())) {
        MsgBox(QStringLiteral("You Must First Select A Server Address To Delete."));
        return;
    }
    const QString name = TextHostName->itemText(k);
    // The message box runs its own event loop, in which the form can be destroyed. The guarded
    // pointer is tested before any member is touched again.
    QPointer<EmailForm> self(this);
    const MsgResult r = MsgBox(QStringLiteral("Delete Session '") + name + QStringLiteral("'?"), MsgButtons::YesNo, MsgIcon::Question);
    if (!self || r != MsgResult::Yes)
        return;
    // The record and the item at k are removed together to keep the indexes paired. The file on
    // disk changes at the next saveSessions().
    MailSessions.removeAt(k);
    m_suppressSelect = true;
    TextHostName->removeItem(k);
    m_suppressSelect = false;
    // The first remaining session is chosen after a deletion. When none is left, all the boxes are
    // emptied so that no values of the deleted session stay on view.
    if (TextHostName->count() > 0) {
        TextHostName->setCurrentIndex(0);
        TextHostName_Click();
    } else {
        TextHostName->setCurrentIndex(-1);
        TextHostName->setEditText(QString());
        TextServerName->clear();
        TextUserName->clear();
        TextPassword->clear();
    }
}

// Goes through closeEvent, so the button is refused during a transfer just like the frame's close
// box.
void EmailForm::ComClose_Click()
{
    close();
}

// ComCancel is not in the list, so it keeps its own state while the rest is locked. Unlocking
// enables every listed control whatever its state was before.
void EmailForm::LockWindow(bool enable)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ComConnect, ComClose, ComNew, ComFolder, ComFolder2, ComAdd, ComDelete, TextHostName,
                                                       TextServerName, TextUserName, TextPassword, ListMessages, TextMessage, Command2,
                                                       ComCheck2})
        w->setEnabled(enable);
}

// Positions count from 1, not 0, and come in ascending order: with rows 0 and 2 selected the
// result is 1 and 3. Subtract 1 before using one as a list row.
QList<int> EmailForm::markedPositions() const
{
    QList<int> out;
    for (int i = 0; i < ListMessages->count(); ++i)
        if (ListMessages->item(i)->isSelected())
            out << i + 1;
    return out;
}

// Sets the message buttons from the number of marked messages and the view. With three marked in a
// folder, Read and the sort buttons are off while Delete and File It are on.
void EmailForm::UpdateButtons()
{
    const int marked = int(markedPositions().size());
    const bool one = marked == 1 && ListMessages->currentItem();
    if (one) {
        ComCheck->setEnabled(true);
        ComCode->setEnabled(true);
        // Headers can be viewed only while the reader holds some text.
        ComHeaders->setEnabled(!TextMessage->toPlainText().isEmpty());
        const bool sortable = m_view != View::New;
        ComSortDate->setEnabled(sortable);
        ComSortSubject->setEnabled(sortable);
        ComSortFrom->setEnabled(sortable);
    } else {
        // ComReply and ComForward are switched off here, but the branch for one message does not
        // switch them on; marking a message alone leaves them as they were.
        for (QPushButton *b : {ComCheck, ComHeaders, ComReply, ComForward, ComSortDate, ComSortSubject, ComSortFrom, ComCode})
            b->setEnabled(false);
    }
    ComDeleteMessage->setEnabled(marked > 0);
    ComFile->setEnabled(marked > 0 && m_view == View::Folder);
}

void EmailForm::DrawMailProgress(qint64 done, qint64 total)
{
    // Nothing divides by a total of 0.
    const int percent = total > 0 ? int(qBound<qint64>(0, done * 100 / total, qint64(100))) : 0;
    PicProgHolder->setValue(percent);
    const QString text = QString::number(percent) + QLatin1Char('%');
    // Many small steps fall within the same percent; the label is touched only when its text
    // really changes.
    if (PicProgress->text() != text)
        PicProgress->setText(text);
}

void EmailForm::Command1_Click()
{
    if (beepWhenBusy())
        return;
    enlarge(!m_enlarged);
}

// Gives the reader the space of the session frame by hiding Shape2. The window size is fixed, so
// the freed height goes to Shape1. The list grows from 82 to 142 pixels, and the message text
// takes the rest.
void EmailForm::enlarge(bool on)
{
    m_enlarged = on;
    Shape2->setVisible(!on);
    ComFolder2->setVisible(on);
    ComCheck2->setVisible(on);
    ListMessages->setFixedHeight(on ? 82 + 60 : 82);
    Command1->setText(on ? QStringLiteral("&Reduce") : QStringLiteral("Enlar&ge"));
    // The view may have changed while the window was enlarged, so the check box is decided afresh:
    // it belongs to the new messages, not to a folder. While enlarged it is hidden anyway with its
    // parent Shape2.
    if (!on)
        CheckDelete->setVisible(m_view == View::New);
    update();
}

} // namespace nox
