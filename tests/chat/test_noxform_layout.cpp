// The main window's resize rules, EnableMainControls, the menu tree and the bookmark-bar launcher.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "noxform_test_support.h"
#include "shared/ContextHelp.h"
#include "platform/core/launch.h"
#include "platform/twips.h"

using namespace nox;
using nox::testing::MainWindowFixture;

namespace {

// Checks the main window's geometry, control states, menus and bookmark-bar launcher on a started
// form with a complete profile. The layout tests resize the window through resizeTo and compare
// real widget rectangles with the rules, or compare two Geometry snapshots to find what moved. The
// menu tests emit aboutToShow themselves, because that signal is what refreshes ticks and enabled
// states from globals such as RingerOn and BrowserPath, from the launchers and from the user list.
// The bookmark-bar tests click Command3 and watch the recorded message boxes, the status lines and
// the list of launched programs.
class MainWindowLayout : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeCompleteProfile();
        start();
    }
    // Waits until the window really has the requested size, since a resize may be applied later or
    // be limited by the window system. It returns false when the size is not reached in time, so
    // callers assert on it before measuring anything.
    bool resizeTo(int w, int h)
    {
        form->resize(w, h);
        return WaitUntil([&] { return form->width() == w && form->height() == h; }, 2);
    }
};

// A snapshot of the rectangles the resize rules may touch, taken by value so that two of them can
// be compared after the window has changed.
struct Geometry {
    // Keyed by object name, followed by the "index" property where a widget has one. Without the
    // index, array members sharing a name would overwrite each other in the map and drop out of
    // the comparison.
    QMap<QString, QRect> rects;
    static Geometry of(NoxForm *f)
    {
        Geometry g;
        QList<QWidget *> all = {f->TextSystem, f->TextReceive, f->TextToSend, f->ListUsers, f->Shape1, f->Shape2,
                                f->Shape4, f->Shape7, f->Shape8, f->LabelSize, f->ComSend, f->ComAction,
                                f->Command1, f->Command2, f->Command3, f->Command4, f->Command5, f->Command6};
        // Covers the eleven Command7 buttons, indexes 0 to 10.
        for (int i = 0; i < 11; ++i)
            all << f->Command7[i];
        for (QWidget *w : all)
            g.rects.insert(w->objectName() + (w->property("index").isValid() ? w->property("index").toString() : ""),
                           w->geometry());
        return g;
    }
};

TEST_F(MainWindowLayout, WideAndTallWindowFollowsTheRules)
{
    // At 96 dpi a pixel is 15 twips, so this window measures 13500 by 9600 twips, far past both
    // thresholds asserted below.
    const int W = 900, H = 640;
    ASSERT_TRUE(resizeTo(W, H));
    ASSERT_GT(PixelsToTwipsX(W), 8024);
    ASSERT_GT(PixelsToTwipsY(H), 5369);

    // Widths.
    EXPECT_EQ(form->TextSystem->width(), W - 160);
    // For a width of 900 this is 743, three pixels more than the system pane's 740.
    const int paneW = W - 160 + 3;
    for (QWidget *w : {static_cast<QWidget *>(form->TextReceive), static_cast<QWidget *>(form->TextToSend),
                       static_cast<QWidget *>(form->Shape1), static_cast<QWidget *>(form->Shape8),
                       static_cast<QWidget *>(form->LabelSize)})
        EXPECT_EQ(w->width(), paneW) << w->objectName().toStdString();
    EXPECT_EQ(form->Shape7->width(), paneW + 10);

    // The launcher row: six buttons a seventh of the row wide, centred, 5 px apart, in order.
    const int bw = paneW / 7;
    int x = form->Shape1->x() + (paneW - (5 * (bw + 5) + bw)) / 2;
    // The list is in screen order from left to right, with Command5 first, because x advances by
    // one button and one gap per step.
    for (QPushButton *b : {form->Command5, form->Command1, form->Command2, form->Command3, form->Command4,
                           form->Command6}) {
        EXPECT_EQ(b->width(), bw) << b->text().toStdString();
        EXPECT_EQ(b->x(), x) << b->text().toStdString();
        x += bw + 5;
    }

    // Send, Action and NoxText right-aligned in the bar, 3 px apart.
    const int barRight = form->Shape8->x() + form->Shape8->width();
    EXPECT_EQ(form->ComSend->x() + form->ComSend->width(), barRight - 3);
    EXPECT_EQ(form->ComAction->x() + form->ComAction->width(), form->ComSend->x() - 3);
    EXPECT_EQ(form->Command7[6]->x() + form->Command7[6]->width(), form->ComAction->x() - 3);

    // Heights.
    EXPECT_EQ(form->TextReceive->height(), int(H / 2.3));
    // Taken from the pane's real bottom edge, so the checks below test that the bar sticks to the
    // pane, whatever the pane's own height is.
    const int barTop = form->TextReceive->y() + form->TextReceive->height();
    EXPECT_EQ(form->Shape8->y(), barTop);
    for (QWidget *w : {static_cast<QWidget *>(form->LabelSize), static_cast<QWidget *>(form->ComAction),
                       static_cast<QWidget *>(form->ComSend)})
        EXPECT_EQ(w->y(), barTop) << w->objectName().toStdString();
    for (QPushButton *b : form->Command7)
        EXPECT_EQ(b->y(), barTop);
    EXPECT_EQ(form->TextToSend->y(), barTop + form->Shape8->height());
    EXPECT_EQ(form->Shape7->height(), H - 57);
    EXPECT_EQ(form->Shape4->height(), H - 57);
    EXPECT_EQ(form->Shape2->height(), H - 66);
    // With a height of 640 the list gets 640 - 66 - 243 = 331 pixels.
    EXPECT_EQ(form->ListUsers->height(), H - 66 - 243);
    // The composing pane has no height formula of its own here; the rule is that its bottom edge
    // lines up with the bottom of the user list.
    EXPECT_EQ(form->TextToSend->y() + form->TextToSend->height(), form->ListUsers->y() + form->ListUsers->height());

    // The wrap margin follows the composing pane.
    EXPECT_EQ(form->TextReceive->RightMargin(), PixelsToTwipsX(paneW) - 300);
}

// One window size together with the dimensions expected to follow it. The name becomes part of the
// generated test's name, so it must be unique and made of letters, digits or underscores.
struct ThresholdCase {
    const char *name;
    int width, height;
    // Width and height are judged separately, so a window too narrow for the width rules can still
    // have its heights adjusted, and the other way round.
    bool widthsFollow, heightsFollow;
};

class MainWindowThresholds : public MainWindowLayout, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(MainWindowThresholds, OnlyTheDimensionsPastTheirThresholdChange)
{
    const ThresholdCase c = GetParam();
    // The starting size is past both thresholds, so the first snapshot holds a layout the rules
    // have already shaped. A dimension that must not follow is then expected to keep exactly these
    // values.
    ASSERT_TRUE(resizeTo(800, 600));
    const Geometry before = Geometry::of(form);
    ASSERT_TRUE(resizeTo(c.width, c.height));
    YieldOnce();
    const Geometry after = Geometry::of(form);
    for (auto it = before.rects.begin(); it != before.rects.end(); ++it) {
        const QRect b = it.value();
        const QRect a = after.rects.value(it.key());
        // The x position is compared along with the width, because the launcher row and the bar
        // buttons are moved as well as resized by the width rules.
        if (!c.widthsFollow) {
            EXPECT_EQ(a.width(), b.width()) << it.key().toStdString();
            EXPECT_EQ(a.x(), b.x()) << it.key().toStdString();
        }
        // Likewise y goes with the height: the bar and the composing pane are placed below the
        // discussion pane, so they would shift if its height changed.
        if (!c.heightsFollow) {
            EXPECT_EQ(a.height(), b.height()) << it.key().toStdString();
            EXPECT_EQ(a.y(), b.y()) << it.key().toStdString();
        }
    }
    // One value stands for each rule set here, as the full rules have their own test. JustPastBoth
    // expects a width of 535 - 160 = 375 and a height of int(358 / 2.3) = 155.
    if (c.widthsFollow)
        EXPECT_EQ(form->TextSystem->width(), c.width - 160);
    if (c.heightsFollow)
        EXPECT_EQ(form->TextReceive->height(), int(c.height / 2.3));
}

// 8024 twips are 534.9 px and 5369 twips 357.9 px at 96 dpi: 535 x 358 is past both thresholds.
INSTANTIATE_TEST_SUITE_P(Sizes, MainWindowThresholds,
                         ::testing::Values(ThresholdCase{"JustPastBoth", 535, 358, true, true},
                                           ThresholdCase{"NarrowOnly", 534, 600, false, true},
                                           ThresholdCase{"ShortOnly", 700, 357, true, false},
                                           ThresholdCase{"BothBelow", 500, 300, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowLayout, DraggingTheSplitterOntoAPaneMovesTheBarBetweenThePanes)
{
    ASSERT_TRUE(resizeTo(900, 640));
    // Panes, bar and label are compared in the coordinates of this common parent, since a point
    // inside a pane means nothing once the pane has moved.
    QWidget *surface = form->TextReceive->parentWidget();
    // Read before the first drop, because the bottom edge must stay put through both drags.
    const int bottom = form->TextToSend->y() + form->TextToSend->height();
    // The cases build on each other: the second drag starts from the bar position the first one
    // left, and the window is not resized in between.
    struct Case {
        const char *what;
        QWidget *pane;
        double at; // how far down the pane the label is released
    } cases[] = {{"up into the discussion", form->TextReceive, 0.5}, {"down into the composing pane", form->TextToSend, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint target = QPoint(40, int(c.pane->height() * c.at));
        // Worked out before the press, while the pane still has its old geometry. In the first
        // case the pane is 278 pixels high, so the bar should land 139 pixels below the pane's
        // top.
        const int wantedBar = c.pane->mapTo(surface, target).y();
        // Press on the label, release over the pane (the label keeps the mouse while it is held).
        QTest::mousePress(form->LabelSize, Qt::LeftButton, {}, QPoint(10, 5));
        EXPECT_TRUE(SplitterDragging);
        // The event needs the label's own coordinates, so the target goes from pane to surface to
        // label. The result lies outside the label, which is normal for a widget that holds the
        // mouse.
        const QPoint releaseAt = form->LabelSize->mapFrom(surface, c.pane->mapTo(surface, target));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(releaseAt), form->LabelSize->mapToGlobal(QPointF(releaseAt)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the release at once, so the flag and the geometry can be checked
        // right after it without waiting.
        QApplication::sendEvent(form->LabelSize, &release);
        EXPECT_FALSE(SplitterDragging);
        EXPECT_EQ(LittleFormWindow(), nullptr) << "a splitter drop is no help drop";

        EXPECT_EQ(form->TextReceive->y() + form->TextReceive->height(), wantedBar);
        EXPECT_EQ(form->Shape8->y(), wantedBar);
        EXPECT_EQ(form->LabelSize->y(), wantedBar);
        EXPECT_EQ(form->ComSend->y(), wantedBar);
        EXPECT_EQ(form->Command7[6]->y(), wantedBar);
        EXPECT_EQ(form->TextToSend->y(), wantedBar + form->Shape8->height());
        // The composing pane takes up the change: moving the bar alters its top and its height,
        // never its bottom edge.
        EXPECT_EQ(form->TextToSend->y() + form->TextToSend->height(), bottom) << "the composing pane fills the rest";
    }
}

TEST_F(MainWindowLayout, ResizeBringsTheNewestStatusLineIntoView)
{
    // Sixty lines are meant to be more than the pane can show, so that the newest one needs
    // scrolling into view.
    for (int i = 0; i < 60; ++i)
        ShowStatus(QStringLiteral("NoxTalk: line %1\r\n").arg(i));
    ASSERT_TRUE(resizeTo(820, 620));
    // Qt counts the final paragraph separator as a character, so the last position a cursor can
    // take is one less than the count.
    EXPECT_EQ(form->TextSystem->textCursor().position(), form->TextSystem->document()->characterCount() - 1);
    // The status pane puts two spaces before the line, which is why the expected ending differs
    // from the text passed to ShowStatus.
    EXPECT_TRUE(form->statusText().endsWith("  NoxTalk: line 59\r\n"));
}

// ---- EnableMainControls ----

TEST_F(MainWindowLayout, EnableMainControlsSwitchesItsThirteenControls)
{
    // A button whose launcher is missing stays disabled even when the controls are switched on.
    // These empty launchers let the FTP, mail and notes buttons follow the switch.
    NoxForm::Launchers l;
    l.ftp = [] {};
    l.email = [] {};
    l.checkNotes = [] {};
    form->setLaunchers(l);
    const QList<QAction *> menus = {form->MenuFileEdit->menuAction(), form->MenuWWW->menuAction(),
                                    form->MenuWeb->menuAction(), form->MenuAdvance->menuAction()};
    const QList<QWidget *> buttons = {form->Command1, form->Command2, form->Command3, form->Command4, form->Command5,
                                      form->Command6, form->ComSend,  form->ComAction, form->Command7[6]};
    // Four menus and nine buttons. The sum is asserted so that an edit to either list cannot
    // quietly drop a control.
    ASSERT_EQ(menus.size() + buttons.size(), 13);
    const QList<QWidget *> untouched = {form->ComConnect, form->Command7[0], form->ListUsers, form->TextToSend};
    // These controls are compared with their state at the start, not with a fixed value, because
    // they need not all be enabled then.
    QMap<QWidget *, bool> untouchedBefore;
    for (QWidget *w : untouched)
        untouchedBefore[w] = w->isEnabled();
    // Off, on and off again, so the switch is tested in both directions whatever the state was at
    // the start.
    for (bool on : {false, true, false}) {
        form->EnableMainControls(on);
        for (QAction *a : menus)
            EXPECT_EQ(a->isEnabled(), on) << a->text().toStdString();
        for (QWidget *w : buttons)
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
        for (QWidget *w : untouched)
            EXPECT_EQ(w->isEnabled(), untouchedBefore[w]) << w->objectName().toStdString();
        // File and Help stay usable while the rest is off; File holds the Exit item.
        EXPECT_TRUE(form->MenuFile->menuAction()->isEnabled());
        EXPECT_TRUE(form->MenuHelp->menuAction()->isEnabled());
    }
}

TEST_F(MainWindowLayout, LaunchersWithoutTheirWindowStayDisabled)
{
    form->EnableMainControls(true);
    EXPECT_TRUE(form->Command1->isEnabled());  // FTP is part of this build
    EXPECT_TRUE(form->Command2->isEnabled());  // the mail window is part of this build
    EXPECT_TRUE(form->Command4->isEnabled());  // notes are part of this build
    EXPECT_TRUE(form->Command3->isEnabled());  // the bookmark bar is an outside program
    EXPECT_TRUE(form->Command5->isEnabled());

    // Counts the launches; the button and the menu item must both reach the same launcher, which
    // makes 2.
    int ftp = 0;
    NoxForm::Launchers l;
    l.ftp = [&ftp] { ++ftp; };
    // setLaunchers replaces the whole set rather than adding to it. Only ftp is filled in, so the
    // notes button goes off at once, without another call to EnableMainControls.
    form->setLaunchers(l);
    EXPECT_TRUE(form->Command1->isEnabled());
    EXPECT_TRUE(form->MenuWWWFTP->isEnabled());
    EXPECT_FALSE(form->Command4->isEnabled()); // its launcher is gone
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    form->MenuWWWFTP->trigger();
    EXPECT_EQ(ftp, 2);
}

// ---- The menu tree ----

struct MenuItem {
    QString name;     // "-" for a separator
    QString caption;
    QString shortcut; // portable text, "" when none
};

// Lists a menu's entries in display order. Separators become a "-" entry with empty texts, so
// their positions are checked as well. Shortcuts use QKeySequence's portable form, which does not
// vary with platform or language.
QList<MenuItem> itemsOf(QMenu *m)
{
    QList<MenuItem> out;
    for (QAction *a : m->actions())
        out.append(a->isSeparator() ? MenuItem{"-", "", ""}
                                    : MenuItem{a->objectName(), a->text(), a->shortcut().toString()});
    return out;
}

TEST_F(MainWindowLayout, MenuTreeHasEveryItemCaptionShortcutAndSeparator)
{
    const QList<QPair<QString, QString>> top = {{"MenuFile", "&File"},   {"MenuFileEdit", "&Edit"},
                                                {"MenuWWW", "&Tools"},   {"MenuText", "Te&xt"},
                                                {"MenuWeb", "&WWW"},     {"MenuAdvance", "&Advanced"},
                                                {"MenuHelp", "&Help"}};
    const QList<QAction *> bar = form->menuBar()->actions();
    // The sizes must agree before the loop indexes both lists; the same holds for each menu's
    // items further down.
    ASSERT_EQ(bar.size(), top.size());
    for (int i = 0; i < top.size(); ++i) {
        EXPECT_EQ(bar[i]->objectName(), top[i].first);
        EXPECT_EQ(bar[i]->text(), top[i].second);
    }
    // Keyed by the menu's object name; the order on the bar was checked above. An ampersand in a
    // caption marks the mnemonic letter and is part of the compared text.
    const QMap<QString, QList<MenuItem>> expected = {
        {"MenuFile",
         {{"MenuFileSave", "&Save Discussion As Text", ""}, {"MenuFileRTF", "S&ave Discussion As .RTF", ""},
          {"-", "", ""}, {"MenuFileSavePicture", "Save &NoxPic", ""}, {"MenuFileLoadPicture", "&Load NoxPic", ""},
          {"-", "", ""}, {"MenuFileExit", "E&xit", ""}}},
        {"MenuFileEdit",
         {{"MenuEditAccount", "&Session Profile...", ""}, {"MenuEditShorthand", "S&horthand Dictionary...", ""},
          {"-", "", ""}, {"MenuEditCopy", "&Copy Text", "Ctrl+C"}, {"MenuEditCRTF", "Copy &RTF", ""},
          {"MenuEditPaste", "&Paste Text", "Ctrl+V"}, {"MenuEditPRTF", "Paste RT&F", ""},
          {"MenuEditAll", "S&elect All", ""}, {"MenuEditClear", "Clear &Discussion Area", ""}, {"-", "", ""},
          {"MenuEditFont", "&Discussion Window Font...", ""}, {"MenuEditFixed", "System &Background Color", ""},
          {"MenuEditForeColor", "System &Foreground Color", ""}, {"MenuEditResetColor", "&Reset System Colors", ""}}},
        {"MenuWWW",
         {{"MenuSystemAdd", "NoxTalk &Address Book...", ""}, {"MenuWWWLatest", "&Latest NoxTalk Connections", ""},
          {"MenuWWWWhois", "Nox&Whois", ""}, {"MenuSystemNoxPic", "NoxPic &Sketch Pad...", ""}, {"-", "", ""},
          {"MenuWWWFTP", "NoxFTP...", ""}, {"-", "", ""}, {"MenuSystemEmail", "Nox&Email", ""}, {"-", "", ""},
          {"MenuWWWNoteSend", "Send &A NoxNote...", ""}, {"MenuWWWNotes", "&Check Notes", ""}, {"-", "", ""},
          {"MenuSystemSounds", "S&ounds...", ""}, {"MenuSystemRing", "&Ringer", ""},
          {"MenuSystemMessage", "Sound On &Message Arrival", ""}}},
        {"MenuText",
         {{"MenuTextBold", "&Bold", "Ctrl+B"}, {"MenuTextItalic", "&Italic", "Ctrl+I"},
          {"MenuTextUnder", "&Underline", "Ctrl+U"}, {"MenuTextStrike", "&Text Color", "Ctrl+S"}, {"-", "", ""},
          {"MenuTextFonts", "&Fonts...", "Ctrl+F"}, {"MenuTextEnlarge", "&Enlarge Font", "Ctrl+H"},
          {"MenuTextReduce", "Reduce Fo&nt", "Ctrl+G"}, {"-", "", ""}, {"MenuTextLeft", "&Left", "Ctrl+L"},
          {"MenuTextCenter", "&Center", "Ctrl+M"}, {"MenuTextRight", "&Right", "Ctrl+R"}}},
        {"MenuWeb",
         {{"MenuWebSelect", "&Select Browser", ""}, {"MenuWWWGBB", "Gadabout Bookmark Bar (GBB)", ""}, {"-", "", ""},
          {"MenuWebHome", "&NoxTalk Home Page", ""}, {"MenuWebSupport", "Our S&upport Forum On The Web", ""},
          {"MenuWebTarnwick", "Tarnwick Software &Web Site", ""}}},
        {"MenuAdvance",
         {{"MenuAdvanceReset", "&Shut Down Chat Host", ""}, {"-", "", ""}, {"MenuAdvanceHost", "&Host Setup...", ""},
          {"MenuWWWViewers", "&NoxFile Viewer Setup...", ""}, {"MenuAdvanceDeny", "&Deny Access By IP...", ""},
          {"-", "", ""}, {"MenuAdvanceStatus", "Host &Status Window...", ""}}},
        {"MenuHelp", {{"MenuHelpAbout", "&About...", ""}, {"-", "", ""}, {"MenuHelpContents", "&Contents...", ""}}},
    };
    for (QAction *topItem : bar) {
        QMenu *m = topItem->menu();
        ASSERT_NE(m, nullptr);
        const QList<MenuItem> got = itemsOf(m);
        // An unknown menu name yields an empty list, so a menu missing from the table fails at the
        // size check instead of passing unseen.
        const QList<MenuItem> want = expected.value(topItem->objectName());
        ASSERT_EQ(got.size(), want.size()) << topItem->objectName().toStdString();
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name) << topItem->objectName().toStdString() << " #" << i;
            EXPECT_EQ(got[i].caption, want[i].caption) << want[i].name.toStdString();
            EXPECT_EQ(got[i].shortcut, want[i].shortcut) << want[i].name.toStdString();
        }
    }
}

TEST_F(MainWindowLayout, MenuStatesAtStart)
{
    // The Text menu belongs to NoxText mode.
    EXPECT_FALSE(form->MenuText->menuAction()->isEnabled());
    // Items whose windows exist are enabled (whois while the chat is off, as it is at start).
    for (QAction *a : {form->MenuFileExit, form->MenuEditAccount, form->MenuEditShorthand, form->MenuSystemSounds,
                       form->MenuSystemRing, form->MenuSystemMessage, form->MenuWebSelect, form->MenuWWWGBB,
                       form->MenuAdvanceHost, form->MenuWWWViewers, form->MenuAdvanceStatus, form->MenuHelpAbout,
                       form->MenuHelpContents, form->MenuWWWWhois, form->MenuWWWNoteSend, form->MenuWWWNotes,
                       form->MenuAdvanceDeny, form->MenuFileSavePicture, form->MenuFileLoadPicture,
                       form->MenuWWWLatest, form->MenuSystemAdd, form->MenuSystemEmail, form->MenuWWWFTP,
                       form->MenuSystemNoxPic})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// The ticks are refreshed when the menu opens, not when the globals change. The menu is never
// really shown here, so the signal is emitted by hand after each change that the ticks should
// reflect.
TEST_F(MainWindowLayout, ToolsMenuOpeningTicksTheSwitches)
{
    RingerOn = 1;
    NotifySound = 0;
    emit form->MenuWWW->aboutToShow();
    EXPECT_TRUE(form->MenuSystemRing->isChecked());
    EXPECT_FALSE(form->MenuSystemMessage->isChecked());
    // Triggering an item flips its global between 0 and 1: the arrival sound goes from 0 to 1 and
    // the ringer below from 1 to 0.
    form->MenuSystemMessage->trigger();
    EXPECT_EQ(NotifySound, 1);
    form->MenuSystemRing->trigger();
    EXPECT_EQ(RingerOn, 0);
    emit form->MenuWWW->aboutToShow();
    EXPECT_FALSE(form->MenuSystemRing->isChecked());
    EXPECT_TRUE(form->MenuSystemMessage->isChecked());
}

// Choosing a browser must stay possible without one, or there would be no way out of the disabled
// state from this menu.
TEST_F(MainWindowLayout, WwwMenuOffersTheWebPagesOnlyWithABrowser)
{
    BrowserPath.clear();
    emit form->MenuWeb->aboutToShow();
    for (QAction *a : {form->MenuWebHome, form->MenuWebSupport, form->MenuWebTarnwick})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(form->MenuWebSelect->isEnabled());
    // A path that is not empty enables the pages. No item is triggered, so no program is started
    // here.
    BrowserPath = QStringLiteral("/usr/bin/true");
    emit form->MenuWeb->aboutToShow();
    for (QAction *a : {form->MenuWebHome, form->MenuWebSupport, form->MenuWebTarnwick})
        EXPECT_TRUE(a->isEnabled());
}

TEST_F(MainWindowLayout, AdvancedMenuLocksTheHostSettingsWhileOthersAreOn)
{
    emit form->MenuAdvance->aboutToShow();
    EXPECT_TRUE(form->MenuAdvanceHost->isEnabled());
    // Shutting down needs a listening host as well as an empty user list, so this item is off even
    // before anyone is added.
    EXPECT_FALSE(form->MenuAdvanceReset->isEnabled()); // the host does not listen
    EXPECT_TRUE(form->MenuAdvanceDeny->isEnabled());   // the access editor is part of this build
    EXPECT_TRUE(form->MenuAdvanceStatus->isEnabled());

    // Without its launcher the item stays off.
    form->setLaunchers({});
    emit form->MenuAdvance->aboutToShow();
    EXPECT_FALSE(form->MenuAdvanceDeny->isEnabled());

    NoxForm::Launchers l;
    l.denyAccess = [] {};
    form->setLaunchers(l);
    emit form->MenuAdvance->aboutToShow();
    EXPECT_TRUE(form->MenuAdvanceDeny->isEnabled());

    // Names in the user list count as people being connected; no real connection is needed. The
    // denyAccess launcher is still set, so it is the list alone that turns the deny item off.
    form->ListUsers->addItems({"alice", "bob"});
    emit form->MenuAdvance->aboutToShow();
    EXPECT_FALSE(form->MenuAdvanceHost->isEnabled());
    EXPECT_FALSE(form->MenuAdvanceReset->isEnabled());
    EXPECT_FALSE(form->MenuAdvanceDeny->isEnabled());
    EXPECT_TRUE(form->MenuAdvanceStatus->isEnabled());
}

// Opening the status window is only a view: it must not make the host start listening.
TEST_F(MainWindowLayout, HostStatusWindowItemShowsTheHostWindow)
{
    ASSERT_FALSE(HostWindow()->isVisible());
    form->MenuAdvanceStatus->trigger();
    EXPECT_TRUE(HostWindow()->isVisible());
    EXPECT_FALSE(HostWindow()->host().IPD1.isListening());
}

// ---- The bookmark bar ----

TEST_F(MainWindowLayout, BookmarkBarAlreadyUpIsRefusedAndNothingStarts)
{
    // Either window title counts as a running bar, yet the message names the same program for
    // both.
    for (const QString &title : {QStringLiteral("Gadabout Bookmark Bar"), QStringLiteral("NoxSurf Bookmark Bar")}) {
        QWidget bar;
        bar.setWindowTitle(title);
        bar.show();
        boxes.clear();
        // The list of launched programs may already hold entries, so the test compares with its
        // size before the click instead of expecting zero.
        const int started = LaunchedPrograms().size();
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        ASSERT_EQ(boxes.calls().size(), 1) << title.toStdString();
        EXPECT_EQ(boxes.calls()[0].text, "Gadabout Bookmark Bar Is Already Up!");
        EXPECT_EQ(LaunchedPrograms().size(), started);
        // The WWW menu item does the same.
        form->MenuWWWGBB->trigger();
        // The boxes are not cleared between the click and the menu item, so the total is 2: one
        // refusal from each.
        EXPECT_EQ(boxes.calls().size(), 2);
        EXPECT_EQ(LaunchedPrograms().size(), started);
    }
}

TEST_F(MainWindowLayout, BookmarkBarThatCannotStartSaysSo)
{
    boxes.clear();
    QStringList status;
    form->StatusLineHook = [&](const QString &l) { status << l; };
    QTest::mouseClick(form->Command3, Qt::LeftButton); // no bookbar.nxl in the program's folder
    EXPECT_TRUE(boxes.calls().isEmpty());
    // A failed start is reported as one status line and not as a message box. The size is asserted
    // because the next check reads the first entry.
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].startsWith("NoxTalk: Couldn't Start The Bookmark Bar - ")) << status[0];
    // The busy state must be released on the failure path too, or the window would be left busy
    // after the click.
    EXPECT_FALSE(IsBusy());
}

TEST_F(MainWindowLayout, BookmarkBarStartsFromTheProgramFolder)
{
    // A small program standing in for the bookmark bar: it leaves a mark and ends.
    const QString program = path("bookbar.nxl");
    // The script writes its mark beside itself by way of $0, so the result does not depend on the
    // working directory the launcher gives it.
    ASSERT_TRUE(nox::testing::writeBytes(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/bookbar.ran\"\n"));
    // A newly written file has no execute permission, and without it the start would fail as in
    // the test above.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    // The program runs as a separate process, so its mark may appear some time after the click
    // returns. The mark proves that it really ran, not just that a start was requested.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(path("bookbar.ran")); }, 5));
    EXPECT_TRUE(boxes.calls().isEmpty());
}

} // namespace
