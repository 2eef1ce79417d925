// nox_copy: one copy of the program for the end-to-end tests. It prepares a data folder (the
// session profile with user name, e-mail and password; the host settings with the name server),
// opens the real main window and then takes commands on stdin, one a line, answering each with
// one line on stdout ("OK ..." / "ERR ..."; "help" lists the commands). It prints "OK started"
// (or "ERR <reason>" and ends) before it reads the first command; end of input ends it too.
//
//   nox_copy --data <folder> --user <name> --email <address> --password <password>
//            --name-server <address>:<port> [--send-timeout <seconds>] [--city <text>]
//            [--country <text>] [--interests <text>] [--browser <program>]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <unistd.h>

#include "chat/NoxForm.h"
#include "e2e/copy/Copy.h"
#include "host/core/HostConfig.h"
#include "platform/core/credentials.h"
#include "platform/core/wait.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/sound.h"
#include "shared/core/BrowserPathFile.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"

using namespace nox;
using namespace nox::e2e;

namespace {

void answer(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Writes the profile record and the host settings into the data folder, as the profile dialog
// and the host setup dialog would have left them.
QString prepareDataFolder(const CopyOptions &o)
{
    BaseFolder = o.dataFolder;
    ProgramFolderOverride = QDir(o.dataFolder).absolutePath();
    for (const char *sub : {"nxefiles", "nxcfiles"}) {
        if (!QDir().mkpath(o.dataFolder + QLatin1String(sub)))
            return QStringLiteral("cannot make ") + o.dataFolder + QLatin1String(sub);
    }
    if (!LoadOwnProfileAtStartup())
        return QStringLiteral("cannot write the profile file");
    const bool written = UpdateOwnProfile([&o](SessionProfile &p) {
        p.UserName = o.userName;
        p.Email = o.email;
        p.Password = o.password;
        p.City = o.city;
        p.Country = o.country;
        p.Interests = o.interests;
    });
    if (!written)
        return QStringLiteral("cannot write the profile record");
    OwnProfile = SessionProfile{};

    SetDefaultHostSettings();
    NameServerIP = o.nameServerIP;
    NameServerPort = o.nameServerPort;
    SendTimeout = int16_t(o.sendTimeout);
    if (!SaveHostConfig())
        return QStringLiteral("cannot write the host settings");

    if (!o.browser.isEmpty()) {
        BrowserKind = 0;
        BrowserPath = o.browser;
        if (!WriteBrowserPathFile())
            return QStringLiteral("cannot write the browser path");
    }
    return QString();
}

QString parseOptions(const QStringList &arguments, CopyOptions *o)
{
    QCommandLineParser p;
    const QCommandLineOption data("data", "data folder", "folder");
    const QCommandLineOption user("user", "user name", "name");
    const QCommandLineOption email("email", "e-mail address", "address");
    const QCommandLineOption password("password", "password", "password");
    const QCommandLineOption server("name-server", "name server", "address:port");
    const QCommandLineOption timeout("send-timeout", "send time-out", "seconds", "5");
    const QCommandLineOption city("city", "city", "text");
    const QCommandLineOption country("country", "country", "text");
    const QCommandLineOption interests("interests", "interests", "text");
    const QCommandLineOption browser("browser", "external web browser", "program");
    p.addOptions({data, user, email, password, server, timeout, city, country, interests, browser});
    if (!p.parse(arguments))
        return p.errorText();
    for (const auto *required : {&data, &user, &email, &password, &server}) {
        if (p.value(*required).isEmpty())
            return QStringLiteral("--%1 is required").arg(required->names().first());
    }
    o->dataFolder = QDir(p.value(data)).absolutePath() + u'/';
    o->userName = p.value(user);
    o->email = p.value(email);
    o->password = p.value(password);
    o->city = p.value(city);
    o->country = p.value(country);
    o->interests = p.value(interests);
    o->browser = p.value(browser);
    const QString ns = p.value(server);
    const qsizetype colon = ns.lastIndexOf(u':');
    bool portOk = false;
    o->nameServerIP = ns.left(colon);
    o->nameServerPort = colon > 0 ? ns.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || o->nameServerPort <= 0 || o->nameServerPort > 65535 || o->nameServerIP.isEmpty())
        return QStringLiteral("--name-server wants <address>:<port>");
    bool timeoutOk = false;
    o->sendTimeout = p.value(timeout).toInt(&timeoutOk);
    if (!timeoutOk || o->sendTimeout < 1)
        return QStringLiteral("--send-timeout wants whole seconds");
    return QString();
}

// Reads stdin without blocking the program and runs the commands one at a time: a command's
// waits let the program run, and lines that come in meanwhile wait their turn.
//
// Commands start from a timer, not from a posted call (singleShot(0)): a wait nested inside the
// handling of a posted event does not get the socket controls' own posted deliveries (their data
// arrives only after the command ends), which would stall the chat while a command waits.
class CommandPump : public QObject {
public:
    explicit CommandPump(Copy &copy) : m_copy(copy), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // End of input (the harness went away): end as by "quit".
            m_notifier.setEnabled(false);
            m_lines.push_back(QStringLiteral("quit"));
        } else {
            m_pending.append(buffer, n);
            qsizetype eol;
            while ((eol = m_pending.indexOf('\n')) >= 0) {
                QString line = QString::fromUtf8(m_pending.left(eol));
                m_pending.remove(0, eol + 1);
                if (line.endsWith(u'\r'))
                    line.chop(1);
                m_lines.push_back(line);
            }
        }
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { runNext(); });
    }

    void runNext()
    {
        if (m_running || m_lines.empty() || m_ending)
            return;
        m_running = true;
        QString line = m_lines.front();
        m_lines.pop_front();
        const QString id = TakeCommandId(line);
        const Reply reply = line.trimmed().isEmpty() ? Reply::Err(QStringLiteral("empty command")) : m_copy.run(line.trimmed());
        answer(id.isEmpty() ? reply.line() : id + u' ' + reply.line());
        m_running = false;
        if (m_copy.quitRequested()) {
            end();
            return;
        }
        if (!m_lines.empty())
            QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { runNext(); });
    }

    // Closes the main window as the user would; its shut-down ends the program. A window that
    // refuses to close does not keep the copy alive.
    void end()
    {
        m_ending = true;
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        if (NoxForm *f = MainFormIfLoaded())
            f->close();
        else
            QCoreApplication::quit();
    }

    Copy &m_copy;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    std::deque<QString> m_lines;
    bool m_running = false;
    bool m_ending = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NoxConference"));

    CopyOptions options;
    if (const QString problem = parseOptions(app.arguments(), &options); !problem.isEmpty()) {
        answer(QStringLiteral("ERR ") + problem);
        return 2;
    }
    // Passwords stay in memory; sounds are recorded, not played; message boxes are answered by
    // script (default buttons unless a command says otherwise).
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    auto player = std::make_unique<RecordingSoundPlayer>();
    RecordingSoundPlayer &sounds = *player;
    SetSoundPlayer(std::move(player));
    MsgBoxScript boxes;

    if (const QString problem = prepareDataFolder(options); !problem.isEmpty()) {
        answer(QStringLiteral("ERR ") + problem);
        return 2;
    }

    NoxForm *form = MainForm();
    form->show();
    if (!WaitUntil([] { return MainWindowActivated && !IsBusy(); }, 10)) {
        answer(QStringLiteral("ERR the main window did not finish its start"));
        return 2;
    }

    Copy copy(options, boxes, sounds);
    CommandPump pump(copy);
    answer(QStringLiteral("OK started ") + options.userName);
    return app.exec();
}
