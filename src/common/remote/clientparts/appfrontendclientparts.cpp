/*
 * Installs the function that builds the client's parts; fill() itself creates none of them. Each
 * later call makes a new downloads processor and JSON requests manager, then a registry that ties
 * them together.
 */
#include "appfrontendclientparts.h"

#include "app/qt/qtqobjectstracker.h"
#include "appfrontendclientfactory.h"
#include "appremotefrontendclientlxipcprocessor.h"
#include "lxipcmisctasksclient.h"
#include "remoteincomingdownloadsprocessor.h"
#include "remotejsonrequestsmanager.h"

void AppFrontendClientParts::fill()
{
    AppFrontendClientFactory::instance().create = [](QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                     QSharedPointer<AppFrontendClientFactory::IdCounter> ids,
                                                     int jsonApiLevel) {
        AppFrontendClientFactory::Parts parts;
        // Both objects take the same counter, so their ids come from one sequence.
        auto processor = makeTrackedQObject<RemoteIncomingDownloadsProcessor>(ids);
        auto jsonRequests = makeTrackedQObject<RemoteJsonRequestsManager>(ids);
        // Comes last because it needs both objects above, and supplies the misc tasks part below.
        auto registry =
            makeTrackedQObject<AppRemoteFrontendClientLxIpcProcessor>(settings, processor, jsonRequests, jsonApiLevel);
        parts.incomingDownloads = processor;
        parts.jsonRequests = jsonRequests;
        parts.miscTasks = registry->miscTasksPart();
        parts.registry = registry;
        return parts;
    };
}
