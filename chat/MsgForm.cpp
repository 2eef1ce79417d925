/*
 * Runs the note window, which has two faces on the same area: one for writing a note, one for
 * reading fetched notes. NoteMode, set before the window is created, picks the first face; m_mode
 * then tracks the state, 1 for a new note, 2 for reading and 3 for a reply begun while reading. A
 * reply takes its recipient and subject from the shown note and returns to reading once sent or
 * cancelled, whereas a new note closes the window. NoteRecipient carries the addressee between the
 * steps, and MsgFormOpen is 1 from loading until the window ends.
 */
#include "chat/MsgForm.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "chat/core/NameServerClient.h"
#include "chat/core/NotesCore.h"
#include "platform/core/textfiles.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "platform/windowutil.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {



// The edit box separates lines with a line feed alone; the note text is built with CR LF.
QString fromBox(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1String(CrLf));
    return text;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

MsgForm::MsgForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Leave A Note..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MenuBar = new QMenuBar(this);
    QMenu *edit = MenuBar->addMenu(QStringLiteral("&Edit"));
    MenuEditCopy = edit->addAction(QStringLiteral("&Copy Note"));
    layout->setMenuBar(MenuBar);
    auto *body = new QWidget(this);
    body->setFixedSize(TwipsToPixelsX(6240), TwipsToPixelsY(4860));
    layout->addWidget(body);

    LabelTo = plainLabel(QString(), body);
    PlaceTwips(LabelTo, 120, 120, 6000, 255);
    LabelFrom = plainLabel(QString(), body);
    PlaceTwips(LabelFrom, 120, 405, 6000, 255);
    LabelDate = plainLabel(QString(), body);
    PlaceTwips(LabelDate, 120, 690, 6000, 255);
    Label4 = plainLabel(QStringLiteral("Subject:"), body);
    PlaceTwips(Label4, 120, 1035, 840, 255);
    TextSubject = new QLineEdit(body);
    TextSubject->setMaxLength(NoteSubjectLimit);
    PlaceTwips(TextSubject, 960, 990, 5160, 315);
    Label4->setBuddy(TextSubject);
    TextNote = new QPlainTextEdit(body);
    TextNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextNote->setAccessibleName(QStringLiteral("Note"));
    PlaceTwips(TextNote, 120, 1410, 6000, 2820);
    // Lies over the compose fields and ends where TextNote does: 120 + 4110 = 1410 + 2820 = 4230
    // twips. The two faces therefore have to hide each other's widgets.
    TextMessage = new QPlainTextEdit(body);
    TextMessage->setReadOnly(true); // typed characters are ignored; selecting and copying still work
    TextMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMessage->setAccessibleName(QStringLiteral("Note shown"));
    PlaceTwips(TextMessage, 120, 120, 6000, 4110);

    ComOkay = new QPushButton(QStringLiteral("&Send"), body);
    PlaceTwips(ComOkay, 120, 4380, 1335, 375);
    ComCancel = new QPushButton(QStringLiteral("&Cancel"), body);
    PlaceTwips(ComCancel, 1575, 4380, 1335, 375);
    ComPrevious = new QPushButton(QStringLiteral("&Previous"), body);
    PlaceTwips(ComPrevious, 3330, 4380, 1335, 375);
    ComNext = new QPushButton(QStringLiteral("&Next"), body);
    PlaceTwips(ComNext, 4785, 4380, 1335, 375);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the subject
    // line would then press one of them.
    ComOkay->setAutoDefault(false);
    ComCancel->setAutoDefault(false);
    ComPrevious->setAutoDefault(false);
    ComNext->setAutoDefault(false);

    connect(ComOkay, &QPushButton::clicked, this, &MsgForm::ComOkay_Click);
    connect(ComCancel, &QPushButton::clicked, this, &MsgForm::ComCancel_Click);
    connect(ComPrevious, &QPushButton::clicked, this, &MsgForm::ComPrevious_Click);
    connect(ComNext, &QPushButton::clicked, this, &MsgForm::ComNext_Click);
    connect(MenuEditCopy, &QAction::triggered, this, &MsgForm::MenuEditCopy_Click);
    connect(TextNote, &QPlainTextEdit::textChanged, this, &MsgForm::limitNoteLength);

    // Must come last, since it shows, hides and fills the widgets created above.
    Form_Load();
}

MsgForm::~MsgForm()
{
    Form_Unload();
}

void MsgForm::Form_Load()
{
    CentreOnScreen(this);
    if (SystemBackColor > -1 && SystemForeColor > -1) {
        ApplySystemColours(TextSubject);
        ApplySystemColours(TextNote);
        ApplySystemColours(TextMessage);
    }
    MsgFormOpen = 1;
    if (NoteMode == 2) {
        m_mode = 2;
        setWindowTitle(NotesCaption(int(NotesList.size()) - 1));
        m_notes = TakeFetchedNotes();
        // m_shown counts from 1; 0 means there is no note, and showNote then empties the box.
        m_shown = m_notes.isEmpty() ? 0 : 1;
        setReadFace();
    } else {
        m_mode = 1;
        setComposeFace();
    }
}

// Reached from done() and again from the destructor. The flag lets only the first call count, so a
// window destroyed late cannot clear MsgFormOpen after a newer one has set it.
void MsgForm::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    MsgFormOpen = 0;
}

bool MsgForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QDialog::event(e);
}

// Escape, the close box and close() on the visible dialog all end up here through reject(), so
// returning early keeps the window open while a note is being sent.
void MsgForm::done(int r)
{
    if (m_sending)
        return; // the note is on its way; the request ends within its deadlines
    Form_Unload();
    QDialog::done(r);
}

// Used for new notes and replies alike. Subject and note text are left untouched, so the caller
// sets or clears them.
void MsgForm::setComposeFace()
{
    TextMessage->hide();
    ComPrevious->hide();
    ComNext->hide();
    MenuEditCopy->setEnabled(false);
    ComOkay->setText(QStringLiteral("&Send"));
    ComCancel->setText(QStringLiteral("&Cancel"));
    ComCancel->setEnabled(true);
    LabelTo->setText(QStringLiteral("To: ") + Trim(NoteRecipient));
    LabelFrom->setText(QStringLiteral("From: ") + Trim(OwnProfile.Email));
    // Fixed when writing begins and reused by send(), so the note carries the same time line the
    // user sees.
    m_timeLine = NoteTimeLine(QDateTime::currentDateTime());
    LabelDate->setText(m_timeLine);
    LabelTo->show();
    LabelFrom->show();
    LabelDate->show();
    Label4->show();
    TextSubject->show();
    TextNote->show();
}

void MsgForm::setReadFace()
{
    TextNote->hide();
    TextSubject->hide();
    Label4->hide();
    LabelTo->hide();
    LabelFrom->hide();
    LabelDate->hide();
    // The captions also serve as state: ComOkay_Click compares with "&Send" and ComCancel_Click
    // with "&Reply", so a changed caption must be changed there too.
    ComOkay->setText(QStringLiteral("&Close"));
    ComCancel->setText(QStringLiteral("&Reply"));
    TextMessage->show();
    MenuEditCopy->setEnabled(true);
    showNote(m_shown);
    ComPrevious->show();
    ComNext->show();
    setStepButtons();
}

// i counts from 1, so note 2 of 3 is m_notes.at(1). Outside that range the box is emptied and
// m_shown keeps its value.
void MsgForm::showNote(int i)
{
    if (i < 1 || i > m_notes.size()) {
        m_shownText.clear();
        TextMessage->clear();
        ComCancel->setEnabled(false); // nothing to reply to
        return;
    }
    m_shown = i;
    m_shownText = ShownNoteText(m_notes.at(i - 1), i, int(m_notes.size()));
    // Only the box gets the converted text; m_shownText stays as built, because ReplyFieldsOf
    // reads the reply's fields from it.
    TextMessage->setPlainText(textfiles::ToLf(m_shownText));
    TextMessage->moveCursor(QTextCursor::Start);
    ComCancel->setEnabled(true);
}

// At note 1 of 3 only Next is enabled; with no notes both tests fail and both buttons are off.
void MsgForm::setStepButtons()
{
    ComNext->setEnabled(m_shown < m_notes.size());
    ComPrevious->setEnabled(m_shown > 1);
}

void MsgForm::ComNext_Click()
{
    if (m_shown < m_notes.size())
        showNote(m_shown + 1);
    setStepButtons();
}

void MsgForm::ComPrevious_Click()
{
    if (m_shown > 1)
        showNote(m_shown - 1);
    setStepButtons();
}

void MsgForm::ComOkay_Click()
{
    if (ComOkay->text() == QLatin1String("&Send")) {
        send();
        return;
    }
    close();
}

void MsgForm::send()
{
    SetBusy(true);
    NoteRecipient = Trim(NoteRecipient);
    if (NoteRecipient.isEmpty()) {
        // A reply to a note that named no sender: there is nobody to send it to.
        SetBusy(false);
        Beep();
        return;
    }
    QString text = BuildNoteText(NoteRecipient, OwnProfile.Email, m_timeLine, TextSubject->text(),
                                 fromBox(TextNote->toPlainText()));
    // The window may be destroyed while the request or the message box runs, so self is tested
    // after each before a member is touched.
    QPointer<MsgForm> self(this);
    ComOkay->setEnabled(false);
    ComCancel->setEnabled(false);
    // Makes done() refuse to close, while the disabled buttons prevent a second send.
    m_sending = true;
    DirectoryRequest(text, 1);
    if (!self)
        return;
    // Has to be reset before the close() at the end, which done() would otherwise ignore.
    m_sending = false;
    ComOkay->setEnabled(true);
    ComCancel->setEnabled(true);
    // text went in as the note and is read back as the answer: empty means sent, anything else is
    // the message to show.
    if (!text.isEmpty()) {
        MsgBox(text);
        if (!self)
            return;
        SetBusy(false);
        return; // the note stays, so that the user can try again
    }
    // Cleared only after success, so the next reply starts with an empty body.
    TextNote->clear();
    SetBusy(false);
    if (m_mode == 3) {
        m_mode = 2;
        NoteMode = 2;
        setReadFace();
        return;
    }
    close();
}

void MsgForm::ComCancel_Click()
{
    if (ComCancel->text() == QLatin1String("&Reply")) {
        if (m_shown < 1)
            return;
        m_mode = 3;
        NoteMode = 3;
        const ReplyFields f = ReplyFieldsOf(m_shownText);
        // Set before setComposeFace, which writes it into the To line.
        NoteRecipient = f.recipient;
        setComposeFace();
        TextSubject->setText(f.subject);
        TextNote->setFocus(); // the body keeps what it held
        return;
    }
    // Cancel: a new note closes the window; a reply goes back to the note it answered.
    if (m_mode == 1) {
        close();
        return;
    }
    // The reply typed so far stays in TextNote and is there again when Reply is next pressed.
    m_mode = 2;
    NoteMode = 2;
    setReadFace();
}

void MsgForm::MenuEditCopy_Click()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(TextMessage->toPlainText());
}

// Cuts typed or pasted text back to NoteTextLimit. setPlainText fires textChanged again, but that
// nested call finds the text within the limit and returns at once.
void MsgForm::limitNoteLength()
{
    const QString text = TextNote->toPlainText();
    if (text.size() <= NoteTextLimit)
        return;
    QTextCursor c = TextNote->textCursor();
    // Saved as a number before the text is replaced, since setPlainText moves the cursor to the
    // start. A cursor five characters past the limit ends up exactly at it.
    const int at = qMin(c.position(), NoteTextLimit);
    TextNote->setPlainText(text.left(NoteTextLimit));
    c = TextNote->textCursor();
    c.setPosition(at);
    TextNote->setTextCursor(c);
}

} // namespace nox
