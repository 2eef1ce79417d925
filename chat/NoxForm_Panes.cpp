// The status pane, the discussion pane, the banner and the focus of the composing pane.
#include "chat/NoxForm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include "platform/core/basic.h"
#include "platform/sound.h"
#include "platform/twips.h"
#include "shared/SoundEvents.h"
#include "shared/SystemColours.h"

namespace nox {

namespace {
// The status pane holds at most this many characters before it is cut back.
constexpr int StatusPaneLimit = 6000;
constexpr int StatusPaneKeep = 4000;

// The pane's own line ends (one character) from CR LF, a lone CR or a lone LF.
QString toPaneText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// The arrival sound of a burst of lines (all that arrive before the event loop comes round
// again, and so before the screen repaints) plays once, for its first line.
bool g_arrivalSoundPlayed = false;

void playArrivalSound()
{
    if (g_arrivalSoundPlayed)
        return;
    // Straight to the sound service, and silent when the file is missing.
    const QString path = InstalledSoundPath(BaseFolder + NoticeSoundFileName);
    if (!QFile::exists(path))
        return;
    g_arrivalSoundPlayed = true;
    QTimer::singleShot(0, [] { g_arrivalSoundPlayed = false; });
    PlayWave(path);
}

// Restores SuppressEvents on every way out.
struct SuppressScope {
    bool old = SuppressEvents;
    SuppressScope() { SuppressEvents = true; }
    ~SuppressScope() { SuppressEvents = old; }
};
} // namespace

QString NoxForm::statusText() const
{
    QString t = TextSystem->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return t;
}

void NoxForm::setStatusPaneText(const QString &crlfText)
{
    TextSystem->setPlainText(toPaneText(crlfText));
    TextSystem->moveCursor(QTextCursor::End);
    TextSystem->ensureCursorVisible();
}

void NoxForm::ShowStatus(const QString &text)
{
    // 1. Past the limit the pane keeps its newest text, from the start of a line, so the lines
    // that just arrived stay readable.
    const QString pane = statusText();
    if (pane.size() > StatusPaneLimit) {
        qsizetype start = pane.size() - StatusPaneKeep;
        if (pane.at(start - 1) != u'\n') {
            const qsizetype nl = pane.indexOf(u'\n', start);
            if (nl >= 0)
                start = nl + 1;
        }
        setStatusPaneText(pane.mid(start));
    }
    // 2.
    QTextCursor c = TextSystem->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(toPaneText(QStringLiteral("  ") + text));
    TextSystem->setTextCursor(c);
    TextSystem->ensureCursorVisible();
    // 3. The logon acknowledgement is the chat flow's (it knows whether a logon is awaited).
    if (StatusLineHook)
        StatusLineHook(text);
}

void NoxForm::ApplyReceiveFont()
{
    SuppressScope suppress;
    TextReceive->setSelFontName(DiscussionFont.FontName);
    if (DiscussionFont.FontSize > 0)
        TextReceive->setSelFontSize(DiscussionFont.FontSize);
    TextReceive->setSelBold(DiscussionFont.Bold != 0);
    TextReceive->setSelItalic(DiscussionFont.Italic != 0);
    TextReceive->setSelUnderline(DiscussionFont.Underline != 0);
    TextReceive->setSelStrikeThru(DiscussionFont.Strikethru != 0);
    TextReceive->setSelColor(ColorFromNumber(DiscussionFont.Color));
    TextReceive->setSelAlignment(RichAlignment::Left);
    TextReceive->setSelIndent(100);
    TextReceive->setRightMargin(std::max(0, PixelsToTwipsX(TextToSend->width()) - 300));
}

namespace {
void caretToEnd(RichTextBox *box)
{
    QTextCursor c = box->textCursor();
    c.movePosition(QTextCursor::End);
    box->setTextCursor(c);
}
} // namespace

namespace {
// The text with its line ends (CR LF, CR or LF alone) as line separators: one message of the
// discussion is one paragraph of the pane, whatever lines it has. The pane's text and positions
// read a line separator as a line end, as they read a paragraph's end; a paragraph costs the pane
// some hundreds of bytes of layout for the whole run, a line separator one character.
QString asOneParagraph(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            out += QChar(QChar::LineSeparator);
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

void NoxForm::AppendDiscussion(const QString &text)
{
    // Plain lines that come before the event loop comes round again (and so before the screen
    // repaints) are gathered and go in as one insertion, in order: see flushDiscussion(). Reading
    // or moving in the pane, and a rich line, put them in first.
    m_pendingDiscussion += QString::fromLatin1(CrLf) + asOneParagraph(QString::fromLatin1(CrLf) + text);
    if (!m_discussionFlushDue) {
        m_discussionFlushDue = true;
        QPointer<NoxForm> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->flushDiscussion();
        });
    }
    // The host's greeting names the program; it arrives without the sound.
    if (NotifySound != 0 && !text.contains(QStringLiteral("NoxConference")))
        playArrivalSound();
}

void NoxForm::flushDiscussion()
{
    m_discussionFlushDue = false;
    if (m_pendingDiscussion.isEmpty())
        return;
    const QString batch = std::exchange(m_pendingDiscussion, {});
    // The caret goes to the end first: moving it takes the formatting found there, so the
    // discussion font is applied at the end, right before the insertion. Every line of the batch
    // would get the same font: one application serves them all.
    caretToEnd(TextReceive);
    ApplyReceiveFont();
    TextReceive->setSelText(batch);
    scrollDiscussionSoon();
}

void NoxForm::AppendDiscussionRtf(const QString &payload)
{
    const qsizetype sep = payload.indexOf(QStringLiteral("~!"));
    RtfSender = sep < 0 ? payload : payload.left(sep);
    QString rich = sep < 0 ? QString() : payload.mid(sep + 2);
    rich.chop(1); // the receiver appends CR LF; this drops its line feed

    flushDiscussion(); // the plain lines before it go first
    caretToEnd(TextReceive);
    TextReceive->setSelText(QString::fromLatin1(CrLf));
    caretToEnd(TextReceive);
    ApplyReceiveFont();
    TextReceive->setSelText(QString::fromLatin1(CrLf) + RtfSender); // the label is plain text
    caretToEnd(TextReceive);
    {
        SuppressScope suppress;
        TextReceive->setSelRTF(rich);
    }
    scrollDiscussionSoon();
    if (NotifySound != 0)
        playArrivalSound();
}

// The pane follows its end once per burst, when the event loop comes round, not once per line:
// a burst costs one layout of what is shown.
void NoxForm::scrollDiscussionSoon()
{
    if (m_discussionScrollDue)
        return;
    m_discussionScrollDue = true;
    QPointer<NoxForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_discussionScrollDue = false;
        self->TextReceive->ensureCursorVisible();
    });
}

void NoxForm::SlideBanner(int mode)
{
    const int px = 1; // one step of the banner's movement, in pixels
    auto step = [this](int grow, int i) {
        QFont f = Label2->font();
        f.setPointSizeF(std::max(1.0, f.pointSizeF() + grow));
        Label2->setFont(f);
        Label2->adjustSize();
        Label2->resize(PicHolder->width(), Label2->height());
        Label2->move(Label2->x(), Label2->y() + (i < 15 ? -5 : 5) * px);
        if (Label2->isVisible())
            Label2->repaint();
    };
    if (mode == 1) {
        if (Label2->isHidden())
            return;
        for (int i = 0; i < 30; ++i)
            step(2, i);
        Label2->hide();
    } else if (mode == 0) {
        if (!Label2->isHidden())
            return;
        Label2->show();
        for (int i = 0; i < 30; ++i)
            step(-2, i);
        QFont f = Label2->font();
        f.setPointSize(12);
        Label2->setFont(f);
        Label2->resize(PicHolder->width(), 20);
        Label2->repaint();
        Label2->move(Label2->x(), PicHolder->height() * 4 / 5);
    }
}

void NoxForm::FocusChatInput()
{
    QWidget *active = QApplication::activeWindow();
    if (active && active->property("tag").toString() == QLatin1String("MainNox"))
        TextToSend->setFocus();
}

} // namespace nox
