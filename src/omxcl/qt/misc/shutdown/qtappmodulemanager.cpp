/*
 * Gives the update library fixed name and version texts and a quit flag that other threads may
 * read. The application's aboutToQuit sets the flag and then raises an event.
 */
#include "qtappmodulemanager.h"

#include <QCoreApplication>

QtAppModuleManager::QtAppModuleManager(const QString& name, const QString& version, QObject* parent)
    : QObject(parent), m_name(name), m_version(version)
{
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QtAppModuleManager::onAppAboutToQuit);
}

QtAppModuleManager::~QtAppModuleManager() = default;

bool QtAppModuleManager::isAppShuttingDown() const
{
    return m_appShuttingDown.load();
}

bool QtAppModuleManager::requestShutdown(int mode, bool byUser)
{
    // Only mode 1 asks for a restart; the result is true whatever the receivers do.
    emit shutdownRequested(mode == 1, byUser);
    return true;
}

bool QtAppModuleManager::isUpdateInstallDeferred() const
{
    return false;
}

std::string QtAppModuleManager::version() const
{
    return m_version.toStdString();
}

std::string QtAppModuleManager::name() const
{
    return m_name.toStdString();
}

void QtAppModuleManager::onAppAboutToQuit()
{
    // Set before the event so that its handlers already see the application quitting.
    m_appShuttingDown = true;
    raiseEvent(0);
}
