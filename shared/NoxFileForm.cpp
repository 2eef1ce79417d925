#include "shared/NoxFileForm.h"

#include "platform/windowutil.h"

#include "shared/SystemColours.h"

#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/richtext.h"
#include "platform/twips.h"
#include "shared/ContextHelp.h"
#include "shared/Dialogs.h"
#include "shared/core/Globals.h"
#include "shared/core/ShorthandTable.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace nox {
namespace {

// Three characters long; the offsets in List1_Click (p + 3) and ComAccept_Click (bar - 2) depend
// on this length and on the blank before the bar.
const QString Separator = QStringLiteral(" | ");

// The list shows a line on one row; the item keeps the full text.
QString oneRow(QString line)
{
    // The pair goes first, so that a CR LF becomes one blank and not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

QPushButton *makeButton(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false); // Enter in a box must not press a button
    b->setDefault(false);
    return b;
}

} // namespace

// Any NoxFileFormMode other than 1 is treated as 0. The mode is copied here, so a later change of
// the global does not affect an open form.
NoxFileForm::NoxFileForm(QWidget *parent) : QDialog(parent), m_mode(NoxFileFormMode == 1 ? 1 : 0)
{
    setObjectName(QStringLiteral("NoxFileForm"));
    setModal(true);

    Command1 = makeButton(QStringLiteral("&Help"), this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    for (QLabel *l : {Label1, Label2, Label3})
        l->setTextFormat(Qt::PlainText);
    TextViewerFile = new QLineEdit(this);
    TextViewerFile->setObjectName(QStringLiteral("TextViewerFile"));
    TextExtensions = new QLineEdit(this);
    TextExtensions->setObjectName(QStringLiteral("TextExtensions"));
    Text1 = new RichTextBox(this);
    // Each caption names its box for a screen reader.
    Label1->setBuddy(TextViewerFile);
    Label2->setBuddy(TextExtensions);
    Label3->setBuddy(Text1);
    Text1->setObjectName(QStringLiteral("Text1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    ComBrowse = makeButton(QStringLiteral("Br&owse"), this);
    ComAccept = makeButton(QStringLiteral("Add/Acce&pt"), this);
    ComDelete = makeButton(QStringLiteral("&Delete"), this);
    ComClose = makeButton(QStringLiteral("Clos&e"), this);

    // The position of a caption is the index Command7_Click switches on, so a new button must not
    // be put in between without renumbering the cases. Index 6 has no case there and is kept
    // hidden by Form_Load.
    const QStringList captions = {QStringLiteral("&B"), QStringLiteral("&I"), QStringLiteral("&U"),
                                  QStringLiteral("&<"), QStringLiteral("&>"), QStringLiteral("&#"),
                                  QStringLiteral("NoxText"), QStringLiteral("&F"), QStringLiteral("&L"),
                                  QStringLiteral("&C"), QStringLiteral("&R")};
    auto *formatBar = new QHBoxLayout;
    formatBar->setSpacing(2);
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton *b = makeButton(captions[i], this);
        b->setObjectName(QStringLiteral("Command7_%1").arg(i));
        b->setFocusPolicy(Qt::NoFocus); // the selection of Text1 stays put while the bar is used
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 14);
        connect(b, &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
        Command7.append(b);
        formatBar->addWidget(b);
    }
    formatBar->addStretch();

    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(TextViewerFile);
    left->addWidget(Label2);
    left->addWidget(TextExtensions);
    left->addWidget(Label3);
    left->addLayout(formatBar);
    left->addWidget(Text1, 2);
    left->addSpacing(5);
    left->addWidget(List1, 3);

    auto *right = new QVBoxLayout;
    right->addWidget(ComBrowse);
    right->addWidget(ComAccept);
    right->addWidget(ComDelete);
    right->addStretch();
    right->addWidget(Command1);
    right->addWidget(ComClose);

    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    connect(Command1, &QPushButton::clicked, this, &NoxFileForm::Command1_Click);
    connect(ComBrowse, &QPushButton::clicked, this, &NoxFileForm::ComBrowse_Click);
    connect(ComAccept, &QPushButton::clicked, this, &NoxFileForm::ComAccept_Click);
    connect(ComDelete, &QPushButton::clicked, this, &NoxFileForm::ComDelete_Click);
    connect(ComClose, &QPushButton::clicked, this, &NoxFileForm::ComClose_Click);
    // Both signals are needed: currentRowChanged covers the keyboard, while itemClicked reloads
    // the boxes when the user clicks the row that is already current. A click on another row may
    // run List1_Click twice, which does no harm because it just copies the line into the boxes.
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            List1_Click();
    });

    // Cancel in the colour dialog comes back as an invalid colour and is turned into nullopt here,
    // so that Command7_Click leaves the text unchanged.
    pickColor = [this](const QColor &initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this, QString());
        if (!c.isValid())
            return std::nullopt;
        return c;
    };
    pickFont = [this](const QFont &initial) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, this, QString());
        if (!ok)
            return std::nullopt;
        return f;
    };

    // The size is set before Form_Load, which centres the form by it. Form_Load comes last because
    // it uses all the widgets built above.
    resize(520, m_mode == 1 ? 440 : 320);
    Form_Load();
}

void NoxFileForm::Form_Load()
{
    // Centre on the screen.
    CentreOnScreen(this);

    if (SystemBackColor != -1 || SystemForeColor != -1) {
        for (QWidget *w : std::initializer_list<QWidget *>{TextViewerFile, TextExtensions, Text1, List1}) {
            QPalette p = w->palette();
            if (SystemBackColor != -1)
                p.setColor(QPalette::Base, ColorFromNumber(SystemBackColor));
            if (SystemForeColor != -1 && w != Text1)
                p.setColor(QPalette::Text, ColorFromNumber(SystemForeColor));
            w->setPalette(p);
        }
        if (SystemForeColor != -1)
            Text1->setSelColor(ColorFromNumber(SystemForeColor));
    }

    if (m_mode == 0) {
        setWindowTitle(QStringLiteral("NoxFile Viewers"));
        // "&&" shows one "&": the caption is its text box's buddy, so a single "&" marks a mnemonic.
        Label1->setText(QStringLiteral("Path && File Name Of Viewer:"));
        Label2->setText(QStringLiteral("Extensions For This Viewer (ie: .WAV .TXT...):"));
        if (ViewerCount == 0) {
            addLine(DefaultViewerLine());
        } else {
            for (int i = 0; i < ViewerCount && i < ViewerTable.size(); ++i)
                addLine(Trim(ViewerTable[i].Entry));
        }
        Label3->hide();
        Text1->hide();
        for (QPushButton *b : Command7)
            b->hide();
    } else {
        setWindowTitle(QStringLiteral("NoxText Shorthand Dictionary"));
        Label1->setText(QStringLiteral("Shorthand Expression:"));
        Label3->setText(QStringLiteral("Text To Print When Detected:"));
        if (ShorthandCount == 0) {
            addLine(DefaultShorthandEntry());
        } else {
            for (int i = 0; i < ShorthandCount && i < ShorthandTable.size(); ++i)
                addLine(Trim(ShorthandTable[i].Text));
        }
        Label2->hide();
        TextExtensions->hide();
        ComBrowse->hide();
        Text1->show();
        updateTextMargin();
        Text1->setSelIndent(100);
        Text1->setSelColor(QBColor(14));
        for (int i = 0; i < Command7.size(); ++i)
            Command7[i]->setVisible(i != 6);
    }
}

// The viewport may get its real width only when the form is laid out for showing, so the margin
// set in Form_Load is worked out again here.
void NoxFileForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    updateTextMargin();
    Form_Activate();
}

void NoxFileForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    updateTextMargin();
}

// Keeps the right margin 300 twips inside the visible width, but at least 300. A viewport of 6000
// twips gives 5700; one of 500 gives 300 and not 200. Must be called whenever the width of Text1
// changes.
void NoxFileForm::updateTextMargin()
{
    if (m_mode == 1)
        Text1->setRightMargin(std::max(300, PixelsToTwipsX(Text1->viewport()->width()) - 300));
}

// The base class handles the event first; Form_Activate then runs on top of it when the window
// becomes active, without changing the returned result.
bool NoxFileForm::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

// Runs on showing and on each activation. Focus moves to the key box just when that is empty, so a
// user who comes back to a half-filled form keeps the place.
void NoxFileForm::Form_Activate()
{
    SetBusy(false);
    if (TextViewerFile->text().isEmpty())
        TextViewerFile->setFocus();
}

QStringList NoxFileForm::lines() const
{
    QStringList out;
    for (int i = 0; i < List1->count(); ++i)
        out.append(List1->item(i)->data(Qt::UserRole).toString());
    return out;
}

void NoxFileForm::addLine(const QString &line)
{
    auto *item = new QListWidgetItem(oneRow(line));
    item->setData(Qt::UserRole, line);
    List1->addItem(item);
}

// Leaves the list and its selection alone. The focus goes back to the key box, ready for the next
// entry.
void NoxFileForm::clearBoxes()
{
    Text1->setText(QString());
    TextViewerFile->clear();
    TextExtensions->clear();
    TextViewerFile->setFocus();
}

// Copies the current line into the boxes. InStr counts from 1 and gives 0 when there is no
// separator; such a line leaves the boxes as they were. For "/bin/play | .wav .txt" p is 10: Left
// takes 9 characters, "/bin/play", and Mid starts at 13 with ".wav .txt".
void NoxFileForm::List1_Click()
{
    const QListWidgetItem *item = List1->currentItem();
    if (!item)
        return;
    const QString line = item->data(Qt::UserRole).toString();
    const int p = InStr(line, Separator);
    if (p == 0)
        return;
    TextViewerFile->setText(Left(line, p - 1));
    if (m_mode == 0) {
        TextExtensions->setText(Mid(line, p + 3));
    } else {
        Text1->setText(QString());
        Text1->setTextRTF(ShorthandRichText(line));
    }
}

// Adds the boxes as a new line, or replaces the line with the same key. An empty field ends the
// method silently and a refused value with a message; in both cases list and boxes stay as they
// are, so the user can correct the entry. All checks must come before the first change to the
// list.
void NoxFileForm::ComAccept_Click()
{
    const QString key = Trim(TextViewerFile->text());
    if (key.isEmpty())
        return;
    QString line;
    if (m_mode == 0) {
        const QString extensions = Trim(TextExtensions->text());
        if (extensions.isEmpty())
            return;
        line = key + Separator + extensions;
    } else {
        // Emptiness is judged by the plain text, because the rich text of an empty box still
        // contains markup.
        const QString plain = Trim(Text1->Text());
        if (plain.isEmpty())
            return;
        line = key + Separator + Trim(Text1->TextRTF()) + Separator + plain;
    }
    // The key ends at the first "|" of a line: a key holding one could never be found again, and a
    // viewer's path holding one would be split in the wrong place.
    if (key.contains(u'|')) {
        MsgBox(m_mode == 0 ? QStringLiteral("The viewer's path and file name cannot contain \"|\".")
                           : QStringLiteral("A shorthand expression cannot contain \"|\"."),
               MsgButtons::OK, MsgIcon::Exclamation);
        TextViewerFile->setFocus();
        return;
    }
    // In the dictionary's file a line "~@~@" ends an entry, and in a chat frame the same text ends
    // the frame: an entry holding it would be cut, so it is refused.
    if (m_mode == 1 && line.contains(ShorthandTerminator)) {
        MsgBox(QStringLiteral("A shorthand entry cannot contain \"~@~@\"."), MsgButtons::OK, MsgIcon::Exclamation);
        Text1->setFocus();
        return;
    }
    // A viewer record holds 200 characters; a longer line would lose its end when stored.
    if (m_mode == 0 && line.size() > ViewerEntry::EntryWidth) {
        MsgBox(QStringLiteral("This viewer line is longer than %1 characters and cannot be stored. "
                              "Please use a shorter path or fewer extensions.")
                   .arg(ViewerEntry::EntryWidth),
               MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // Looks for the key by exact, case-sensitive comparison and stops at the first match. In "brb
    // | ..." the bar is at position 5, and Left with 5 - 2 gives "brb", without the blank before
    // the bar.
    int found = -1;
    for (int i = 0; i < List1->count(); ++i) {
        const QString existing = List1->item(i)->data(Qt::UserRole).toString();
        const int bar = InStr(existing, QStringLiteral("|"));
        if (bar > 0 && Left(existing, bar - 2) == key) {
            found = i;
            break;
        }
    }
    // A replaced line keeps its place in the list, and so its place in the saved order. Row text
    // and stored line must be changed together.
    if (found >= 0) {
        QListWidgetItem *item = List1->item(found);
        item->setText(oneRow(line));
        item->setData(Qt::UserRole, line);
    } else {
        addLine(line);
    }
    clearBoxes();
}

void NoxFileForm::ComDelete_Click()
{
    QListWidgetItem *item = List1->currentItem();
    // A current item is not enough: it can exist without being selected, and then the user sees
    // nothing marked that could be deleted.
    if (List1->count() == 0 || !item || !item->isSelected()) {
        MsgBox(m_mode == 0 ? QStringLiteral("No Viewer Is Selected.")
                           : QStringLiteral("No Shorthand Expression Is Selected."),
               MsgButtons::OK);
        return;
    }
    {
        // Taking out the current item makes another row current. With signals on, that would run
        // List1_Click and load the neighbouring line into the boxes.
        const QSignalBlocker block(List1);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete List1->takeItem(List1->row(item));
        List1->setCurrentRow(-1);
        List1->clearSelection();
    }
    clearBoxes();
}

void NoxFileForm::ComBrowse_Click()
{
    // The file dialog processes events while it is open, and the form may be destroyed meanwhile.
    // After it returns no member may be touched until self has been checked; SetBusy is not a
    // member and can run before that.
    QPointer<NoxFileForm> self(this);
    SetBusy(true);
    FileDialogMode = 11;
    FileDialogExt = QStringLiteral(".exe");
    ShowFileDialog();
    SetBusy(false);
    if (!self)
        return;
    // A blank path counts as Cancel and leaves both boxes unchanged. A chosen program empties the
    // extensions, which then have to be typed for it.
    if (!Trim(FileDialogPath).isEmpty()) {
        TextViewerFile->setText(FileDialogPath);
        TextExtensions->clear();
        TextExtensions->setFocus();
    } else {
        TextViewerFile->setFocus();
    }
}

void NoxFileForm::Command1_Click()
{
    QPointer<NoxFileForm> self(this);
    ShowContextHelp(m_mode == 0 ? 60 : 70);
    if (self)
        TextViewerFile->setFocus();
}

// Applies one button of the format bar to the selection of Text1. Where the selection yields no
// value for a toggle, value_or(false) counts it as off, so the click switches the whole selection
// on.
void NoxFileForm::Command7_Click(int index)
{
    switch (index) {
    case 0: Text1->setSelBold(!Text1->SelBold().value_or(false)); break;
    case 1: Text1->setSelItalic(!Text1->SelItalic().value_or(false)); break;
    case 2: Text1->setSelUnderline(!Text1->SelUnderline().value_or(false)); break;
    case 3:
        // Without a size there is nothing to step from, so the click does nothing. The smallest
        // result is above 5: 8 becomes 6, while 7 stays because 5 is refused.
        if (const auto size = Text1->SelFontSize(); size && *size - 2 > 5)
            Text1->setSelFontSize(*size - 2);
        break;
    case 4:
        // The result must stay below 73: 70 becomes 72, while 71 stays.
        if (const auto size = Text1->SelFontSize(); size && *size + 2 < 73)
            Text1->setSelFontSize(*size + 2);
        break;
    case 5: {
        const QColor initial = Text1->SelColor().value_or(Text1->palette().color(QPalette::Text));
        if (pickColor)
            if (const auto c = pickColor(initial))
                Text1->setSelColor(*c);
        break;
    }
    case 7: {
        // The dialog opens with the attributes of the selection; where one has no value, a default
        // stands in: the document's font family, 10 points, and no styles.
        QFont initial(Text1->SelFontName().value_or(Text1->document()->defaultFont().family()));
        initial.setPointSizeF(Text1->SelFontSize().value_or(10));
        initial.setBold(Text1->SelBold().value_or(false));
        initial.setItalic(Text1->SelItalic().value_or(false));
        initial.setUnderline(Text1->SelUnderline().value_or(false));
        initial.setStrikeOut(Text1->SelStrikeThru().value_or(false));
        if (pickFont) {
            if (const auto f = pickFont(initial)) {
                Text1->setSelFontName(f->family());
                // A font given in pixels reports a point size of -1; the present size is then
                // kept.
                if (f->pointSizeF() > 0)
                    Text1->setSelFontSize(f->pointSizeF());
                Text1->setSelBold(f->bold());
                Text1->setSelItalic(f->italic());
                Text1->setSelUnderline(f->underline());
                Text1->setSelStrikeThru(f->strikeOut());
            }
        }
        break;
    }
    case 8: Text1->setSelAlignment(RichAlignment::Left); break;
    case 9: Text1->setSelAlignment(RichAlignment::Center); break;
    case 10: Text1->setSelAlignment(RichAlignment::Right); break;
    default: break;
    }
    // The bar's buttons take no focus, but the colour and font dialogs do, so it is given back to
    // Text1.
    Text1->setFocus();
}

// Saves the whole list even if nothing was edited. Text still in the boxes that was not accepted
// is not part of it. The form closes whatever the save does, since its outcome is not looked at
// here.
void NoxFileForm::ComClose_Click()
{
    SetBusy(true);
    const QStringList all = lines();
    // A failed write keeps the old file (save files); the table follows the list in any case.
    if (m_mode == 0)
        SaveViewerTable(all);
    else
        SaveShorthandTable(all);
    accept();
    SetBusy(false);
}

// NoxFileFormMode must be set before the call, as the constructor reads it. Returns when the form
// has been closed.
void ShowNoxFileForm()
{
    NoxFileForm form;
    form.exec();
}

ViewerStart OpenWithViewer(const QString &fileName, const QString &fullPath)
{
    const ViewerStart r = StartViewer(fileName, fullPath);
    // No message when no entry matched, as that is left to the caller. A matched entry that did
    // not start is reported, with a general text if the system gave no reason.
    if (r.matched && !r.started)
        MsgBox(r.error.isEmpty() ? QStringLiteral("The viewer could not be started.") : r.error, MsgButtons::OK,
               MsgIcon::Exclamation);
    return r;
}

} // namespace nox
