/*
 * Connects the imitated checks to the objects of the updates module. The imitation's parcels go to
 * a parcel manager of its own, and a timed checker decides when to start it. The updates module
 * has to be initialized first, since its statistics and checks manager are taken over here as they
 * are at that moment.
 */
#include "appupdateimitationmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"
#include "updates/appupdateschecksmanager.h"
#include "updates/appupdatesmodule.h"
#include "updates/appupdatesparcelmanager.h"
#include "updates/statstosendwithautoupdate.h"

AppUpdateImitationModule::AppUpdateImitationModule(Sources sources, QObject* parent)
    : QtAbstractModule(parent), m_sources(std::move(sources))
{
}

AppUpdateImitationModule::~AppUpdateImitationModule() = default;

void AppUpdateImitationModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppUpdatesImitationModule]: initialize(" << int(init) << ") started";
    if (init) {
        stats = m_sources.updatesModule ? m_sources.updatesModule->stats : nullptr;
        // A copy is completed, so m_sources keeps no references to the objects made here and can
        // serve another initialization.
        auto imitation = m_sources.imitation;
        imitation.stats = stats;
        imitationManager = QSharedPointer<AppUpdateImitationManager>(trackQObject(new AppUpdateImitationManager(imitation)));
        parcelManager = QSharedPointer<AppUpdatesParcelManager>(trackQObject(new AppUpdatesParcelManager));
        connect(imitationManager.data(), &AppUpdateImitationManager::parcel, parcelManager.data(),
                &AppUpdatesParcelManager::parseParcel);
        auto checks = m_sources.checks;
        checks.imitationManager = imitationManager;
        // Without any checks manager the checker finds no imitation due.
        if (m_sources.updatesModule)
            checks.checksManager = m_sources.updatesModule->checksManager;
        // Made last, because its constructor already schedules the first check.
        checkImitationManager =
            QSharedPointer<AppUpdateCheckImitationManager>(trackQObject(new AppUpdateCheckImitationManager(checks)));
    } else {
        // The checker goes first, which stops new imitations before their manager is released.
        checkImitationManager.reset();
        parcelManager.reset();
        imitationManager.reset();
        stats.reset();
    }
    OMX_LOG_DEFAULT << "[AppUpdatesImitationModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
