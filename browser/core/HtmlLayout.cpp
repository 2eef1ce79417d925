/*
 * Turns HTML into drawing operations in one pass over the source. step() cuts out the next tag
 * with the text before it; handleTag queues that text as a run in the style in force, then changes
 * style or margin for what follows. Tags that break a line send the queue through flushLine, which
 * wraps it and has drawLine emit texts, hot spots and anchor positions. Pen height, margin and
 * style carry over from tag to tag, and step() does nothing until begin() has set them. The free
 * functions at the end search a laid-out page.
 */
#include "browser/core/HtmlLayout.h"

#include "browser/core/WebLocation.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"

namespace nox {

namespace {

constexpr int kBlack = 0, kCyan = 3, kWhite = 15, kDarkGrey = 8, kLinkBlue = 9, kLightRed = 12;

// The number written after a keyword of a tag ("size", "width"): blanks, "=" and a double quote
// skipped, then an optional sign, digits and a fraction. fallback when the keyword is missing.
double attributeNumber(const QString &tag, const QString &keyword, double fallback)
{
    const QString lower = tag.toLower();
    // The keyword is looked for in the lower-cased tag, so it has to be passed in lower case
    // itself.
    const qsizetype at = lower.indexOf(keyword);
    if (at < 0)
        return fallback;
    qsizetype i = at + keyword.size();
    while (i < tag.size() && (tag.at(i) == u' ' || tag.at(i) == u'=' || tag.at(i) == u'"'))
        ++i;
    return Val(tag.mid(i));
}

} // namespace

bool PageLayout::truncated() const
{
    // At exactly 30000 the page counts as truncated and line breaks stop, while below() still says
    // false; it turns true only past the limit.
    return penY >= HtmlLayout::PageHeight;
}

QString HtmlLayout::DecodeEntity(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1Char('#'))) {
        const double code = Val(lower.mid(1));
        // Codes 0 to 255 are read as one byte of the ANSI code page. A larger code, like an
        // unknown name, comes back as it was written.
        if (code < 0 || code > 255)
            return name;
        return fromAnsi(QByteArray(1, char(int(code))));
    }
    if (lower == QLatin1String("copy"))
        return QString(QChar(169));
    if (lower == QLatin1String("amp"))
        return QStringLiteral("&");
    if (lower == QLatin1String("lt"))
        return QStringLiteral("<");
    if (lower == QLatin1String("gt"))
        return QStringLiteral(">");
    if (lower == QLatin1String("quot"))
        return QStringLiteral("\"");
    return name;
}

QString HtmlLayout::Normalise(const QString &text)
{
    QString s;
    s.reserve(text.size());
    bool blank = false;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == u' ') {
            if (!blank)
                s += QLatin1Char(' ');
            blank = true;
        } else {
            s += c;
            blank = false;
        }
    }
    // Entities are decoded after the blanks are folded, so a blank written as the entity #32 is
    // kept even next to another blank.
    qsizetype from = 0;
    for (;;) {
        const qsizetype amp = s.indexOf(QLatin1Char('&'), from);
        if (amp < 0)
            break;
        const qsizetype semi = s.indexOf(QLatin1Char(';'), amp + 1);
        if (semi < 0)
            break;
        s.replace(amp, semi - amp + 1, DecodeEntity(s.mid(amp + 1, semi - amp - 1)));
        // The search goes on behind the first character put in, so a decoded ampersand does not
        // start another entity: "&amp;lt;" becomes "&lt;" and stays that way.
        from = amp + 1;
    }
    return s;
}

void HtmlLayout::begin(const QString &source, double pageWidth, const QString &baseFontName, double baseFontSize)
{
    source_ = source;
    pos_ = 0;
    ended_ = false;
    pageWidth_ = pageWidth;
    baseFont_ = baseFontName;
    baseSize_ = baseFontSize;
    page_ = PageLayout{};
    page_.penY = TopMargin;
    style_ = RunStyle{baseFontName, baseFontSize, false, false, false, kBlack};
    // Until a run has been drawn, line breaks move the pen by the height of the base font.
    drawStyle_ = style_;
    left_ = LeftMarginStart;
    align_ = 0;
    pendingBreaks_ = 1;
    lastBreakSingle_ = false;
    inLink_ = false;
    termOutdent_ = false;
    listDepth_ = 0;
    dlDepth_ = 0;
    queue_.clear();
    lineHasText_ = false;
}

bool HtmlLayout::step()
{
    if (ended_)
        return false;
    const qsizetype lt = source_.indexOf(QLatin1Char('<'), pos_);
    const qsizetype gt = lt < 0 ? -1 : source_.indexOf(QLatin1Char('>'), lt + 1);
    if (gt < 0) {
        // Text already read waits for a line-breaking tag that a page need not have ("</p>" and
        // "</body>" break nothing): the last line is drawn when the scan ends.
        if (lineHasText_) {
            pendingBreaks_ = 1;
            flushLine();
        }
        ended_ = true;
        return false;
    }
    // Text is taken in together with the tag that ends it. Normalising the tag as well leaves
    // single blanks between its parts, which the split at the first blank in handleTag relies on.
    const QString text = Normalise(source_.mid(pos_, lt - pos_));
    const QString tag = Normalise(source_.mid(lt + 1, gt - lt - 1));
    pos_ = gt + 1;
    handleTag(text, tag);
    return true;
}

void HtmlLayout::run()
{
    while (step()) {
    }
}

void HtmlLayout::handleTag(const QString &text, const QString &tag)
{
    const qsizetype blank = tag.indexOf(QLatin1Char(' '));
    const QString name = Trim(blank < 0 ? tag : tag.left(blank)).toLower();
    if (tag.isEmpty() || name.isEmpty())
        return;
    // These names return before anything is queued, so the text in front of them is not drawn. The
    // title's own text arrives with "/title" and goes into the caption instead.
    static const QStringList dropped = {QStringLiteral("html"), QStringLiteral("/html"), QStringLiteral("head"),
                                        QStringLiteral("/head"), QStringLiteral("title")};
    if (dropped.contains(name) || name.startsWith(QLatin1Char('!')))
        return;
    if (name == QLatin1String("/title")) {
        page_.hasCaption = true;
        page_.caption = QLatin1Char('[') + text + QLatin1Char(']');
        return;
    }
    if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6') {
        static const double growth[] = {7, 4, 2, 0, -1, -2};
        // The text stands before the tag, so it is queued first: queueRun copies style_, and
        // changing the style earlier would restyle text already read. The other tags that change
        // style keep the same order.
        queueAndFlush(text, 2);
        style_.bold = true;
        // The digit picks the growth in points: with a base of 9.75, h1 gives 16.75, h3 11.75 and
        // h6 7.75.
        style_.fontSize = baseSize_ + growth[name.at(1).unicode() - '1'];
        return;
    }
    if (name.size() == 3 && name.startsWith(QLatin1String("/h")) && name.at(2) >= u'1' && name.at(2) <= u'6') {
        queueAndFlush(text, 2);
        style_.bold = false;
        style_.fontSize = baseSize_;
        return;
    }
    if (name == QLatin1String("body")) {
        queueRun(text); // the body's colours are fixed; its attributes are not read
        return;
    }
    if (name == QLatin1String("/body")) {
        queueRun(text);
        pendingBreaks_ = 2;
        return;
    }
    if (name == QLatin1String("i") || name == QLatin1String("/i")) {
        queueRun(text);
        style_.italic = name == QLatin1String("i");
        return;
    }
    if (name == QLatin1String("b") || name == QLatin1String("/b")) {
        queueRun(text);
        style_.bold = name == QLatin1String("b");
        return;
    }
    if (name == QLatin1String("center") || name == QLatin1String("/center")) {
        queueAndFlush(text, 1);
        align_ = name == QLatin1String("center") ? 1 : 0;
        return;
    }
    if (name == QLatin1String("a")) {
        addAnchor(tag);
        queueRun(text);
        // Set after the queueing, so plain text before a link gets anchor 0, and the runs up to
        // "/a" get the number of the record just added.
        inLink_ = true;
        const QString lower = tag.toLower();
        // An anchor with a name attribute keeps the look of plain text, but its runs still carry
        // the anchor number. Even an empty one thus gets its position when its line is drawn; if
        // that line has no text, the position stays 0, 0.
        if (!lower.contains(QLatin1String("name=")) && !lower.contains(QLatin1String("name ="))) {
            style_.color = kLinkBlue;
            style_.underline = true;
        }
        return;
    }
    if (name == QLatin1String("/a")) {
        queueRun(text);
        inLink_ = false;
        style_.color = kBlack;
        style_.underline = false;
        return;
    }
    if (name == QLatin1String("br")) {
        queueAndFlush(text, 1);
        return;
    }
    if (name == QLatin1String("p")) {
        queueAndFlush(text, 2);
        return;
    }
    if (name == QLatin1String("font")) {
        queueRun(text);
        fontTag(tag);
        return;
    }
    if (name == QLatin1String("/font")) {
        queueRun(text);
        style_.fontSize = baseSize_;
        style_.fontName = baseFont_;
        return;
    }
    if (name == QLatin1String("hr")) {
        queueAndFlush(text, 1);
        ruleTag(tag);
        return;
    }
    if (name == QLatin1String("blockquote") || name == QLatin1String("/blockquote")) {
        queueAndFlush(text, 2);
        style_.italic = name == QLatin1String("blockquote");
        return;
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
        queueAndFlush(text, 2);
        left_ += 500;
        ++listDepth_;
        return;
    }
    if (name == QLatin1String("/ul") || name == QLatin1String("/ol")) {
        queueAndFlush(text, 2);
        left_ -= 500;
        // Closing the outermost list sets the margin back to 300 whatever the tags in between did
        // to it, so a surplus closing tag cannot push the text off to the left.
        if (--listDepth_ < 1) {
            left_ = LeftMarginStart;
            termOutdent_ = false;
        }
        return;
    }
    if (name == QLatin1String("li")) {
        queueAndFlush(text, 1);
        bullet(kCyan);
        return;
    }
    if (name == QLatin1String("dl")) {
        queueAndFlush(text, 2);
        ++dlDepth_;
        left_ += 500;
        return;
    }
    if (name == QLatin1String("dt")) {
        queueAndFlush(text, 2);
        // Several terms in a row share one outdent. In an outermost dl the margin goes from 300 to
        // 800, dt moves it to 600, and dd takes it back to 800 before its bullet is placed.
        if (!termOutdent_) {
            left_ -= 200;
            termOutdent_ = true;
        }
        return;
    }
    if (name == QLatin1String("dd")) {
        queueAndFlush(text, 1);
        endTermOutdent();
        bullet(kLightRed);
        return;
    }
    if (name == QLatin1String("/dl")) {
        queueAndFlush(text, 2);
        endTermOutdent();
        left_ -= 500;
        if (--dlDepth_ < 1) {
            left_ = LeftMarginStart;
            termOutdent_ = false;
        }
        return;
    }
    if (name == QLatin1String("table") || name == QLatin1String("/th") || name == QLatin1String("/td")
        || name == QLatin1String("/table")) {
        // Cells are not set side by side: the end of each one breaks the line like a paragraph, so
        // they stand below one another.
        queueAndFlush(text, 2);
        return;
    }
    queueRun(text); // input, img and every other name: the text only
}

void HtmlLayout::queueRun(const QString &text)
{
    if (page_.truncated())
        return; // nothing queued now can be drawn or move the pen
    Run r;
    const QString trimmed = Trim(text);
    // Blank text at the start of a line is emptied, but the run is queued all the same because it
    // still carries a style height and perhaps an anchor number.
    r.text = (!lineHasText_ && trimmed.isEmpty()) ? QString() : text;
    r.style = style_;
    r.width = r.text.isEmpty() ? 0 : metrics_.width(style_, r.text);
    r.height = metrics_.height(style_);
    r.anchor = inLink_ ? int(page_.anchors.size()) : 0;
    queue_.append(r);
    if (!trimmed.isEmpty())
        lineHasText_ = true;
}

void HtmlLayout::queueAndFlush(const QString &text, int breaks)
{
    queueRun(text);
    // One break ends the line; two leave an empty line below it as well.
    pendingBreaks_ = breaks;
    flushLine();
}

HtmlLayout::Run HtmlLayout::piece(const Run &from, qsizetype start, qsizetype length)
{
    Run r = from;
    r.text = from.text.mid(start, length);
    // The part is measured anew, since its share of the old width is not known. A length of -1
    // takes everything from start on.
    r.width = r.text.isEmpty() ? 0 : metrics_.width(r.style, r.text);
    return r;
}

void HtmlLayout::flushLine()
{
    // The destructor runs on each way out of flushLine, the early returns included, so the next
    // line starts with an empty queue and no pending breaks.
    struct Reset {
        HtmlLayout *l;
        ~Reset()
        {
            l->pendingBreaks_ = 0;
            l->queue_.clear();
            l->lineHasText_ = false;
        }
    } reset{this};
    if (page_.truncated())
        return;
    // Without text nothing is drawn, but a paragraph tag right after br still adds the break that
    // br did not make, so the gap is the same as for the paragraph tag alone. After a double break
    // nothing is added: two p tags in a row leave one empty line.
    if (!lineHasText_) {
        if (lastBreakSingle_ && pendingBreaks_ == 2)
            lineBreak();
        return;
    }
    lastBreakSingle_ = pendingBreaks_ == 1;

    const double width = textWidth();
    QList<Run> todo = queue_;
    QList<Run> line;
    double used = 0;
    qsizetype next = 0; // todo[next] is the run being placed
    // Whether runs (and an extra text) would draw anything: a cut never leaves an empty line.
    auto hasText = [](const QList<Run> &runs, const QString &extra) {
        if (!Trim(extra).isEmpty())
            return true;
        for (const Run &r : runs)
            if (!Trim(r.text).isEmpty())
                return true;
        return false;
    };
    auto endLine = [&] {
        drawLine(line);
        lineBreak();
        line.clear();
        used = 0;
    };
    while (next < todo.size()) {
        const Run r = todo[next];
        if (used + r.width <= width) {
            line.append(r);
            used += r.width;
            ++next;
            continue;
        }
        // The run overflows. Cut it after the last blank at which the line still fits (a
        // prefix is never narrower than a shorter one, so the blanks are searched by halves).
        qsizetype cut = -1;
        {
            QList<qsizetype> blanks;
            for (qsizetype b = r.text.indexOf(QLatin1Char(' ')); b >= 0; b = r.text.indexOf(QLatin1Char(' '), b + 1))
                blanks.append(b);
            // Example with characters one unit wide, room for 9 and blanks at 3, 7 and 12: the
            // middle one needs 8 and fits, the last needs 13 and does not, so the cut is at 7. The
            // line takes 8 characters and the remainder starts at index 8.
            qsizetype lo = 0, hi = blanks.size() - 1, found = -1;
            while (lo <= hi) {
                const qsizetype mid = (lo + hi) / 2;
                if (used + metrics_.width(r.style, r.text.left(blanks[mid] + 1)) <= width) {
                    found = mid;
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                }
            }
            if (found >= 0 && hasText(line, r.text.left(blanks[found] + 1)))
                cut = blanks[found];
        }
        if (cut >= 0) {
            line.append(piece(r, 0, cut + 1));
            endLine();
            // The remainder takes the place of the run and next stays put, so the loop measures it
            // against the new, empty line.
            todo[next] = piece(r, cut + 1);
            continue;
        }
        // Else cut the nearest earlier run of the line that holds a blank, dropping that blank.
        qsizetype k = line.size() - 1;
        // This keeps a word together that spans several runs. If the line holds "see foo" and a
        // bold "bar" does not fit, "see" is drawn and "foo" is carried over to stand before "bar"
        // on the next line.
        while (k >= 0
               && !(line[k].text.contains(QLatin1Char(' '))
                    && hasText(line.mid(0, k), line[k].text.left(line[k].text.lastIndexOf(QLatin1Char(' '))))))
            --k;
        if (k >= 0) {
            const Run cutRun = line[k];
            const qsizetype b = cutRun.text.lastIndexOf(QLatin1Char(' '));
            QList<Run> carried;
            if (b + 1 < cutRun.text.size())
                carried.append(piece(cutRun, b + 1));
            carried.append(line.mid(k + 1));
            line = line.mid(0, k);
            line.append(piece(cutRun, 0, b));
            endLine();
            // The run that overflowed has not been placed, so mid(next) still includes it; the
            // carried pieces go in front and placing starts over from them.
            todo = carried + todo.mid(next);
            next = 0;
            continue;
        }
        // No blank to break at: a word wider than what is left starts a line of its own.
        if (hasText(line, QString())) {
            // next is not advanced: the same run is tried again with the whole width free.
            endLine();
            continue;
        }
        // Wider than the whole line by itself: its first word takes a line of its own (running
        // past the margin), and the rest follows on the next line.
        qsizetype start = 0;
        // Leading blanks are skipped, since cutting at one of them would split off a piece without
        // a word. When no further blank follows, the run is placed whole, so each pass gets
        // further through the text.
        while (start < r.text.size() && r.text.at(start) == u' ')
            ++start;
        const qsizetype b = r.text.indexOf(QLatin1Char(' '), start);
        if (b < 0) {
            line.append(r);
            used += r.width;
            ++next;
            continue;
        }
        line.append(piece(r, 0, b + 1));
        endLine();
        todo[next] = piece(r, b + 1);
    }
    drawLine(line);
    for (int i = 0; i < pendingBreaks_; ++i)
        if (breaksAllowed())
            lineBreak();
}

void HtmlLayout::drawLine(const QList<Run> &runs)
{
    if (below() || runs.isEmpty())
        return;
    QList<Run> shown = runs;
    {
        // A line that starts with blanks, as after a wrap, would look indented; they are cut off
        // before the widths are added up, so that centring is not shifted either.
        Run &first = shown.first();
        qsizetype start = 0;
        while (start < first.text.size() && first.text.at(start) == u' ')
            ++start;
        if (start > 0)
            first = piece(first, start);
    }
    double total = 0, tallest = 0;
    for (const Run &r : shown) {
        total += r.width;
        tallest = qMax(tallest, r.height);
    }
    // On a page 9000 wide with the margin at 300, the text width is 8300; a centred line of 2300
    // has 6000 to spare and starts at 3300.
    double x = align_ == 1 ? left_ + (textWidth() - total) / 2 : left_;
    // The top is kept aside because the loop below moves penY with each run.
    const double top = page_.penY;
    for (const Run &r : shown) {
        // Lower runs are pushed down towards the foot of the tallest one. With heights 400 and
        // 240, the tall run starts 100 below the top and the low one 220, so their lower edges lie
        // at 500 and 460.
        const double y = top + (tallest - r.height) + r.height / 4;
        DrawOp op;
        op.kind = DrawOp::Text;
        op.x1 = x;
        op.y1 = y;
        op.x2 = x + r.width;
        op.y2 = y + r.height;
        op.text = r.text;
        op.style = r.style;
        page_.ops.append(op);
        if (r.anchor > 0 && r.anchor <= page_.anchors.size()) {
            // A link that is wrapped or changes style gets one hot spot for each piece, all with
            // the same anchor number, while the anchor's own position is overwritten by each
            // piece.
            page_.hotSpots.append(HotSpot{x, y, x + r.width, y + r.height, r.anchor});
            page_.anchors[r.anchor - 1].x = x;
            page_.anchors[r.anchor - 1].y = y;
        }
        x += r.width;
        // The pen ends at the top of the last run, and drawStyle_ remembers that run's font, so
        // the next lineBreak lands on its lower edge.
        page_.penY = y;
        drawStyle_ = r.style;
    }
}

void HtmlLayout::lineBreak()
{
    if (!breaksAllowed())
        return;
    page_.penY += metrics_.height(drawStyle_);
}

void HtmlLayout::endTermOutdent()
{
    if (termOutdent_) {
        left_ += 200;
        termOutdent_ = false;
    }
}

void HtmlLayout::bullet(int color)
{
    const double y = page_.penY;
    if (below())
        return;
    DrawOp op;
    op.kind = DrawOp::FilledBox;
    // The box sits in the margin left of the text: with left_ at 800 it spans 620 to 700. The
    // callers have ended the previous line first, so y belongs to the item's own line.
    op.x1 = left_ - 180;
    op.y1 = y + 120;
    op.x2 = left_ - 100;
    op.y2 = y + 220;
    op.color = color;
    page_.ops.append(op);
}

void HtmlLayout::fontTag(const QString &tag)
{
    double value = attributeNumber(tag, QStringLiteral("size"), 2);
    value = qBound(-1.0, value, 5.0);
    // A plain 3 means the base size, whereas "+3" goes on to the steps below and adds 12 points.
    if (value == 3 && !tag.contains(QLatin1Char('+'))) {
        style_.fontSize = baseSize_;
        return;
    }
    // Values without a step of their own, such as 0 or 2.5, are added as they are. The bounds come
    // first, so 7 counts as 5 and adds 26, and -2 counts as -1 and takes off 3.
    double add = value;
    if (value == 5)
        add = 26;
    else if (value == 4)
        add = 18;
    else if (value == 3)
        add = 12;
    else if (value == 2)
        add = 6;
    else if (value == 1)
        add = 3;
    else if (value == -1)
        add = -3;
    style_.fontSize = baseSize_ + add;
}

void HtmlLayout::ruleTag(const QString &tag)
{
    // The width is read as a percentage whatever its unit, so "50%" gives 50 and a pixel width of
    // 400 is capped at 100.
    double widthPercent = qMin(100.0, attributeNumber(tag, QStringLiteral("width"), 100));
    double heightPixels = attributeNumber(tag, QStringLiteral("size"), 2);
    // A height over 20 falls back to 2 pixels; it is not cut down to 20.
    if (heightPixels > 20)
        heightPixels = 2;
    if (widthPercent == 0)
        widthPercent = 100;
    if (heightPixels == 0)
        heightPixels = 2;
    const double height = heightPixels * metrics_.twipsPerPixelY();
    lineBreak();
    if (below())
        return;
    const double tw = textWidth();
    const double w = tw * widthPercent / 100;
    // The rule is centred in the text width: at 50 percent of 8300, from a margin of 300, it is
    // 4150 wide and starts at 2375.
    const double x = left_ + (tw - w) / 2;
    const double y = page_.penY;
    // The white box goes in first, so that drawing in list order puts the dark top and left edges
    // over it.
    page_.ops.append(DrawOp{DrawOp::Box, x, y, x + w, y + height, kWhite, {}, {}});
    page_.ops.append(DrawOp{DrawOp::Line, x, y, x + w, y, kDarkGrey, {}, {}});
    page_.ops.append(DrawOp{DrawOp::Line, x, y, x, y + height, kDarkGrey, {}, {}});
    lineBreak();
}

void HtmlLayout::addAnchor(const QString &tag)
{
    const qsizetype at = tag.indexOf(QLatin1String("a "), 0, Qt::CaseInsensitive);
    const QString after = at < 0 ? Mid(tag, 2) : tag.mid(at + 2);
    // The position is 0, 0 until drawLine places a run of this anchor. The record's number is the
    // list size after this append, which is what queueRun reads.
    page_.anchors.append(AnchorRecord{0, 0, Left(Trim(after), 400)});
}

int AnchorContaining(const PageLayout &page, const QString &name)
{
    const QString n = name.toLower();
    // An empty name is contained in any text, so it gives 1 as soon as the page has an anchor.
    for (qsizetype i = 0; i < page.anchors.size(); ++i)
        if (Trim(page.anchors[i].text).toLower().contains(n))
            return int(i) + 1;
    return 0;
}

int NamedAnchor(const PageLayout &page, const QString &name)
{
    const QString n = name.toLower();
    for (qsizetype i = 0; i < page.anchors.size(); ++i) {
        const LinkParts parts = SplitLinkText(page.anchors[i].text);
        if (parts.hasEquals && parts.attribute.toLower() == QLatin1String("name") && parts.value.toLower() == n)
            return int(i) + 1;
    }
    return 0;
}

int HotSpotAt(const PageLayout &page, double x, double y)
{
    for (qsizetype i = page.hotSpots.size() - 1; i >= 0; --i)
        if (page.hotSpots[i].contains(x, y))
            return int(i);
    return -1;
}

bool LinkTextNear(const PageLayout &page, double x, double y, double reach)
{
    // Only the horizontal test is widened: with x 1000 and reach 200, a link from 1100 to 1500 on
    // that row counts as near.
    for (const HotSpot &h : page.hotSpots)
        if (y > h.top && y < h.bottom && h.right > x - reach && h.left < x + reach)
            return true;
    return false;
}

} // namespace nox
