/*
 * Mirrors one module's update state into cached fields. A state signal from the shared updates
 * manager leads to refresh(), which copies the values and emits a change signal for those that
 * differ. The user's actions go the other way, to the module's updater core, and return nothing:
 * their outcome shows in a later refresh.
 */
#include "cppqmlupdatesmanager.h"

#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/moduleupdatercore.h"
#include "update/qt/qtappupdatesmanager.h"
#include "update/qt/qtmoduleupdateinfo.h"
#include "update/qt/toperationprogress.h"

CppQmlUpdatesManager::CppQmlUpdatesManager(const QString& moduleName,
                                           QSharedPointer<QtAppUpdatesManager> updatesManager,
                                           std::function<void()> beforeCheck, QObject* parent)
    : QObject(parent),
      m_moduleName(moduleName),
      m_updatesManager(std::move(updatesManager)),
      m_beforeCheck(std::move(beforeCheck))
{
    if (m_updatesManager)
        connect(m_updatesManager.data(), &QtAppUpdatesManager::updateManagerStateChanged, this,
                &CppQmlUpdatesManager::onUpdateManagerStateChanged);
    // The signal reports only later changes, so the current state is read once here.
    refresh();
}

int CppQmlUpdatesManager::progressPercent(quint64 minimum, quint64 maximum, quint64 value)
{
    // Also keeps the unsigned subtraction below from wrapping and the division from a zero
    // divisor.
    if (maximum <= minimum)
        return -1;
    // Clamping first keeps the result within 0 to 100: for the range 100 to 300, a value of 150
    // gives 50 / 200, so 25, and 350 gives 100.
    const double clamped = double(qBound(minimum, value, maximum) - minimum);
    return int(clamped / double(maximum - minimum) * 100.0);
}

ModuleUpdaterCore* CppQmlUpdatesManager::core() const
{
    return m_updatesManager ? m_updatesManager->updaterCore(m_moduleName) : nullptr;
}

void CppQmlUpdatesManager::onUpdateManagerStateChanged(const QString& moduleName)
{
    if (moduleName == m_moduleName)
        refresh();
}

void CppQmlUpdatesManager::refresh()
{
    ModuleUpdaterCore* c = core();
    BaseModuleUpdateManager* manager = c ? c->manager() : nullptr;
    // With no manager to ask, the fields keep their last values.
    if (!manager)
        return;
    // The field is stored before its signal goes out, so a handler reading that property gets the
    // new value; fields set further down still hold their old ones at that moment.
    const auto set = [this](auto& field, const auto& value, void (CppQmlUpdatesManager::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    };
    set(m_updatesAvailable, manager->updatesAvailable(), &CppQmlUpdatesManager::updatesAvailableChanged);
    const auto info = std::dynamic_pointer_cast<const QtModuleUpdateInfo>(manager->updateInfo());
    set(m_version, info ? QString::fromStdString(info->version) : QString(), &CppQmlUpdatesManager::versionChanged);
    set(m_changelog, info ? info->changelog() : QString(), &CppQmlUpdatesManager::changelogChanged);
    // A stage that ran whole between two refreshes leaves the state as it was;
    // it is still a new state to react to (the download's check ends so).
    const bool sameStateOnNewStage = m_stage != manager->stage() && m_state == manager->state();
    set(m_stage, manager->stage(), &CppQmlUpdatesManager::stageChanged);
    set(m_state, manager->state(), &CppQmlUpdatesManager::stateChanged);
    // set() stayed silent about the equal state, so this signal is the only one; the flag had to
    // be computed before the stage was overwritten.
    if (sameStateOnNewStage)
        emit stateChanged();
    const auto p = manager->currentProgress();
    set(m_progress, p ? progressPercent(p->minimum(), p->maximum(), p->value()) : -1,
        &CppQmlUpdatesManager::progressChanged);
    set(m_restartRequired, manager->restartRequired(), &CppQmlUpdatesManager::restartRequiredChanged);
    set(m_lastErrorDescription, QString::fromStdString(manager->lastError()),
        &CppQmlUpdatesManager::lastErrorDescriptionChanged);
    set(m_initiator, int(manager->initiator().first), &CppQmlUpdatesManager::initiatorChanged);
}

void CppQmlUpdatesManager::checkForUpdates()
{
    // The worker takes the statistics made here, without waiting on this thread.
    if (m_beforeCheck)
        m_beforeCheck();
    if (ModuleUpdaterCore* c = core())
        c->checkForUpdates(QtUpdate::InitiatorUser, 0);
}

void CppQmlUpdatesManager::downloadUpdates()
{
    if (ModuleUpdaterCore* c = core())
        c->downloadUpdates(QtUpdate::InitiatorUser, 0);
}

void CppQmlUpdatesManager::installUpdates()
{
    if (ModuleUpdaterCore* c = core())
        c->installUpdates(QtUpdate::InitiatorUser, 0);
}

void CppQmlUpdatesManager::abort()
{
    ModuleUpdaterCore* c = core();
    BaseModuleUpdateManager* manager = c ? c->manager() : nullptr;
    // Without a progress object there is nothing to stop and the call does nothing.
    if (const auto p = manager ? manager->currentProgress() : nullptr)
        p->abort();
}

void CppQmlUpdatesManager::performRestart()
{
    if (ModuleUpdaterCore* c = core())
        c->performRestart(QtUpdate::InitiatorUser, 0);
}

void CppQmlUpdatesManager::reset()
{
    ModuleUpdaterCore* c = core();
    // A manager is found only through m_updatesManager, so that pointer needs no check of its own
    // in here.
    if (BaseModuleUpdateManager* manager = c ? c->manager() : nullptr) {
        manager->reset();
        // A reset announces no change of its own.
        m_updatesManager->pollSoon();
    }
}
