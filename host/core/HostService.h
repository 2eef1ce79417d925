#pragma once
// The application's chat host: one ChatHost on a thread of its own. The host window and the main
// window reach it only through this object: a few calls carried to the host's thread (start,
// close a connection, the one shut-down) and what it reports (the connection table as a
// snapshot, its log and title as signals). Nothing the windows do can hold up its relays.
//
// The service exists from the host window's loading to the program's end (LoadHostService /
// EndHostService); it belongs to the application object, not to a window.
#include <QObject>
#include <QThread>
#include <functional>

#include "host/core/ChatHost.h"

namespace nox {

class HostService : public QObject {
    Q_OBJECT
public:
    explicit HostService(QObject *parent = nullptr); // the thread starts and the host loads on it
    ~HostService() override;                         // the host unloads on its thread, which ends

    // The host. Its members belong to its thread: call them through call() (StartChatHost,
    // which waits on the windows' side, is the one exception and carries its own steps over).
    ChatHost &host() { return *m_host; }
    QThread *hostThread() { return &m_thread; }

    // Runs fn on the host's thread with the host and waits for it.
    void call(const std::function<void(ChatHost &)> &fn);

    bool isListening();
    // The connection table as last reported by the host (open connections, ascending).
    const HostTable &table() const { return m_table; }
    // Logged-on connections, ascending, from the snapshot.
    QList<int> loggedOn() const;
    // Closes connection n (its logged-on close handling included).
    void closeConnection(int connection);
    // The one shut-down: every connection closed, the listener stopped.
    void shutDown();

signals:
    void tableChanged();

private:
    QThread m_thread;
    QObject *m_anchor = nullptr; // lives on the host's thread: the context of the calls there
    ChatHost *m_host = nullptr;
    HostTable m_table;
};

// The application's host service; nullptr before the host window first loads and after the end.
HostService *TheHostService();
// Creates it when there is none (owned by the application object) and returns it.
HostService *LoadHostService();
// Changes settings the host reads (the deny list, the host settings) where the host cannot be
// reading them at the same moment: on its thread while it runs, at once otherwise.
void ChangeHostSettings(const std::function<void()> &change);

// Unloads the host (its window's unload: connections closed, "Disconnecting...", listener off)
// and ends its thread.
void EndHostService();

} // namespace nox
