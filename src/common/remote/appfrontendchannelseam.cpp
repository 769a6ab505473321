/*
 * Stores in the shared AppFrontendChannelFactory a set of lambdas that build the concrete channel
 * classes and return them as base pointers. Nothing is built here: a module runs an entry later
 * and passes in what the new object needs. The lambdas capture nothing, so each result depends
 * only on its arguments. Entries that receive a QObject or an abstract processor cast it back to
 * the concrete class made by another entry, so these entries belong together.
 */
#include "appfrontendchannelseam.h"

#include "app/qt/qtqobjectstracker.h"
#include "appfrontendchannelfactory.h"
#include "appfrontendclientparts.h"
#include "appremotefrontendserverlxipc.h"
#include "appurlcallprocessorhandler.h"
#include "remotejsonrequestsmanager.h"
#include "uifrontendincomingdownloadsprocessor.h"
#include "uifrontendincomingdownloadssettingsapply.h"
#include "webextensionnetworkcookiesprovider.h"

void AppFrontendChannelSeam::fill()
{
    auto& server = AppFrontendChannelFactory::instance();
    server.incomingDownloadsProcessor = [](const AppFrontendChannelFactory::ProcessorArgs& a) {
        auto processor = makeTrackedQObject<UiFrontendIncomingDownloadsProcessor>(
            a.requestIds, a.requestsKeeper, a.buildAndAdd, makeTrackedQObject<AppUrlCallProcessorHandler>(a.urlCalls),
            a.userAgents, a.webBrowsers);
        processor->setSilentAnswerWithinMs(a.silentAnswerWithinMs);
        processor->setAutoRetry(a.autoRetry);
        return qSharedPointerCast<AbstractIncomingDownloadsProcessor>(processor);
    };
    server.incomingDownloadsSettingsApply = [](QSharedPointer<QtAppAbstractSettingsManager> settings,
                                               QSharedPointer<AbstractIncomingDownloadsProcessor> processor) {
        // The cast gives null when the processor is of another class. Then, as with missing
        // settings, the caller gets a null pointer and no settings are applied.
        auto ui = qSharedPointerObjectCast<UiFrontendIncomingDownloadsProcessor>(processor);
        if (!settings || !ui)
            return QSharedPointer<QObject>();
        return qSharedPointerCast<QObject>(makeTrackedQObject<UiFrontendIncomingDownloadsSettingsApply>(settings, ui));
    };
    server.jsonRequestsManager = [](QSharedPointer<AppFrontendChannelFactory::IdCounter> ids) {
        return qSharedPointerCast<QObject>(makeTrackedQObject<RemoteJsonRequestsManager>(ids));
    };
    server.cookiesProvider = [](QSharedPointer<QObject> jsonRequests) {
        // The parameter is a plain QObject, so the cast recovers the manager made by
        // jsonRequestsManager above; an object of another class would reach the provider as null.
        return qSharedPointerCast<AbstractNetworkCookiesProvider>(makeTrackedQObject<WebExtensionNetworkCookiesProvider>(
            qSharedPointerObjectCast<RemoteJsonRequestsManager>(jsonRequests)));
    };
    server.serverLxIpc = [](const AppFrontendChannelFactory::ServerArgs& a) {
        return qSharedPointerCast<QtAbstractServerLxIpc>(makeTrackedQObject<AppRemoteFrontendServerLxIpc>(
            a.server, a.headerMode, a.jsonApiVersion, a.cbor, a.keepAlive, a.incomingDownloads, a.settings,
            qSharedPointerObjectCast<RemoteJsonRequestsManager>(a.jsonRequests)));
    };

    AppFrontendClientParts::fill();
}
