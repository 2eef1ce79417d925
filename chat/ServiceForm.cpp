/*
 * Runs one floating window, held in g_strip, with a button for the main discussion and one for
 * each room slot, each with two lights under it. The constructor builds and places everything,
 * then reads RoomSlots, so a strip opened late still shows the rooms already in use. Other code
 * works through the free functions at the end, whose light calls do nothing while no strip exists.
 * Clicking a button marks its lights as seen and brings up the matching window. RoomStripOpen is
 * set on showing and cleared on destruction.
 */
#include "chat/ServiceForm.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "chat/NoxForm.h"
#include "chat/RoomForm.h"
#include "platform/cursor.h"
#include "platform/richtext.h"
#include "platform/twips.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
QPointer<ServiceForm> g_strip;

constexpr int kButtonW = 56, kButtonH = 26, kGap = 4, kLightH = 6, kMargin = 6;

QFrame *makeLight(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::Box);
    // A child widget paints its palette's Window colour only with this set; paintLight depends on
    // it.
    f->setAutoFillBackground(true);
    return f;
}

void paintLight(QFrame *f, const QColor &c)
{
    if (!f)
        return;
    QPalette p = f->palette();
    p.setColor(QPalette::Window, c);
    f->setPalette(p);
}
} // namespace

// The bright green here for new activity is also the second light's seen colour, so one light
// alone does not tell the state; the pair must be set together.
QColor ServiceForm::lightFirst(bool active)
{
    return active ? QColor(0, 255, 0) : QColor(0, 128, 0);
}

QColor ServiceForm::lightSecond(bool active)
{
    return active ? QColor(255, 255, 255) : QColor(0, 255, 0);
}

ServiceForm::ServiceForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ServiceForm"));
    setWindowTitle(QStringLiteral("Rooms"));
    setAttribute(Qt::WA_DeleteOnClose);

    Command1 = new QPushButton(QStringLiteral("NoxTalk"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    MainShape1 = makeLight(this, "MainShape1");
    MainShape2 = makeLight(this, "MainShape2");
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    for (int i = 1; i <= RoomWindowCount; ++i) {
        ComRoom[i] = new QPushButton(this);
        ComRoom[i]->setObjectName(QStringLiteral("ComRoom%1").arg(i));
        ComRoom[i]->setAutoDefault(false);
        Shape3[i] = makeLight(this, "Shape3");
        Shape6[i] = makeLight(this, "Shape6");
        connect(ComRoom[i], &QPushButton::clicked, this, [this, i] { ComRoom_Click(i); });
    }
    // Needs all buttons and lights to exist, and fixes the size that the screen placement below
    // reads through width() and height().
    placeItems();
    setMainLights(false);
    for (int i = 1; i <= RoomWindowCount; ++i) {
        // A slot value of 0 becomes an empty string, which hides that slot's button and lights.
        setSlot(i, RoomSlots[i] ? QString::number(RoomSlots[i]) : QString());
        setSlotLights(i, false);
    }
    // The strip's height fits its buttons and lights; it sits at the screen's right edge,
    // vertically centred.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.right() - width() - TwipsToPixelsX(200), r.top() + (r.height() - height()) / 2);
    }
}

ServiceForm::~ServiceForm()
{
    // Also covers the user's close box, which deletes the strip through WA_DeleteOnClose without
    // passing through CloseRoomStrip.
    RoomStripOpen = false;
}

void ServiceForm::placeItems()
{
    int x = kMargin;
    const int y = kMargin;
    auto place = [&](QPushButton *b, QFrame *l1, QFrame *l2) {
        b->setGeometry(x, y, kButtonW, kButtonH);
        l1->setGeometry(x, y + kButtonH + 2, kButtonW / 2 - 1, kLightH);
        l2->setGeometry(x + kButtonW / 2 + 1, y + kButtonH + 2, kButtonW / 2 - 1, kLightH);
    };
    place(Command1, MainShape1, MainShape2);
    for (int i = 1; i <= RoomWindowCount; ++i) {
        // The main button takes column 0 and slot i column i, 60 pixels apart: slot 1 starts at x
        // = 66, slot 10 at 606. A free slot leaves a gap, as nothing moves up.
        x = kMargin + i * (kButtonW + kGap);
        place(ComRoom[i], Shape3[i], Shape6[i]);
    }
    // The last gap is taken off again: 12 + 11 * 60 - 4 = 668 wide, and 12 + 26 + 2 + 6 = 46 high.
    setFixedSize(kMargin * 2 + (RoomWindowCount + 1) * (kButtonW + kGap) - kGap, kMargin * 2 + kButtonH + 2 + kLightH);
}

void ServiceForm::setSlot(int slot, const QString &room)
{
    // Entry 0 of the arrays is never filled, so slot 0 must not get past here.
    if (slot < 1 || slot > RoomWindowCount)
        return;
    const bool used = !room.isEmpty();
    ComRoom[slot]->setText(used ? QStringLiteral("#") + room : QString());
    ComRoom[slot]->setVisible(used);
    Shape3[slot]->setVisible(used);
    Shape6[slot]->setVisible(used);
}

void ServiceForm::setSlotLights(int slot, bool active)
{
    if (slot < 1 || slot > RoomWindowCount)
        return;
    paintLight(Shape3[slot], lightFirst(active));
    paintLight(Shape6[slot], lightSecond(active));
}

void ServiceForm::setMainLights(bool active)
{
    paintLight(MainShape1, lightFirst(active));
    paintLight(MainShape2, lightSecond(active));
}

bool ServiceForm::event(QEvent *e)
{
    // Spontaneous show events come from the window system, such as a restore after minimising, and
    // do not count as opening.
    if (e->type() == QEvent::Show && !e->spontaneous())
        RoomStripOpen = true;
    else if (e->type() == QEvent::WindowActivate)
        SetBusy(false);
    return QWidget::event(e);
}

void ServiceForm::Command1_Click()
{
    setMainLights(false);
    raise();
    if (NoxForm *main = MainFormIfLoaded()) {
        main->activateWindow();
        main->FocusChatInput();
    }
}

void ServiceForm::ComRoom_Click(int index)
{
    setSlotLights(index, false);
    raise();
    // A free slot's window exists but is hidden, so the visibility test keeps an empty room from
    // being activated.
    if (RoomForm *w = RoomWindow(index); w && w->isVisible()) {
        w->raise();
        w->activateWindow();
        w->TextToSend->setFocus();
    }
}

ServiceForm *RoomStrip()
{
    return g_strip.data();
}

void ShowRoomStrip()
{
    if (!g_strip)
        g_strip = new ServiceForm;
    g_strip->show();
    RoomStripOpen = true;
}

void CloseRoomStrip()
{
    if (g_strip) {
        // With WA_DeleteOnClose, close() only schedules the deletion. Deleting at once empties
        // g_strip now, so a ShowRoomStrip straight afterwards builds a new strip instead of
        // reusing a dying one.
        g_strip->close();
        delete g_strip.data();
    }
    RoomStripOpen = false;
}

void KeepRoomStripOnTop()
{
    if (g_strip)
        g_strip->raise();
}

void SetRoomLights(int slot, bool active)
{
    if (g_strip)
        g_strip->setSlotLights(slot, active);
}

void SetMainLights(bool active)
{
    if (g_strip)
        g_strip->setMainLights(active);
}

} // namespace nox
