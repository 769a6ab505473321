#include "update/qt/qtappmoduleupdatemanagerserializer.h"

#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/datafileprovider.h"
#include "update/qt/qtappmoduleupdatedataretriever.h"
#include "update/qt/moduleupdatemanagercustomizer.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/qtupdate.h"

#include <QFileInfo>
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
    if (manager->updatesDownloaded()) {
        auto* retriever = dynamic_cast<QtAppModuleUpdateDataRetriever*>(state.retriever.get());
        auto provider = retriever ? retriever->dataProvider() : nullptr;
        if (auto* file = dynamic_cast<DataFileProvider*>(provider.get())) {
            record.file = QString::fromStdString(file->filePath());
            record.stage = QtUpdate::PostDownloadCheck;
        }
    }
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
    // The store writes no other stage; a row with one is not ours.
    if (record.stage != QtUpdate::CheckUpdates && record.stage != QtUpdate::PostDownloadCheck)
        return false;
    std::shared_ptr<ModuleUpdateDataRetriever> retriever;
    if (record.stage == QtUpdate::PostDownloadCheck) {
        // Only a regular file: a link or a folder under the name is not the
        // installer that was downloaded.
        const QFileInfo file(record.file);
        if (record.file.isEmpty() || !file.exists() || file.isSymLink() || !file.isFile())
            return false;
        std::unique_ptr<ModuleUpdateDataRetriever> made = customizer->dataRetriever(checker->updateInfo());
        auto* qtRetriever = dynamic_cast<QtAppModuleUpdateDataRetriever*>(made.get());
        if (!qtRetriever)
            return false;
        qtRetriever->setFile(record.file);
        retriever = std::move(made);
    }
    state.stage = record.stage;
    state.state = record.state;
    state.initiator = record.initiator;
    state.initiatorId = unsigned(record.initiatorId);
    state.checker = checker;
    state.retriever = retriever;
    return true;
}
