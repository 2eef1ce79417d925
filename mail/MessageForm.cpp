// The composer's window: controls, load and unload, the address group, the menus, the signature
// and the prepared message texts.
#include "mail/MessageForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "mail/MailUi.h"
#include "mail/core/MailStore.h"
#include "mail/core/MailTexts.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/smtpcontrol.h"
#include "platform/core/textfiles.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/windowutil.h"
#include "shared/ContextHelp.h"
#include "shared/Dialogs.h"
#include "shared/SystemColours.h"
#include "shared/ToolHooks.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
// Five lines in a fixed order: To, server, Reply To, full name, organization. closeEvent writes
// them and Form_Load reads them back by position, so a change of order must be made in both.
QString settingsPath()
{
    return MailRoot() + QStringLiteral("msetting.nxl");
}
QString signaturePath()
{
    return MailRoot() + QStringLiteral("signatur.nxl");
}
} // namespace

// The SMTP control must exist before buildControls, which connects its signals, and the widgets
// must exist before Form_Load fills them. Loading is part of construction, so the hand-over
// variables have to be set before a composer is created.
MessageForm::MessageForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QStringLiteral("Compose NoxEmail"));
    m_smtp = new SmtpControl(this);
    buildControls();
    Form_Load();
}

MessageForm::~MessageForm() = default;

void MessageForm::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    outer->setMenuBar(bar);
    MenuFile = bar->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFileClose = MenuFile->addAction(QStringLiteral("&Close"));
    MenuEdit = bar->addMenu(QStringLiteral("&Edit"));
    MenuEdit->setObjectName(QStringLiteral("MenuEdit"));
    MenuEditInsert = MenuEdit->addAction(QStringLiteral("&Insert Original Message Text"));
    MenuEditSaveSignature = MenuEdit->addAction(QStringLiteral("&Save Text As Signature Line"));
    MenuEditLoadSignature = MenuEdit->addAction(QStringLiteral("&Load Signature"));
    MenuEdit->addSeparator();
    MenuEditSaveText = MenuEdit->addAction(QStringLiteral("Save &Message Text"));
    MenuEditLoadText = MenuEdit->addAction(QStringLiteral("Load Message&Text"));
    MenuEdit->addSeparator();
    MenuEditClear = MenuEdit->addAction(QStringLiteral("C&lear"));
    MenuEditSelectAll = MenuEdit->addAction(QStringLiteral("S&elect All"));
    MenuEditCopy = MenuEdit->addAction(QStringLiteral("&Copy"));
    MenuEditPaste = MenuEdit->addAction(QStringLiteral("&Paste"));

    auto *grid = new QGridLayout;
    auto line = [this](const char *name, QLabel *label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        label->setBuddy(e);
        return e;
    };
    LabelTo = new QLabel(QStringLiteral("To: "), this);
    TextTo = line("TextTo", LabelTo);
    TextHostName = new QComboBox(this);
    TextHostName->setObjectName(QStringLiteral("TextHostName"));
    TextHostName->setEditable(true);
    TextHostName->setInsertPolicy(QComboBox::NoInsert);
    TextHostName->setAccessibleName(QStringLiteral("To: "));
    Label8 = new QLabel(QStringLiteral("CC:"), this);
    ListCC = new QListWidget(this);
    ListCC->setObjectName(QStringLiteral("ListCC"));
    ListCC->setSelectionMode(QAbstractItemView::MultiSelection);
    ListCC->setMaximumHeight(70);
    Label8->setBuddy(ListCC);
    LabelFrom = new QLabel(QStringLiteral("From: "), this);
    TextFrom = line("TextFrom", LabelFrom);
    auto *subjectLabel = new QLabel(QStringLiteral("Subject:"), this);
    TextSubject = line("TextSubject", subjectLabel);
    auto *serverLabel = new QLabel(QStringLiteral("Server DNS:"), this);
    Text1 = line("Text1", serverLabel);
    // The To box and the address list share the row's width: only one of them is shown.
    auto *toRow = new QHBoxLayout;
    toRow->setContentsMargins(0, 0, 0, 0);
    toRow->addWidget(TextTo, 1);
    toRow->addWidget(TextHostName, 1);
    grid->addWidget(LabelTo, 0, 0);
    grid->addLayout(toRow, 0, 1, 1, 2);
    grid->addWidget(Label8, 1, 0);
    grid->addWidget(ListCC, 1, 1, 1, 2);
    grid->addWidget(LabelFrom, 2, 0);
    grid->addWidget(TextFrom, 2, 1, 1, 2);
    grid->addWidget(subjectLabel, 3, 0);
    grid->addWidget(TextSubject, 3, 1, 1, 2);
    grid->addWidget(serverLabel, 4, 0);
    grid->addWidget(Text1, 4, 1, 1, 2);
    outer->addLayout(grid);

    auto *optional = new QGroupBox(QStringLiteral("Optional Information"), this);
    auto *og = new QGridLayout(optional);
    auto *nameLabel = new QLabel(QStringLiteral("Full Name:"), optional);
    TextName = line("TextName", nameLabel);
    auto *orgLabel = new QLabel(QStringLiteral("Organization:"), optional);
    TextOrganization = line("TextOrganization", orgLabel);
    auto *replyLabel = new QLabel(QStringLiteral("Reply To:"), optional);
    TextReplyTo = line("TextReplyTo", replyLabel);
    CheckReceipt = new QCheckBox(QStringLiteral(" Confirm Delivery "), optional);
    CheckReceipt->setObjectName(QStringLiteral("CheckReceipt"));
    CheckAttach = new QCheckBox(QStringLiteral(" Attachment"), optional);
    CheckAttach->setObjectName(QStringLiteral("CheckAttach"));
    og->addWidget(nameLabel, 0, 0);
    og->addWidget(TextName, 0, 1);
    og->addWidget(orgLabel, 1, 0);
    og->addWidget(TextOrganization, 1, 1);
    og->addWidget(replyLabel, 2, 0);
    og->addWidget(TextReplyTo, 2, 1);
    og->addWidget(CheckReceipt, 0, 2);
    og->addWidget(CheckAttach, 1, 2);
    outer->addWidget(optional);

    TextNote = new QTextEdit(this);
    TextNote->setObjectName(QStringLiteral("TextNote"));
    TextNote->setAccessibleName(QStringLiteral("Message text"));
    TextNote->setAcceptRichText(false);
    TextNote->setFont(QFont(QStringLiteral("Courier New"), 9));
    TextNote->setMinimumSize(560, 220);
    outer->addWidget(TextNote, 1);

    auto *row = new QHBoxLayout;
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Label1 = new QLabel(QStringLiteral("Uploading..."), this);
    Label1->hide();
    auto make = [this, row](const char *name, const QString &caption) { return NamedButton(this, name, caption, row); };
    row->addWidget(Status, 1);
    Command2 = make("Command2", QStringLiteral("&Address Book"));
    ComOkay = make("ComOkay", QStringLiteral("&Send"));
    ComCancel = make("ComCancel", QStringLiteral("&Close"));
    Command1 = make("Command1", QStringLiteral("?"));
    Command1->setAccessibleName(QStringLiteral("Help"));
    outer->addLayout(row);

    connect(ComOkay, &QPushButton::clicked, this, &MessageForm::ComOkay_Click);
    connect(ComCancel, &QPushButton::clicked, this, &MessageForm::ComCancel_Click);
    connect(MenuFileClose, &QAction::triggered, this, &MessageForm::ComCancel_Click);
    connect(Command2, &QPushButton::clicked, this, &MessageForm::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, [] { ShowContextHelp(59); });
    // Every change of the box counts (a click, the space key, a mnemonic), so it is never
    // ticked without a file.
    connect(CheckAttach, &QCheckBox::toggled, this, &MessageForm::CheckAttach_Click);
    connect(ListCC, &QListWidget::itemDoubleClicked, this, &MessageForm::ListCC_DblClick);
    connect(MenuEdit, &QMenu::aboutToShow, this, &MessageForm::MenuEdit_Click);
    connect(MenuEditInsert, &QAction::triggered, this, &MessageForm::MenuEditInsert_Click);
    connect(MenuEditSaveSignature, &QAction::triggered, this, &MessageForm::MenuEditSaveSignature_Click);
    connect(MenuEditLoadSignature, &QAction::triggered, this, &MessageForm::MenuEditLoadSignature_Click);
    connect(MenuEditSaveText, &QAction::triggered, this, &MessageForm::MenuEditSaveText_Click);
    connect(MenuEditLoadText, &QAction::triggered, this, &MessageForm::MenuEditLoadText_Click);
    connect(MenuEditClear, &QAction::triggered, this, &MessageForm::MenuEditClear_Click);
    connect(MenuEditSelectAll, &QAction::triggered, this, [this] {
        TextNote->setFocus();
        TextNote->selectAll();
    });
    connect(MenuEditCopy, &QAction::triggered, this, [this] {
        QTextCursor c = TextNote->textCursor();
        const QString text = c.hasSelection() ? c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                                              : TextNote->toPlainText();
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
        c.clearSelection();
        TextNote->setTextCursor(c);
    });
    connect(MenuEditPaste, &QAction::triggered, this, [this] {
        const QMimeData *m = QApplication::clipboard()->mimeData();
        if (m && m->hasText())
            TextNote->textCursor().insertText(m->text());
    });
    connect(m_smtp, &SmtpControl::sendDone, this, &MessageForm::sendDone);
    connect(m_smtp, &SmtpControl::trail, this, [this](int d, const QString &t) {
        Status->setText(d == 0 ? QStringLiteral("NoxEmail: ") + t : d == 1 ? QStringLiteral("Server: ") + t : t);
    });
    connect(m_smtp, &SmtpControl::transferStarted, this, [this] { Status->setText(QStringLiteral("Sending Mail.  Please Wait....")); });
    connect(m_smtp, &SmtpControl::progress, this, [this](qint64) { Status->setText(QStringLiteral("Sending Mail.  Please Wait....")); });
    TextNote->viewport()->installEventFilter(this);
}

QString MessageForm::messageText() const
{
    return textfiles::ToCrLf(TextNote->toPlainText());
}

// LoadAddressGroup comes before the loop because the rows are taken from the global AddressBook.
// Both lists get the same trimmed addresses, which lets ListCC_DblClick find a CC row in the combo
// by its text. Earlier rows, CC marks and typed text are dropped.
void MessageForm::FillFromAddressGroup()
{
    TextHostName->clear();
    ListCC->clear();
    LoadAddressGroup(CurrentAddressGroup);
    for (const AddressRecord &r : AddressBook) {
        TextHostName->addItem(Trim(r.Email));
        ListCC->addItem(Trim(r.Email));
    }
    const int target = TextHostName->findText(Trim(OwnProfile.Target), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A combo selects its first row by itself once items are added. Setting the index from the
    // search, even when it is -1, keeps an unrelated address from becoming the recipient when
    // Target is not in the group.
    TextHostName->setCurrentIndex(target);
    if (target < 0)
        TextHostName->setEditText(QString());
}

void MessageForm::Form_Load()
{
    if (SystemBackColor > -1 || SystemForeColor > -1)
        for (QWidget *w : std::initializer_list<QWidget *>{TextTo, TextHostName, ListCC, TextFrom, TextSubject, Text1, TextName,
                                                           TextOrganization, TextReplyTo, TextNote})
            ApplySystemColours(w);
    MessageFormOpen = true;
    AttachmentPath.clear();
    EncodeAttachment = false;
    const bool handedAddress = !MailToAddress.isEmpty();
    const bool handedBody = !MailBodyHandOff.isEmpty();
    m_fixedTo = handedAddress;
    if (m_fixedTo) {
        TextTo->setText(Trim(MailToAddress));
        TextHostName->hide();
        ListCC->hide();
        Label8->hide();
        LabelTo->setBuddy(TextTo);
    } else {
        // Hidden but still in use: it can carry the stored address from the settings file, and
        // closeEvent tests and writes it.
        TextTo->hide();
        FillFromAddressGroup();
        LabelTo->setBuddy(TextHostName);
        if (handedBody) {
            TextNote->setPlainText(textfiles::ToLf(MailBodyHandOff));
            TextHostName->setCurrentIndex(-1);
            TextHostName->setEditText(QString());
        }
    }
    // A missing or empty file leaves the fields as they are. value(n) returns an empty string past
    // the end, so a file of two lines sets the server and leaves Reply To, name and organization
    // empty.
    if (const auto lines = textfiles::readLines(settingsPath()); lines && !lines->isEmpty()) {
        if (!handedAddress && !handedBody)
            TextTo->setText(lines->value(0));
        Text1->setText(lines->value(1));
        TextReplyTo->setText(lines->value(2));
        TextName->setText(lines->value(3));
        TextOrganization->setText(lines->value(4));
    }
    // The server from the settings file wins; the handed one fills in only when that is blank.
    if (Trim(Text1->text()).isEmpty())
        Text1->setText(MailServerHandOff);
    // Emptied only after use, so that the next composer does not take over this message's address,
    // text or subject.
    MailToAddress.clear();
    MailBodyHandOff.clear();
    TextSubject->setText(MailSubjectHandOff);
    MailSubjectHandOff.clear();
    TextFrom->setText(Trim(OwnProfile.Email));
    Status->setText(QStringLiteral("Date/Time: ") + ComposerStatusDate(QDateTime::currentDateTime()));
    // Hidden while the address form is already open; shown but disabled when no hook is installed
    // to open it.
    Command2->setVisible(!AddressFormOpen);
    Command2->setEnabled(bool(OpenAddressBookModalHook));
    // The size is taken after the unneeded address controls are hidden, so the window fits what is
    // shown before it is fixed; centring needs that final size.
    adjustSize();
    m_designSize = size();
    setFixedSize(m_designSize);
    CentreOnScreen(this);
}

// Activation, including the return from a dialog, ends the busy state and moves the focus to the
// next field to fill: with a recipient and an empty subject the subject, with both the message
// text. Without a recipient the focus stays where it is, and disabled fields are passed over.
bool MessageForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        SetBusy(false);
        const bool addressee = !(TextTo->isVisible() ? TextTo->text() : TextHostName->currentText()).isEmpty();
        if (addressee) {
            if (TextSubject->text().isEmpty() && TextSubject->isEnabled())
                TextSubject->setFocus();
            else if (TextNote->isEnabled())
                TextNote->setFocus();
        }
    }
    return QDialog::event(e);
}

bool MessageForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == TextNote->viewport()) {
        if (e->type() == QEvent::MouseButtonPress)
            QTimer::singleShot(0, this, [this] {
                if (const auto w = PickWordAtCaret(TextNote))
                    PickedAddress = *w;
            });
        else if (e->type() == QEvent::MouseButtonDblClick)
            QTimer::singleShot(0, this, [] { MessageTextDoubleClick(); });
    }
    return QDialog::eventFilter(watched, e);
}

void MessageForm::closeEvent(QCloseEvent *event)
{
    // Refused while the message is being sent.
    if (m_sending) {
        event->ignore();
        return;
    }
    OriginalMessageText.clear();
    // Without a To text the earlier settings file is left untouched, so the other four fields are
    // not saved either.
    if (!Trim(TextTo->text()).isEmpty())
        textfiles::writeLines(settingsPath(), {Trim(TextTo->text()), Trim(Text1->text()), Trim(TextReplyTo->text()),
                                               Trim(TextName->text()), Trim(TextOrganization->text())});
    MessageFormOpen = false;
    event->accept();
}

void MessageForm::ComCancel_Click()
{
    // close() goes through closeEvent, which still refuses while a message is being sent.
    SetBusy(false);
    close();
}

void MessageForm::lock(bool locked)
{
    for (QWidget *w : std::initializer_list<QWidget *>{TextTo, TextHostName, ListCC, TextFrom, TextSubject, Text1, TextName, TextOrganization,
                                                       TextReplyTo, TextNote, CheckReceipt, CheckAttach, ComOkay, ComCancel})
        w->setEnabled(!locked);
    // Unlocking must not enable the address book button without a hook, so it is kept out of the
    // loop and gets its own condition.
    Command2->setEnabled(!locked && bool(OpenAddressBookModalHook));
    MenuFile->setEnabled(!locked);
    MenuEdit->setEnabled(!locked);
}

// Opens the address book with one address prefilled and takes the result back through globals. A
// fixed To address that is neither the user's own nor in AddressBook is offered; otherwise the
// combo's text is. Other events run while the book is open, so the composer may be gone on return:
// self is tested before any member is touched.
void MessageForm::Command2_Click()
{
    if (!OpenAddressBookModalHook)
        return;
    SetBusy(true);
    QPointer<MessageForm> self(this);
    bool shown = false;
    if (m_fixedTo && Trim(TextTo->text()).contains(QLatin1Char('@'))) {
        const QString a = AddressAroundAt(Trim(TextTo->text()));
        bool known = Trim(OwnProfile.Email) == a;
        for (const AddressRecord &r : AddressBook)
            known = known || Trim(r.Email) == a;
        if (a.contains(QLatin1Char('@')) && a.contains(QLatin1Char('.')) && !known) {
            AddressToAdd = a;
            AddressFormPrefill = 1;
            OpenAddressBookModalHook();
            shown = true;
        }
    }
    if (!self)
        return;
    if (!shown) {
        AddressToAdd = Trim(TextHostName->currentText());
        AddressFormPrefill = 1;
        OpenAddressBookModalHook();
        if (!self)
            return;
    }
    AddressFormPrefill = 0;
    // The book may have changed, so the lists are rebuilt. A fixed To takes over the Target from
    // the profile instead, unless the book was cancelled.
    if (!m_fixedTo)
        FillFromAddressGroup();
    else if (!AddressBookCancelled)
        TextTo->setText(Trim(OwnProfile.Target));
    SetBusy(false);
    AddressFormDone = false;
}

void MessageForm::ListCC_DblClick()
{
    QListWidgetItem *item = ListCC->currentItem();
    if (!item)
        return;
    const int i = TextHostName->findText(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        TextHostName->setCurrentIndex(i);
    for (int k = 0; k < ListCC->count(); ++k)
        if (ListCC->item(k)->isSelected()) {
            ListCC->item(k)->setSelected(false);
            break;
        }
    // NoUpdate moves the current row without touching the selection, so the remaining CC marks are
    // kept.
    ListCC->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
}

// Unticking forgets the file. Ticking asks for one through the shared dialog, whose request and
// answer both travel in the FileDialog globals, so these are set before ShowFileDialog and read
// right after it.
void MessageForm::CheckAttach_Click()
{
    if (!CheckAttach->isChecked()) {
        AttachmentPath.clear();
        return;
    }
    SetBusy(true);
    AttachmentPath.clear();
    EncodeAttachment = false;
    FileDialogMode = 20;
    FileDialogExt = QStringLiteral(".*");
    QPointer<MessageForm> self(this);
    ShowFileDialog();
    if (!self)
        return;
    SetBusy(false);
    // An empty path means no file was chosen, so the tick goes too and the box again agrees with
    // the empty AttachmentPath.
    if (FileDialogPath.isEmpty()) {
        CheckAttach->setChecked(false);
        return;
    }
    AttachmentPath = FileDialogPath;
    // For an attachment the FileDialogSelOnly flag carries the encode choice.
    EncodeAttachment = FileDialogSelOnly != 0;
}

void MessageForm::MenuEdit_Click()
{
    const bool hasText = !TextNote->toPlainText().isEmpty();
    const QMimeData *m = QApplication::clipboard()->mimeData();
    MenuEditCopy->setEnabled(TextNote->textCursor().hasSelection());
    MenuEditPaste->setEnabled(m && m->hasText());
    // Grey unless there is an original text to quote; closeEvent empties it, so it does not pass
    // to the next composer.
    MenuEditInsert->setEnabled(!OriginalMessageText.isEmpty());
    MenuEditSaveSignature->setEnabled(hasText);
    MenuEditSelectAll->setEnabled(hasText);
    MenuEditSaveText->setEnabled(hasText);
}

void MessageForm::MenuEditInsert_Click()
{
    if (OriginalMessageText.isEmpty())
        return;
    // The quote goes above what is already written. setPlainText replaces the whole document,
    // which also resets the undo history.
    TextNote->setPlainText(textfiles::ToLf(QuoteOriginal(OriginalMessageText)) + TextNote->toPlainText());
}

void MessageForm::MenuEditSaveSignature_Click()
{
    // The file holds exactly 4000 characters; it is replaced whole, so a failed write keeps the old one.
    textfiles::writeAll(signaturePath(), SignatureFileText(messageText()));
    MsgBox(QStringLiteral("Signature File Was Saved"));
}

// The question comes before the file is read, and only when there is text to lose. Cancel is the
// default button, so a hasty Enter keeps the text.
void MessageForm::MenuEditLoadSignature_Click()
{
    QPointer<MessageForm> self(this);
    if (!TextNote->toPlainText().isEmpty()) {
        const MsgResult r = MsgBox(QStringLiteral("Loading Signature File Will Cause Current Message Text To Be Lost.  Continue Anyway?"),
                                   MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("Signature File"), MsgDefault::Second);
        if (!self || r != MsgResult::OK)
            return;
    }
    // An unreadable file and an empty one both count as no signature. The file has a fixed length,
    // so blanks at its end are cut before the text is shown.
    const QString sig = textfiles::readAll(signaturePath()).value_or(QString()).left(SignatureLength);
    if (sig.isEmpty()) {
        MsgBox(QStringLiteral("No Signature File Has Yet Been Saved"));
        return;
    }
    TextNote->setPlainText(textfiles::ToLf(RTrim(sig)));
}

void MessageForm::MenuEditSaveText_Click()
{
    FileDialogMode = 12;
    FileDialogExt = QStringLiteral(".msg");
    FileDialogFolder = MailRoot();
    FileDialogHasSelection = TextNote->textCursor().hasSelection();
    QPointer<MessageForm> self(this);
    ShowFileDialog();
    if (!self || FileDialogPath.isEmpty())
        return;
    SetBusy(true);
    QString text = messageText();
    // The flag alone is not enough: if nothing is selected, the whole text is saved rather than an
    // empty file.
    if (FileDialogSelOnly != 0 && TextNote->textCursor().hasSelection())
        text = textfiles::ToCrLf(TextNote->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    textfiles::writeAll(FileDialogPath, text);
    SetBusy(false);
}

void MessageForm::MenuEditLoadText_Click()
{
    FileDialogMode = 13;
    FileDialogExt = QStringLiteral(".msg");
    FileDialogFolder = MailRoot();
    QPointer<MessageForm> self(this);
    ShowFileDialog();
    if (!self || FileDialogPath.isEmpty())
        return;
    const QString text = textfiles::readAll(FileDialogPath).value_or(QString());
    // A file that cannot be read and an empty one are treated alike: a beep, and the message stays
    // as it is.
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Here the flag chooses insertion: the text goes in at the caret, replacing a selection, and
    // the rest stays. Otherwise the whole message is replaced.
    if (FileDialogSelOnly != 0)
        TextNote->textCursor().insertText(textfiles::ToLf(text));
    else
        TextNote->setPlainText(textfiles::ToLf(text));
}

// An empty window needs no question. Cancel is the default here too, and the text goes only on an
// explicit OK in a window that still exists.
void MessageForm::MenuEditClear_Click()
{
    if (TextNote->toPlainText().isEmpty())
        return;
    QPointer<MessageForm> self(this);
    const MsgResult r = MsgBox(QStringLiteral("Clearing The Window Will Cause The Current Text To Be Lost.  Continue Anyway?"),
                               MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("Signature File"), MsgDefault::Second);
    if (self && r == MsgResult::OK)
        TextNote->clear();
}

} // namespace nox
