#pragma once
// The sketch pad `NoxPicForm` ("NoxPic Sketch Pad"): a canvas with a 16-colour palette, brush
// widths, seven drawing tools and a text tool, one-step undo, clear, clipboard copy and paste,
// saving and loading bitmaps through the picture dialog, and, when opened to send, "&Send",
// which hands the sketch to the main window's file transfer (BaseFolder + "noxpic.bmp",
// FileDialogPath, PictureReady).
//
// The main window opens it through ShowSketchPad with PicSendMode 0 (modeless, from the Tools
// menu) or 1 (modal, from the NoxPic button). The main window is reached only through the
// PictureOwner it passes in: its picture is the canvas's first picture, "&Close" with "Display"
// ticked hands the canvas back to it, and it is disabled while the pad is open.
//
// The toolbar's pictograms are painted children the mouse passes through: the window itself
// decides what a press or a hover hits, on the areas (in twips) of its layout.
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <array>
#include <memory>

#include "sketch/PictureOwner.h"
#include "sketch/SketchTools.h"

class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QAction;

namespace nox {

class PictureBox;
class SketchCanvas;

// One box of the palette (`PicPal`).
class PaletteBox : public QFrame {
    Q_OBJECT
public:
    PaletteBox(int index, QWidget *parent);
    int index() const { return m_index; }

signals:
    void pressed(int index, Qt::MouseButton button);
    void hovered(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_index;
};

// A painted pictogram of the toolbar (tools and brush widths); the mouse passes through it.
class Pictogram : public QWidget {
    Q_OBJECT
public:
    enum Shape { Ellipse, FilledEllipse, Rectangle, FilledRectangle, Bucket, Line, Squiggle, Width };
    Pictogram(Shape shape, int width, const QString &name, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    int m_width;
};

class NoxPicForm : public QDialog, public PictureOwner {
    Q_OBJECT
public:
    // main: the main window's picture area (may be nullptr: a blank canvas, nothing handed back).
    explicit NoxPicForm(PictureOwner *main, QWidget *parent = nullptr);
    ~NoxPicForm() override;

    // ---- Controls ----
    QFrame *PicHolder = nullptr;          // the frame the canvas is centred in
    SketchCanvas *Picture1 = nullptr;     // the canvas
    PictureBox *StorePicture = nullptr;   // hidden: a pasted bitmap at full size
    std::array<PaletteBox *, 16> PicPal{};
    QFrame *ShapePal = nullptr;           // foreground marker
    QFrame *ShapeBack = nullptr;          // background marker
    Pictogram *ToolElipse = nullptr;
    Pictogram *ToolFilledElipse = nullptr;
    Pictogram *ToolRect = nullptr;
    Pictogram *ToolFilledRect = nullptr;
    Pictogram *ToolPaint = nullptr;
    Pictogram *ToolLine = nullptr;
    Pictogram *ToolDraw = nullptr;
    QLabel *ToolText = nullptr;           // "T"
    QFrame *ShapeTool = nullptr;          // current tool marker
    std::array<Pictogram *, 4> Lines{};   // Line1 to Line4: widths 1, 3, 5, 8
    QFrame *ShapeWidth = nullptr;         // current width marker
    QLabel *Label1 = nullptr;             // tips and short status texts
    QCheckBox *CheckDisplay = nullptr;    // "Display"
    QPushButton *ComUpload = nullptr;     // "&Send"
    QPushButton *ComClear = nullptr;      // "C&lear"
    QPushButton *ComUndo = nullptr;       // "&Undo"
    QPushButton *ComClose = nullptr;      // "&Close"
    QTimer *Timer1 = nullptr;             // caret blink, 600 ms
    QMenuBar *MenuBar = nullptr;
    QMenu *MenuFile = nullptr;            // "&File"
    QAction *MenuFileSave = nullptr;      // "&Save Picture"
    QAction *MenuFileLoad = nullptr;      // "&Load Picture"
    QAction *MenuFileClose = nullptr;     // "&Close"
    QMenu *MenuEdit = nullptr;            // "&Edit"
    QAction *MenuEditCopy = nullptr;      // "&Copy Picture"
    QAction *MenuEditPaste = nullptr;     // "&Paste Picture"

    // ---- Window state ----
    int BackIndex = 15;
    int ForeIndex = 0;
    ToolKind CurrentTool = ToolKind::Draw;
    int DrawWidth = 1;                    // the canvas brush width
    int SavedDrawWidth = 1;
    const QImage &PicUndo() const { return m_undo; }
    const TextEntry &textEntry() const { return *m_text; }
    // The drawing of the canvas (never a band or a caret).
    const QImage &drawing() const;

    // ---- Handlers ----
    void Form_Load();
    // A press or a hover on the window around the canvas, at a point of the window's surface in
    // pixels (the toolbar's areas are tested in twips).
    void Form_MouseDown(QPoint at, Qt::MouseButton button);
    void Form_MouseMove(QPoint at);
    // A typed character code; true when the text tool took it (the key is then consumed).
    bool Form_KeyPress(int code);
    void ToolText_Click();
    void PicPal_MouseDown(int index, Qt::MouseButton button);
    void Picture1_MouseDown(QPoint at, Qt::MouseButton button);
    void Picture1_MouseMove(QPoint at, Qt::MouseButtons buttons);
    void Picture1_MouseUp(QPoint at, Qt::MouseButton button);
    void Timer1_Timer();
    void EndText();
    void ComClear_Click();
    void ComUndo_Click();
    void MenuEdit_Click();
    void MenuEditCopy_Click();
    void MenuEditPaste_Click();
    void MenuFileSave_Click();
    void MenuFileLoad_Click();
    void ComUpload_Click();
    void ComClose_Click();

    // A point of the surface (pixels) inside the toolbar's area of a tool (Text: the "T" label's
    // middle, a point of the label), for the keyboard-less ways in: tests and scripted drivers.
    static QPoint ToolPoint(ToolKind kind);

    // The picture size the pad clears to and fits pastes into (the main window's picture size).
    QSize defaultPictureSize() const;
    // The surface the controls sit on (the window below its menu bar).
    QWidget *surface() const { return m_surface; }

    // PictureOwner, for the picture dialog's modes 1 and 4: the canvas.
    QImage ownerPicture() override;
    void showOwnerPicture(const QImage &image) override;
    void setOwnerEnabled(bool on) override { setEnabled(on); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void buildControls();
    void centreCanvas();
    void applyStyle();
    void unload();
    ToolStyle style() const;
    void setCanvasCursor();

    PictureOwner *m_main;
    QWidget *m_surface = nullptr;
    QImage m_undo;
    std::unique_ptr<SketchTool> m_tool;
    std::unique_ptr<TextEntry> m_text;
    ToolStyle m_style;
    QSize m_loadSize;
    bool m_buttonDown = false;
    bool m_unloaded = false;
};

// Opens the sketch pad for the main window's picture area: modal when PicSendMode is 1 (returns
// when it has closed), otherwise modeless (returns at once; one pad at a time).
void ShowSketchPad(PictureOwner *main);
// The modeless sketch pad while it is open, else nullptr.
NoxPicForm *SketchPadWindow();

} // namespace nox
