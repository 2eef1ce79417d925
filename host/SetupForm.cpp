#include "host/SetupForm.h"

#include <optional>

#include "host/core/HostService.h"
#include "shared/SystemColours.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "browser/core/BrowserSettings.h"
#include "host/core/HostConfig.h"
#include "platform/core/textfiles.h"
#include "platform/core/basic.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/core/Globals.h"

namespace nox {

SetupForm::SetupForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("NoxConference Host Setup"));
    setModal(true);

    auto *grid = new QGridLayout;
    auto box = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    TextPort = box(QStringLiteral("TextPort"));
    TextNamePort = box(QStringLiteral("TextNamePort"));
    TextSendTime = box(QStringLiteral("TextSendTime"));
    TextMaxUsers = box(QStringLiteral("TextMaxUsers"));
    TextNameServer = box(QStringLiteral("TextNameServer"));
    TextIP = box(QStringLiteral("TextIP"));
    TextHomePage = box(QStringLiteral("TextHomePage"));
    TextSendBuffer = box(QStringLiteral("TextSendBuffer"));
    TextRecBuffer = box(QStringLiteral("TextRecBuffer"));

    int row = 0;
    auto addRow = [&](const QString &caption, QLineEdit *edit, const QString &after) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(edit);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        if (!after.isEmpty())
            grid->addWidget(new QLabel(after, this), row, 2);
        ++row;
    };
    addRow(QStringLiteral("NoxConference Port:"), TextPort, QString());
    addRow(QStringLiteral("Name Server Port:"), TextNamePort, QString());
    addRow(QStringLiteral("Send Timeout:"), TextSendTime, QStringLiteral("Seconds"));
    addRow(QStringLiteral("Maximum Connections:"), TextMaxUsers, QStringLiteral("2 to 25"));
    addRow(QStringLiteral("Name Server DNS:"), TextNameServer, QString());
    addRow(QStringLiteral("Name Server IP:"), TextIP, QStringLiteral("(optional):"));
    // The browser's start page; left empty it follows the name server: its list of recent users.
    addRow(QStringLiteral("WebSkiff Home Page:"), TextHomePage, QStringLiteral("(empty: the name server's list)"));
    for (QLineEdit *e : {TextNameServer, TextIP})
        connect(e, &QLineEdit::textChanged, this, [this] { showDefaultHomePage(); });
    addRow(QStringLiteral("Transfer Send Buffer:"), TextSendBuffer, QString());
    addRow(QStringLiteral("Receive Buffer:"), TextRecBuffer, QString());

    TextWelcome = new QPlainTextEdit(this);
    TextWelcome->setObjectName(QStringLiteral("TextWelcome"));
    TextWelcome->setTabChangesFocus(true);
    auto *welcomeLabel = new QLabel(QStringLiteral("NoxTalk Chat Welcome Message:"), this);
    welcomeLabel->setBuddy(TextWelcome);

    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(false);
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &SetupForm::Command1_Click);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(welcomeLabel);
    outer->addWidget(TextWelcome, 1);
    outer->addWidget(Command1, 0, Qt::AlignRight);

    for (QLineEdit *e : {TextPort, TextNamePort, TextSendTime, TextMaxUsers, TextNameServer, TextIP, TextHomePage})
        e->installEventFilter(this);

    Form_Load();
}

namespace {
// Ports saved by the dialog that wait for the next start: the dialog shows them, not the ports
// this run still uses, so closing it again keeps the change.
struct PendingPort {
    QString file; // the settings file it was saved to
    int running = 0;
    int pending = 0;
};
std::optional<PendingPort> g_pendingHostPort;
std::optional<PendingPort> g_pendingNameServerPort;

// The port to show: the saved one while it still waits for this run's restart.
int shownPort(const std::optional<PendingPort> &p, int running)
{
    return p && p->file == HostConfigPath() && p->running == running ? p->pending : running;
}
constexpr int kMostConnectionsShown = 25; // the box's caption says "2 to 25"
} // namespace

void SetupForm::Form_Load()
{
    for (QWidget *w : std::initializer_list<QWidget *>{TextPort, TextNamePort, TextSendTime, TextMaxUsers,
                                                       TextNameServer, TextIP, TextHomePage, TextSendBuffer,
                                                       TextRecBuffer, TextWelcome})
        ApplySystemColours(w);
    m_openedHostPort = HostPort;
    m_openedNameServerPort = NameServerPort;
    TextWelcome->setPlainText(textfiles::ToLf(WelcomeText));
    TextPort->setText(QString::number(shownPort(g_pendingHostPort, HostPort)));
    TextNamePort->setText(QString::number(shownPort(g_pendingNameServerPort, NameServerPort)));
    TextSendTime->setText(QString::number(SendTimeout));
    TextMaxUsers->setText(QString::number(MaxConnections));
    TextSendBuffer->setText(QString::number(TransferSendBuffer));
    TextRecBuffer->setText(QString::number(TransferReceiveBuffer));
    TextNameServer->setText(NameServerHost);
    TextIP->setText(Trim(NameServerIP));
    TextHomePage->setText(Trim(HomeUrl));
    showDefaultHomePage();
}

void SetupForm::showDefaultHomePage()
{
    // The default, as the box's hint, for the name server as entered.
    const QString entered = Trim(TextNameServer->text());
    TextHomePage->setPlaceholderText(LatestPageUrl(TextIP->text(), entered.isEmpty() ? DefaultNameServerHost : entered));
}

void SetupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.center() - rect().center());
    }
    SetBusy(false);
}

bool SetupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && !e->text().isEmpty())
            QTimer::singleShot(0, e, [e] { e->selectAll(); }); // after the click has placed the caret
    }
    return QDialog::eventFilter(watched, event);
}

void SetupForm::Command1_Click()
{
    const QString welcome = textfiles::ToCrLf(TextWelcome->toPlainText());
    // A line that is only the settings file's separator would end the welcome text there when the
    // file is read back, and the settings after it would be read from the wrong lines.
    if (WelcomeHasSeparatorLine(welcome)) {
        MsgBox(QStringLiteral("The welcome message can't hold a line that is only \"~!~!\". Please change that line."),
               MsgButtons::OK, MsgIcon::Exclamation);
        TextWelcome->setFocus();
        return;
    }
    // The greeting carries the welcome text inside one frame: its terminator would cut the frame
    // there, and the acknowledgement after it would be lost.
    if (welcome.contains(QLatin1String("~@~@"))) {
        MsgBox(QStringLiteral("The welcome message can't hold \"~@~@\". Please change that text."), MsgButtons::OK,
               MsgIcon::Exclamation);
        TextWelcome->setFocus();
        return;
    }
    // Ports are whole numbers 1..65535; a number above that range can't be a port.
    for (QLineEdit *e : {TextPort, TextNamePort}) {
        if (ValInt(e->text()) > 65535) {
            MsgBox(QStringLiteral("Ports can be numbered from 1 to 65535."), MsgButtons::OK, MsgIcon::Exclamation);
            e->setFocus();
            e->selectAll();
            return;
        }
    }

    const int port = BoundPort(ValInt(TextPort->text()), DefaultHostPort);
    const int namePort = BoundPort(ValInt(TextNamePort->text()), 7);
    const auto sendTime = int16_t(BoundSendTimeout(ValInt(TextSendTime->text())));
    const auto sendBuffer = int16_t(BoundTransferBuffer(ValInt(TextSendBuffer->text())));
    const auto recBuffer = int16_t(BoundTransferBuffer(ValInt(TextRecBuffer->text())));
    const auto maxUsers = int16_t(qMin(BoundMaxConnections(ValInt(TextMaxUsers->text())), kMostConnectionsShown));
    const QString ip = Trim(TextIP->text());
    const QString nameServer = Trim(TextNameServer->text());
    // The host reads these on its own thread: they change there.
    ChangeHostSettings([&] {
        WelcomeText = welcome;
        HostPort = port;
        NameServerPort = namePort;
        SendTimeout = sendTime;
        TransferSendBuffer = sendBuffer;
        TransferReceiveBuffer = recBuffer;
        MaxConnections = maxUsers;
        NameServerIP = ip;
        NameServerHost = nameServer.isEmpty() ? DefaultNameServerHost : nameServer;
    });

    SaveHostConfig();
    HomeUrl = Trim(TextHomePage->text());
    SaveBrowserSettings();

    if (HostPort != m_openedHostPort || NameServerPort != m_openedNameServerPort)
        MsgBox(QStringLiteral("You'll need to restart NoxTalk for the port change to take effect."));
    g_pendingHostPort.reset();
    g_pendingNameServerPort.reset();
    if (HostPort != m_openedHostPort)
        g_pendingHostPort = PendingPort{HostConfigPath(), m_openedHostPort, HostPort};
    if (NameServerPort != m_openedNameServerPort)
        g_pendingNameServerPort = PendingPort{HostConfigPath(), m_openedNameServerPort, NameServerPort};

    // The new ports are in the file; this run keeps listening and calling where it started.
    HostPort = m_openedHostPort;
    NameServerPort = m_openedNameServerPort;
    accept();
}

void ShowSetupForm()
{
    SetupForm f;
    f.exec();
}

} // namespace nox
