// The Help button's drag and drop over the main window: which control gives which topic.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "noxform_test_support.h"
#include "shared/LittleForm.h"

using namespace nox;
using nox::testing::MainWindowFixture;

namespace {

// Plays the mouse gestures of the Help button against a started main window and checks which help
// topic comes up. A drag is a press on Command6 followed by a release delivered to the form, after
// which the tests read the shared globals HelpTopic, HelpTopicShown and HelpDragActive and ask
// whether the little help window exists. These globals outlive a single drop, so a test making
// several drops calls resetHelp between them wherever an old result could pass for a new one.
// Other tests cover the tips written to the discussion pane and the splitter drag, which ends in
// the same drop handler.
class MainWindowHelp : public MainWindowFixture {
protected:
    // The profile has to be written before start(), and the form is used after it. The main
    // controls are switched on last so that Command6 accepts the press.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeCompleteProfile();
        start();
        form->EnableMainControls(true);
    }
    // Presses the Help button and releases it at a point of the window.
    void dragHelpTo(const QPoint &windowPos)
    {
        QTest::mousePress(form->Command6, Qt::LeftButton, {}, QPoint(5, 5));
        // The release goes to the form in window coordinates, not to the pressed button, so the
        // window itself has to work out what lies under the point.
        QTest::mouseRelease(form, Qt::LeftButton, {}, windowPos);
    }
    void dragHelpOnto(QWidget *control) { dragHelpTo(control->mapTo(form, control->rect().center())); }
    void resetHelp()
    {
        // The old window must be gone and both topics zero before the next drop, or a drop that
        // does nothing would still show the previous topic.
        CloseLittleForm();
        WaitUntil([] { return LittleFormWindow() == nullptr; }, 1);
        HelpTopic = 0;
        HelpTopicShown = 0;
    }
    // HelpTopicShown counts only while the window exists; otherwise the answer is 0, a value the
    // table of topics does not use.
    int shownTopic() const { return LittleFormWindow() ? HelpTopicShown : 0; }
};

TEST_F(MainWindowHelp, EachControlGivesItsTopic)
{
    for (QWidget *w : form->findChildren<QWidget *>())
        w->setEnabled(true);
    form->Command7[0]->show();
    // Topics are not unique: the user list and Label1 share 11, and the two Command7 buttons share
    // 71.
    const QList<QPair<QWidget *, int>> table = {
        {form->ComExtra, 1},      {form->ComPrivacy, 2},   {form->ComListRooms, 3}, {form->ComConnect, 4},
        {form->ComEmail, 5},      {form->ComListUsers, 6}, {form->ComPage, 7},      {form->ComWhois, 8},
        {form->ComSurf, 9},       {form->ComUpload, 10},   {form->ListUsers, 11},   {form->Label1, 11},
        {form->Command1, 12},     {form->Command2, 13},    {form->Command3, 14},    {form->Command4, 15},
        {form->TextSystem, 16},   {form->TextReceive, 17}, {form->TextToSend, 18},  {form->ComSend, 19},
        {form->PicNox, 20},       {form->Command5, 62},    {form->ComAction, 69},   {form->Command7[6], 71},
        {form->Command7[0], 71},
    };
    for (const auto &[control, topic] : table) {
        resetHelp();
        dragHelpOnto(control);
        EXPECT_EQ(shownTopic(), topic) << control->objectName().toStdString();
        EXPECT_FALSE(HelpDragActive) << control->objectName().toStdString();
    }
}

TEST_F(MainWindowHelp, NonTargetControlShowsNothing)
{
    for (QWidget *w : {static_cast<QWidget *>(form->ComSM), static_cast<QWidget *>(form->Label2)}) {
        resetHelp();
        form->ComSM->setEnabled(true);
        dragHelpOnto(w);
        EXPECT_EQ(LittleFormWindow(), nullptr) << w->objectName().toStdString();
    }
}

TEST_F(MainWindowHelp, DisabledButtonIsFoundByPositionAndItsEdgeIsNoHit)
{
    form->ComExtra->setEnabled(false);
    dragHelpOnto(form->ComExtra);
    EXPECT_EQ(shownTopic(), 1);

    // The enabled button's own handler gives the same topic.
    resetHelp();
    form->ComExtra->setEnabled(true);
    dragHelpOnto(form->ComExtra);
    EXPECT_EQ(shownTopic(), 1);

    // A drop exactly on the disabled button's edge is no hit.
    resetHelp();
    form->ComExtra->setEnabled(false);
    const QPoint topLeft = form->ComExtra->mapTo(form, QPoint(0, 0));
    // An x offset of 0 is the button's first pixel column and must miss, while the drop at offset
    // 1 below must hit. Half the height keeps the top and bottom edges out of it.
    dragHelpTo(topLeft + QPoint(0, form->ComExtra->height() / 2));
    EXPECT_EQ(LittleFormWindow(), nullptr);
    EXPECT_EQ(HelpTopic, 0);
    dragHelpTo(topLeft + QPoint(1, form->ComExtra->height() / 2));
    EXPECT_EQ(shownTopic(), 1);
}

TEST_F(MainWindowHelp, DropOnTheBareWindowClosesTheHelpWindow)
{
    ShowContextHelp(16);
    ASSERT_NE(LittleFormWindow(), nullptr);
    // Between the picture holder and the panes there is only the window's surface.
    const QPoint bare(form->Shape7->mapTo(form, QPoint(2, form->Shape7->height() - 3)));
    // Guards the chosen point: if a control ever came to lie there, the drop would open its topic
    // and the test would prove nothing.
    ASSERT_EQ(form->childAt(bare) == nullptr || form->childAt(bare) == form->centralWidget() ||
                  form->childAt(bare) == form->Shape7 || form->childAt(bare) == form->Shape4,
              true);
    dragHelpTo(bare);
    EXPECT_TRUE(WaitUntil([] { return LittleFormWindow() == nullptr; }, 1));
    EXPECT_EQ(HelpTopic, 0);
}

TEST_F(MainWindowHelp, PressAndReleaseOnTheHelpButtonShowsTheLongTipEachTime)
{
    const QString tip = "NoxTalk: To get help, drag the Help Button (the button with the POINTING HAND) to the area "
                        "on the NoxTalk Window you need help with, and drop it there.";
    const QString banner = "\r\n********************\r\n" + tip + "\r\n********************\r\n";
    for (int i = 0; i < 2; ++i) {
        QTest::mousePress(form->Command6, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(form->Command6, Qt::LeftButton, {}, QPoint(6, 5));
    }
    // The whole text is compared, so the pane must be empty beforehand, and two clicks must give
    // two banners even though HelpTipShown stays at 1.
    EXPECT_EQ(form->TextReceive->Text(), "\r\n\r\n" + banner + "\r\n\r\n" + banner);
    EXPECT_EQ(HelpTipShown, 1);
    EXPECT_EQ(LittleFormWindow(), nullptr);
}

TEST_F(MainWindowHelp, HoveringTheHelpButtonShowsTheShortTipOnce)
{
    const QString tip = "NoxTalk: To get help, drag the Help Button to the area on the NoxTalk Window you need help "
                        "with, and drop it there.";
    QTest::mouseMove(form->Command6, QPoint(4, 4));
    QTest::mouseMove(form->Command6, QPoint(8, 6));
    // The short tip lacks the words in brackets, so it is not contained in the long one and the
    // count cannot pick that up.
    EXPECT_EQ(form->TextReceive->Text().count(tip), 1) << form->TextReceive->Text();
    EXPECT_EQ(HelpTipShown, 1);
}

TEST_F(MainWindowHelp, SplitterDropOnAPaneResizesInsteadOfHelping)
{
    QList<QPair<QPoint, bool>> drops;
    form->SplitterDropHook = [&](const QPoint &p, bool onDiscussion) { drops.append({p, onDiscussion}); };
    SplitterDragging = true;
    // The handler is called directly with the flag set by hand, which leaves out the label's mouse
    // handling. The hook must receive the point unchanged.
    form->TextReceive_DragDrop(QPoint(300, 150));
    EXPECT_FALSE(SplitterDragging);
    EXPECT_EQ(LittleFormWindow(), nullptr);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].first, QPoint(300, 150));
    EXPECT_TRUE(drops[0].second);

    // Without a splitter drag the same drop is help.
    dragHelpOnto(form->TextReceive);
    EXPECT_EQ(shownTopic(), 17);
    // The hook is still installed here, so a count that stays at 1 shows the second drop went to
    // help alone.
    EXPECT_EQ(drops.size(), 1);
}

} // namespace
