#include "sketch/NoxPicForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/twips.h"
#include "platform/windowutil.h"
#include "shared/BitmapFile.h"
#include "shared/SoundEvents.h"
#include "shared/core/Globals.h"
#include "sketch/PicViewForm.h"
#include "sketch/PictureBox.h"
#include "sketch/SketchCanvas.h"
#include "sketch/core/PictureRules.h"

namespace nox {

namespace {

// ---- Design layout, in twips ----
constexpr int kSurfaceWidth = 7440;
constexpr int kSurfaceHeight = 5040;
constexpr QRect kHolder(1440, 180, 4680, 3720);
// Shapes: left, top, width, height.
constexpr QRect kElipse(240, 240, 420, 300);
constexpr QRect kFilledElipse(780, 240, 420, 300);
constexpr QRect kRect(240, 720, 420, 300);
constexpr QRect kFilledRect(780, 720, 420, 300);
constexpr QRect kPaint(360, 1440, 240, 240);
constexpr QRect kText(900, 1920, 300, 360);
// Line controls: X1, Y1, X2, Y2.
struct LineCtl {
    int x1, y1, x2, y2;
};
constexpr LineCtl kLine{840, 1680, 1140, 1320};
constexpr LineCtl kDraw{360, 2100, 600, 2160};
constexpr std::array<LineCtl, 4> kWidthLines{{{240, 2640, 1200, 2640}, {240, 2880, 1200, 2880},
                                             {240, 3120, 1200, 3120}, {240, 3420, 1200, 3420}}};
constexpr std::array<int, 4> kWidths{1, 3, 5, 8};
constexpr QRect kPal0(6360, 240, 300, 300);
constexpr QRect kLabel1(1440, 3960, 4680, 285);
constexpr int kButtonTop = 4440;

// An area whose every bound is strict: a point on an edge is outside.
struct Area {
    double left, right, top, bottom;
    bool contains(double x, double y) const { return x > left && x < right && y > top && y < bottom; }
};
// QRect::right() is left + width - 1, so the far edges are worked out from the size. kElipse
// reaches from 240 to 660: x = 659 is inside, 660 is not.
Area shapeArea(const QRect &r) { return {double(r.left()), double(r.left() + r.width()), double(r.top()), double(r.top() + r.height())}; }
// The 80 twips around a line make it easier to hit. The first line takes y between 2560 and 2720
// and the second between 2800 and 2960, so neighbouring areas do not overlap; keep that when
// moving the lines.
Area widthArea(const LineCtl &l) { return {l.x1 - 80.0, l.x2 + 80.0, l.y1 - 80.0, l.y2 + 80.0}; }

// The area that accepts a press and the marker drawn around the chosen tool are separate: the
// free-hand tool accepts x from 240 to 720, while its marker runs from 230 to 730.
struct ToolHit {
    ToolKind kind;
    Area area;
    QPoint marker;   // left, top of the marker
    QSize markerSize;
    bool crossHair;
    const char *tip;
};
// The first area that contains the point wins. The text tool is not listed because its label
// handles its own presses, and Form_Load takes the free-hand tool by its index 6, so a change of
// order must be carried over there.
const std::array<ToolHit, 7> &toolHits()
{
    static const std::array<ToolHit, 7> hits{{
        {ToolKind::Elipse, shapeArea(kElipse), kElipse.topLeft() - QPoint(60, 60), kElipse.size() + QSize(120, 120), true,
         "Elipse and Circle Tool"},
        {ToolKind::FilledElipse, shapeArea(kFilledElipse), kFilledElipse.topLeft() - QPoint(60, 60),
         kFilledElipse.size() + QSize(120, 120), true, "FILLED Elipse and Circle Tool"},
        {ToolKind::Rect, shapeArea(kRect), kRect.topLeft() - QPoint(60, 60), kRect.size() + QSize(120, 120), true,
         "Rectangle Tool"},
        {ToolKind::FilledRect, shapeArea(kFilledRect), kFilledRect.topLeft() - QPoint(60, 60),
         kFilledRect.size() + QSize(120, 120), true, "FILLED Rectangle Tool"},
        {ToolKind::Paint,
         {kPaint.left() - 60.0, kPaint.left() + kPaint.width() + 60.0, kPaint.top() - 200.0, kPaint.top() + kPaint.height() + 100.0},
         QPoint(kPaint.left() - 60, kPaint.top() - 200), kPaint.size() + QSize(120, 300), false, "Fill Tool"},
        {ToolKind::Line, {kLine.x1 - 80.0, kLine.x2 + 80.0, kLine.y2 - 80.0, kLine.y1 + 80.0}, QPoint(kLine.x1 - 80, kLine.y2 - 80),
         QSize(kLine.x2 - kLine.x1 + 160, kLine.y1 - kLine.y2 + 160), true, "Line Tool"},
        {ToolKind::Draw, {kDraw.x1 - 120.0, kDraw.x2 + 120.0, kDraw.y1 - 180.0, kDraw.y2 + 180.0},
         QPoint(kDraw.x1 - 130, kDraw.y2 - 180), QSize(kDraw.x2 - kDraw.x1 + 260, 300), true, "Free-hand Drawing Tool"},
    }};
    return hits;
}
constexpr std::array<const char *, 4> kWidthTips{"Use Fine Brush", "Use Normal Brush", "Use Medium Brush", "Use Heavy Brush"};

QPoint twipsOf(QPoint px) { return QPoint(PixelsToTwipsX(px.x()), PixelsToTwipsY(px.y())); }
// Width and height are converted by themselves, not as a difference of converted edges, so boxes
// of equal size in twips are equal in pixels wherever they stand.
QRect pixelsOf(const QRect &twips)
{
    return QRect(TwipsToPixelsX(twips.left()), TwipsToPixelsY(twips.top()), TwipsToPixelsX(twips.width()),
                 TwipsToPixelsY(twips.height()));
}
// Converting 1000 pixels and dividing keeps a fraction that a single converted pixel would lose;
// 15000 twips give 15.0.
double twipsPerPixelX() { return double(PixelsToTwipsX(1000)) / 1000.0; }
double twipsPerPixelY() { return double(PixelsToTwipsY(1000)) / 1000.0; }

// Becomes null by itself when the modeless pad is deleted, so ShowSketchPad can tell an open pad
// from a closed one.
QPointer<NoxPicForm> g_modeless;

// The surface below the menu bar: the window's own presses and hovers.
class Surface : public QWidget {
public:
    // Without mouse tracking Qt reports moves only while a button is held, and the tips would not
    // follow a plain hover.
    explicit Surface(NoxPicForm *form) : QWidget(form), m_form(form) { setMouseTracking(true); }

protected:
    void mousePressEvent(QMouseEvent *e) override { m_form->Form_MouseDown(e->position().toPoint(), e->button()); }
    void mouseMoveEvent(QMouseEvent *e) override { m_form->Form_MouseMove(e->position().toPoint()); }

private:
    NoxPicForm *m_form;
};

// The typed character code of a key press: 13 for Enter, 8 for Backspace, else the text's.
int keyCode(const QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return 13;
    if (e->key() == Qt::Key_Backspace)
        return 8;
    // Key combinations are commands, not typed text. Enter and Backspace are tested earlier and so
    // count even with a modifier held.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    const QString t = e->text();
    // A key without text, or with more than one UTF-16 unit, gives -1, which the event filter does
    // not pass to the text tool.
    return t.size() == 1 ? t.at(0).unicode() : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

PaletteBox::PaletteBox(int index, QWidget *parent) : QFrame(parent), m_index(index)
{
    setFrameShape(QFrame::Box);
    // A child widget does not paint its own Window colour unless this is set; the box would show
    // its parent's background instead.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QBColor(index));
    setPalette(p);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Color %1").arg(index));
}

void PaletteBox::mousePressEvent(QMouseEvent *event) { emit pressed(m_index, event->button()); }
void PaletteBox::mouseMoveEvent(QMouseEvent *) { emit hovered(m_index); }

Pictogram::Pictogram(Shape shape, int width, const QString &name, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_width(width)
{
    // Presses and hovers go through to the surface beneath, where Form_MouseDown and
    // Form_MouseMove test them against the areas. The pictogram itself is just a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(name);
}

void Pictogram::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one-pixel pen draws an outline one pixel larger than the rectangle. In a widget 28 pixels
    // wide, r is 25 wide and its outline covers pixels 1 to 26, leaving one free on each side.
    const QRect r = rect().adjusted(1, 1, -2, -2);
    p.setPen(QPen(Qt::black, 1));
    switch (m_shape) {
    case Ellipse: p.drawEllipse(r); break;
    case FilledEllipse: p.setBrush(QBColor(12)); p.drawEllipse(r); break;
    case Rectangle: p.drawRect(r); break;
    case FilledRectangle: p.setBrush(QBColor(9)); p.drawRect(r); break;
    case Bucket:
        p.setBrush(QBColor(14));
        p.drawRect(r.adjusted(2, r.height() / 3, -2, 0));
        p.drawLine(r.left() + 2, r.top() + r.height() / 3, r.center().x(), r.top());
        break;
    case Line: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case Squiggle: p.drawLine(r.topLeft(), r.bottomRight()); break;
    case Width:
        // The bar has the real brush width and is centred: in a widget 8 pixels high, width 5
        // starts at (8 - 5) / 2 = 1.
        p.fillRect(QRect(0, (height() - m_width) / 2, width(), m_width), Qt::black);
        break;
    }
}

// ---------------------------------------------------------------------------------------------

NoxPicForm::NoxPicForm(PictureOwner *main, QWidget *parent)
    : QDialog(parent), m_main(main), m_text(std::make_unique<TextEntry>(QFont()))
{
    setWindowTitle(QStringLiteral("NoxPic Sketch Pad"));
    setObjectName(QStringLiteral("NoxPicForm"));
    QFont canvasFont(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps typed text equally large in the picture whatever the screen's
    // resolution is.
    canvasFont.setPixelSize(13);
    m_text = std::make_unique<TextEntry>(canvasFont);
    // The controls must exist before Form_Load places them and reads their geometry.
    buildControls();
    Form_Load();
}

NoxPicForm::~NoxPicForm()
{
    // Covers a pad destroyed without having been closed. Timer1 is a child object and still exists
    // at this point, since Qt deletes children after this body has run.
    unload();
}

void NoxPicForm::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MenuBar = new QMenuBar(this);
    layout->setMenuBar(MenuBar);
    m_surface = new Surface(this);
    m_surface->setFixedSize(TwipsToPixelsX(kSurfaceWidth), TwipsToPixelsY(kSurfaceHeight));
    layout->addWidget(m_surface);

    MenuFile = MenuBar->addMenu(QStringLiteral("&File"));
    MenuFileSave = MenuFile->addAction(QStringLiteral("&Save Picture"));
    MenuFileLoad = MenuFile->addAction(QStringLiteral("&Load Picture"));
    MenuFile->addSeparator();
    MenuFileClose = MenuFile->addAction(QStringLiteral("&Close"));
    MenuEdit = MenuBar->addMenu(QStringLiteral("&Edit"));
    MenuEditCopy = MenuEdit->addAction(QStringLiteral("&Copy Picture"));
    MenuEditPaste = MenuEdit->addAction(QStringLiteral("&Paste Picture"));

    QWidget *s = m_surface;
    PicHolder = new QFrame(s);
    PicHolder->setFrameShape(QFrame::Box);
    PicHolder->setGeometry(pixelsOf(kHolder));
    Picture1 = new SketchCanvas(s);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    StorePicture = new PictureBox(s);
    // Never shown: it holds a pasted picture at its own size while MenuEditPaste_Click stretches
    // it onto the canvas.
    StorePicture->hide();

    ShapeTool = new QFrame(s);
    ShapeWidth = new QFrame(s);
    ShapePal = new QFrame(s);
    ShapeBack = new QFrame(s);
    // The markers lie over tools and palette boxes, so they must let the mouse through or they
    // would cover what they frame.
    for (QFrame *marker : {ShapeTool, ShapeWidth, ShapePal, ShapeBack}) {
        marker->setFrameShape(QFrame::Box);
        marker->setLineWidth(2);
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto pictogram = [s](Pictogram::Shape shape, const QRect &twips, const char *name, int width = 1) {
        auto *p = new Pictogram(shape, width, QLatin1String(name), s);
        p->setGeometry(pixelsOf(twips));
        return p;
    };
    // Puts the corners in order, since the line tool's line rises to the right, and adds 60 twips
    // above and below so that a level line gets some height. kLine gives y from 1260 to 1740, the
    // first width line from 2580 to 2700.
    auto lineRect = [](const LineCtl &l) {
        return QRect(QPoint(qMin(l.x1, l.x2), qMin(l.y1, l.y2)), QPoint(qMax(l.x1, l.x2), qMax(l.y1, l.y2))).adjusted(0, -60, 0, 60);
    };
    ToolElipse = pictogram(Pictogram::Ellipse, kElipse, "Elipse and Circle Tool");
    ToolFilledElipse = pictogram(Pictogram::FilledEllipse, kFilledElipse, "FILLED Elipse and Circle Tool");
    ToolRect = pictogram(Pictogram::Rectangle, kRect, "Rectangle Tool");
    ToolFilledRect = pictogram(Pictogram::FilledRectangle, kFilledRect, "FILLED Rectangle Tool");
    ToolPaint = pictogram(Pictogram::Bucket, kPaint, "Fill Tool");
    ToolLine = pictogram(Pictogram::Line, lineRect(kLine), "Line Tool");
    ToolDraw = pictogram(Pictogram::Squiggle, lineRect(kDraw), "Free-hand Drawing Tool");
    for (int i = 0; i < 4; ++i)
        Lines[i] = pictogram(Pictogram::Width, lineRect(kWidthLines[i]), kWidthTips[i], kWidths[i]);

    ToolText = new QLabel(QStringLiteral("T"), s);
    ToolText->setObjectName(QStringLiteral("ToolText"));
    ToolText->setAlignment(Qt::AlignCenter);
    QFont tf = ToolText->font();
    tf.setBold(true);
    tf.setPixelSize(TwipsToPixelsY(300));
    ToolText->setFont(tf);
    ToolText->setGeometry(pixelsOf(kText));
    ToolText->setAccessibleName(QStringLiteral("Text Tool"));
    ToolText->setMouseTracking(true);
    ToolText->installEventFilter(this);

    for (int i = 0; i < 16; ++i) {
        PicPal[i] = new PaletteBox(i, s);
        connect(PicPal[i], &PaletteBox::pressed, this, &NoxPicForm::PicPal_MouseDown);
        connect(PicPal[i], &PaletteBox::hovered, this, [this] { Label1->setText(QStringLiteral("Color Palette")); });
    }

    Label1 = new QLabel(s);
    Label1->setGeometry(pixelsOf(kLabel1));
    Label1->installEventFilter(this);

    auto button = [s](const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, s);
        // Push buttons in a QDialog are auto-default, so Enter could click one of them; here Enter
        // is also a key of the text tool.
        b->setAutoDefault(false);
        b->setGeometry(pixelsOf(QRect(left, kButtonTop, width, 420)));
        return b;
    };
    ComUpload = button(QStringLiteral("&Send"), 240, 1080);
    ComClear = button(QStringLiteral("C&lear"), 1440, 1080);
    ComUndo = button(QStringLiteral("&Undo"), 2640, 1080);
    ComClose = button(QStringLiteral("&Close"), 3840, 1080);
    CheckDisplay = new QCheckBox(QStringLiteral("Display"), s);
    CheckDisplay->setGeometry(pixelsOf(QRect(5160, kButtonTop, 1200, 420)));

    Timer1 = new QTimer(this);
    // The timer blinks the text caret: 600 ms shown, 600 ms hidden. It runs only while text is
    // being entered.
    Timer1->setInterval(600);

    connect(Picture1, &SketchCanvas::pressed, this, &NoxPicForm::Picture1_MouseDown);
    connect(Picture1, &SketchCanvas::moved, this, &NoxPicForm::Picture1_MouseMove);
    connect(Picture1, &SketchCanvas::released, this, &NoxPicForm::Picture1_MouseUp);
    connect(Timer1, &QTimer::timeout, this, &NoxPicForm::Timer1_Timer);
    connect(ComClear, &QPushButton::clicked, this, &NoxPicForm::ComClear_Click);
    connect(ComUndo, &QPushButton::clicked, this, &NoxPicForm::ComUndo_Click);
    connect(ComUpload, &QPushButton::clicked, this, &NoxPicForm::ComUpload_Click);
    connect(ComClose, &QPushButton::clicked, this, &NoxPicForm::ComClose_Click);
    connect(MenuFileClose, &QAction::triggered, this, &NoxPicForm::ComClose_Click);
    connect(MenuFileSave, &QAction::triggered, this, &NoxPicForm::MenuFileSave_Click);
    connect(MenuFileLoad, &QAction::triggered, this, &NoxPicForm::MenuFileLoad_Click);
    connect(MenuEditCopy, &QAction::triggered, this, &NoxPicForm::MenuEditCopy_Click);
    connect(MenuEditPaste, &QAction::triggered, this, &NoxPicForm::MenuEditPaste_Click);
    connect(MenuEdit, &QMenu::aboutToShow, this, &NoxPicForm::MenuEdit_Click);
    connect(MenuFile, &QMenu::aboutToShow, this, [this] { Label1->clear(); });
    connect(CheckDisplay, &QCheckBox::clicked, this, [this] { Label1->clear(); });

    // The window sees every key first (the text tool takes what it types).
    installEventFilter(this);
    // Must come after all controls are made, as a widget added later would not be covered.
    // ToolText and Label1 have the filter already; Qt moves a filter installed twice instead of
    // calling it twice.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// Sets the starting state, and its order matters: the palette boxes are placed before the markers
// that take their geometry, and the picture is set before the canvas is centred and the undo
// picture taken. PictureReady starts at 0 and becomes 1 only in ComUpload_Click.
void NoxPicForm::Form_Load()
{
    // 1.
    PictureReady = 0;
    m_text->end();
    // 2. Two columns of eight boxes, even indexes on the left.
    for (int i = 0; i < 16; ++i) {
        // Index 5 is column 1, row 2: left = 6360 + 420 = 6780, top = 240 + 2 * 380 = 1000.
        const int left = kPal0.left() + (i % 2) * (kPal0.width() + 120);
        const int top = kPal0.top() + (i / 2) * (kPal0.height() + 80);
        PicPal[i]->setGeometry(pixelsOf(QRect(left, top, kPal0.width(), kPal0.height())));
    }
    // 3.
    ShapePal->setGeometry(PicPal[0]->geometry().adjusted(-TwipsToPixelsX(30), -TwipsToPixelsY(30), TwipsToPixelsX(30), TwipsToPixelsY(30)));
    // This marker stands 20 twips out and the foreground's 30, so the two frames differ when one
    // box is both colours.
    ShapeBack->setGeometry(PicPal[15]->geometry().adjusted(-TwipsToPixelsX(20), -TwipsToPixelsY(20), TwipsToPixelsX(20), TwipsToPixelsY(20)));
    BackIndex = 15;
    ForeIndex = 0;
    CurrentTool = ToolKind::Draw;
    m_tool = MakeTool(CurrentTool);
    const ToolHit &draw = toolHits()[6];
    ShapeTool->setGeometry(pixelsOf(QRect(draw.marker, draw.markerSize)));
    ShapeWidth->setGeometry(pixelsOf(QRect(120, kWidthLines[0].y1 - 100, 1200, 200)));
    // 4.
    if (PicSendMode != 1) {
        // With sending off the Send button is hidden, and Display starts checked so that closing
        // the pad hands the picture to the owner.
        CheckDisplay->setChecked(true);
        ComUpload->hide();
    }
    // 5. The main window's current picture.
    QImage first = m_main ? m_main->ownerPicture() : QImage();
    // Without a picture from the owner the pad starts with a white one, of the default size if
    // both its sides are set, else 127 x 103.
    if (first.isNull()) {
        const QSize size = DefaultPicWidth > 0 && DefaultPicHeight > 0 ? QSize(DefaultPicWidth, DefaultPicHeight) : QSize(127, 103);
        first = QImage(size, QImage::Format_RGB32);
        first.fill(QBColor(15));
    }
    // Remembered as the size for Clear and Paste when no default size is set.
    m_loadSize = first.size();
    Picture1->setPicture(first);
    centreCanvas();
    // 6.
    if (m_main)
        m_main->setOwnerEnabled(false);
    // Undo before the first stroke thus gives back the starting picture instead of an empty image.
    m_undo = Picture1->picture();
    setCanvasCursor();
    SavedDrawWidth = DrawWidth;
    Label1->clear();
    applyStyle();
    setFixedSize(sizeHint());
    CentreOnScreen(this);
}

// Gives the centre of a tool's press area in pixels, or (0, 0) for a kind that is not in the
// table. The text tool's point is relative to its own label, the others to the surface: the
// ellipse gives (450, 390) twips before conversion.
QPoint NoxPicForm::ToolPoint(ToolKind kind)
{
    if (kind == ToolKind::Text)
        return QPoint(TwipsToPixelsX(kText.width() / 2), TwipsToPixelsY(kText.height() / 2));
    for (const ToolHit &hit : toolHits()) {
        if (hit.kind == kind)
            return QPoint(TwipsToPixelsX(int((hit.area.left + hit.area.right) / 2)),
                          TwipsToPixelsY(int((hit.area.top + hit.area.bottom) / 2)));
    }
    return {};
}

const QImage &NoxPicForm::drawing() const
{
    return Picture1->picture();
}

QSize NoxPicForm::defaultPictureSize() const
{
    // Both sides must be positive to count; 0 x 100 falls back to the size the pad opened with,
    // not to the canvas's present size.
    if (DefaultPicWidth > 0 && DefaultPicHeight > 0)
        return QSize(DefaultPicWidth, DefaultPicHeight);
    return m_loadSize;
}

ToolStyle NoxPicForm::style() const
{
    ToolStyle s;
    s.fore = QBColor(ForeIndex);
    s.back = QBColor(BackIndex);
    s.width = DrawWidth;
    s.twipsPerPixelX = twipsPerPixelX();
    s.twipsPerPixelY = twipsPerPixelY();
    return s;
}

// The canvas is given plain pointers to the tool, m_style and m_text. Call this after replacing
// m_tool, or the canvas could be left with a pointer to the deleted tool, and after a change of
// colour or width, because the tools draw with m_style and not with the fields it is made from.
void NoxPicForm::applyStyle()
{
    m_style = style();
    Picture1->setOverlays(m_tool.get(), &m_style, m_text.get());
}

void NoxPicForm::centreCanvas()
{
    const QRect h = PicHolder->geometry();
    // The canvas is a sibling of the holder, so the holder's position is added. A larger picture
    // sticks out evenly: 400 pixels in a holder of 312 start 44 to the left of it.
    Picture1->move(h.left() + (h.width() - Picture1->width()) / 2, h.top() + (h.height() - Picture1->height()) / 2);
    Picture1->raise();
}

void NoxPicForm::setCanvasCursor()
{
    if (CurrentTool == ToolKind::Text)
        Picture1->setCursor(Qt::IBeamCursor);
    else if (CurrentTool == ToolKind::Paint)
        Picture1->setCursor(Qt::ArrowCursor);
    else
        Picture1->setCursor(Qt::CrossCursor);
}

// ---- Toolbar and tips ----

void NoxPicForm::Form_MouseDown(QPoint at, Qt::MouseButton)
{
    Label1->clear();
    // Comes before the width is chosen. While text is entered DrawWidth is 1 and EndText puts the
    // saved width back, so a later call would overwrite the new choice.
    EndText();
    const QPoint t = twipsOf(at);
    for (int i = 0; i < 4; ++i) {
        if (widthArea(kWidthLines[i]).contains(t.x(), t.y())) {
            DrawWidth = kWidths[i];
            SavedDrawWidth = DrawWidth;
            ShapeWidth->setGeometry(pixelsOf(QRect(120, kWidthLines[i].y1 - 100, 1200, 200)));
            applyStyle();
            return;
        }
    }
    ShapeTool->hide();
    for (const ToolHit &hit : toolHits()) {
        if (hit.area.contains(t.x(), t.y())) {
            CurrentTool = hit.kind;
            m_tool = MakeTool(CurrentTool);
            setCanvasCursor();
            ShapeTool->setGeometry(pixelsOf(QRect(hit.marker, hit.markerSize)));
            ShapeTool->show();
            applyStyle();
            return;
        }
    }
    // A press that hit no tool keeps the current one, and its marker reappears where it was.
    ShapeTool->show();
}

void NoxPicForm::Form_MouseMove(QPoint at)
{
    // Clearing first removes the old tip when the mouse moves onto a spot that has none.
    Label1->clear();
    const QPoint t = twipsOf(at);
    for (int i = 0; i < 4; ++i) {
        if (widthArea(kWidthLines[i]).contains(t.x(), t.y())) {
            Label1->setText(QLatin1String(kWidthTips[i]));
            return;
        }
    }
    for (const ToolHit &hit : toolHits()) {
        if (hit.area.contains(t.x(), t.y())) {
            Label1->setText(QLatin1String(hit.tip));
            return;
        }
    }
}

void NoxPicForm::ToolText_Click()
{
    Label1->clear();
    EndText();
    CurrentTool = ToolKind::Text;
    // Text has no tool object. The canvas handlers test m_tool for null, so drags and releases do
    // nothing while this tool is chosen.
    m_tool.reset();
    setCanvasCursor();
    ShapeTool->setGeometry(pixelsOf(QRect(kText.left(), kText.top() + 40, kText.width(), kText.height() - 40)));
    ShapeTool->show();
    applyStyle();
}

// The left button picks the foreground and the right one the background. Text entry is not ended
// here, so typing can go on, and the next key is passed the new colour.
void NoxPicForm::PicPal_MouseDown(int index, Qt::MouseButton button)
{
    Label1->clear();
    const QRect box = PicPal[index]->geometry();
    if (button == Qt::LeftButton) {
        ForeIndex = index;
        ShapePal->setGeometry(box.adjusted(-TwipsToPixelsX(30), -TwipsToPixelsY(30), TwipsToPixelsX(30), TwipsToPixelsY(30)));
    } else if (button == Qt::RightButton) {
        BackIndex = index;
        ShapeBack->setGeometry(box.adjusted(-TwipsToPixelsX(20), -TwipsToPixelsY(20), TwipsToPixelsX(20), TwipsToPixelsY(20)));
    }
    applyStyle();
}

// ---- Canvas ----

void NoxPicForm::Picture1_MouseDown(QPoint at, Qt::MouseButton)
{
    Label1->clear();
    EndText();
    // Taken before the press draws anything, so Undo goes back exactly one press. While text is
    // entered this picture is also handed to each key call.
    m_undo = Picture1->picture();
    m_buttonDown = true;
    applyStyle();
    if (CurrentTool == ToolKind::Text) {
        m_text->begin(at);
        // The EndText above has already restored the width if text was active. Without it, a
        // second click while typing would save the text width 1 as the user's own, and a width of
        // 5 would be lost.
        SavedDrawWidth = DrawWidth;
        DrawWidth = 1;
        Timer1->start();
        applyStyle();
        return;
    }
    if (m_tool)
        m_tool->press(*Picture1, at, m_style);
    Picture1->update();
}

void NoxPicForm::Picture1_MouseMove(QPoint at, Qt::MouseButtons buttons)
{
    // Draws only for a press that began on the canvas, with a button still held and a tool to draw
    // with.
    if (!m_buttonDown || buttons == Qt::NoButton || !m_tool)
        return;
    m_tool->drag(*Picture1, at, m_style);
    Picture1->update();
}

void NoxPicForm::Picture1_MouseUp(QPoint at, Qt::MouseButton)
{
    // A release without a press on the canvas, for instance of a button pressed elsewhere, must
    // not finish a stroke.
    if (!m_buttonDown)
        return;
    m_buttonDown = false;
    if (m_tool)
        m_tool->release(*Picture1, at, m_style);
    Picture1->update();
}

// ---- Text ----

bool NoxPicForm::Form_KeyPress(int code)
{
    // False lets the key go on to the window's normal handling; the event filter swallows it only
    // when the text tool took it.
    if (CurrentTool != ToolKind::Text || !m_text->active())
        return false;
    // The timer waits while a key draws, so a tick never lands between the two.
    Timer1->stop();
    const bool taken = m_text->key(*Picture1, code, QBColor(ForeIndex), m_undo);
    Timer1->start();
    Picture1->update();
    return taken;
}

void NoxPicForm::Timer1_Timer()
{
    m_text->setCaretShown(!m_text->caretShown());
    Picture1->update();
}

void NoxPicForm::EndText()
{
    Timer1->stop();
    // Must be asked before end(), after which no text would be active and the width would stay at
    // 1. The test also makes EndText harmless when nothing is being typed.
    if (m_text->active())
        DrawWidth = SavedDrawWidth;
    m_text->end();
    applyStyle();
    Picture1->update();
}

bool NoxPicForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = keyCode(key);
        if (code >= 0 && Form_KeyPress(code))
            return true;
    } else if (event->type() == QEvent::ShortcutOverride && CurrentTool == ToolKind::Text && m_text->active()) {
        // A character the text tool will take is not a shortcut while text is typed.
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = keyCode(key);
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which then
        // arrives in the branch above. Ctrl, Alt and Meta combinations have code -1, so their
        // shortcuts keep working during typing.
        if (code == 13 || code == 8 || (code >= 32 && code <= 125)) {
            event->accept();
            return true;
        }
    } else if (watched == ToolText) {
        if (event->type() == QEvent::MouseButtonPress) {
            ToolText_Click();
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            Label1->setText(QStringLiteral("Text Tool"));
    } else if (watched == Label1 && event->type() == QEvent::MouseButtonPress) {
        Label1->clear();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Clear, undo, clipboard ----

void NoxPicForm::ComClear_Click()
{
    Label1->clear();
    Picture1->hide();
    EndText();
    // Makes Clear itself undoable. The old picture keeps its size, which may differ from that of
    // the blank one.
    m_undo = Picture1->picture();
    QImage blank(defaultPictureSize(), QImage::Format_RGB32);
    blank.fill(QBColor(BackIndex));
    Picture1->setPicture(blank);
    centreCanvas();
    Picture1->show();
}

void NoxPicForm::ComUndo_Click()
{
    Label1->clear();
    EndText();
    // m_undo is left as it is, so a second Undo shows the same picture again; there is no redo.
    // The size may change, hence the centring.
    Picture1->setPicture(m_undo);
    centreCanvas();
}

void NoxPicForm::MenuEdit_Click()
{
    Label1->clear();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Checked each time the menu opens, since other programs can change the clipboard. mimeData()
    // may be null, which also turns Paste off.
    MenuEditPaste->setEnabled(data && data->hasImage());
}

void NoxPicForm::MenuEditCopy_Click()
{
    EndText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(Picture1->picture());
}

void NoxPicForm::MenuEditPaste_Click()
{
    EndText();
    const QImage pasted = QGuiApplication::clipboard()->image();
    // Returns before the busy state is set and the canvas hidden, so nothing has to be put back.
    if (pasted.isNull())
        return;
    SetBusy(true);
    LoadedPicWidth = defaultPictureSize().width();
    LoadedPicHeight = defaultPictureSize().height();
    Picture1->hide();
    StorePicture->setPicture(pasted);
    const QSize fitted = FitPicture(pasted.size(), QSize(LoadedPicWidth, LoadedPicHeight));
    // Auto-size is off while the canvas takes the fitted size and is filled by stretching, and on
    // again before centring, which uses the final size. The canvas stays hidden so the steps in
    // between are not seen.
    Picture1->setAutoSize(false);
    Picture1->resize(fitted);
    StretchPicture(Picture1, StorePicture);
    Picture1->setAutoSize(true);
    StorePicture->clearPicture();
    centreCanvas();
    Picture1->show();
    SetBusy(false);
}

// ---- Picture dialog, send and close ----

QImage NoxPicForm::ownerPicture()
{
    // The picture dialog is opened with this pad as its owner, so the pad hands out its picture
    // here, just as the main window does for the pad.
    EndText();
    return Picture1->picture();
}

void NoxPicForm::showOwnerPicture(const QImage &image)
{
    // A null image leaves the present drawing in place.
    if (image.isNull())
        return;
    Picture1->setPicture(image);
    centreCanvas();
}

void NoxPicForm::MenuFileSave_Click()
{
    EndText();
    SetBusy(true);
    FileDialogExt = QStringLiteral(".bmp");
    // The dialog takes its mode and extension from globals, so both are set before it opens: 4
    // when saving, 1 when loading.
    FileDialogMode = 4;
    ShowPicViewForm(this);
}

void NoxPicForm::MenuFileLoad_Click()
{
    EndText();
    SetBusy(true);
    FileDialogExt = QStringLiteral(".bmp");
    FileDialogMode = 1;
    ShowPicViewForm(this);
}

void NoxPicForm::ComUpload_Click()
{
    // The pad may be deleted during the pause below. This pointer then turns null, and no member
    // may be touched any more.
    QPointer<NoxPicForm> self(this);
    SetBusy(true);
    EndText();
    Label1->clear();
    // Keeps the user from drawing or closing while the picture is saved and the pause runs.
    setEnabled(false);
    const QString path = BaseFolder + QStringLiteral("noxpic.bmp");
    QString error;
    if (!SavePicture(Picture1->picture(), path, &error)) {
        // The pad is usable again before the message appears. PictureReady is still 0, so nothing
        // counts as ready to send.
        SetBusy(false);
        setEnabled(true);
        MsgBox(QStringLiteral("NoxPic: The Picture Could Not Be Prepared For Sending - ") + error);
        return;
    }
    Label1->setText(QStringLiteral("Starting NoxFile..."));
    Pause(1.0);
    if (!self)
        return;
    PlaySoundEvent(SoundPicUpload);
    SetBusy(false);
    setEnabled(true);
    // Both globals are set before closing, because a modal pad's exec() returns after that and the
    // code behind it can then read them.
    PictureReady = 1;
    FileDialogPath = path;
    ComClose_Click();
}

void NoxPicForm::ComClose_Click()
{
    Label1->clear();
    EndText();
    ShowSketchInMain = CheckDisplay->isChecked() ? 1 : 0;
    // The picture is handed over only on this path; closing by the title bar or Escape goes
    // through closeEvent or reject and drops the drawing.
    if (ShowSketchInMain && m_main)
        m_main->showOwnerPicture(Picture1->picture());
    unload();
    done(QDialog::Accepted);
}

void NoxPicForm::unload()
{
    // One closing can come here several times, through the Close button, reject, closeEvent and
    // the destructor. The owner is enabled only the first time, so a later call cannot enable it
    // after something else has disabled it.
    if (m_unloaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    if (m_main)
        m_main->setOwnerEnabled(true);
}

void NoxPicForm::closeEvent(QCloseEvent *event)
{
    unload();
    QDialog::closeEvent(event);
}

void NoxPicForm::keyPressEvent(QKeyEvent *event)
{
    // The pad has no Cancel: Esc would close it and throw the drawing away. "&Close", its menu
    // item and the close box remain the ways out.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NoxPicForm::reject()
{
    unload();
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

void ShowSketchPad(PictureOwner *main)
{
    if (PicSendMode == 1) {
        NoxPicForm pad(main);
        pad.setWindowModality(Qt::ApplicationModal);
        // Must come before exec(), which does not return until the pad is closed; the busy state
        // would last all that time.
        SetBusy(false);
        pad.exec();
        return;
    }
    // At most one modeless pad exists. A second request brings it to the front and leaves its
    // owner and drawing alone.
    if (g_modeless) {
        g_modeless->raise();
        g_modeless->activateWindow();
        return;
    }
    auto *pad = new NoxPicForm(main);
    pad->setAttribute(Qt::WA_DeleteOnClose);
    g_modeless = pad;
    // A dialog that finishes is also closed, and WA_DeleteOnClose then frees it, which empties
    // g_modeless.
    QObject::connect(pad, &QDialog::finished, pad, [pad] { pad->close(); });
    SetBusy(false);
    pad->show();
}

NoxPicForm *SketchPadWindow()
{
    // Null when no modeless pad is open; a modal pad is not reported here.
    return g_modeless;
}

} // namespace nox
