/*
 * Builds the downloads modules and the engine module out of the core helper's services and the
 * network core. The modules come first: createDmCore() takes their tools and their simple factory,
 * so its downloadsModules must not be null. Nothing here moves or starts an object; the caller
 * picks the thread by calling from it, and starts the module later with initialize(true).
 */
#include "appenginefactories.h"

#include <QSize>

#include "app/qt/qtcloneableobject.h"
#include "appbuiltinhosts.h"
#include "appnetworkcore.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appsettingsmanager.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "commonappcorehelper.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "portableversionmanager.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/network/networkaccesschief.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "urlchecker.h"

namespace {

// The icon and preview sizes at a pixel ratio of 1.
const QSize IconSize(32, 32);
const QSize PreviewSize(336, 198);

} // namespace

namespace AppEngineFactories {

QSharedPointer<AbstractDownloadsModules> createDownloadsModules(
    const CommonAppCoreHelper& h, const AppNetworkCore& core,
    QWeakPointer<AbstractCustomProtocolUrlTranslator> urlTranslator,
    QSharedPointer<AbstractDownloadsModulesProvidersCollection> libsCollection,
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider, QSharedPointer<QtCloneableObject> modulesApp)
{
    // The weak translator is pinned for the call; one that has gone or was not set is passed on as
    // null. Wrapping the object in threadAware() lets the last owner drop it from another thread.
    return threadAware(new AbstractDownloadsModules(
        h.databaseManager(), core.m_nac, core.m_nextDownloadId, urlTranslator.toStrongRef(), h.ffmpegManager(),
        h.avMerger(), h.urlChecker(), h.pythonManager(), h.denoManager(), libsCollection,
        h.systemDefaultUserAgentManager(), h.systemDefaultWebBrowserManager(), core.m_networkAuthManager,
        core.m_sslErrorsManager, cookiesProvider, modulesApp));
}

QUrl errorsReportUrlWithQuery(const CommonAppCoreHelper& h, QUrl url)
{
    const auto query = h.serverQueryHelper();
    // The address is a copy, so the caller's stays unchanged. An unset or invalid one comes back
    // as it is, so that it does not turn into a bare query, and so does any address when there is
    // no query helper.
    if (url.isValid() && !url.isEmpty() && query)
        AppServicesAddress::appendQuery(url, query->commonQuery(AppServerQueryHelper::QueryPartAll));
    return url;
}

QSharedPointer<DmCoreModule> createDmCore(const CommonAppCoreHelper& h, const AppNetworkCore& core,
                                          const QSharedPointer<AbstractDownloadsModules>& downloadsModules,
                                          const DmCoreInputs& in)
{
    // With optionalInputs false, the sleep preventer and the last shutdown times are passed as
    // null, each keeping its place in the argument list. The downloads modules are passed three
    // times: as their tools, as their simple factory and whole.
    auto dmCore = threadAware(new DmCoreModule(
        QStringLiteral(".veltrane"), QStringLiteral("Veltrane"), h.databaseManager(), h.settingsManager(),
        core.m_nextDownloadId, downloadsModules->tools(), core.m_nac, core.m_networkInformation,
        in.optionalInputs ? h.sleepPreventer() : nullptr, core.m_networkAuthRequestor,
        core.m_ignoreSslErrorsRequestor, h.fileOpsThreadsManager(), h.itemsPreviewsKeeper(),
        downloadsModules->simpleFactory(), h.ffmpegManager(), h.videoThumbnailExtractor(), in.batteryInfo,
        in.networkStatus, h.storagesRefresher(), IconSize, PreviewSize, h.knownAntivirusesManager(), nullptr,
        in.urlTranslator, h.portableVersionManager()->pathsMapper(),
        in.optionalInputs ? h.lastShutDownTimeManager() : nullptr, in.errorsReportUrl, h.storagesMonitor(),
        h.fileSystemWatcher(), in.onlineStateChecker, h.forbiddenStoragesManager(), h.urlChecker(), downloadsModules,
        in.analytics, h.miscDataTable(), h.systemDefaultUserAgentManager()));
    // Without service hosts no download is left out: no check, so the engine
    // keeps one tracker for both views instead of a second whole-list one.
    if (!AppBuiltInHosts::hosts().isEmpty())
        dmCore->setServiceHostCheck(&isHostInBuiltInList);
    // The host check is set before the engine is handed out, so it is in place before the caller
    // can start it.
    return dmCore;
}

} // namespace AppEngineFactories
