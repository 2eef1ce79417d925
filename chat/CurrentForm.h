#pragma once
// The rooms list ("Current Rooms"): one button per room in use (disabled for a locked room and
// for a room the user is in), with the room's name in yellow and its members below it. A click
// on a room's button asks the host to enter that room. Built from RoomListText when it loads.
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace nox {

class CurrentForm : public QWidget {
    Q_OBJECT
public:
    explicit CurrentForm(QWidget *parent = nullptr);

    QScrollArea *Picture1 = nullptr;  // the visible area (its scroll bar stands in for VScroll1)
    QWidget *Picture2 = nullptr;      // the entries
    QList<QPushButton *> Label1;      // one button per room
    QList<QLabel *> Label2;           // names and members (or "No Rooms Are In Use...")
    QPushButton *ComClose = nullptr;  // "&Close"

    void Label1_Click(int index);
    void ComClose_Click();

protected:
    bool event(QEvent *e) override;

private:
    void build();
};

// Shows the rooms list for RoomListText (modeless); a list already open is replaced.
void ShowCurrentRooms();
// The rooms list while it is open, else nullptr.
CurrentForm *CurrentRoomsWindow();

} // namespace nox
