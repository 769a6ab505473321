/*
 * Combines a set of on/off conditions with two settings of its own, enabled and held, into one
 * decision about automatic start and retry. Each input change ends in refresh(), which recomputes
 * everything from the current state, drives the start and retry managers, stops running downloads
 * where needed and then publishes the preventing flag and the culprit. Conditions registered as
 * network ones lead to a middle state in which local downloads may still start.
 */
#include "abstractdownloadsautostartpreventer.h"

#include "abstractdownloadsautoretrymanager.h"
#include "abstractdownloadsautostartmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadlocalsources.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "qt/misc/qttoggleswitchcompositeobject.h"
#include "qtapplogstream.h"

#include <algorithm>

AbstractDownloadsAutoStartPreventer::AbstractDownloadsAutoStartPreventer(
    QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
    QSharedPointer<AbstractDownloadsAutoRetryManager> autoRetryManager, QObject* parent)
    : QObject(parent), m_downloadsManager(std::move(downloadsManager)),
      m_autoStartManager(std::move(autoStartManager)), m_autoRetryManager(std::move(autoRetryManager)),
      m_composite(QSharedPointer<QtToggleSwitchCompositeObject>::create())
{
    if (const auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(m_composite.data(), "QtToggleSwitchCompositeObject");
    connect(m_composite.data(), &QtToggleSwitchObject::switchedOnChanged, this,
            &AbstractDownloadsAutoStartPreventer::refresh);
    connect(m_composite.data(), &QtToggleSwitchCompositeObject::culpritObjectsChanged, this,
            &AbstractDownloadsAutoStartPreventer::refresh);
}

AbstractDownloadsAutoStartPreventer::~AbstractDownloadsAutoStartPreventer() = default;

void AbstractDownloadsAutoStartPreventer::addPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s, int reason)
{
    if (!s)
        return;
    // The reason goes in before the switch joins the composite: a change signalled while joining
    // runs refresh(), which looks the reason up here.
    m_reasons.insert(s.data(), reason);
    m_composite->addObject(s);
}

void AbstractDownloadsAutoStartPreventer::addNetworkPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s, int reason)
{
    if (!s)
        return;
    // Recorded first for the same reason, or refresh() could take the switch for an ordinary
    // condition and stop local downloads too.
    m_networkSwitches.insert(s.data());
    addPreventingSwitch(std::move(s), reason);
}

void AbstractDownloadsAutoStartPreventer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    refresh();
    emit preventingChanged();
}

void AbstractDownloadsAutoStartPreventer::setHeld(bool held)
{
    if (held == m_held)
        return;
    // Does not enter the allowed value in refresh(), so isPreventing() and culprit() stay as they
    // are.
    m_held = held;
    refresh();
}

void AbstractDownloadsAutoStartPreventer::setDisableAutoRetry(bool disable)
{
    if (disable == m_autoRetryDisabled)
        return;
    m_autoRetryDisabled = disable;
    refresh();
}

bool AbstractDownloadsAutoStartPreventer::onlyNetworkConditionsOn() const
{
    const auto on = m_composite->culpritObjects();
    // std::all_of is true for an empty range, so without the isEmpty() test "nothing is on" would
    // count as "only the network is on".
    return !on.isEmpty() && std::all_of(on.cbegin(), on.cend(), [this](const auto& member) {
        return m_networkSwitches.contains(member.data());
    });
}

void AbstractDownloadsAutoStartPreventer::stopNetworkDownloads()
{
    const auto pack = m_downloadsManager->pack();
    if (!pack)
        return;
    for (qint64 id : pack->runningDownloadsIds()) {
        const auto d = pack->download(id);
        // One source that is not local is enough for a download to be stopped.
        if (d && !AbstractDownloadLocalSources::areAllLocal(d->info()))
            m_downloadsManager->doDownloadCommand(id, AdcStop, false, false);
    }
}

void AbstractDownloadsAutoStartPreventer::refresh()
{
    const bool allowed = !(m_enabled || m_composite->isSwitchedOn());
    // The preventer's own enabled state forbids local downloads too, so it rules this middle state
    // out.
    const bool localOnly = !allowed && !m_enabled && onlyNetworkConditionsOn();
    bool stopAll = false;
    bool stopNetwork = false;
    if (m_autoStartManager) {
        // Both old values are read before the manager is changed, because the stops below depend
        // on the transition and not on the new state alone.
        const bool wasEnabled = m_autoStartManager->isEnabled();
        const bool wasLocalOnly = m_autoStartManager->isLocalSourcesOnly();
        if ((allowed || localOnly) && !m_held) {
            // The restriction is set before enabling, so the manager is never enabled with an
            // outdated one. The other branch disables first and lifts the restriction afterwards.
            m_autoStartManager->setLocalSourcesOnly(localOnly);
            m_autoStartManager->enable(true);
        } else {
            m_autoStartManager->enable(false);
            m_autoStartManager->setLocalSourcesOnly(false);
        }
        // Example: a network switch goes on while all was allowed, so localOnly is true and only
        // stopNetwork is set. If an ordinary switch follows, localOnly turns false and stopAll is
        // set. Holding alone sets neither, as allowed stays true.
        stopAll = wasEnabled && !allowed && !localOnly;
        stopNetwork = wasEnabled && !wasLocalOnly && localOnly;
    }
    // Retries need the fully allowed state; they stay off while only local downloads may start.
    if (m_autoRetryManager)
        m_autoRetryManager->enable(allowed && !m_autoRetryDisabled && !m_held);
    if (stopAll && m_downloadsManager) {
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoStartPreventer]: automatic start forbidden, stopping all downloads";
        m_downloadsManager->stopAllDownloads();
    }
    if (stopNetwork && m_downloadsManager) {
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoStartPreventer]: offline, stopping the downloads that need the Internet";
        stopNetworkDownloads();
    }

    const bool preventing = !allowed;
    const bool preventingChanged = m_preventing.exchange(preventing) != preventing;

    // The search starts at AspcUnknown and accepts only smaller reasons, so that value remains
    // when no member is on or none has a usable reason.
    int culprit = AbstractDownloadsUi::AspcUnknown;
    for (const auto& member : m_composite->culpritObjects()) {
        const int reason = m_reasons.value(member.data(), AbstractDownloadsUi::AspcUnknown);
        if (reason >= AbstractDownloadsUi::AspcNotOnline && reason < culprit)
            culprit = reason;
    }
    const bool culpritChanged = m_culprit.exchange(culprit) != culprit;

    // Signals go out after both atomics are stored, so a directly connected slot reads a matching
    // pair of preventing flag and culprit.
    if (preventingChanged)
        emit this->preventingChanged();
    if (culpritChanged)
        emit this->culpritChanged();
}
