#include "update/qt/qtappupdateschecksmanager.h"

#include "update/qt/qtupdate.h"

#include <QThread>

namespace {

constexpr qint64 kAutoCheckPause = 3 * 3600;
constexpr qint64 kCheckPause = 24 * 3600;
constexpr qint64 kStaleUpdate = 3 * 24 * 3600;

} // namespace

QtAppUpdatesChecksManager::QtAppUpdatesChecksManager(QSharedPointer<QtAppUpdatesManager> updatesManager,
                                                     QObject* parent, int intervalMs, Clock clock)
    : QObject(parent), m_updatesManager(std::move(updatesManager)), m_timer(this), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &QtAppUpdatesChecksManager::launchScheduledUpdatesChecks);
    enableAutoCheck(true);
}

void QtAppUpdatesChecksManager::enableAutoCheck(bool enable)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, enable] { enableAutoCheck(enable); });
        return;
    }
    if (enable == m_autoCheckEnabled)
        return;
    m_autoCheckEnabled = enable;
    if (enable && !m_timer.isActive())
        m_timer.start();
    else if (!enable && m_timer.isActive())
        m_timer.stop();
}

void QtAppUpdatesChecksManager::touchLastAutoCheckTime(const QString& moduleName)
{
    m_lastAutoCheckTimes.insert(moduleName, m_clock().toSecsSinceEpoch());
}

int QtAppUpdatesChecksManager::secsSinceLastAutoCheck(const QString& moduleName) const
{
    auto it = m_lastAutoCheckTimes.constFind(moduleName);
    if (it == m_lastAutoCheckTimes.constEnd())
        return -1;
    return int(m_clock().toSecsSinceEpoch() - *it);
}

int QtAppUpdatesChecksManager::secsSinceLastCheck(const QString& moduleName) const
{
    auto states = m_updatesManager ? m_updatesManager->updatesStates() : nullptr;
    if (!states)
        return -1;
    const QDateTime last = states->state(moduleName).lastCheckTime;
    return last.isValid() ? int(last.secsTo(m_clock())) : -1;
}

void QtAppUpdatesChecksManager::launchScheduledUpdatesChecks()
{
    if (!m_updatesManager)
        return;
    const auto names = m_updatesManager->moduleNames();
    for (const QString& name : names)
        checkModule(name);
}

void QtAppUpdatesChecksManager::checkModule(const QString& name)
{
    const int sinceAuto = secsSinceLastAutoCheck(name);
    if (sinceAuto != -1 && sinceAuto < kAutoCheckPause)
        return;
    const int since = secsSinceLastCheck(name);
    if (since != -1 && since < kCheckPause)
        return;
    ModuleUpdaterCore* core = m_updatesManager->updaterCore(name);
    BaseModuleUpdateManager* manager = core ? core->manager() : nullptr;
    if (!manager || !manager->isAutoCheckAllowed())
        return;
    const bool busy = manager->stage() != QtUpdate::CheckUpdates || manager->state() == QtUpdate::InProgress ||
                      manager->updatesAvailable();
    if (busy) {
        // A module in progress is never reset; a held update is checked
        // afresh only once it is stale.
        if (since <= kStaleUpdate || manager->state() == QtUpdate::InProgress)
            return;
        if (!manager->reset())
            return;
    }
    touchLastAutoCheckTime(name);
    manager->setInitiator(QtUpdate::InitiatorAutomatic, 0);
    manager->checkForUpdates();
}
