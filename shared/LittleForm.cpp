/*
 * Shows the text of the global HelpTopic in a window whose height follows from the wrapped text:
 * the label is measured first, then the button and the outer size are derived from it.
 * LittleFormOpen goes up at the end of construction and down on close, or in the destructor if no
 * close came first. The window deletes itself after closing, so it must be created with new.
 */
#include "shared/LittleForm.h"

#include "platform/windowutil.h"

#include "platform/twips.h"
#include "shared/ContextHelp.h"
#include "shared/core/Globals.h"
#include "shared/core/HelpTopics.h"
#include "shared/core/Procedures.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace nox {
namespace {
constexpr int kMarginTwips = 240;
constexpr int kButtonWidthTwips = 1215;
constexpr int kButtonHeightTwips = 375;
} // namespace

LittleForm::LittleForm()
    : QWidget(nullptr, Qt::Dialog)
{
    setAttribute(Qt::WA_DeleteOnClose);

    setWindowTitle(HelpTopicTitle(HelpTopic));
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(HelpTopicText(HelpTopic));

    // The label keeps its width and grows downwards to fit the text.
    const int margin = TwipsToPixelsX(kMarginTwips);
    const int labelWidth = TwipsToPixelsX(LabelWidthTwips);
    // Text, font and word wrap must be settled before this call, since the height is measured from
    // them.
    const int labelHeight = Label1->heightForWidth(labelWidth);
    Label1->setGeometry(margin, TwipsToPixelsY(kMarginTwips), labelWidth, labelHeight);

    ComOkay = new QPushButton(QStringLiteral("&Okay"), this);
    ComOkay->setDefault(true);
    const int buttonWidth = TwipsToPixelsX(kButtonWidthTwips);
    const int buttonHeight = TwipsToPixelsY(kButtonHeightTwips);
    ComOkay->setGeometry(margin + (labelWidth - buttonWidth) / 2,
                         Label1->geometry().bottom() + 1 + TwipsToPixelsY(200), buttonWidth, buttonHeight);
    connect(ComOkay, &QPushButton::clicked, this, &LittleForm::ComOkay_Click);

    // The 1000 twips cover the 240 above the label, the 200 between label and button, and leave
    // 560 under the button.
    setFixedSize(labelWidth + 2 * margin, labelHeight + buttonHeight + TwipsToPixelsY(1000));

    LittleFormOpen = true;
    CentreOnScreen(this);
}

LittleForm::~LittleForm()
{
    // A closed window has cleared the flag already; by the time it is deleted its successor may
    // have set it again.
    if (!m_closed)
        LittleFormOpen = false;
}

void LittleForm::ComOkay_Click()
{
    // Focus is moved before close(), and is left alone while the main window is disabled.
    if (windowTitle().contains(QStringLiteral("NoxTalk")) && MainWindowEnabled())
        FocusChatInput();
    close();
}

bool LittleForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        update();
    return QWidget::event(e);
}

void LittleForm::closeEvent(QCloseEvent *e)
{
    LittleFormOpen = false;
    m_closed = true;
    QWidget::closeEvent(e);
}

} // namespace nox
