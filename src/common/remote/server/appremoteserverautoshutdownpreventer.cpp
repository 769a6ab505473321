/*
 * Answers whether the process must stay up: yes during the grace period, afterwards only while the
 * server state has connections. The answer is worked out again on one timer and on each
 * hasConnectionsChanged.
 */
#include "appremoteserverautoshutdownpreventer.h"

#include <ctime>
#include <QTimer>

#include "qtabstractserverstate.h"

AppRemoteServerAutoShutdownPreventer::AppRemoteServerAutoShutdownPreventer(QSharedPointer<QtAbstractServerState> state,
                                                                           QObject* parent)
    : AppRemoteServerAutoShutdownPreventer(std::move(state), {}, firstCheckMs, parent)
{
}

// m_created is read through m_clock, so m_clock must stay declared before it in the class.
AppRemoteServerAutoShutdownPreventer::AppRemoteServerAutoShutdownPreventer(QSharedPointer<QtAbstractServerState> state,
                                                                           Clock clock, int firstCheckDelayMs,
                                                                           QObject* parent)
    : QtAppAutoShutdownPreventObject(parent), m_state(std::move(state)),
      m_clock(clock ? std::move(clock) : Clock([] { return qint64(std::time(nullptr)); })), m_created(m_clock())
{
    // Needed even when nobody connects: no change signal would then come to end the grace period's
    // answer.
    QTimer::singleShot(firstCheckDelayMs, this, &AppRemoteServerAutoShutdownPreventer::updatePreventing);
    connect(m_state.data(), &QtAbstractServerState::hasConnectionsChanged, this,
            &AppRemoteServerAutoShutdownPreventer::updatePreventing);
}

void AppRemoteServerAutoShutdownPreventer::updatePreventing()
{
    // Created at 100, a check at 109 still prevents; at 111 the connections decide.
    const bool graceOver = double(m_clock() - m_created) >= graceSeconds;
    const bool value = graceOver ? m_state->hasConnections() : true;
    if (m_preventing.exchange(value) != value)
        emit stateChanged();
}
