/*
 * Joins two events, a task's restart request and a change in whether clients are connected, in one
 * check that lets the service quit.
 */
#include "adminservicerestart.h"

#include "admintasksprocessorserver.h"

AdminServiceRestart::AdminServiceRestart(AdminTasksProcessorServer& server, QObject* parent)
    : QObject(parent), m_server(server)
{
    connect(&server, &AdminTasksProcessorServer::restartRequested, this, [this] {
        m_requested = true;
        // With no client connected at this moment, no later connection change would trigger the
        // check.
        check();
    });
    connect(&server.localServer(), &TasksProcessorLocalServer::hasConnectionsChanged, this, &AdminServiceRestart::check);
}

void AdminServiceRestart::check()
{
    if (m_requested && !m_server.localServer().hasConnections())
        emit quitRequested();
}
