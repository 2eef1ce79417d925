// Context help by drag and drop: press the Help button, release it over a control, and the help
// window shows that control's topic.
#include "chat/NoxForm.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/core/basic.h"
#include "platform/helpdrag.h"
#include "shared/ContextHelp.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
QString tipBanner(const QString &text)
{
    const QString stars = QStringLiteral("********************");
    const QString crlf = QString::fromLatin1(CrLf);
    return crlf + stars + crlf + text + crlf + stars + crlf;
}
} // namespace

void NoxForm::setupHelpDrag()
{
    m_helpDrag = new HelpDrag(Command6, this, this);
    connect(m_helpDrag, &HelpDrag::started, this, &NoxForm::Command6_MouseDown);
    connect(m_helpDrag, &HelpDrag::hovered, this, &NoxForm::Command6_MouseMove);
    connect(m_helpDrag, &HelpDrag::droppedOnSource, this, &NoxForm::Command6_MouseUp);
    connect(m_helpDrag, &HelpDrag::dropped, this, &NoxForm::routeHelpDrop);
}

int NoxForm::helpTopicOf(QWidget *control) const
{
    if (!control)
        return 0;
    const std::pair<QWidget *, int> targets[] = {
        {ComExtra, 1},      {ComPrivacy, 2},  {ComListRooms, 3}, {ComConnect, 4}, {ComEmail, 5},
        {ComListUsers, 6},  {ComPage, 7},     {ComWhois, 8},     {ComSurf, 9},    {ComUpload, 10},
        {ListUsers, 11},    {Label1, 11},     {Command1, 12},    {Command2, 13},  {Command3, 14},
        {Command4, 15},     {TextSystem, 16}, {TextReceive, 17}, {TextToSend, 18}, {ComSend, 19},
        {PicNox, 20},       {Command5, 62},   {ComAction, 69},
    };
    for (const auto &[w, topic] : targets)
        if (w == control)
            return topic;
    for (QPushButton *b : Command7)
        if (b == control)
            return 71;
    return 0;
}

// A drop lands on the control that holds the widget under the pointer (a pane's viewport belongs
// to its pane). Frames and the window's own surface are not controls that take drops, nor is a
// disabled control: such drops reach the window, which finds the button by position.
void NoxForm::routeHelpDrop(QWidget *hit, const QPoint &surfacePos)
{
    if (m_closing)
        return;
    const QPoint windowPos = surfacePos; // the surface is the window itself
    QWidget *surface = this;
    QWidget *control = nullptr;
    for (QWidget *w = hit; w && w != surface; w = w->parentWidget()) {
        if (w == centralWidget())
            break;
        if (w->parentWidget() == centralWidget() || w == PicNox || w == Label2) {
            control = w;
            break;
        }
    }
    const bool isFrame = control && (control == Shape1 || control == Shape2 || control == Shape4 ||
                                     control == Shape5 || control == Shape7 || control == Shape8 ||
                                     control == Line1 || control == Shape3 || control == Shape6);
    if (!control || isFrame || !control->isEnabled()) {
        Form_DragDrop(windowPos);
        return;
    }
    if (control == Command6) {
        Command6_MouseUp();
        return;
    }
    if (control == TextReceive) {
        TextReceive_DragDrop(windowPos);
        return;
    }
    if (control == TextToSend) {
        TextToSend_DragDrop(windowPos);
        return;
    }
    if (const int topic = helpTopicOf(control))
        ShowContextHelp(topic);
    // Any other control is no help target: the drop shows nothing.
}

void NoxForm::Form_DragDrop(const QPoint &windowPos)
{
    // 1. The ten user buttons, in this order; a hit lies strictly inside the rectangle.
    const std::pair<QPushButton *, int> buttons[] = {
        {ComExtra, 1}, {ComPrivacy, 2},   {ComListRooms, 3}, {ComConnect, 4}, {ComEmail, 5},
        {ComListUsers, 6}, {ComPage, 7}, {ComWhois, 8},      {ComSurf, 9},    {ComUpload, 10},
    };
    HelpTopic = 0;
    for (const auto &[b, topic] : buttons) {
        const QRect r(b->mapTo(this, QPoint(0, 0)), b->size());
        const int x = windowPos.x();
        const int y = windowPos.y();
        if (y > r.top() && y < r.top() + r.height() && x > r.left() && x < r.left() + r.width()) {
            HelpTopic = int16_t(topic);
            break;
        }
    }
    // 2. A drop on the bare window closes the help window.
    if (HelpTopic == 0 && LittleFormOpen)
        CloseLittleForm();
    // 3.
    if (HelpTopic != 0)
        ShowContextHelp(HelpTopic);
}

void NoxForm::Command6_MouseDown()
{
    HelpDragActive = true;
}

void NoxForm::Command6_MouseMove()
{
    if (!HelpDragActive && HelpTipShown == 0) {
        AppendDiscussion(tipBanner(QStringLiteral(
            "NoxTalk: To get help, drag the Help Button to the area on the NoxTalk Window you need help with, and "
            "drop it there.")));
        HelpTipShown = 1;
    }
}

void NoxForm::Command6_MouseUp()
{
    AppendDiscussion(tipBanner(QStringLiteral(
        "NoxTalk: To get help, drag the Help Button (the button with the POINTING HAND) to the area on the NoxTalk "
        "Window you need help with, and drop it there.")));
    HelpTipShown = 1;
}

void NoxForm::TextReceive_DragDrop(const QPoint &windowPos)
{
    if (SplitterDragging) {
        SplitterDragging = false;
        if (SplitterDropHook)
            SplitterDropHook(windowPos, true);
        return;
    }
    ShowContextHelp(17);
}

void NoxForm::TextToSend_DragDrop(const QPoint &windowPos)
{
    if (SplitterDragging) {
        SplitterDragging = false;
        if (SplitterDropHook)
            SplitterDropHook(windowPos, false);
        return;
    }
    ShowContextHelp(18);
}

} // namespace nox
