#include "platform/richtext.h"

#include "platform/core/ansi.h"
#include "platform/twips.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace nox {
namespace {

// The indent as it was set, in twips, so that reading it back gives the same number and not
// one rounded through pixels.
constexpr int IndentTwipsProperty = QTextFormat::UserProperty + 1;

const QString RtfMime = QStringLiteral("text/rtf");
const QString RtfMimeAlt = QStringLiteral("application/rtf");

// The RTF limits are in half-points while Qt takes points.
constexpr double MinPoints = rtf::MinHalfPoints / 2.0;
constexpr double MaxPoints = rtf::MaxHalfPoints / 2.0;

// A missing font name, size or colour is left out of the format, so the document's default font
// and the palette's text colour show through. The four style flags are set even when off, so
// inserted text does not pick up bold or italic from its surroundings.
QTextCharFormat toCharFormat(const rtf::CharFormat &f)
{
    QTextCharFormat cf;
    if (!f.fontName.isEmpty())
        cf.setFontFamilies(QStringList{f.fontName});
    if (f.pointSize > 0)
        cf.setFontPointSize(std::clamp(f.pointSize, MinPoints, MaxPoints));
    cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    cf.setFontItalic(f.italic);
    cf.setFontUnderline(f.underline);
    cf.setFontStrikeOut(f.strike);
    if (f.color)
        cf.setForeground(QColor(QRgb(0xFF000000u | *f.color)));
    return cf;
}

// Overwrites only alignment and indents; whatever else bf already holds stays.
void applyParagraph(QTextBlockFormat &bf, const rtf::Paragraph &p)
{
    switch (p.alignment) {
    case rtf::Alignment::Left: bf.setAlignment(Qt::AlignLeft); break;
    case rtf::Alignment::Center: bf.setAlignment(Qt::AlignHCenter); break;
    case rtf::Alignment::Right: bf.setAlignment(Qt::AlignRight); break;
    case rtf::Alignment::Justify: bf.setAlignment(Qt::AlignJustify); break;
    }
    bf.setLeftMargin(TwipsToPixelsX(p.leftIndent));
    // The margin drives the layout and this property drives reading back, so the two have to be
    // set together.
    bf.setProperty(IndentTwipsProperty, p.leftIndent);
    bf.setRightMargin(TwipsToPixelsX(p.rightIndent));
    bf.setTextIndent(TwipsToPixelsX(p.firstIndent));
}

int indentTwips(const QTextBlockFormat &bf)
{
    // A block that was never given an indent through this class has only its pixel margin to go
    // by.
    if (bf.hasProperty(IndentTwipsProperty))
        return bf.intProperty(IndentTwipsProperty);
    return PixelsToTwipsX(qRound(bf.leftMargin()));
}

RichAlignment alignmentOf(const QTextBlockFormat &bf)
{
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return RichAlignment::Center;
    if ((a & Qt::AlignRight) && !(a & Qt::AlignLeft))
        return RichAlignment::Right;
    // Justified text matches neither test and is reported as Left; rtfAlignmentOf checks for it
    // first so that it survives in RTF.
    return RichAlignment::Left;
}

rtf::Alignment rtfAlignmentOf(const QTextBlockFormat &bf)
{
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignJustify)
        return rtf::Alignment::Justify;
    switch (alignmentOf(bf)) {
    case RichAlignment::Center: return rtf::Alignment::Center;
    case RichAlignment::Right: return rtf::Alignment::Right;
    case RichAlignment::Left: break;
    }
    return rtf::Alignment::Left;
}

// Plain text as the document holds it: one character a position, line ends as "\n".
QString normalizeLineEnds(const QString &text)
{
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR gives one line feed and swallows an LF right after it, so CR LF, a lone CR and a
        // lone LF each end up as one character.
        if (c == u'\r') {
            t += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' || c.unicode() >= 0x20) {
            // Other control characters are dropped.
            t += c;
        }
    }
    return t;
}

// The value all formats share, or nullopt when two differ or the list is empty. Sizes 10, 10, 12
// give nullopt at the third entry. The selection getters use it to report a mixed selection.
template <class T, class Get>
std::optional<T> uniform(const QList<rtf::CharFormat> &formats, Get get)
{
    std::optional<T> value;
    for (const rtf::CharFormat &f : formats) {
        const T v = get(f);
        if (!value)
            value = v;
        else if (!(*value == v))
            return std::nullopt;
    }
    return value;
}

} // namespace

RichTextBox::RichTextBox(QWidget *parent) : QTextEdit(parent)
{
    // RTF still comes in by paste and drop, because the overridden insertFromMimeData does not ask
    // this setting.
    setAcceptRichText(false);
    setTabChangesFocus(false);
}

// ---- text and positions ----

QString RichTextBox::Text() const
{
    beforeAccess();
    QString t = document()->toPlainText();
    t.replace(u'\n', QLatin1String("\r\n"));
    return t;
}

void RichTextBox::setText(const QString &text)
{
    beforeAccess();
    // Read before the old text goes, so that the new text and what is typed next keep the format
    // at the cursor.
    const QTextCharFormat typing = textCursor().charFormat();
    QTextCursor c(document());
    // Makes removal and insertion one undo step.
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(normalizeLineEnds(text), typing);
    c.endEditBlock();
    QTextCursor start(document());
    // An empty document has no text to carry the format, so the block itself has to hold it.
    if (document()->isEmpty())
        start.setBlockCharFormat(typing);
    start.setCharFormat(typing);
    setTextCursor(start);
}

// Adds one for each line end to the left of the position, since each counts as CR LF outside. In
// "ab\ncd" position 3, before the c, becomes 4. Positions out of range are clamped. Every call
// copies the whole text, which matters in a loop over a long document.
int RichTextBox::toExternal(int docPos) const
{
    const QString plain = document()->toPlainText();
    docPos = std::clamp(docPos, 0, int(plain.size()));
    return docPos + int(QStringView(plain).left(docPos).count(u'\n'));
}

// The reverse of toExternal, walking the text while e counts external characters. In "ab\ncd"
// external 4 gives 3, while external 3 lies between CR and LF and gives 2. Zero or less gives the
// start, and anything past the end gives the end.
int RichTextBox::toDocument(int external) const
{
    const QString plain = document()->toPlainText();
    int e = 0;
    for (int i = 0; i < plain.size(); ++i) {
        if (e >= external)
            return i;
        e += plain[i] == u'\n' ? 2 : 1;
        if (e > external)
            return i; // inside a CR LF pair: the position before it
    }
    return int(plain.size());
}

int RichTextBox::SelStart() const
{
    beforeAccess();
    return toExternal(textCursor().selectionStart());
}

void RichTextBox::setSelStart(int start)
{
    beforeAccess();
    QTextCursor c = textCursor();
    // Moving without keeping the anchor drops the selection, so a caller sets the start first and
    // the length second.
    c.setPosition(toDocument(std::max(0, start)));
    setTextCursor(c);
}

int RichTextBox::SelLength() const
{
    beforeAccess();
    const QTextCursor c = textCursor();
    return toExternal(c.selectionEnd()) - toExternal(c.selectionStart());
}

// The length is counted with CR LF line ends and measured from the selection's start. In "ab\ncd"
// from 0, length 4 selects "ab" and the line end, while length 3 would split the pair and selects
// just "ab". A negative length selects nothing.
void RichTextBox::setSelLength(int length)
{
    beforeAccess();
    QTextCursor c = textCursor();
    const int startExt = toExternal(c.selectionStart());
    const int anchor = c.selectionStart();
    const int end = toDocument(startExt + std::max(0, length));
    // Anchor at the start, cursor at the end: the selection runs forward whichever way it was made
    // before.
    c.setPosition(anchor);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString RichTextBox::SelText() const
{
    beforeAccess();
    const QTextCursor c = textCursor();
    // Cut from the plain text because the cursor's own selectedText() marks paragraph ends with
    // U+2029 rather than a line feed.
    QString t = document()->toPlainText().mid(c.selectionStart(), c.selectionEnd() - c.selectionStart());
    t.replace(u'\n', QLatin1String("\r\n"));
    return t;
}

void RichTextBox::setSelText(const QString &text)
{
    beforeAccess();
    insertPlain(text);
}

// Replaces the selection if there is one and takes the format at the cursor. textCursor() returns
// a copy, so the moved cursor has to be set back to leave the caret after the new text.
void RichTextBox::insertPlain(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(normalizeLineEnds(text));
    setTextCursor(c);
}

// ---- rich text ----

rtf::Document RichTextBox::documentRange(int start, int end) const
{
    const QTextDocument *d = document();
    // characterCount() includes the final paragraph mark, so an empty document counts 1 and its
    // last position is 0.
    const int last = std::max(0, d->characterCount() - 1);
    start = std::clamp(start, 0, last);
    end = std::clamp(end, start, last);
    rtf::Document out;
    // A block that begins exactly at end is included, and this is how a trailing line break is
    // kept: in "ab\ncd" the range 0 to 3 gives "ab" and an empty paragraph, which insertDocument
    // turns back into a break.
    for (QTextBlock b = d->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        rtf::Paragraph p;
        const QTextBlockFormat bf = b.blockFormat();
        p.alignment = rtfAlignmentOf(bf);
        p.leftIndent = indentTwips(bf);
        p.rightIndent = PixelsToTwipsX(qRound(bf.rightMargin()));
        p.firstIndent = PixelsToTwipsX(qRound(bf.textIndent()));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const int fs = frag.position();
            const int fe = fs + frag.length();
            // Clips the fragment to the range: one covering 0 to 10 with the range 3 to 7
            // contributes four characters from its offset 3.
            const int from = std::max(fs, start);
            const int to = std::min(fe, end);
            if (from >= to)
                continue;
            const QString text = frag.text().mid(from - fs, to - from);
            const rtf::CharFormat f = effective(frag.charFormat());
            // Neighbouring fragments can differ in properties that rtf::CharFormat does not hold;
            // joining equal ones avoids needless runs.
            if (!p.runs.isEmpty() && p.runs.last().format == f)
                p.runs.last().text += text;
            else
                p.runs.append(rtf::Run{text, f});
        }
        // The format of the paragraph mark, which insertDocument needs for an empty last line.
        p.endFormat = effective(b.charFormat());
        out.paragraphs.append(std::move(p));
    }
    return out;
}

// Inserts the paragraphs at the cursor in place of the selection, as one undo step. The first
// paragraph continues the block the cursor is in and each later one opens a new block, so three
// paragraphs add two line breaks.
void RichTextBox::insertDocument(const rtf::Document &doc, bool applyParagraphFormats)
{
    QTextCursor c = textCursor();
    c.beginEditBlock();
    if (c.hasSelection())
        c.removeSelectedText();
    for (qsizetype i = 0; i < doc.paragraphs.size(); ++i) {
        const rtf::Paragraph &p = doc.paragraphs[i];
        // Starts from the format of the current block, so without applyParagraphFormats the new
        // paragraphs look like the one they are inserted into.
        QTextBlockFormat bf = c.blockFormat();
        if (applyParagraphFormats)
            applyParagraph(bf, p);
        if (i > 0)
            c.insertBlock(bf, toCharFormat(p.endFormat));
        else if (applyParagraphFormats)
            c.setBlockFormat(bf);
        for (const rtf::Run &r : p.runs)
            if (!r.text.isEmpty())
                c.insertText(normalizeLineEnds(r.text), toCharFormat(r.format));
    }
    if (!doc.paragraphs.isEmpty() && doc.paragraphs.last().runs.isEmpty()) {
        // An empty last line: what is typed there takes the format of its paragraph mark.
        const QTextCharFormat end = toCharFormat(doc.paragraphs.last().endFormat);
        // A length of 1 is the paragraph mark alone; a block that already holds text keeps the
        // format of its mark.
        if (c.block().length() == 1)
            c.setBlockCharFormat(end);
        c.setCharFormat(end);
    }
    c.endEditBlock();
    setTextCursor(c);
}

QString RichTextBox::SelRTF() const
{
    beforeAccess();
    const QTextCursor c = textCursor();
    return rtf::write(documentRange(c.selectionStart(), c.selectionEnd()));
}

void RichTextBox::setSelRTF(const QString &text)
{
    beforeAccess();
    // Text not recognized as RTF goes in literally, in the format at the cursor.
    if (rtf::looksLikeRtf(text))
        insertDocument(rtf::read(text));
    else
        insertPlain(text);
}

QString RichTextBox::TextRTF() const
{
    beforeAccess();
    return rtf::write(documentRange(0, document()->characterCount() - 1));
}

void RichTextBox::setTextRTF(const QString &text)
{
    beforeAccess();
    QTextCursor c(document());
    // With everything selected, setSelRTF replaces the whole document; the cursor then goes back
    // to the top.
    c.select(QTextCursor::Document);
    setTextCursor(c);
    setSelRTF(text);
    QTextCursor start(document());
    setTextCursor(start);
}

// ---- character formatting ----

rtf::CharFormat RichTextBox::effective(const QTextCharFormat &f) const
{
    const QFont base = document()->defaultFont();
    // Attributes set in the format win, and the rest come from the default font.
    const QFont font = f.font().resolve(base);
    rtf::CharFormat r;
    r.fontName = font.families().isEmpty() ? font.family() : font.families().first();
    // A font sized in pixels reports a point size of -1, hence the fallback to the default font's
    // size and then to 10.
    r.pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : (base.pointSizeF() > 0 ? base.pointSizeF() : 10);
    r.bold = font.bold();
    r.italic = font.italic();
    // An underline can be stored as a style or as a flag; only when the format has neither does
    // the default font decide.
    r.underline = f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline)
                      ? f.fontUnderline()
                      : base.underline();
    r.strike = font.strikeOut();
    // Without a brush the colour stays unset, so RTF output does not fix the palette's colour in
    // the text.
    if (f.foreground().style() != Qt::NoBrush)
        r.color = f.foreground().color().rgb() & 0xFFFFFF;
    return r;
}

// One format for each fragment that overlaps the selection, or the typing format at the cursor
// when nothing is selected. The list is never empty, so uniform() always has a value to compare.
QList<QTextCharFormat> RichTextBox::selectionFormats() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return {c.charFormat()};
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    QList<QTextCharFormat> out;
    // Unlike in documentRange, a block starting at end is left out, as none of its characters are
    // selected.
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const int fs = frag.position();
            const int fe = fs + frag.length();
            if (fe <= start || fs >= end)
                continue;
            out.append(frag.charFormat());
        }
    }
    // A selection made of line ends alone has no fragments.
    if (out.isEmpty())
        out.append(c.charFormat());
    return out;
}

QList<rtf::CharFormat> RichTextBox::selectionEffectiveFormats() const
{
    const QList<QTextCharFormat> fs = selectionFormats();
    QList<rtf::CharFormat> out;
    out.reserve(fs.size());
    for (const QTextCharFormat &f : fs)
        out.append(effective(f));
    return out;
}

std::optional<QString> RichTextBox::SelFontName() const
{
    return uniform<QString>(selectionEffectiveFormats(),
                            [](const rtf::CharFormat &f) { return f.fontName; });
}

std::optional<double> RichTextBox::SelFontSize() const
{
    return uniform<double>(selectionEffectiveFormats(),
                           [](const rtf::CharFormat &f) { return f.pointSize; });
}

std::optional<bool> RichTextBox::SelBold() const
{
    return uniform<bool>(selectionEffectiveFormats(),
                         [](const rtf::CharFormat &f) { return f.bold; });
}

std::optional<bool> RichTextBox::SelItalic() const
{
    return uniform<bool>(selectionEffectiveFormats(),
                         [](const rtf::CharFormat &f) { return f.italic; });
}

std::optional<bool> RichTextBox::SelUnderline() const
{
    return uniform<bool>(selectionEffectiveFormats(),
                         [](const rtf::CharFormat &f) { return f.underline; });
}

std::optional<bool> RichTextBox::SelStrikeThru() const
{
    return uniform<bool>(selectionEffectiveFormats(),
                         [](const rtf::CharFormat &f) { return f.strike; });
}

std::optional<QColor> RichTextBox::SelColor() const
{
    // Text without its own colour counts as the palette's text colour, so it compares equal to a
    // run explicitly set to that colour.
    const QRgb text = palette().color(QPalette::Text).rgb() & 0xFFFFFF;
    const auto rgb = uniform<QRgb>(selectionEffectiveFormats(),
                                   [text](const rtf::CharFormat &f) { return f.color ? QRgb(*f.color) : text; });
    if (!rgb)
        return std::nullopt;
    return QColor(QRgb(0xFF000000u | *rgb));
}

// Like the other character setters, merges a format that holds just this one property, so a mixed
// selection keeps its other attributes. With nothing selected it changes what is typed next.
void RichTextBox::setSelFontName(const QString &name)
{
    QTextCharFormat m;
    m.setFontFamilies(QStringList{name});
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelFontSize(double points)
{
    QTextCharFormat m;
    // The same bounds as in toCharFormat, so sizes set here and sizes read from RTF share one
    // range.
    m.setFontPointSize(std::clamp(points, MinPoints, MaxPoints));
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelBold(bool on)
{
    QTextCharFormat m;
    m.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelItalic(bool on)
{
    QTextCharFormat m;
    m.setFontItalic(on);
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelUnderline(bool on)
{
    QTextCharFormat m;
    m.setFontUnderline(on);
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelStrikeThru(bool on)
{
    QTextCharFormat m;
    m.setFontStrikeOut(on);
    mergeCurrentCharFormat(m);
}

void RichTextBox::setSelColor(const QColor &color)
{
    QTextCharFormat m;
    m.setForeground(color);
    mergeCurrentCharFormat(m);
}

// ---- paragraph formatting ----

std::optional<RichAlignment> RichTextBox::SelAlignment() const
{
    const QTextCursor c = textCursor();
    std::optional<RichAlignment> value;
    // The paragraph holding the selection's end is counted even when the selection stops right at
    // its start. Without a selection this is the cursor's own paragraph.
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const RichAlignment a = alignmentOf(b.blockFormat());
        if (!value)
            value = a;
        else if (*value != a)
            return std::nullopt;
        if (b == last)
            break;
    }
    return value;
}

void RichTextBox::setSelAlignment(RichAlignment alignment)
{
    QTextBlockFormat m;
    switch (alignment) {
    case RichAlignment::Left: m.setAlignment(Qt::AlignLeft); break;
    case RichAlignment::Right: m.setAlignment(Qt::AlignRight); break;
    case RichAlignment::Center: m.setAlignment(Qt::AlignHCenter); break;
    }
    QTextCursor c = textCursor();
    // Merging touches the alignment alone; indents and margins of the paragraphs stay.
    c.mergeBlockFormat(m);
    setTextCursor(c);
}

std::optional<int> RichTextBox::SelIndent() const
{
    const QTextCursor c = textCursor();
    std::optional<int> value;
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        // Compared in twips, so two indents that round to the same pixel margin still count as
        // different.
        const int v = indentTwips(b.blockFormat());
        if (!value)
            value = v;
        else if (*value != v)
            return std::nullopt;
        if (b == last)
            break;
    }
    return value;
}

void RichTextBox::setSelIndent(int twips)
{
    // Negative indents are allowed, down to the same limit as positive ones.
    twips = std::clamp(twips, -rtf::MaxIndentTwips, rtf::MaxIndentTwips);
    QTextBlockFormat m;
    m.setLeftMargin(TwipsToPixelsX(twips));
    // indentTwips prefers this value to the margin, so changing the margin alone would leave
    // SelIndent reporting the old indent.
    m.setProperty(IndentTwipsProperty, twips);
    QTextCursor c = textCursor();
    c.mergeBlockFormat(m);
    setTextCursor(c);
}

void RichTextBox::setRightMargin(int twips)
{
    // Setting the wrap lays the whole document out again: only a real change may do that, or
    // every line appended to a long pane would cost as much as the pane.
    m_rightMargin = std::max(0, twips);
    if (m_rightMargin > 0) {
        // A tiny margin could round to no pixels, so at least one is used. Zero or a negative
        // value takes the other branch and wraps at the widget's edge.
        const int width = std::max(1, TwipsToPixelsX(m_rightMargin));
        if (lineWrapMode() != QTextEdit::FixedPixelWidth)
            setLineWrapMode(QTextEdit::FixedPixelWidth);
        if (lineWrapColumnOrWidth() != width)
            setLineWrapColumnOrWidth(width);
    } else if (lineWrapMode() != QTextEdit::WidgetWidth) {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

// ---- clipboard and drag and drop: our RTF or plain text, never HTML ----

QMimeData *RichTextBox::createMimeDataFromSelection() const
{
    auto *m = new QMimeData;
    QString plain = SelText();
    // SelText() returns CR LF, but the clipboard text is given with bare line feeds.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m->setText(plain);
    const QByteArray rtfBytes = SelRTF().toLatin1();
    // The same bytes are offered under both names, for programs that know only one of them.
    m->setData(RtfMime, rtfBytes);
    m->setData(RtfMimeAlt, rtfBytes);
    return m;
}

bool RichTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasFormat(RtfMime) || source->hasFormat(RtfMimeAlt) || source->hasText());
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    // Read-only stops the user's paste and drop here, while the setters called by the program
    // still change the text.
    if (!source || isReadOnly())
        return;
    if (source->hasFormat(RtfMime) || source->hasFormat(RtfMimeAlt)) {
        const QByteArray bytes = source->data(source->hasFormat(RtfMime) ? RtfMime : RtfMimeAlt);
        const QString text = fromAnsi(bytes);
        // Data labelled as RTF that does not look like it is skipped, and the plain text is used
        // if there is any.
        if (rtf::looksLikeRtf(text)) {
            insertDocument(rtf::read(text));
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText()) {
        insertPlain(source->text());
        ensureCursorVisible();
    }
}

} // namespace nox
