/*
 * Keeps one ChatHost on its own thread and carries work to it through RunBlockingOn, with m_anchor
 * as the object that marks the thread. Table reports travel the other way as a signal and land in
 * m_table, which loggedOn reads without a call to the host.
 */
#include "host/core/HostService.h"

#include <QCoreApplication>
#include <QPointer>

#include "shared/core/Procedures.h"

namespace nox {

namespace {
QPointer<HostService> g_service;
} // namespace

HostService::HostService(QObject *parent) : QObject(parent)
{
    // The table crosses threads in a queued signal, which needs its type registered.
    qRegisterMetaType<nox::HostTable>("nox::HostTable");
    m_thread.setObjectName(QStringLiteral("NoxHost"));
    m_thread.start();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    RunBlockingOn(m_anchor, [this] {
        // Created inside the call, the host belongs to the new thread.
        m_host = new ChatHost;
        connect(m_host, &ChatHost::tableChanged, this, [this](const HostTable &t) {
            m_table = t;
            emit tableChanged();
        });
        // Loading comes after the connect, so a table reported while loading is not lost.
        m_host->Form_Load();
    });
}

HostService::~HostService()
{
    RunBlockingOn(m_anchor, [this] {
        // Host and anchor are deleted on their own thread, before quit ends its event loop.
        m_host->Form_Unload();
        delete m_host;
        m_host = nullptr;
        delete m_anchor;
    });
    m_thread.quit();
    m_thread.wait();
}

void HostService::call(const std::function<void(ChatHost &)> &fn)
{
    RunBlockingOn(m_anchor, [this, &fn] { fn(*m_host); });
}

bool HostService::isListening()
{
    bool on = false;
    call([&](ChatHost &h) { on = h.IPD1.isListening(); });
    return on;
}

QList<int> HostService::loggedOn() const
{
    QList<int> out;
    for (const HostUser &u : m_table)
        if (u.state == 2)
            out.append(u.connection);
    return out;
}

void HostService::closeConnection(int connection)
{
    call([connection](ChatHost &h) { h.closeConnection(connection); });
}

void HostService::shutDown()
{
    call([](ChatHost &h) { h.ShutDown(); });
}

HostService *TheHostService()
{
    return g_service;
}

HostService *LoadHostService()
{
    if (!g_service)
        g_service = new HostService(QCoreApplication::instance());
    return g_service;
}

void ChangeHostSettings(const std::function<void()> &change)
{
    if (HostService *service = TheHostService())
        service->call([&change](ChatHost &) { change(); });
    else
        change();
}

void EndHostService()
{
    delete g_service.data();
}

} // namespace nox
