#pragma once
// The browser's HTML renderer, without a window: scans a page for tags, turns the text between
// them into styled runs, wraps the runs into lines and produces what is to be drawn (texts,
// boxes, lines, in twips) with the link hot spots and the anchors. Text is measured through
// TextMetrics, so the layout runs on real fonts in the window and on fixed fake metrics in tests.
//
// The layout advances one tag per step(), so the window can let the event loop run between tags
// and abandon a render at any step.
#include <QList>
#include <QString>

namespace nox {

struct RunStyle {
    QString fontName;
    double fontSize = 9.75; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;          // index in the 16-colour palette
    bool operator==(const RunStyle &) const = default;
};

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width and line height of a text in the style, in twips.
    virtual double width(const RunStyle &style, const QString &text) = 0;
    virtual double height(const RunStyle &style) = 0;
    // Twips per screen pixel, vertically (rule heights are given in pixels).
    virtual double twipsPerPixelY() { return 15.0; }
};

struct DrawOp {
    enum Kind { Text, FilledBox, Box, Line };
    Kind kind = Text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // Text: x1/y1 its top-left; boxes and lines: corners
    int color = 0;                         // boxes and lines
    QString text;                          // Text
    RunStyle style;                        // Text
};

struct HotSpot {
    double left = 0, top = 0, right = 0, bottom = 0;
    int anchor = 0; // 1-based number in PageLayout::anchors
    bool contains(double x, double y) const { return x > left && x < right && y > top && y < bottom; }
};

struct AnchorRecord {
    double x = 0, y = 0; // where the last piece of its text was drawn
    QString text;        // the tag text after "a ", trimmed, at most 400 characters
};

struct PageLayout {
    QList<DrawOp> ops;
    QList<HotSpot> hotSpots;
    QList<AnchorRecord> anchors; // anchor n is anchors[n - 1]
    bool hasCaption = false;
    QString caption;             // "[" + title + "]"
    double penY = 0;             // the pen's height: the page's drawn height
    bool truncated() const;      // the page reached the height limit
};

class HtmlLayout {
public:
    static constexpr double PageHeight = 30000; // twips; nothing is drawn below
    static constexpr double LeftMarginStart = 300, RightMargin = 400, TopMargin = 300;

    explicit HtmlLayout(TextMetrics &metrics) : metrics_(metrics) {}

    // Starts a render of source on a page pageWidth twips wide.
    void begin(const QString &source, double pageWidth, const QString &baseFontName, double baseFontSize);
    // Handles the next tag; false once the scan has ended (no further "<" with a ">" after it).
    bool step();
    // Steps to the end.
    void run();
    bool ended() const { return ended_; }
    const PageLayout &page() const { return page_; }

    // Line ends and tabs to blanks, runs of blanks to one, entities decoded (once, from the left).
    static QString Normalise(const QString &text);
    static QString DecodeEntity(const QString &name);

private:
    struct Run {
        QString text;
        RunStyle style;
        double width = 0;
        double height = 0;
        int anchor = 0;
    };
    void handleTag(const QString &text, const QString &tag);
    void queueRun(const QString &text);
    void queueAndFlush(const QString &text, int breaks);
    void flushLine();
    void drawLine(const QList<Run> &runs);
    void lineBreak();
    void fontTag(const QString &tag);
    void ruleTag(const QString &tag);
    void addAnchor(const QString &tag);
    // A term outdented by dt goes back in (dd, /dl).
    void endTermOutdent();
    void bullet(int color);
    Run piece(const Run &from, qsizetype start, qsizetype length = -1);
    double textWidth() const { return pageWidth_ - (left_ + RightMargin); }
    bool below() const { return page_.penY > PageHeight; }
    bool breaksAllowed() const { return page_.penY < PageHeight; }

    TextMetrics &metrics_;
    QString source_;
    qsizetype pos_ = 0;
    bool ended_ = true;
    double pageWidth_ = 0;
    QString baseFont_;
    double baseSize_ = 9.75;
    PageLayout page_;
    RunStyle style_;     // the style of the text being read
    RunStyle drawStyle_; // the font the last drawn run used: a line break moves down by its height
    double left_ = LeftMarginStart;
    int align_ = 0;
    int pendingBreaks_ = 1;
    bool lastBreakSingle_ = false;
    bool inLink_ = false;
    bool termOutdent_ = false;
    int listDepth_ = 0;
    int dlDepth_ = 0;
    QList<Run> queue_;
    bool lineHasText_ = false; // the trimmed texts of the queued runs are not all empty
};

// The first anchor, in page order, whose lower-cased tag text contains name (lower-cased); 0 = none.
int AnchorContaining(const PageLayout &page, const QString &name);
// The first anchor whose attribute is "name" and whose value equals name (both lower-cased); 0 = none.
int NamedAnchor(const PageLayout &page, const QString &name);
// The hot spot a click at (x, y) hits: strictly inside, the last drawn of several; -1 = none.
int HotSpotAt(const PageLayout &page, double x, double y);
// Whether link text lies on the row y within reach twips left or right of x.
bool LinkTextNear(const PageLayout &page, double x, double y, double reach);

} // namespace nox
