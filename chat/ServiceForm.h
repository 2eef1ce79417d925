#pragma once
// The room strip ("Rooms"): a small always-on-top window with a button and two lights for the
// main discussion and for every room window in use. The lights show new activity (light green
// over white) or seen (green over light green).
#include <QWidget>
#include <array>

class QFrame;
class QPushButton;

namespace nox {

class ServiceForm : public QWidget {
    Q_OBJECT
public:
    explicit ServiceForm(QWidget *parent = nullptr);
    ~ServiceForm() override;

    QPushButton *Command1 = nullptr;             // "NoxTalk"
    QFrame *MainShape1 = nullptr;                // main discussion lights
    QFrame *MainShape2 = nullptr;
    std::array<QPushButton *, 11> ComRoom{};     // 1..10
    std::array<QFrame *, 11> Shape3{};           // first light of each slot
    std::array<QFrame *, 11> Shape6{};           // second light

    // Shows slot i as room `room` ("" hides it).
    void setSlot(int slot, const QString &room);
    void setSlotLights(int slot, bool active);
    void setMainLights(bool active);

    void Command1_Click();
    void ComRoom_Click(int index);

    // Light colours.
    static QColor lightFirst(bool active);
    static QColor lightSecond(bool active);

protected:
    bool event(QEvent *e) override;

private:
    void placeItems();
};

// The strip while it is open, else nullptr.
ServiceForm *RoomStrip();
// Opens the strip (modeless) unless it is open.
void ShowRoomStrip();
// Closes and unloads the strip.
void CloseRoomStrip();
// Keeps the strip above the other windows (raises it).
void KeepRoomStripOnTop();
// Lights of a room slot and of the main discussion (nothing while the strip is closed).
void SetRoomLights(int slot, bool active);
void SetMainLights(bool active);

} // namespace nox
