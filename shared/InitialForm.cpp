/*
 * Runs one window in two roles, chosen by whether BaseFolder is empty when it is built: start-up
 * splash, or About box with a button. Showing it queues Form_Activate, which for the splash starts
 * settleBaseFolder once. That loop probes a folder, asks for another one while the probe fails,
 * and calls the stored continuation from inside itself, so the rest of the start-up runs nested in
 * the splash's activation. The splash is registered in a weak pointer, through which CloseSplash
 * finds it while it exists.
 */
#include "shared/InitialForm.h"

#include "platform/windowutil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/textfiles.h"
#include "platform/cursor.h"
#include "shared/Dialogs.h"
#include "shared/PathForm.h"
#include "shared/Startup.h"
#include "shared/core/Globals.h"

namespace nox {

namespace {
std::function<void()> &continuation()
{
    static std::function<void()> next = [] { ContinueStartup(); };
    return next;
}

QPointer<InitialForm> &splash()
{
    static QPointer<InitialForm> s;
    return s;
}

const QString ProbeFile = QStringLiteral("noxtalk.hlp");
} // namespace

QString ProgramFolder()
{
    // The slash is added only where it is missing: "/opt/nox" becomes "/opt/nox/" and "/" stays as
    // it is. File names are appended to the result directly, as in settleBaseFolder.
    QString folder = ProgramFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolderOverride;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

std::function<void()> SetStartupContinuation(std::function<void()> next)
{
    std::function<void()> old = continuation();
    // next must hold a callable: settleBaseFolder calls it without a test, and an empty
    // std::function would throw.
    continuation() = std::move(next);
    return old;
}

QPixmap SplashPicture()
{
    const QSize size(420, 170);
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(0, 0, 96));
    sky.setColorAt(1.0, QColor(0, 96, 160));
    // Covers every pixel, which matters because a new QPixmap starts with undefined contents.
    p.fillRect(pm.rect(), sky);

    // Two speech bubbles that overlap: two people talking.
    auto bubble = [&p](const QRectF &r, const QColor &c, bool tailLeft) {
        QPainterPath path;
        path.addRoundedRect(r, 14, 14);
        // For the first bubble left is 22 and bottom is 90, so x is 44, the tail's base runs from
        // 36 to 52 at height 88, and its tip lies at (30, 108).
        const qreal x = tailLeft ? r.left() + 22 : r.right() - 22;
        const qreal dx = tailLeft ? -14 : 14;
        QPolygonF tail({QPointF(x - 8, r.bottom() - 2), QPointF(x + 8, r.bottom() - 2), QPointF(x + dx, r.bottom() + 18)});
        path.addPolygon(tail);
        path.setFillRule(Qt::WindingFill);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.setBrush(c);
        // simplified() merges tail and bubble into one outline, so the pen draws no line across
        // the join.
        p.drawPath(path.simplified());
    };
    bubble(QRectF(22, 26, 110, 64), QColor(255, 255, 0, 210), true);
    bubble(QRectF(76, 62, 110, 64), QColor(0, 255, 255, 190), false);

    // A small globe for the Internet tools.
    QRadialGradient glow(QPointF(360, 58), 40);
    glow.setColorAt(0.0, QColor(128, 255, 128));
    glow.setColorAt(1.0, QColor(0, 128, 0));
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    p.setBrush(glow);
    p.drawEllipse(QPointF(360, 58), 36, 36);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(360, 58), 16, 36);
    p.drawLine(QPointF(324, 58), QPointF(396, 58));

    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0, 120));
    // The shadow, two pixels right and down; it has to be drawn before the white text that partly
    // covers it.
    p.drawText(QRectF(202, 112, 220, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nox"));
    p.setPen(Qt::white);
    p.drawText(QRectF(200, 110, 220, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nox"));
    QFont sub = title;
    sub.setPixelSize(20);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(272, 114, 150, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Conference"));
    p.end();
    return pm;
}

InitialForm::InitialForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString());
    SetBusy(true);

    Image1 = new QLabel(this);
    Image1->setPixmap(SplashPicture());
    Image1->setAccessibleName(QStringLiteral("NoxConference"));
    Label1 = new QLabel(QStringLiteral(" Version 3.00 "), this);
    Label1->setTextFormat(Qt::PlainText);
    Label3 = new QLabel(QStringLiteral("Chat, private rooms, file transfer, e-mail, FTP, web and sketch pad in one program."), this);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setWordWrap(true);
    Label4 = new QLabel(QStringLiteral("Internet and intranet conferencing for the Linux desktop."), this);
    Label4->setTextFormat(Qt::PlainText);
    Label4->setWordWrap(true);
    Command1 = new QPushButton(QStringLiteral("&Okay"), this);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &InitialForm::Command1_Click);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addStretch();
    bottom->addWidget(Command1);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Image1, 0, Qt::AlignHCenter);
    top->addWidget(Label4);
    top->addWidget(Label3);
    top->addLayout(bottom);
    top->setSizeConstraint(QLayout::SetFixedSize);

    Label1->setVisible(true);
    Label4->setVisible(true);
    // The button is the About box's; during start-up there is nothing to confirm.
    Command1->setVisible(!BaseFolder.isEmpty());
    // A window built after BaseFolder is set is not registered, so CloseSplash leaves an About box
    // alone.
    if (BaseFolder.isEmpty())
        splash() = this;
}

void InitialForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    // Activation work runs once the window is on screen.
    QPointer<InitialForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->Form_Activate();
    });
}

bool InitialForm::event(QEvent *event)
{
    // An activation that comes before the timer of showEvent has started the check is ignored
    // here, so the check begins from the timer alone.
    if (event->type() == QEvent::WindowActivate && m_checkStarted)
        Form_Activate();
    return QDialog::event(event);
}

void InitialForm::Form_Activate()
{
    repaint();
    if (!BaseFolder.isEmpty() || m_checkStarted) {
        // About box, or activated again while the check below runs.
        SetBusy(false);
        return;
    }
    m_checkStarted = true;
    settleBaseFolder();
}

void InitialForm::settleBaseFolder()
{
    QPointer<InitialForm> self(this);
    QString folder = ProgramFolder();
    for (;;) {
        if (textfiles::touch(folder + ProbeFile)) {
            BaseFolder = folder;
            // The busy pointer stays until the next window restores it.
            continuation()();
            // Nothing of this window is used after the call, so the continuation may close or
            // delete it.
            return;
        }
        // Not empty any more, so that a re-activation does not start a second check.
        BaseFolder = folder;
        PathFormMode = 0;
        ShowPathForm();
        if (LastPathFormCancelled()) {
            // Only reached when the exit hook let the program go on (tests): nothing was settled.
            BaseFolder.clear();
            return;
        }
        folder = InputResult + u'/';
        // The splash may be gone after the path form; the loop needs only locals and globals and
        // goes on without it.
        if (self)
            self->repaint();
    }
}

void InitialForm::Command1_Click() { accept(); }

void InitialForm::reject()
{
    // The close box arrives here too, through QDialog's close event, so without m_closing the
    // hidden button would make closeSplash fail as well.
    if (Command1->isVisible() || m_closing)
        QDialog::reject();
}

void InitialForm::closeSplash()
{
    m_closing = true;
    close();
}

InitialForm *SplashWindow() { return splash().data(); }

void CloseSplash()
{
    if (InitialForm *s = splash().data())
        s->closeSplash();
}

void ShowAboutBox()
{
    // BaseFolder must be set by now; with it empty this window would act as the splash and start
    // the folder check.
    InitialForm box;
    box.exec();
}

} // namespace nox
