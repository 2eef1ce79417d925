#include "chat/CurrentForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "chat/RoomForm.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/ChatSender.h"
#include "chat/core/UserRooms.h"
#include "platform/core/basic.h"
#include "platform/core/ipport.h"
#include "platform/cursor.h"
#include "platform/windowutil.h"
#include "shared/SystemColours.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {
// The window deletes itself on closing; QPointer then turns null by itself, so CurrentRoomsWindow
// never hands out a dangling pointer.
QPointer<CurrentForm> g_current;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Without this QLabel guesses the format and would render markup found in a name.
    l->setTextFormat(Qt::PlainText); // room names and members come from other users
    l->setText(text);
    return l;
}
} // namespace

CurrentForm::CurrentForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CurrentForm"));
    setWindowTitle(QStringLiteral("Current Rooms"));
    setAttribute(Qt::WA_DeleteOnClose);
    Picture1 = new QScrollArea(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setWidgetResizable(true);
    Picture1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Picture2 = new QWidget;
    Picture2->setObjectName(QStringLiteral("Picture2"));
    // The scroll area takes ownership of Picture2, which is why it was created without a parent.
    Picture1->setWidget(Picture2);
    ComClose = new QPushButton(QStringLiteral("&Close"), this);
    ComClose->setObjectName(QStringLiteral("ComClose"));
    ComClose->setAutoDefault(false);
    connect(ComClose, &QPushButton::clicked, this, [this] { ComClose_Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ComClose);
    layout->addLayout(row);
    resize(300, 360);
    ApplySystemColours(Picture2, false);
    build();
    CentreOnScreen(this);
}

// Runs once per window: Picture2 can hold only one layout, and a second run would append to Label1
// and Label2 again.
void CurrentForm::build()
{
    auto *entries = new QVBoxLayout(Picture2);
    entries->setSpacing(2);
    const QString me = Trim(OwnProfile.UserName);
    const QList<RoomListEntry> rooms = ParseRoomList(RoomListText);
    if (rooms.isEmpty()) {
        QLabel *none = plainLabel(QStringLiteral("No Rooms Are In Use..."), Picture2);
        Label2.append(none);
        entries->addSpacing(20);
        entries->addWidget(none);
    }
    for (const RoomListEntry &room : rooms) {
        auto *b = new QPushButton(room.caption, Picture2);
        b->setObjectName(QStringLiteral("Label1"));
        b->setAutoDefault(false);
        b->setEnabled(!room.caption.contains(QLatin1String("Locked")) && !room.hasMember(me));
        b->setProperty("room", room.number);
        // Taken before the append, so it equals the button's place in Label1: 0 for the first
        // room, 1 for the next. Label1_Click relies on that.
        const int index = int(Label1.size());
        connect(b, &QPushButton::clicked, this, [this, index] { Label1_Click(index); });
        Label1.append(b);
        entries->addSpacing(4);
        entries->addWidget(b);
        QLabel *name = plainLabel(room.name.isEmpty() ? QStringLiteral("Room Has No Name") : room.name, Picture2);
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, QColor(255, 255, 0));
        name->setPalette(p);
        Label2.append(name);
        entries->addWidget(name);
        for (const QString &m : room.members) {
            QLabel *member = plainLabel(m, Picture2);
            Label2.append(member);
            entries->addWidget(member);
        }
    }
    // Takes up the spare height, so a short list stays at the top.
    entries->addStretch();
}

bool CurrentForm::event(QEvent *e)
{
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and are left out here.
    if (e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && !e->spontaneous()))
        SetBusy(false);
    return QWidget::event(e);
}

void CurrentForm::Label1_Click(int index)
{
    // value() gives nullptr for an index outside the list, which the test below catches.
    QPushButton *b = Label1.value(index);
    IPPort *socket = ChatSocket();
    if (b && socket && socket->isEstablished()) {
        if (FirstFreeRoomSlot() == 0) {
            // Every room window shows a room: none is taken over for another one.
            ShowStatus(QStringLiteral("NoxTalk: ") + QStringLiteral("MAXIMUM ALREADY REACHED.") + QString::fromLatin1(CrLf));
        } else {
            const QString room = b->property("room").toString();
            SendChatMessage(BuildFrame(QStringLiteral("NOX_PNTR"), room + FieldSeparator + Trim(OwnProfile.UserName)));
        }
    }
    close();
}

void CurrentForm::ComClose_Click()
{
    close();
}

void ShowCurrentRooms()
{
    if (g_current) {
        g_current->close();
        // close() only schedules the deletion, so the old window is deleted here, before its
        // successor exists. If it is already gone, data() is null and delete does nothing.
        delete g_current.data();
    }
    g_current = new CurrentForm;
    g_current->show();
    g_current->raise();
    g_current->activateWindow();
}

CurrentForm *CurrentRoomsWindow()
{
    return g_current.data();
}

} // namespace nox
