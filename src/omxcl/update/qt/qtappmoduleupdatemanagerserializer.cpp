#include "update/qt/qtappmoduleupdatemanagerserializer.h"

#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/moduleupdatemanagercustomizer.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/qtupdate.h"

#include <sstream>

QtAppModuleUpdateManagerSerializer::QtAppModuleUpdateManagerSerializer(
    QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> states, std::shared_ptr<ModuleManager> moduleManager)
    : m_states(std::move(states)), m_moduleManager(std::move(moduleManager))
{
}

std::unique_ptr<QtModuleUpdateInfo> QtAppModuleUpdateManagerSerializer::newUpdateInfo() const
{
    return std::make_unique<QtModuleUpdateInfo>();
}

bool QtAppModuleUpdateManagerSerializer::serialize(bool save, BaseModuleUpdateManager* manager,
                                                   ModuleUpdateManagerState& state,
                                                   ModuleUpdateManagerCustomizer* customizer)
{
    if (!m_states || !m_moduleManager)
        return false;
    return save ? store(manager, state) : restore(state, customizer);
}

bool QtAppModuleUpdateManagerSerializer::store(BaseModuleUpdateManager* manager, const ModuleUpdateManagerState& state)
{
    QtAppUpdateManagerPersistState record;
    const int managerState = manager->state();
    if (managerState != QtUpdate::Ready && managerState != QtUpdate::Finished)
        return false;
    record.state = QtUpdate::Finished;
    if (!state.checker || !state.checker->updatesAvailable() || !state.checker->updateInfo())
        return false;
    record.currentVersion = QString::fromStdString(m_moduleManager->version());
    std::ostringstream json;
    if (omxJsonSerializeObject(*state.checker->updateInfo(), json, 0))
        record.info = QString::fromStdString(json.str());
    record.stage = QtUpdate::CheckUpdates;
    // The installer file is stored with the data retriever of the update
    // installation work; until then only the offered update is kept.
    record.initiator = state.initiator;
    record.initiatorId = int(state.initiatorId);
    m_states->updateState(QString::fromStdString(m_moduleManager->name()), record);
    return true;
}

bool QtAppModuleUpdateManagerSerializer::restore(ModuleUpdateManagerState& state,
                                                 ModuleUpdateManagerCustomizer* customizer)
{
    QtAppUpdateManagerPersistState record;
    if (!m_states->state(QString::fromStdString(m_moduleManager->name()), record))
        return false;
    if (record.currentVersion.toUtf8() != QByteArray::fromStdString(m_moduleManager->version()))
        return false;
    // A row from a damaged or foreign file: values outside the numbering.
    if (record.stage < QtUpdate::CheckUpdates || record.stage > QtUpdate::InstallUpdates ||
        record.state < QtUpdate::Ready || record.state > QtUpdate::Finished ||
        record.initiator < QtUpdate::InitiatorUnknown || record.initiator > QtUpdate::InitiatorUser)
        return false;
    if (record.state != QtUpdate::Finished || record.info.isEmpty() || !customizer)
        return false;
    std::shared_ptr<BaseModuleUpdateChecker> checker(
        customizer->updateChecker(record.initiator, unsigned(record.initiatorId)));
    if (!checker)
        return false;
    auto info = newUpdateInfo();
    // Only one whole JSON value: a cut text is refused.
    if (!omxJsonReadWholeObject(*info, record.info.toStdString(), 0))
        return false;
    checker->setUpdateInfo(std::move(info));
    // Restoring a downloaded file needs the update installation's data
    // retriever; until it lands such a row is refused.
    if (record.stage != QtUpdate::CheckUpdates)
        return false;
    state.stage = record.stage;
    state.state = record.state;
    state.initiator = record.initiator;
    state.initiatorId = unsigned(record.initiatorId);
    state.checker = checker;
    return true;
}
