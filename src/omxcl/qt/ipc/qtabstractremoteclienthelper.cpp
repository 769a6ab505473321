/*
 * Combines two switches: enable() turns the connection on as a whole,
 * enableAutomaticServerLauncher() only permits launching, and the automatic launcher is enabled
 * while both are true. The socket's connection state feeds that launcher, and its result comes
 * back to onLaunchServerFinished(), which connects at once after a success. Socket, keeper and
 * launcher may each be null; the steps that need them are then left out.
 */
#include "qtabstractremoteclienthelper.h"

#include "app/qt/qtqobjectstracker.h"

QtAbstractRemoteClientHelper::QtAbstractRemoteClientHelper(QSharedPointer<QtAbstractSocket> socket,
                                                           QSharedPointer<QtSocketConnectionKeeper> keeper,
                                                           QSharedPointer<QtAbstractServerLauncher> launcher,
                                                           QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_keeper(std::move(keeper)), m_launcher(std::move(launcher))
{
    // Without a launcher m_automatic stays null, which applyLauncher() tests for.
    if (!m_launcher)
        return;
    m_automatic = makeTrackedQObject<QtAutomaticServerLauncher>(m_launcher);
    if (m_socket)
        connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, m_automatic.data(),
                &QtAutomaticServerLauncher::onConnectedStateChanged);
    connect(m_automatic.data(), &QtAutomaticServerLauncher::launchServerFinished, this,
            &QtAbstractRemoteClientHelper::onLaunchServerFinished);
}

void QtAbstractRemoteClientHelper::applyLauncher()
{
    if (m_automatic)
        m_automatic->enable(m_enabled && m_automaticAllowed);
}

void QtAbstractRemoteClientHelper::enable(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    if (m_keeper)
        m_keeper->enable(value);
    applyLauncher();
}

void QtAbstractRemoteClientHelper::enableAutomaticServerLauncher(bool value)
{
    // Stored even while the helper is disabled: the launcher then stays off, and a later
    // enable(true) applies the permission.
    m_automaticAllowed = value;
    if (m_keeper)
        m_keeper->enable(m_enabled);
    applyLauncher();
}

void QtAbstractRemoteClientHelper::forceConnect()
{
    if (m_keeper)
        m_keeper->forceConnect();
}

void QtAbstractRemoteClientHelper::onLaunchServerFinished(AbstractError error)
{
    // The server has just been started: no need to wait for the next scheduled attempt.
    if (m_enabled && m_keeper && error.code == 0 && m_socket && !m_socket->isConnected())
        m_keeper->forceConnect();
}
