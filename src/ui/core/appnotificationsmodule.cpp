/*
 * Creates the download notifications when the module starts and drops them when it stops. On start
 * it asks the system-notifications module for its manager; only if there is one does it register
 * the feature and gather the notification sources from the user-interface front end and the
 * incoming-downloads callback. Without a manager the start still completes and
 * downloadsNotifications() stays null.
 */
#include "core/appnotificationsmodule.h"

#include "appfeaturesmanager.h"
#include "commonappcorehelper.h"
#include "core/appdownloadsnotifications.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/desktop/qtappsystemnotificationsmodule.h"
#include "qtapplogstream.h"

AppNotificationsModule::AppNotificationsModule(QWeakPointer<CommonAppCoreHelper> core,
                                               QSharedPointer<QtAppSystemNotificationsModule> systemNotifications,
                                               QSharedPointer<AppAbstractUiFrontendModule> frontend,
                                               std::function<AbstractIncomingDownloadsProcessor*()> incoming,
                                               QObject* parent)
    : QtAbstractModule(parent)
    , m_core(std::move(core))
    , m_systemNotifications(std::move(systemNotifications))
    , m_frontend(std::move(frontend))
    , m_incoming(std::move(incoming))
{
}

AppNotificationsModule::~AppNotificationsModule() = default;

void AppNotificationsModule::initialize(bool init)
{
    // Paired with the call at the end of the method, which is reached on each path, including a
    // start that creates nothing.
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppNotificationsModule]: initialize(" << int(init) << ") started";
    if (init) {
        const auto manager = m_systemNotifications ? m_systemNotifications->manager() : nullptr;
        if (manager) {
            // The core is locked just for this registration; if it is already gone, the
            // notifications are still created without the feature being announced.
            if (const auto core = m_core.toStrongRef(); core && core->featuresManager())
                core->featuresManager()->addFeature(AppFeatures::SystemNotifications);
            AppDownloadsNotifications::Sources sources;
            sources.notifications = manager;
            // Without a front end these sources keep the defaults of the Sources structure, and
            // the notifications are created all the same.
            if (m_frontend) {
                sources.settings = m_frontend->m_settings;
                sources.infos = m_frontend->m_infosKeeper;
                sources.tracker = m_frontend->m_smartDownloadsTracker.data();
                sources.buildAndAdd = m_frontend->m_downloadBuildAndAdd.data();
            }
            // Asked for at start and not in the constructor, so the processor may be created after
            // this module.
            sources.incoming = m_incoming ? m_incoming() : nullptr;
            m_notifications = QSharedPointer<AppDownloadsNotifications>::create(sources);
        } else if (!m_systemNotifications) {
            // Where that module runs, it has said why it has no manager.
            OMX_LOG_DEFAULT << "[AppNotificationsModule]: no notification service: no download notifications";
        }
    } else {
        // Drops this module's reference only; a caller that kept the pointer from
        // downloadsNotifications() still holds the object.
        m_notifications.reset();
    }
    OMX_LOG_DEFAULT << "[AppNotificationsModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
