// Text formatting and the discussion menus: the NoxText format bar and the Text menu, the switch
// between plain and NoxText composing, the Edit menu (copy and paste as text and as rich text,
// fonts and colours), saving the discussion, the panes' mouse and key handlers and the splitter.
#include "chat/NoxForm.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QTimer>

#include "host/NoxCForm.h"
#include "mail/core/AddressBook.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/twips.h"
#include "shared/BrowserBridge.h"
#include "shared/Dialogs.h"
#include "shared/core/ProfileFile.h"
#include "shared/core/AddressRecord.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

const QString kStars = QStringLiteral("********************");

QString crlf()
{
    return QString::fromLatin1(CrLf);
}

// Red sits in the lowest byte, then green, then blue, and higher bits are ignored: 65535 is
// 0xFFFF, so red 255, green 255, blue 0, which is yellow.
QColor colourOf(long c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of colourOf, with alpha dropped: yellow gives 255 + 256 * 255 = 65535. The result
// runs from 0 to 16777215 for a valid colour, so it can't collide with the -1 that
// MenuEditResetColor_Click stores.
int32_t valueOf(const QColor &c)
{
    return int32_t(c.red() + 256 * (c.green() + 256 * c.blue()));
}

// An empty result means the user cancelled. The dialog runs its own event loop, so the window may
// be gone when this returns; callers hold a QPointer and test it before touching a member.
std::optional<QColor> askColour(QWidget *parent, const QColor &initial)
{
    if (NoxForm::ColorDialogHook)
        return NoxForm::ColorDialogHook(initial);
    const QColor c = QColorDialog::getColor(initial, parent);
    // QColorDialog reports a cancel as an invalid colour.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

// The platform's font dialog chooses no colour: the style keeps the one it was preset with.
std::optional<FontStyle> askFont(QWidget *parent, const FontStyle &initial, bool withEffects)
{
    if (NoxForm::FontDialogHook)
        return NoxForm::FontDialogHook(initial, withEffects);
    QFont preset(initial.FontName);
    // Qt accepts only a point size above zero, so a style without one keeps the default size of
    // the font.
    if (initial.FontSize > 0)
        preset.setPointSizeF(initial.FontSize);
    preset.setBold(initial.Bold != 0);
    preset.setItalic(initial.Italic != 0);
    preset.setUnderline(initial.Underline != 0);
    preset.setStrikeOut(initial.Strikethru != 0);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, preset, parent);
    if (!ok)
        return std::nullopt;
    // Starting from the given style carries over the fields the dialog can't set, such as Color
    // and Alignment.
    FontStyle out = initial;
    out.FontName = f.family();
    // pointSizeF gives -1 for a font sized in pixels; the size passed in is kept then.
    out.FontSize = float(f.pointSizeF() > 0 ? f.pointSizeF() : initial.FontSize);
    // The style flags are integers with -1 for on and 0 for off, so test them against 0 and not
    // against 1.
    out.Bold = f.bold() ? -1 : 0;
    out.Italic = f.italic() ? -1 : 0;
    out.Underline = f.underline() ? -1 : 0;
    out.Strikethru = f.strikeOut() ? -1 : 0;
    return out;
}

bool addressInBook(const QString &address)
{
    // Without this test an empty address would match a record whose e-mail field is blank.
    if (address.isEmpty())
        return false;
    // Reads groups 0 to 5 and stops at the first match. Only the stored address is trimmed, and
    // the comparison is case sensitive.
    for (int g = 0; g <= 5; ++g)
        for (const AddressRecord &a : ReadAddressGroup(g))
            if (Trim(a.Email) == address)
                return true;
    return false;
}

void setBase(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    // The palette is copied, changed in one role and set back, so the widget's other colours stay
    // as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

void setTextColour(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QString selectedPlain(const QPlainTextEdit *pane)
{
    // selectedText marks breaks with Unicode paragraph and line separators instead of newlines.
    // Both become CR LF, so the copied text keeps its lines in other programs.
    QString t = pane->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, crlf());
    t.replace(QChar::LineSeparator, crlf());
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Format bar

void NoxForm::Command7_Click(int index)
{
    // The index picks the action: 0 to 2 toggle a style, 3 and 4 change the size, 5 sets the
    // colour, 6 switches NoxText, 7 opens the font dialog and 8 to 10 align. An unknown index only
    // moves the focus to the input.
    if (chatGone())
        return;
    // Cases 5 and 7 open a dialog, during which the window can be destroyed; this pointer turns
    // null then.
    QPointer<NoxForm> self(this);
    RichTextBox *pane = TextToSend;
    switch (index) {
    case 0: {
        const auto on = pane->SelBold();
        // The pane may give no value for the style. That counts as off, so the click turns bold on
        // for the whole selection; italic and underline follow the same rule.
        pane->setSelBold(!(on && *on));
        break;
    }
    case 1: {
        const auto on = pane->SelItalic();
        pane->setSelItalic(!(on && *on));
        break;
    }
    case 2: {
        const auto on = pane->SelUnderline();
        pane->setSelUnderline(!(on && *on));
        break;
    }
    case 3: {
        const auto size = pane->SelFontSize();
        // The new size must stay above 5: 8 becomes 6, while 7 would become 5 and is left alone.
        // Nothing happens when the pane reports no size.
        if (size && *size - 2 > 5)
            pane->setSelFontSize(*size - 2);
        break;
    }
    case 4: {
        const auto size = pane->SelFontSize();
        // The new size must stay below 73: 70 becomes 72, while 71 would become 73 and is left
        // alone.
        if (size && *size + 2 < 73)
            pane->setSelFontSize(*size + 2);
        break;
    }
    case 5: {
        const QColor initial = pane->SelColor().value_or(colourOf(NoxTextFont.Color));
        const auto chosen = askColour(this, initial);
        if (!self || self->chatGone())
            return;
        if (chosen)
            pane->setSelColor(*chosen);
        break;
    }
    case 6:
        if (NoxTextOn) {
            // Flushed before the cursor goes to the end, so that anything this adds stands ahead
            // of the line break.
            flushDiscussion();
            TextReceive->moveCursor(QTextCursor::End);
            TextReceive->setSelText(crlf());
            NoxTextOn = 0;
            MenuText->menuAction()->setEnabled(false);
            Command7[6]->setChecked(false);
            // Button 6 stays visible because it is the way back into NoxText.
            for (int i = 0; i < int(Command7.size()); ++i)
                if (i != 6)
                    Command7[i]->hide();
            // Switching in either direction empties the input, so a message not yet sent is
            // dropped.
            pane->setText(QString());
            ResetComposeFont(true);
            // The stored alignment is forced into 0 to 2 before the cast, so a stray 5 becomes 2
            // and a -1 becomes 0.
            pane->setSelAlignment(RichAlignment(std::clamp<int>(PlainTextFont.Alignment, 0, 2)));
            DiscussionFont = PlainTextFont;
        } else {
            // The reminder goes into the discussion only the first time NoxText is switched on;
            // later switches find the flag set.
            if (!NoxTextNoticeShown) {
                AppendDiscussion(crlf() + kStars + crlf()
                                 + QStringLiteral("NoxTalk: A Reminder... Users who do not have the Windows95 version of "
                                                  "NoxTalk will not be able to see or relay messages that use NoxText. Be "
                                                  "sure to turn NoxText off when these users connect, or when you connect "
                                                  "to them.")
                                 + crlf() + kStars + crlf());
                NoxTextNoticeShown = true;
            }
            MenuText->menuAction()->setEnabled(true);
            NoxTextOn = -1;
            Command7[6]->setChecked(true);
            for (int i = 0; i < int(Command7.size()); ++i)
                if (i != 6)
                    Command7[i]->show();
            pane->setText(QString());
            ResetComposeFont(true);
            pane->setSelAlignment(RichAlignment::Left);
        }
        break;
    case 7: {
        // Taken before the dialog opens. With an empty input the choice also becomes the new
        // NoxTextFont; with text present it formats only the pane and leaves the colour alone.
        const bool empty = pane->Text().isEmpty();
        FontStyle initial = NoxTextFont;
        // The dialog opens on the style at the cursor. Where the pane gives no value, font and
        // size fall back to NoxTextFont and the style flags to off.
        initial.FontName = pane->SelFontName().value_or(NoxTextFont.FontName);
        initial.FontSize = float(pane->SelFontSize().value_or(NoxTextFont.FontSize));
        initial.Bold = pane->SelBold().value_or(false) ? -1 : 0;
        initial.Italic = pane->SelItalic().value_or(false) ? -1 : 0;
        initial.Underline = pane->SelUnderline().value_or(false) ? -1 : 0;
        initial.Strikethru = pane->SelStrikeThru().value_or(false) ? -1 : 0;
        if (empty)
            initial.Color = valueOf(pane->SelColor().value_or(colourOf(NoxTextFont.Color)));
        const auto chosen = askFont(this, initial, empty);
        if (!self || self->chatGone())
            return;
        if (chosen) {
            if (!chosen->FontName.isEmpty())
                pane->setSelFontName(chosen->FontName);
            if (chosen->FontSize > 0)
                pane->setSelFontSize(chosen->FontSize);
            pane->setSelBold(chosen->Bold != 0);
            pane->setSelItalic(chosen->Italic != 0);
            pane->setSelUnderline(chosen->Underline != 0);
            pane->setSelStrikeThru(chosen->Strikethru != 0);
            if (empty) {
                pane->setSelColor(colourOf(chosen->Color));
                // The font dialog offers no alignment, so the old one is put back after the whole
                // style is overwritten.
                const int16_t alignment = NoxTextFont.Alignment;
                NoxTextFont = *chosen;
                NoxTextFont.Alignment = alignment;
            }
        }
        break;
    }
    case 8:
        pane->setSelAlignment(RichAlignment::Left);
        break;
    case 9:
        pane->setSelAlignment(RichAlignment::Center);
        break;
    case 10:
        pane->setSelAlignment(RichAlignment::Right);
        break;
    default:
        break;
    }
    // Clicking the bar takes the user out of the input, so focus returns there. The early returns
    // above skip this because the chat is gone.
    FocusChatInput();
}

// ---------------------------------------------------------------------------------------------
// Edit menu

void NoxForm::MenuFileEdit_Click()
{
    // Each item is set afresh from the present selections, clipboard and mode. The account item
    // starts enabled and is disabled below when the list holds more than one user.
    MenuEditAccount->setEnabled(true);
    const bool statusSelected = TextSystem->textCursor().hasSelection();
    const bool anySelected = TextReceive->SelLength() > 0 || statusSelected || TextToSend->SelLength() > 0;
    MenuEditCopy->setEnabled(anySelected);
    // Rich text needs NoxText on and no selection in the status pane, which is a plain text widget
    // and has no RTF to give.
    MenuEditCRTF->setEnabled(anySelected && !statusSelected && NoxTextOn);
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    MenuEditPaste->setEnabled(clip && clip->hasText());
    MenuEditFont->setEnabled(NoxTextOn && TextReceive->SelLength() == 0);
    MenuEditAll->setEnabled(!TextReceive->Text().isEmpty());
    if (ListUsers->count() > 1)
        MenuEditAccount->setEnabled(false);
    MenuEditPRTF->setEnabled(true);
}

void NoxForm::MenuEditCopy_Click()
{
    QClipboard *clip = QApplication::clipboard();
    // Cleared before a selection is looked for, so a call with nothing selected leaves the
    // clipboard empty.
    clip->clear();
    // The first pane with a selection wins, in the order discussion, status, input. Its selection
    // is dropped after copying, so a second copy reaches the next pane that has one.
    if (TextReceive->SelLength() > 0) {
        clip->setText(TextReceive->SelText());
        TextReceive->setSelLength(0);
    } else if (TextSystem->textCursor().hasSelection()) {
        clip->setText(selectedPlain(TextSystem));
        // textCursor returns a copy; clearing its selection shows only once the cursor is set
        // back.
        QTextCursor c = TextSystem->textCursor();
        c.clearSelection();
        TextSystem->setTextCursor(c);
    } else if (TextToSend->SelLength() > 0) {
        clip->setText(TextToSend->SelText());
        TextToSend->setSelLength(0);
    }
}

void NoxForm::MenuEditCRTF_Click()
{
    QClipboard *clip = QApplication::clipboard();
    clip->clear();
    RichTextBox *pane = TextReceive->SelLength() > 0 ? TextReceive : TextToSend;
    // The RTF source goes on the clipboard as ordinary text. MenuEditPRTF_Click reads it back the
    // same way, so the two must change together.
    clip->setText(pane->SelRTF());
    pane->setSelLength(0);
}

void NoxForm::MenuEditPaste_Click()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    if (clip && clip->hasText())
        TextToSend->setSelText(clip->text());
}

void NoxForm::MenuEditPRTF_Click()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    // The clipboard's text is taken as RTF source, the form MenuEditCRTF_Click writes.
    if (clip && clip->hasText())
        TextToSend->setSelRTF(clip->text());
}

void NoxForm::MenuEditAll_Click()
{
    // Flushed first, so that text added by it falls inside the selection.
    flushDiscussion();
    TextReceive->selectAll();
    TextReceive->setFocus();
}

void NoxForm::MenuEditClear_Click()
{
    // The old value is restored instead of false, so a caller that already suppresses events stays
    // suppressed. While it is set, TextReceive_Change returns at once and clearing the pane
    // doesn't switch on the room strip's lights.
    const bool was = SuppressEvents;
    SuppressEvents = true;
    TextReceive->setText(QString());
    SuppressEvents = was;
    ApplyReceiveFont();
}

void NoxForm::MenuEditFont_Click()
{
    QPointer<NoxForm> self(this);
    const auto chosen = askFont(this, DiscussionFont, false);
    if (!self || self->chatGone() || !chosen)
        return;
    // The alignment is kept apart because the dialog has no say in it.
    const int16_t alignment = DiscussionFont.Alignment;
    DiscussionFont = *chosen;
    DiscussionFont.Alignment = alignment;
    ApplyReceiveFont();
}

void NoxForm::applyPaneColours(const QColor *back, const QColor *fore)
{
    // A null back or fore leaves that half unchanged, so each menu command can set just one. The
    // host window may not exist, hence the tests below.
    NoxCForm *host = HostWindow();
    if (back) {
        for (QWidget *w : {static_cast<QWidget *>(TextToSend), static_cast<QWidget *>(TextReceive),
                           static_cast<QWidget *>(ListUsers), static_cast<QWidget *>(TextSystem)})
            setBase(w, *back);
        if (host)
            setBase(host->TextWindow, *back);
    }
    if (fore) {
        setTextColour(ListUsers, *fore);
        setTextColour(TextSystem, *fore);
        if (host)
            setTextColour(host->TextWindow, *fore);
        // Remembered as well as shown, since MenuEditForeColor_Click opens its dialog on this
        // colour.
        DiscussionFont.Color = valueOf(*fore);
        // The rich panes take their colour as character formatting, unlike the list and the status
        // pane, which take it from the palette.
        TextReceive->setSelColor(*fore);
        TextToSend->setSelColor(*fore);
    }
}

void NoxForm::MenuEditFixed_Click()
{
    QPointer<NoxForm> self(this);
    const auto chosen = askColour(this, TextToSend->palette().color(QPalette::Base));
    if (!self || self->chatGone() || !chosen)
        return;
    applyPaneColours(&*chosen, nullptr);
    SystemBackColor = valueOf(*chosen);
}

void NoxForm::MenuEditForeColor_Click()
{
    QPointer<NoxForm> self(this);
    const auto chosen = askColour(this, colourOf(DiscussionFont.Color));
    if (!self || self->chatGone() || !chosen)
        return;
    applyPaneColours(nullptr, &*chosen);
    SystemForeColor = valueOf(*chosen);
}

void NoxForm::MenuEditResetColor_Click()
{
    // -1 stands for no colour of the user's own; valueOf never yields it for a valid colour.
    SystemBackColor = -1;
    SystemForeColor = -1;
    const QColor black(0, 0, 0);
    applyPaneColours(&black, nullptr);
    const QColor yellow(255, 255, 0);
    // The default text colours differ by pane, yellow for users and discussion and cyan for
    // status, so they are set one by one instead of through applyPaneColours, which takes a single
    // text colour.
    setTextColour(ListUsers, yellow);
    DiscussionFont.Color = valueOf(yellow);
    TextReceive->setSelColor(yellow);
    setTextColour(TextSystem, QColor(0, 255, 255));
}

// ---------------------------------------------------------------------------------------------
// Saving the discussion

void NoxForm::MenuFileSave_Click()
{
    saveDiscussion(QStringLiteral(".txt"));
}

void NoxForm::MenuFileRTF_Click()
{
    saveDiscussion(QStringLiteral(".rtf"));
}

void NoxForm::saveDiscussion(const QString &ext)
{
    if (chatGone())
        return;
    QPointer<NoxForm> self(this);
    SetBusy(true);
    // Noted before the dialog runs, because it decides the dialog's mode, 3 with a selection and 2
    // without, and later whether saving only the selection is allowed.
    const bool selection = TextReceive->SelLength() > 0;
    // The dialog works through shared variables: these must be set before ShowFileDialog, and
    // FileDialogPath and FileDialogSelOnly are read after it.
    FileDialogExt = ext;
    FileDialogMode = selection ? 3 : 2;
    FileDialogSelOnly = 0;
    FileDialogHasSelection = selection;
    ShowFileDialog();
    if (!self || self->chatGone())
        return;
    const QString path = Trim(FileDialogPath);
    if (path.isEmpty()) {
        SetBusy(false);
        return;
    }

    QFile existing(path);
    // Opening for append tests that the path can be written without cutting off an existing file.
    // A missing file is created with length 0, so it passes the size test below and no question is
    // asked.
    if (!existing.open(QIODevice::Append)) {
        SetBusy(false);
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Save ") + path + QStringLiteral(" - ") + existing.errorString() + crlf());
        return;
    }
    const qint64 length = existing.size();
    existing.close();
    if (length > 0) {
        // The busy state is lifted while the question waits for the user and set again once he
        // agrees.
        SetBusy(false);
        // The second button, Cancel, is the default, so pressing Enter by habit doesn't overwrite
        // the file.
        const MsgResult answer = MsgBox(path.toUpper() + QStringLiteral(" already exists.  Overwrite it?"),
                                        MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("File Exists"),
                                        MsgDefault::Second);
        if (!self || self->chatGone() || answer != MsgResult::OK)
            return;
    }

    SetBusy(true);
    const bool selOnly = FileDialogSelOnly != 0 && selection;
    QString content;
    if (ext == QLatin1String(".rtf"))
        content = selOnly ? TextReceive->SelRTF() : TextReceive->TextRTF();
    else
        content = selOnly ? TextReceive->SelText() : TextReceive->Text();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old contents. A write error also makes commit return false, which is why the
    // result of write isn't tested.
    QSaveFile out(path);
    bool written = out.open(QIODevice::WriteOnly);
    if (written) {
        out.write(toAnsi(content));
        written = out.commit();
    }
    SetBusy(false);
    if (!written)
        ShowStatus(QStringLiteral("NoxTalk: Couldn't Save ") + path + QStringLiteral(" - ") + out.errorString() + crlf());
}

// ---------------------------------------------------------------------------------------------
// Pane handlers

void NoxForm::pickAddressFrom(QWidget *pane, const QPoint &pos)
{
    // The position must be in viewport coordinates, as cursorForPosition expects. The two casts
    // cover rich and plain panes; another kind of widget is ignored.
    QTextEdit *edit = qobject_cast<QTextEdit *>(pane);
    QPlainTextEdit *plain = qobject_cast<QPlainTextEdit *>(pane);
    if (edit)
        PickAddressInBox(edit->document()->toPlainText(), edit->cursorForPosition(pos).position());
    else if (plain)
        PickAddressInBox(plain->document()->toPlainText(), plain->cursorForPosition(pos).position());
}

void NoxForm::TextReceive_MouseDown()
{
    // Flushed before the text and the cursor position are read, so that both describe the same
    // document.
    flushDiscussion();
    PickAddressInBox(TextReceive->document()->toPlainText(), TextReceive->textCursor().position());
}

void NoxForm::TextSystem_MouseDown()
{
    PickAddressInBox(TextSystem->document()->toPlainText(), TextSystem->textCursor().position());
}

void NoxForm::TextToSend_MouseDown()
{
    PickAddressInBox(TextToSend->document()->toPlainText(), TextToSend->textCursor().position());
}

// A double click on a web address opens it; on a known user's address it calls that user, which
// only the own host can do (on another user's host the connect button would hang up instead).
void NoxForm::callPickedAddress(bool urlTest)
{
    if (chatGone())
        return;
    const QString lower = PickedAddress.toLower();
    if (urlTest && (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))) {
        OpenUrlInExternalBrowser(PickedAddress);
        return;
    }
    const bool known = EnsureAddressKnownHook ? EnsureAddressKnownHook() : addressInBook(PickedAddress);
    if (!known)
        return;
    if (!onOwnHost()) {
        QApplication::beep();
        return;
    }
    OwnProfile.Target = PickedAddress;
    PublishOwnProfile();
    ComConnect_Click();
}

void NoxForm::TextReceive_DblClick()
{
    callPickedAddress(true);
}

void NoxForm::TextToSend_DblClick()
{
    callPickedAddress(true);
}

void NoxForm::TextSystem_DblClick()
{
    // False skips the web address test, so a double click in the status pane can only call a known
    // user.
    callPickedAddress(false);
}

void NoxForm::TextReceive_KeyPress(int &keyAscii)
{
    keyAscii = 0; // the pane is not typed into
}

void NoxForm::TextSystem_KeyPress(int &keyAscii)
{
    // Zero tells chatEventFilter to swallow the key.
    keyAscii = 0;
}

void NoxForm::TextSystem_Change()
{
    const QString text = TextSystem->toPlainText();
    // Puts the cursor two characters before the trimmed length, so that the newest status text
    // scrolls into view: 20 characters give 18. A single character would give -1 and is raised to
    // 0.
    const int at = std::clamp(int(Trim(text).size()) - 2, 0, int(text.size()));
    QTextCursor c = TextSystem->textCursor();
    // Moving the cursor would drop a selection the user is making, so the pane doesn't scroll
    // while one exists.
    if (c.hasSelection())
        return;
    c.setPosition(at);
    TextSystem->setTextCursor(c);
    TextSystem->ensureCursorVisible();
}

void NoxForm::TextReceive_Change()
{
    if (SuppressEvents)
        return;
    // New discussion text switches the lights on; TextToSend_GotFocus switches them off again when
    // the user returns to the input.
    if (RoomStripOpen && RoomStripLightsHook)
        RoomStripLightsHook(true);
}

void NoxForm::TextToSend_GotFocus()
{
    if (RoomStripOpen && RoomStripLightsHook)
        RoomStripLightsHook(false);
}

void NoxForm::LabelSize_MouseDown()
{
    SplitterDragging = true;
}

void NoxForm::LabelSize_MouseUp()
{
    SplitterDragging = false;
}

// ---------------------------------------------------------------------------------------------
// Event routing for the panes, the splitter and the window's keys

void NoxForm::installChatFilters()
{
    // Panes are watched together with their viewports because keys and focus reach the widget
    // while mouse events reach the viewport. The filter object must exist before this runs.
    for (QObject *o : {static_cast<QObject *>(TextToSend), static_cast<QObject *>(TextToSend->viewport()),
                       static_cast<QObject *>(TextReceive), static_cast<QObject *>(TextReceive->viewport()),
                       static_cast<QObject *>(TextSystem), static_cast<QObject *>(TextSystem->viewport()),
                       static_cast<QObject *>(LabelSize), static_cast<QObject *>(ListUsers)})
        o->installEventFilter(m_chatFilter);
    connect(TextReceive, &QTextEdit::textChanged, this, [this] { TextReceive_Change(); });
    connect(TextSystem, &QPlainTextEdit::textChanged, this, [this] { TextSystem_Change(); });
    Command7[6]->setCheckable(true);
    // Brings the button, the menu and the format bar in line with the stored mode, without the
    // clearing and the reminder that a click on button 6 brings.
    Command7[6]->setChecked(NoxTextOn != 0);
    MenuText->menuAction()->setEnabled(NoxTextOn != 0);
    for (int i = 0; i < int(Command7.size()); ++i)
        if (i != 6)
            Command7[i]->setVisible(NoxTextOn != 0);
}

bool NoxForm::chatEventFilter(QObject *watched, QEvent *event)
{
    const bool send = watched == TextToSend || watched == TextToSend->viewport();
    const bool receive = watched == TextReceive || watched == TextReceive->viewport();
    const bool status = watched == TextSystem || watched == TextSystem->viewport();

    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        int ch = 0;
        // Enter becomes 13 and Ctrl+Enter 10; other keys give their first character, and keys
        // without text, such as the arrows, stay 0.
        if (enter)
            ch = (ke->modifiers() & Qt::ControlModifier) ? 10 : 13;
        else if (!ke->text().isEmpty())
            ch = ke->text().at(0).unicode();
        // The window sees the key first (NoxText mode takes Ctrl+Enter wherever it is typed).
        if (ch == 10) {
            int k = ch;
            Form_KeyPress(k);
            if (k == 0)
                return true;
        }
        if (send) {
            // In the input only Enter goes through the handler, which swallows it by setting ch to
            // 0. Other keys pass on to the pane as normal typing.
            if (enter) {
                TextToSend_KeyPress(ch);
                return ch == 0;
            }
            return false;
        }
        if (receive || status) {
            // These keys change text without counting as typed characters, so they are listed to
            // keep the discussion and status panes read-only.
            const bool editing = ke->matches(QKeySequence::Delete) || ke->matches(QKeySequence::Cut)
                || ke->matches(QKeySequence::Paste) || ke->matches(QKeySequence::Undo)
                || ke->matches(QKeySequence::Redo) || ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete;
            // Keys held with Ctrl, Alt or Meta don't count as typing, so shortcuts such as copy
            // still work in the read-only panes.
            const bool typed = ch != 0 && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (typed || enter || editing) {
                int k = ch;
                if (receive)
                    TextReceive_KeyPress(k);
                else
                    TextSystem_KeyPress(k);
                return k == 0 || editing;
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (watched == LabelSize) {
            if (me->button() == Qt::LeftButton)
                LabelSize_MouseDown();
            // Passed on so that the label still receives the press and keeps hold of the mouse for
            // the drag.
            return false;
        }
        QWidget *pane = send ? static_cast<QWidget *>(TextToSend)
                             : receive ? static_cast<QWidget *>(TextReceive)
                                       : status ? static_cast<QWidget *>(TextSystem) : nullptr;
        if (pane && watched != pane) // the viewport gets the mouse
            pickAddressFrom(pane, me->position().toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (watched == LabelSize && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The label holds the mouse while it is dragged: its release over a pane is the drop.
            const QPoint windowPos = LabelSize->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint());
            // childAt may return a pane's viewport instead of the pane, hence the ancestor tests.
            QWidget *under = childAt(windowPos);
            if (under && (under == TextReceive || TextReceive->isAncestorOf(under)))
                TextReceive_DragDrop(windowPos);
            else if (under && (under == TextToSend || TextToSend->isAncestorOf(under)))
                TextToSend_DragDrop(windowPos);
            // Cleared after the drop, so SplitterDragging is still true while the drop handlers
            // run.
            LabelSize_MouseUp();
        }
        return false;
    case QEvent::MouseButtonDblClick: {
        if (watched == LabelSize)
            return false;
        QWidget *pane = send ? static_cast<QWidget *>(TextToSend)
                             : receive ? static_cast<QWidget *>(TextReceive)
                                       : status ? static_cast<QWidget *>(TextSystem) : nullptr;
        // Only the viewport's double click counts; its position is the one pickAddressFrom needs.
        if (!pane || watched == pane)
            return false;
        // Picked now, because the event and its position no longer exist when the timer fires.
        pickAddressFrom(pane, static_cast<QMouseEvent *>(event)->position().toPoint());
        // The handler may wait (a call); it runs once the mouse event is done.
        QPointer<NoxForm> self(this);
        // The pane is stored as a number, since the lambda runs after this call and its local
        // flags have ended.
        const int which = send ? 0 : receive ? 1 : 2;
        QTimer::singleShot(0, this, [self, which] {
            if (!self)
                return;
            if (which == 0)
                self->TextToSend_DblClick();
            else if (which == 1)
                self->TextReceive_DblClick();
            else
                self->TextSystem_DblClick();
        });
        return false;
    }
    case QEvent::FocusIn:
        if (watched == TextToSend)
            TextToSend_GotFocus();
        return false;
    default:
        return false;
    }
}

} // namespace nox
