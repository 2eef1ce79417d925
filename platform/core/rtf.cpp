/*
 * Converts between RTF text and a Document of paragraphs made of formatted runs. read hands text
 * that starts like RTF to Reader and turns other text into one unformatted paragraph per line.
 * Reader walks the input once with a stack of group states: control words change the state on top,
 * characters collect in a pending run, and paragraph marks move the finished runs into the
 * document. write goes the other way, building the body first because that is what fills the font
 * and colour tables that must stand before it. Text the writer escapes is read back by the same
 * rules.
 */
#include "platform/core/rtf.h"

#include "platform/core/ansi.h"

#include <QHash>
#include <QSet>
#include <QStringView>
#include <algorithm>

namespace nox::rtf {

QString Paragraph::text() const
{
    QString s;
    for (const Run &r : runs)
        s += r.text;
    return s;
}

// Paragraphs and line breaks inside them both come out as CR LF, so the two cannot be told apart
// afterwards. Two paragraphs "a" and "b" give "a\r\nb", with no break after the last.
QString Document::plainText() const
{
    QString s;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            s += QLatin1String("\r\n");
        QString t = paragraphs[i].text();
        t.replace(QChar(QChar::LineSeparator), QLatin1String("\r\n"));
        s += t;
    }
    return s;
}

// Tests the opening only; whether the rest is well formed does not matter to the choice read
// makes.
bool looksLikeRtf(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\t'))
        ++i;
    return QStringView(text).mid(i).startsWith(QLatin1String("{\\rtf"));
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------
namespace {

enum class Dest {
    Normal,      // document text
    FontTable,
    ColorTable,
    Skip,        // a destination whose content is not text: pictures, styles, field instructions...
    Object,      // an embedded object: only its \result group is read
};

// The character properties as the reader tracks them; names and colours are resolved through
// the tables when text is emitted, so the tables may come in any order.
struct CharState {
    int font = -1;          // font table index; -1 = the default font
    int halfPoints = 24;
    int color = 0;          // colour table index; 0 or unknown = automatic
    bool bold = false, italic = false, underline = false, strike = false;
    bool operator==(const CharState &) const = default;
};

struct ParaState {
    Alignment alignment = Alignment::Left;
    int left = 0, right = 0, first = 0;
};

struct GroupState {
    CharState chars;
    ParaState para;  // paragraph properties are group-scoped in RTF as well
    Dest dest = Dest::Normal;
    int uc = 1;
};

// Clamps while the value is still long long, so a huge parameter cannot wrap when it becomes an
// int.
int clampInt(long long v, int lo, int hi) { return int(std::clamp<long long>(v, lo, hi)); }

// Destinations whose content is never text for us.
bool isSkippedDestination(QStringView w)
{
    // Built once on first use. The match is exact and respects case, as control words do.
    static const QSet<QString> names = {
        QStringLiteral("pict"),       QStringLiteral("stylesheet"),  QStringLiteral("info"),
        QStringLiteral("header"),     QStringLiteral("headerl"),     QStringLiteral("headerr"),
        QStringLiteral("headerf"),    QStringLiteral("footer"),      QStringLiteral("footerl"),
        QStringLiteral("footerr"),    QStringLiteral("footerf"),     QStringLiteral("footnote"),
        QStringLiteral("annotation"), QStringLiteral("fldinst"),     QStringLiteral("xe"),
        QStringLiteral("tc"),         QStringLiteral("txe"),         QStringLiteral("themedata"),
        QStringLiteral("colorschememapping"), QStringLiteral("datastore"), QStringLiteral("latentstyles"),
        QStringLiteral("listtable"),  QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"),
        QStringLiteral("generator"),  QStringLiteral("xmlnstbl"),    QStringLiteral("mmathPr"),
        QStringLiteral("pntext"),     QStringLiteral("pntxta"),      QStringLiteral("pntxtb"),
        QStringLiteral("objdata"),    QStringLiteral("objclass"),    QStringLiteral("objname"),
        QStringLiteral("bkmkstart"),  QStringLiteral("bkmkend"),     QStringLiteral("do"),
        QStringLiteral("shpinst"),    QStringLiteral("nonshppict"),  QStringLiteral("filetbl"),
        QStringLiteral("revtbl"),     QStringLiteral("userprops"),   QStringLiteral("falt"),
        QStringLiteral("panose"),     QStringLiteral("fname"),       QStringLiteral("background"),
        QStringLiteral("ftnsep"),     QStringLiteral("ftnsepc"),     QStringLiteral("ftncn"),
        QStringLiteral("aftnsep"),    QStringLiteral("aftnsepc"),    QStringLiteral("aftncn"),
        QStringLiteral("pgdsctbl"),   QStringLiteral("template"),    QStringLiteral("private"),
    };
    return names.contains(w.toString());
}

// A reader for one run over one string. m_stack holds the open groups, m_pendingText the
// characters not yet made into a run, and m_para the paragraph under construction. Fonts and
// colours are kept as table numbers until a run is flushed.
class Reader {
public:
    explicit Reader(const QString &in) : m_in(in) {}

    Document run()
    {
        const qsizetype n = m_in.size();
        bool started = false;
        while (m_pos < n) {
            const QChar c = m_in[m_pos];
            if (c == u'{') {
                ++m_pos;
                // Groups beyond MaxGroupDepth are counted and not stored. While the count is above
                // 0, further braces only change it, so the matching "}" leads back to the right
                // level, and the text in between is dropped.
                if (m_overflow > 0 || m_stack.size() >= MaxGroupDepth) {
                    ++m_overflow;
                    continue;
                }
                skipFallback(true);
                // A new group starts as a copy of its parent's state; the outermost one starts
                // with the defaults.
                m_stack.append(m_stack.isEmpty() ? GroupState{} : m_stack.last());
                started = true;
            } else if (c == u'}') {
                ++m_pos;
                if (m_overflow > 0) {
                    --m_overflow;
                    continue;
                }
                skipFallback(true);
                // A "}" with no open group ends the reading.
                if (m_stack.isEmpty())
                    break;
                closeGroup();
                if (m_stack.isEmpty() && started)
                    break; // the document's own group has ended; anything after it is not RTF
            } else if (c == u'\\') {
                // Called in groups that are too deep as well: an escaped brace must not be counted
                // as a real one, and \bin data has to be stepped over.
                controlToken();
            } else {
                ++m_pos;
                if (m_overflow > 0 || m_stack.isEmpty())
                    continue;
                if (c == u'\r' || c == u'\n')
                    continue;
                if (consumeFallback())
                    continue;
                if (c == u'\t') {
                    text(QChar(u'\t'));
                    continue;
                }
                if (c.unicode() < 0x20)
                    continue;
                text(c);
            }
        }
        // Keeps a last paragraph that has text but no closing mark.
        finishParagraph(true);
        return std::move(m_doc);
    }

private:
    // Needs an open group; the token code tests m_stack before it gets here.
    GroupState &state() { return m_stack.last(); }

    // ---- tokens ----
    void controlToken()
    {
        const qsizetype n = m_in.size();
        ++m_pos; // the backslash
        if (m_pos >= n)
            return;
        const QChar c = m_in[m_pos];
        if (isAsciiLetter(c)) {
            const qsizetype start = m_pos;
            while (m_pos < n && isAsciiLetter(m_in[m_pos]))
                ++m_pos;
            // The loop has consumed the whole word, but at most 32 letters are compared, so the
            // rest of a longer name does not turn up as text.
            QStringView word = QStringView(m_in).mid(start, std::min<qsizetype>(m_pos - start, 32));
            bool hasParam = false;
            long long param = 0;
            bool negative = false;
            // A minus is a sign only when a digit follows; otherwise it stays in the input and is
            // read as text.
            if (m_pos < n && m_in[m_pos] == u'-' && m_pos + 1 < n && m_in[m_pos + 1].isDigit()) {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < n && m_in[m_pos] >= u'0' && m_in[m_pos] <= u'9') {
                // Twelve digits fit well within long long. Later ones are consumed but no longer
                // change the value.
                if (digits < 12)
                    param = param * 10 + (m_in[m_pos].unicode() - u'0');
                ++digits;
                ++m_pos;
                hasParam = true;
            }
            if (negative)
                param = -param;
            if (m_pos < n && m_in[m_pos] == u' ')
                ++m_pos; // the delimiter belongs to the control word
            if (word == u"bin") {
                // Binary data: skip it whatever the state, so its bytes are never read as markup.
                const long long len = std::max<long long>(0, hasParam ? param : 0);
                // Cut to what is left of the input, so a false length cannot move past the end.
                // The length counts characters of the string, one for each byte of data.
                m_pos += qsizetype(std::min<long long>(len, n - m_pos));
                return;
            }
            if (m_overflow > 0 || m_stack.isEmpty())
                return;
            if (consumeFallback())
                return;
            controlWord(word, hasParam, param);
            return;
        }
        // A control symbol.
        ++m_pos;
        if (c == u'\'') {
            int value = -1;
            // "\'41" gives 65. Without two hex digits just the backslash and the quote are
            // consumed, and what follows is read as ordinary text.
            if (m_pos + 2 <= n && isHex(m_in[m_pos]) && isHex(m_in[m_pos + 1])) {
                value = QStringView(m_in).mid(m_pos, 2).toInt(nullptr, 16);
                m_pos += 2;
            }
            if (m_overflow > 0 || m_stack.isEmpty() || value < 0)
                return;
            if (consumeFallback())
                return;
            const char byte = char(value);
            const QString ch = fromAnsi(&byte, 1);
            if (ch[0].unicode() >= 0x20 || ch[0] == u'\t')
                text(ch[0]);
            return;
        }
        if (m_overflow > 0 || m_stack.isEmpty())
            return;
        // The mark stands at the start of a group, so Skip lasts until that group's "}" brings
        // back the parent's state.
        if (c == u'*') {
            // An optional destination: nothing we read lives in one.
            state().dest = Dest::Skip;
            return;
        }
        if (consumeFallback())
            return;
        switch (c.unicode()) {
        case u'\\': case u'{': case u'}':
            text(c);
            break;
        case u'~':
            text(QChar(0x00A0));
            break;
        case u'_':
            text(QChar(u'-'));
            break;
        // A backslash before a line break means the same as \par.
        case u'\r': case u'\n':
            paragraphEnd();
            break;
        case u'\t':
            text(QChar(u'\t'));
            break;
        default: // \- (optional hyphen), \| , \: and unknown symbols
            break;
        }
    }

    static bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static bool isHex(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    // The characters that follow a \uN stand in for it in readers without Unicode: skip them.
    bool consumeFallback()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        return false;
    }
    // A group boundary ends the characters a \uN stands for.
    void skipFallback(bool) { m_skip = 0; }

    void controlWord(QStringView w, bool hasParam, long long param)
    {
        GroupState &g = state();
        CharState &cs = g.chars;
        // The switch rule for character properties: \b and \b1 turn bold on, \b0 turns it off.
        const auto on = [&] { return !hasParam || param != 0; };

        // Groups inside an object inherit Object, so their words are ignored until \result makes
        // its own group normal text. Text directly inside the object is dropped in text().
        if (g.dest == Dest::Object) {
            if (w == u"result")
                g.dest = Dest::Normal;
            return;
        }
        // Nested groups inherit Skip and leave here too, so nothing inside a skipped destination
        // can switch reading back on.
        if (g.dest == Dest::Skip)
            return;

        if (w == u"fonttbl") { g.dest = Dest::FontTable; return; }
        // m_colorSeen starts false so that an empty first entry is stored as automatic and not as
        // black.
        if (w == u"colortbl") { g.dest = Dest::ColorTable; m_colorSeen = false; return; }
        if (w == u"object") { g.dest = Dest::Object; return; }
        if (isSkippedDestination(w)) { g.dest = Dest::Skip; return; }

        if (g.dest == Dest::FontTable) {
            if (w == u"f" && hasParam) {
                // A new \fN also ends the entry before it, in case that one had no ";".
                commitFontName();
                m_tableFont = clampInt(param, -1, 1 << 30);
            } else if (w == u"u" && hasParam) {
                appendFontChar(unicodeChar(param));
                // Set after the character is added, so the skipping begins with what follows it.
                m_skip = g.uc;
            } else if (w == u"uc" && hasParam) {
                g.uc = clampInt(param, 0, 16);
            }
            return;
        }
        if (g.dest == Dest::ColorTable) {
            // Colour parts are clamped to a byte, as commitColor shifts them into one packed
            // value.
            const int v = clampInt(hasParam ? param : 0, 0, 255);
            if (w == u"red") { m_red = v; m_colorSeen = true; }
            else if (w == u"green") { m_green = v; m_colorSeen = true; }
            else if (w == u"blue") { m_blue = v; m_colorSeen = true; }
            return;
        }

        // Document text.
        if (w == u"par" || w == u"sect" || w == u"page" || w == u"row") { paragraphEnd(); return; }
        // Stays inside the paragraph as a LineSeparator, which plainText and the writer turn back
        // into a break.
        if (w == u"line") { text(QChar(QChar::LineSeparator)); return; }
        // Cells end in a tab and a row ends the paragraph, so a table row becomes one line of
        // tabbed text.
        if (w == u"tab" || w == u"cell") { text(QChar(u'\t')); return; }
        if (w == u"plain") {
            // Back to the default font, 24 half points (12 points), automatic colour and no
            // styles. Paragraph properties stay.
            cs = CharState{};
            return;
        }
        if (w == u"pard") { g.para = ParaState{}; return; }
        // May come before or after the font table, since the number is looked up only when a run
        // is flushed.
        if (w == u"deff") { if (hasParam) m_defaultFont = clampInt(param, -1, 1 << 30); return; }
        if (w == u"f") { cs.font = hasParam ? clampInt(param, -1, 1 << 30) : -1; return; }
        if (w == u"fs") {
            // The parameter is in half points: \fs21 means 10.5 points.
            cs.halfPoints = hasParam ? clampInt(param, MinHalfPoints, MaxHalfPoints) : 24;
            return;
        }
        if (w == u"cf") { cs.color = hasParam ? clampInt(param, 0, 1 << 30) : 0; return; }
        if (w == u"b") { cs.bold = on(); return; }
        if (w == u"i") { cs.italic = on(); return; }
        if (w == u"strike" || w == u"striked") { cs.strike = on(); return; }
        if (w == u"ulnone") { cs.underline = false; return; }
        if (w == u"ul" || w == u"uld" || w == u"uldb" || w == u"uldash" || w == u"uldashd"
            || w == u"uldashdd" || w == u"ulth" || w == u"ulw" || w == u"ulwave") {
            cs.underline = on();
            return;
        }
        if (w == u"ql") { g.para.alignment = Alignment::Left; return; }
        if (w == u"qc") { g.para.alignment = Alignment::Center; return; }
        if (w == u"qr") { g.para.alignment = Alignment::Right; return; }
        if (w == u"qj") { g.para.alignment = Alignment::Justify; return; }
        // Without a parameter param is 0, so a bare \li, \ri or \fi clears the indent.
        if (w == u"li") { g.para.left = clampInt(param, -MaxIndentTwips, MaxIndentTwips); return; }
        if (w == u"ri") { g.para.right = clampInt(param, -MaxIndentTwips, MaxIndentTwips); return; }
        if (w == u"fi") { g.para.first = clampInt(param, -MaxIndentTwips, MaxIndentTwips); return; }
        if (w == u"uc") { if (hasParam) g.uc = clampInt(param, 0, 16); return; }
        if (w == u"u") {
            if (hasParam) {
                text(unicodeChar(param));
                m_skip = g.uc;
            }
            return;
        }
        // Named characters.
        if (w == u"emdash") { text(QChar(0x2014)); return; }
        if (w == u"endash") { text(QChar(0x2013)); return; }
        if (w == u"bullet") { text(QChar(0x2022)); return; }
        if (w == u"lquote") { text(QChar(0x2018)); return; }
        if (w == u"rquote") { text(QChar(0x2019)); return; }
        if (w == u"ldblquote") { text(QChar(0x201C)); return; }
        if (w == u"rdblquote") { text(QChar(0x201D)); return; }
        if (w == u"emspace" || w == u"enspace" || w == u"qmspace") { text(QChar(u' ')); return; }
        // Anything else is a property we do not keep.
    }

    // RTF writes code units above 32767 as negative numbers: -3913 + 65536 = 61623. Values still
    // out of range, and control characters other than tab, become U+FFFD. Surrogate halves pass
    // through and are checked when the paragraph is finished.
    static QChar unicodeChar(long long v)
    {
        if (v < 0)
            v += 65536;
        if (v < 0 || v > 0xFFFF)
            return QChar(0xFFFD);
        const char16_t u = char16_t(v);
        if (u < 0x20 && u != u'\t')
            return QChar(0xFFFD);
        return QChar(u);
    }

    // ---- tables ----
    void appendFontChar(QChar c)
    {
        // Bounds the memory a broken table can take. The slack over MaxFontNameLength leaves room
        // for the blanks that commitFontName trims.
        if (m_fontName.size() < MaxFontNameLength * 4)
            m_fontName += c;
    }
    void commitFontName()
    {
        QString name = m_fontName.trimmed();
        m_fontName.clear();
        // Without a number from \fN there is nothing to file the name under, so it is dropped.
        if (name.isEmpty() || m_tableFont < 0)
            return;
        name = name.left(MaxFontNameLength);
        // The first name given for a number wins; later ones for the same number are ignored.
        if (!m_fonts.contains(m_tableFont) && m_fonts.size() < MaxTableEntries)
            m_fonts.insert(m_tableFont, name);
        // Text after the ";" belongs to no font until the next \fN.
        m_tableFont = -1;
    }
    void commitColor()
    {
        if (m_colors.size() < MaxTableEntries) {
            // The place in the list is the colour number, so an entry without parts still takes a
            // slot. A table ";\red255;" gives automatic as 0 and 0xFF0000 as 1.
            if (m_colorSeen)
                m_colors.append(uint32_t(m_red) << 16 | uint32_t(m_green) << 8 | uint32_t(m_blue));
            else
                m_colors.append(std::nullopt);
        }
        // Parts left out of the next entry count as 0 and do not carry over.
        m_red = m_green = m_blue = 0;
        m_colorSeen = false;
    }

    void closeGroup()
    {
        // Read before the state is removed. Nested groups of a font table inherit FontTable, so
        // the end of one can store a name.
        const Dest closing = state().dest;
        m_stack.removeLast();
        if (closing == Dest::FontTable)
            commitFontName(); // a {\fN Name} entry without its ";"
    }

    // ---- text ----
    void text(QChar c)
    {
        // Sends one character where the current destination wants it: into a font name, to end a
        // colour entry, nowhere, or into the pending run.
        GroupState &g = state();
        switch (g.dest) {
        case Dest::FontTable:
            if (c == u';')
                commitFontName();
            else
                appendFontChar(c);
            return;
        case Dest::ColorTable:
            if (c == u';')
                commitColor();
            return;
        case Dest::Skip:
        case Dest::Object:
            return;
        case Dest::Normal:
            break;
        }
        // A run lasts as long as the character state is the same. On a change the old text is
        // flushed with the state it was read under.
        if (!m_havePending || !(g.chars == m_pendingChars)) {
            flushPending();
            m_pendingChars = g.chars;
            m_havePending = true;
        }
        m_pendingText += c;
        m_paraHasText = true;
        m_paraState = g.para; // until its mark, a paragraph has the properties of its latest text
    }

    CharFormat resolve(const CharState &cs) const
    {
        CharFormat f;
        // An unknown font number falls back to the \deff font; if that is missing too, the name
        // stays empty.
        auto it = m_fonts.constFind(cs.font);
        if (it == m_fonts.constEnd())
            it = m_fonts.constFind(m_defaultFont);
        if (it != m_fonts.constEnd())
            f.fontName = *it;
        f.pointSize = cs.halfPoints / 2.0;
        f.bold = cs.bold;
        f.italic = cs.italic;
        f.underline = cs.underline;
        f.strike = cs.strike;
        // Number 0 means automatic whatever the table holds there, and a number past the end of
        // the table leaves the colour unset as well.
        if (cs.color > 0 && cs.color < m_colors.size())
            f.color = m_colors[cs.color];
        return f;
    }

    void flushPending()
    {
        if (!m_havePending || m_pendingText.isEmpty()) {
            m_pendingText.clear();
            return;
        }
        const CharFormat f = resolve(m_pendingChars);
        // Compares resolved formats, so two states that come to the same result, such as two
        // numbers for one font name, share a run.
        if (!m_para.runs.isEmpty() && m_para.runs.last().format == f)
            m_para.runs.last().text += m_pendingText;
        else
            m_para.runs.append(Run{m_pendingText, f});
        m_pendingText.clear();
    }

    void paragraphEnd()
    {
        // A backslash before a line break gets here from other destinations as well, and there it
        // ends no paragraph.
        if (state().dest != Dest::Normal)
            return;
        // The properties in force at the mark decide for the whole paragraph and replace those
        // noted with its text.
        m_paraState = state().para;
        m_endChars = state().chars;
        finishParagraph(false);
    }

    // A paragraph is kept when its mark was read, or, at the end, when it holds text.
    void finishParagraph(bool atEnd)
    {
        flushPending();
        // "a\par" followed by the closing brace gives one paragraph; without this test an empty
        // second one would be added.
        if (atEnd && !m_paraHasText)
            return;
        // When the input stops before its last "}", the open group still tells the format. Once
        // the stack is empty, m_endChars keeps the value from the last mark, or the defaults.
        if (atEnd && !m_stack.isEmpty())
            m_endChars = state().chars;
        m_para.alignment = m_paraState.alignment;
        m_para.leftIndent = m_paraState.left;
        m_para.rightIndent = m_paraState.right;
        m_para.firstIndent = m_paraState.first;
        m_para.endFormat = resolve(m_endChars);
        for (Run &r : m_para.runs)
            fixSurrogates(r.text);
        m_doc.paragraphs.append(std::move(m_para));
        m_para = Paragraph{};
        m_paraHasText = false;
        // Makes the next character store its own state and start a new run.
        m_havePending = false;
    }

    static void fixSurrogates(QString &s)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Steps over the low half of a valid pair; a half without its partner is replaced
                // below.
                ++i;
                continue;
            }
            if (s[i].isSurrogate())
                s[i] = QChar(0xFFFD);
        }
    }

    // A reference, not a copy: the string must outlive the reader, as it does in read.
    const QString &m_in;
    qsizetype m_pos = 0;
    QList<GroupState> m_stack;
    int m_overflow = 0;
    int m_skip = 0;

    QHash<int, QString> m_fonts;
    int m_defaultFont = 0;
    int m_tableFont = -1;
    QString m_fontName;
    QList<std::optional<uint32_t>> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // True once an entry has named a colour part, which tells black, written as zeros, from an
    // empty entry.
    bool m_colorSeen = false;

    Document m_doc;
    Paragraph m_para;
    ParaState m_paraState;
    CharState m_endChars;
    bool m_paraHasText = false;
    bool m_havePending = false;
    CharState m_pendingChars;
    QString m_pendingText;
};

Document readPlain(const QString &text)
{
    Document doc;
    QString t = text;
    // CR LF goes first, or the replacement of single CRs would make two breaks out of one. A break
    // at the end of the text gives an empty last paragraph, and empty text gives one empty
    // paragraph.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    const QStringList lines = t.split(u'\n');
    for (const QString &line : lines) {
        Paragraph p;
        QString clean;
        clean.reserve(line.size());
        for (QChar c : line)
            if (c.unicode() >= 0x20 || c == u'\t')
                clean += c;
        if (!clean.isEmpty())
            p.runs.append(Run{clean, CharFormat{}});
        doc.paragraphs.append(std::move(p));
    }
    return doc;
}

} // namespace

Document read(const QString &rtf)
{
    if (!looksLikeRtf(rtf))
        return readPlain(rtf);
    return Reader(rtf).run();
}

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------
namespace {

// Writes text so that the reader gives the same characters back, apart from control characters,
// which are dropped, and line breaks, which become \line. In a font name, tabs become blanks and
// breaks and ";" are left out.
void appendEscaped(QString &out, QStringView text, bool inFontName)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'{': out += QLatin1String("\\{"); continue;
        case u'}': out += QLatin1String("\\}"); continue;
        case u'|': out += QLatin1String("\\'7c"); continue;
        case u'~': out += QLatin1String("\\'7e"); continue;
        case u';': // ends a font table entry, so a font name cannot hold one
            if (!inFontName)
                out += c;
            continue;
        // The blank after \tab is its delimiter, which the reader takes off; it adds nothing to
        // the text.
        case u'\t': out += inFontName ? QLatin1String(" ") : QLatin1String("\\tab "); continue;
        case QChar::LineSeparator:
        case u'\r':
        case u'\n':
            if (!inFontName)
                out += QLatin1String("\\line ");
            // CR LF is one break, so the LF is passed over.
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        default:
            break;
        }
        if (u < 0x20)
            continue;
        if (u < 0x7F) {
            out += c;
            continue;
        }
        const char b = toAnsiChar(c);
        // A real "?" was written further up, so here "?" can only mean that the character has no
        // byte.
        if (b != '?') {
            out += QStringLiteral("\\'%1").arg(uint(uchar(b)), 2, 16, QChar(u'0'));
        } else {
            out += QStringLiteral("\\u%1?").arg(int(int16_t(u)));
        }
    }
}

} // namespace

QString write(const Document &doc)
{
    // Tables in order of first use.
    QStringList fonts;
    QList<uint32_t> colors;
    // A run without a font name uses the first font in the table, or Arial when the table is still
    // empty.
    auto fontIndex = [&](const CharFormat &f) -> int {
        const QString name = f.fontName.isEmpty() ? (fonts.isEmpty() ? QStringLiteral("Arial") : fonts.first())
                                                  : f.fontName;
        qsizetype i = fonts.indexOf(name);
        if (i < 0) {
            fonts.append(name);
            i = fonts.size() - 1;
        }
        return int(i);
    };
    auto colorIndex = [&](const CharFormat &f) -> int {
        if (!f.color)
            return 0;
        // The top byte is masked off, so colours that differ only there share one entry.
        qsizetype i = colors.indexOf(*f.color & 0xFFFFFF);
        if (i < 0) {
            colors.append(*f.color & 0xFFFFFF);
            i = colors.size() - 1;
        }
        // One higher than the place in the list, because the table is written with an empty entry
        // 0 for automatic.
        return int(i) + 1;
    };

    QString body;
    // \plain comes first, so a run states its whole format and nothing from the run before has to
    // be switched off. A size of 10.5 points gives \fs21; a size of 0 or less gives \fs20.
    auto runHeader = [&](const CharFormat &f) {
        body += QStringLiteral("\\plain\\f%1\\fs%2").arg(fontIndex(f))
                    .arg(f.pointSize > 0 ? std::clamp(qRound(f.pointSize * 2), MinHalfPoints, MaxHalfPoints) : 20);
        if (const int c = colorIndex(f))
            body += QStringLiteral("\\cf%1").arg(c);
        if (f.bold)
            body += QLatin1String("\\b");
        if (f.italic)
            body += QLatin1String("\\i");
        if (f.underline)
            body += QLatin1String("\\ul");
        if (f.strike)
            body += QLatin1String("\\strike");
        // Ends the last control word. Without it, text that starts with a letter or digit would
        // become part of that word.
        body += u' ';
    };

    for (const Paragraph &p : doc.paragraphs) {
        // Clears the properties of the paragraph before, so left alignment and zero indents need
        // not be written.
        body += QLatin1String("\\pard");
        switch (p.alignment) {
        case Alignment::Left: break;
        case Alignment::Center: body += QLatin1String("\\qc"); break;
        case Alignment::Right: body += QLatin1String("\\qr"); break;
        case Alignment::Justify: body += QLatin1String("\\qj"); break;
        }
        if (p.leftIndent)
            body += QStringLiteral("\\li%1").arg(std::clamp(p.leftIndent, -MaxIndentTwips, MaxIndentTwips));
        if (p.rightIndent)
            body += QStringLiteral("\\ri%1").arg(std::clamp(p.rightIndent, -MaxIndentTwips, MaxIndentTwips));
        if (p.firstIndent)
            body += QStringLiteral("\\fi%1").arg(std::clamp(p.firstIndent, -MaxIndentTwips, MaxIndentTwips));
        bool any = false;
        for (const Run &r : p.runs) {
            if (r.text.isEmpty())
                continue;
            runHeader(r.format);
            appendEscaped(body, r.text, false);
            any = true;
        }
        // The reader takes endFormat from the state at \par. An extra header is needed when there
        // was no text, or when the last run has another format.
        if (!any || !(p.runs.isEmpty() || p.runs.last().format == p.endFormat))
            runHeader(p.endFormat);
        body += QLatin1String("\\par\r\n");
    }
    // \deff0 names font 0, so the table needs at least one entry even for an empty document.
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Arial"));

    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += QStringLiteral("{\\f%1\\fnil\\fcharset0 ").arg(i);
        appendEscaped(out, fonts[i], true);
        out += QLatin1String(";}");
    }
    // The lone ";" is entry 0, the automatic colour, which puts the first real colour at 1 as
    // colorIndex counts.
    out += QLatin1String("}\r\n{\\colortbl ;");
    for (uint32_t c : colors)
        out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c >> 16 & 0xFF).arg(c >> 8 & 0xFF).arg(c & 0xFF);
    out += QLatin1String("}\r\n");
    out += body;
    out += u'}';
    return out;
}

} // namespace nox::rtf
