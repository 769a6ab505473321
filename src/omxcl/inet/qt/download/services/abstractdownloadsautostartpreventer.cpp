#include "abstractdownloadsautostartpreventer.h"

#include "abstractdownloadsautoretrymanager.h"
#include "abstractdownloadsautostartmanager.h"
#include "app/qt/qtqobjectstracker.h"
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
    m_reasons.insert(s.data(), reason);
    m_composite->addObject(s);
}

void AbstractDownloadsAutoStartPreventer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    refresh();
    emit preventingChanged();
}

void AbstractDownloadsAutoStartPreventer::setDisableAutoRetry(bool disable)
{
    if (disable == m_autoRetryDisabled)
        return;
    m_autoRetryDisabled = disable;
    refresh();
}

void AbstractDownloadsAutoStartPreventer::refresh()
{
    const bool allowed = !(m_enabled || m_composite->isSwitchedOn());
    bool stopAll = false;
    if (m_autoStartManager && allowed != m_autoStartManager->isEnabled()) {
        m_autoStartManager->enable(allowed);
        stopAll = !allowed;
    }
    if (m_autoRetryManager)
        m_autoRetryManager->enable(allowed && !m_autoRetryDisabled);
    if (stopAll && m_downloadsManager) {
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoStartPreventer]: automatic start forbidden, stopping all downloads";
        m_downloadsManager->stopAllDownloads();
    }

    const bool preventing = !allowed;
    const bool preventingChanged = m_preventing.exchange(preventing) != preventing;

    int culprit = AbstractDownloadsUi::AspcUnknown;
    for (const auto& member : m_composite->culpritObjects()) {
        const int reason = m_reasons.value(member.data(), AbstractDownloadsUi::AspcUnknown);
        if (reason >= AbstractDownloadsUi::AspcNotOnline && reason < culprit)
            culprit = reason;
    }
    const bool culpritChanged = m_culprit.exchange(culprit) != culprit;

    if (preventingChanged)
        emit this->preventingChanged();
    if (culpritChanged)
        emit this->culpritChanged();
}
