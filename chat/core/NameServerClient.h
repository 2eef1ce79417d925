#pragma once
// The client side of the name-server protocol on the main window's second client socket: register
// the own address, look up a user's address, leave a note, fetch the own notes. One TCP connection
// per request; requests share the socket, its buffer and the flags in Globals.h
// (NameServerConnected, NameServerConnectFailed, DirectoryReply, DirectoryNotFound,
// LookedUpAddress, OwnIPAddress, NotesList), so they run one at a time: a request that starts while
// another runs waits for it (bounded by the longest a request can take).
//
// Settings read at each request: NameServerIP, NameServerHost, NameServerPort, SendTimeout.
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <QPointer>
#include <QString>
#include <functional>

#include "chat/core/ChatClient.h"
#include "platform/core/ipport.h"
#include "shared/core/Procedures.h"

namespace nox {


class NameServerClient : public QObject {
    Q_OBJECT
public:
    // The socket stays owned by its window; the client connects to its events.
    explicit NameServerClient(IPPort *socket, QObject *parent = nullptr);
    ~NameServerClient() override;

    IPPort *socket() const { return socket_; }

    // "" when the request was sent (whatever the reply), else a failure text.
    QString RegisterAddress();
    // Mode 0 look-up (OwnProfile.Target is the key; the address lands in LookedUpAddress),
    // 1 leave `note` for NoteRecipient, 2 fetch the own notes; other modes act as 0.
    // "" on success, else a failure text.
    QString DirectoryRequest(const QString &note, int mode);
    // The same request without waiting for it: `done` gets the result text once the request is
    // over, from the event loop (never from inside this call).
    void startDirectoryRequest(const QString &note, int mode, std::function<void(const QString &result)> done);
    // The request frame for a word ("NOX_RADD", "NOX_SADD", "NOX_LMSG" or "NOX_RMSG").
    static QString BuildDirectoryMessage(const QString &word, const QString &note = QString());
    // Writes a frame by the chunked-send rule; nothing when the socket is not connected.
    void SendDirectoryMessage(const QString &frame);

    // Reply handling (also reachable for tests): mode 0 registration, 1 look-up.
    void HandleNameServerReply(const QString &payload, int mode);
    static void StoreNote(const QString &payload);
    // The most notes kept in NotesList at once.
    static constexpr int MaxNotes = 100;

    // The socket's events.
    void IPPort2_Connected(int code, const QString &description);
    void IPPort2_Disconnected(int code, const QString &description);
    void IPPort2_DataIn(const QString &text, bool endOfLine);

    // A request is running (or waiting to run).
    bool isBusy() const { return current_ != nullptr || !queue_.isEmpty(); }

    // Window-side effects: the hourglass (true) / normal pointer (false), and showing the notes
    // window in read mode after a count frame greater than 0 (NoteMode is already 2 then).
    void setPointerHook(std::function<void(bool busy)> hook) { pointer_ = std::move(hook); }
    void setShowNotesHook(std::function<void()> hook) { showNotes_ = std::move(hook); }

    const FrameReceiver &receiver() const { return receiver_; }

private:
    enum class Who { Register, Directory };
    struct Job {
        Who who = Who::Register;
        QString note;
        int mode = 0;
        bool done = false;
        QString result;
        std::function<void(const QString &)> onDone; // a request nobody waits for
    };
    QString request(Who who, const QString &note, int mode);
    void startNext();
    void resolveStep(const QString &host, bool repeat, std::function<void(bool)> then);
    bool resolvedNow() const;
    void connectTry(int attempt);
    void sendRequest();
    void finishJob(const QString &result);
    void waitFor(std::function<bool()> until, double seconds, std::function<void()> then);
    void advance();
    void setPointer(bool busy);
    bool isEchoOfRequest(const Frame &frame) const;

    QPointer<IPPort> socket_;
    FrameReceiver receiver_;
    QList<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> current_;
    bool reachedConnect_ = false;
    QTimer tick_;
    std::function<bool()> until_;
    QDeadlineTimer deadline_;
    std::function<void()> then_;
    bool advancing_ = false;
    QString lastRequestFrame_; // what the running request sent (to recognise an echo of it)
    std::function<void(bool)> pointer_;
    std::function<void()> showNotes_;
};

// Module-level entry points for the windows: the main window installs its client once.
void SetNameServerClient(NameServerClient *client);
NameServerClient *TheNameServerClient();
// `RegisterAddress`(result) (declared with the shared procedures, served by the installed client)
// and `DirectoryRequest`(text, mode) as the windows call them; without an installed client they
// give "Can't Connect.  Couldn't Reach Name Server.".
void DirectoryRequest(QString &text, int16_t mode);
// `CheckNotes`: needs the chat socket (ChatSocket()) connected; `refuse` shows the message box
// text when it is not (the window passes its MsgBox).
void CheckNotes(const std::function<void(const QString &)> &refuse);

} // namespace nox
