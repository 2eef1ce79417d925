#pragma once
// The sound settings dialog "NoxConference Sounds": choose a wave file for each event, audition
// it, switch sounds on or off. Accepted paths take effect at once; "&Close" writes the settings
// file, the close box does not.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace nox {

class SoundForm : public QDialog {
    Q_OBJECT
public:
    explicit SoundForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;          // "Sound Events:"
    QListWidget *List1 = nullptr;
    QLabel *Label2 = nullptr;          // "Sound File:"
    QLineEdit *TextSoundFile = nullptr;
    QCheckBox *CheckSound = nullptr;
    QPushButton *ComBrowse = nullptr;
    QPushButton *ComPlay = nullptr;
    QPushButton *ComAccept = nullptr;
    QPushButton *ComClose = nullptr;

    // The selected event (1..10), 0 when none is selected.
    int selectedEvent() const;

    void List1_Click();
    void ComBrowse_Click();
    void ComPlay_Click();
    void ComAccept_Click();
    void ComClose_Click();

protected:
    bool event(QEvent *e) override;
};

} // namespace nox
