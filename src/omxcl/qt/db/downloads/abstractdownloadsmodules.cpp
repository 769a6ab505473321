/*
 * Builds the download services in dependency order, loads packs of modules into one main keeper
 * and takes everything down again in two stages. initializeSelfBefore runs start or stop;
 * initializeSelfAfter then records success or drops packs and keeper. A pack passes through
 * addPack, its own asynchronous-capable initialization and onModulesPackInitializeRunning, which
 * merges its modules and reports the end. m_packs holds each pack for its whole life, and
 * m_busyPacks marks named packs that are loading or unloading.
 */
#include "qt/db/downloads/abstractdownloadsmodules.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesinithelper.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesproviderscollection.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "inet/qt/download/standarddownloadfactory2.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/downloads/abstractdownloadsmodulesstatessqlserializer.h"
#include "qtapplogstream.h"
#include "update/qt/easywwwmemdownloader.h"

#include <QTimer>

const QString AbstractDownloadsModules::BuiltInPackName = QStringLiteral("AbstractDownloadsModules_BuiltIn");
const QString AbstractDownloadsModules::WebModuleUid = QStringLiteral("downloadsweb");

// Only stores the services; nothing is created until the module is initialized. The ffmpeg manager
// and the application are held weakly, so this module does not keep them alive.
AbstractDownloadsModules::AbstractDownloadsModules(
    QSharedPointer<AbstractSqlDatabaseManager> databaseManager,
    QSharedPointer<AbstractNetworkAccessChief> networkAccessChief, QSharedPointer<IdCounter> downloadIdCounter,
    QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator, QWeakPointer<QtFfmpegManager> ffmpegManager,
    QSharedPointer<QtFfmpegAvMerger> avMerger, QSharedPointer<AbstractUrlChecker> urlChecker,
    QSharedPointer<QtPythonManager> pythonManager, QSharedPointer<QtDenoManager> denoManager,
    QSharedPointer<AbstractDownloadsModulesProvidersCollection> providersCollection,
    QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
    QSharedPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager,
    QSharedPointer<QtNetworkAuthManager> authManager, QSharedPointer<QtNetworkSslErrorsManager> sslErrorsManager,
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider, QWeakPointer<QtCloneableObject> app,
    QObject* parent)
    : QtAbstractComplexModule(parent),
      m_databaseManager(std::move(databaseManager)),
      m_networkAccessChief(std::move(networkAccessChief)),
      m_downloadIdCounter(std::move(downloadIdCounter)),
      m_urlTranslator(std::move(urlTranslator)),
      m_ffmpegManager(std::move(ffmpegManager)),
      m_avMerger(std::move(avMerger)),
      m_urlChecker(std::move(urlChecker)),
      m_pythonManager(std::move(pythonManager)),
      m_denoManager(std::move(denoManager)),
      m_providersCollection(std::move(providersCollection)),
      m_userAgentManager(std::move(userAgentManager)),
      m_webBrowserManager(std::move(webBrowserManager)),
      m_authManager(std::move(authManager)),
      m_sslErrorsManager(std::move(sslErrorsManager)),
      m_cookiesProvider(std::move(cookiesProvider)),
      m_app(std::move(app))
{
}

AbstractDownloadsModules::~AbstractDownloadsModules() = default;

void AbstractDownloadsModules::initializeSelfBefore(bool init)
{
    OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: initializeSelfBefore(" << int(init) << ") started";
    // stop runs here, before initializeSelfAfter clears the modules, so the states are saved while
    // the packs still exist.
    if (init)
        start();
    else
        stop();
    OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: initializeSelfBefore(" << int(init) << ") finished";
    onInitializeSelfBeforeFinished(init);
}

void AbstractDownloadsModules::start()
{
    m_shortBlobUrlsManager = QSharedPointer<ShortBlobUrlsManager>::create();
    // Every saved state is in memory before the first module is made.
    m_statesSerializer = makeTrackedQObject<AbstractDownloadsModulesStatesSqlSerializer>(m_databaseManager);
    m_statesSerializer->loadAll();
    // The keeper comes before the tools, and the tools before both factories, because each is
    // passed to the next.
    m_keeper = makeTrackedQObject<AbstractDownloadsModulesKeeper>();
    m_tools = QSharedPointer<AbstractDownloadsModulesTools>::create(m_keeper, m_urlTranslator, m_urlChecker,
                                                                    m_authManager, m_sslErrorsManager);
    m_simpleFactory = makeTrackedQObject<DownloadsSimpleFactory>(m_tools, m_downloadIdCounter);
    // Both factories get the same id counter, as two separate counters could hand out the same id
    // twice.
    m_downloadFactory = makeTrackedQObject<StandardDownloadFactory2>(m_tools, WebModuleUid, m_downloadIdCounter);
    m_easyWwwMemDownloader =
        makeTrackedQObject<EasyWwwMemDownloader>(m_simpleFactory.staticCast<AbstractDownloadsSimpleFactory>());

    // With no collection or no providers there is no built-in pack, and the start goes on without
    // one.
    if (m_providersCollection) {
        const QList<AbstractDownloadsModulesProvider*> providers = m_providersCollection->providers();
        if (!providers.isEmpty())
            addPack(BuiltInPackName, providers, true);
    }

    m_statesSaveTimer = new QTimer(this);
    // Connected straight to the serializer, so Qt drops the connection if the serializer is
    // destroyed.
    connect(m_statesSaveTimer, &QTimer::timeout, m_statesSerializer.data(),
            &AbstractDownloadsModulesStatesSerializer::saveAll);
    m_statesSaveTimer->start(StatesSaveIntervalMs);
}

void AbstractDownloadsModules::stop()
{
    // The timer goes first so that no periodic save can fire during the teardown. Deleting null is
    // harmless, and with the checks below stop also works when start never ran.
    delete m_statesSaveTimer;
    m_statesSaveTimer = nullptr;
    // Others may hold the downloader past the stop: its fetches end here, in its thread.
    if (m_easyWwwMemDownloader)
        m_easyWwwMemDownloader->stopAll();
    // Released in the reverse order of creation: users before the factories and tools they were
    // built from.
    m_easyWwwMemDownloader.reset();
    m_downloadFactory.reset();
    m_simpleFactory.reset();
    m_tools.reset();
    // What modules change while they stop is not saved.
    if (m_statesSerializer)
        m_statesSerializer->saveAll();
    m_statesSerializer.reset();
}

void AbstractDownloadsModules::initializeSelfAfter(bool init)
{
    OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: initializeSelfAfter(" << int(init) << ") started";
    if (init) {
        // A failed start leaves the flag false, so addPack goes on refusing named packs.
        m_initialized = !initFailed(true);
    } else {
        m_initialized = false;
        // The modules are cleared while m_packs still holds the packs. m_busyPacks has raw
        // pointers as keys and must be emptied together with m_packs.
        clearModules();
        m_packs.clear();
        m_busyPacks.clear();
        m_keeper.reset();
        m_shortBlobUrlsManager.reset();
    }
    OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: initializeSelfAfter(" << int(init) << ") finished";
    onInitializeSelfAfterFinished(init);
}

void AbstractDownloadsModules::addModulesPack(const QString& name,
                                              const QList<AbstractDownloadsModulesProvider*>& providers)
{
    // An empty name would be taken for the built-in pack when its load ends.
    if (name.isEmpty() || name == BuiltInPackName)
        return;
    addPack(name, providers, false);
}

void AbstractDownloadsModules::addPack(const QString& name, const QList<AbstractDownloadsModulesProvider*>& providers,
                                       bool builtIn)
{
    // The built-in pack only while starting, the others only while running;
    // not during a stop either, when the services are going away.
    if (builtIn == m_initialized || (!builtIn && isInitializeRunning()))
        return;
    // A name stays taken while its pack is loading or unloading, so a second request is dropped
    // without a signal.
    if (m_packs.contains(name))
        return;
    // Released from inside its own signal: deleted once that emission is over.
    PackPtr pack(trackQObject(new AbstractDownloadsModulesInitHelper(
                     m_statesSerializer, m_networkAccessChief, m_ffmpegManager, m_avMerger, m_pythonManager,
                     m_denoManager, m_shortBlobUrlsManager, m_simpleFactory, m_cookiesProvider, m_keeper,
                     m_userAgentManager, m_webBrowserManager, m_app)),
                 &QObject::deleteLater);
    pack->addProviders(providers);
    m_packs.insert(name, pack);
    // Connected before initialize is called, so an initialization that ends at once is still
    // noticed.
    connect(pack.data(), &QtAbstractModule::initializeRunning, this,
            &AbstractDownloadsModules::onModulesPackInitializeRunning);
    if (builtIn) {
        // The built-in pack is handed to the base class as a child module; a named pack is started
        // here directly.
        addModule(pack.data());
    } else {
        // Must come before initialize: without this entry the handler would find an empty name and
        // treat the pack as the built-in one.
        m_busyPacks.insert(pack.data(), name);
        pack->initialize(true);
    }
}

// Compares addresses only, and so never reads through the pointer it is given.
bool AbstractDownloadsModules::isPackHeld(const AbstractDownloadsModulesInitHelper* pack) const
{
    for (const PackPtr& held : m_packs) {
        if (held.data() == pack)
            return true;
    }
    return false;
}

// The hash is keyed by pack, so a name has to be searched among the values.
bool AbstractDownloadsModules::isPackBusy(const QString& name) const
{
    for (const QString& busy : m_busyPacks) {
        if (busy == name)
            return true;
    }
    return false;
}

void AbstractDownloadsModules::onModulesPackInitializeRunning(bool running, bool initializing)
{
    // sender() is set only during a signal delivery, so this slot cannot be called directly.
    auto* pack = qobject_cast<AbstractDownloadsModulesInitHelper*>(sender());
    if (running || !pack)
        return;
    // A pack dropped by a stop while it was still loading.
    if (!isPackHeld(pack))
        return;

    // The built-in pack is never busy, so it goes by the empty name.
    const QString name = m_busyPacks.take(pack);
    if (initializing) {
        // The busy mark is already gone here, so a listener to the signals below may at once
        // unload or reload the pack.
        const bool failed = pack->initFailed(true);
        AbstractError error;
        if (failed) {
            error = pack->error();
            // A failed pack that reports code 0 gets a generic error, so that listeners do not
            // take it for a success.
            if (error.code == 0)
                error = genericError(1, OMX_SOURCE);
            OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: failed to load modules pack (" << name
                            << "): " << error;
        } else {
            OMX_LOG_DEFAULT << "[AbstractDownloadsModules]: loaded modules pack (" << name
                            << "): count: " << pack->keeper()->modulesUids().size();
            // United before loadModulesPackFinished is emitted, so listeners find the new modules
            // in the main keeper.
            m_keeper->unite(pack->keeper().data());
        }
        if (!name.isEmpty()) {
            if (failed)
                m_packs.remove(name);
            else
                addStartedModule(pack);
            emit loadModulesPackFinished(name, error);
        }
    } else if (!name.isEmpty()) {
        m_packs.remove(name);
        emit unloadModulesPackFinished(name);
    }
}

void AbstractDownloadsModules::unloadModulesPack(const QString& name)
{
    // A pack still loading is busy, so it cannot be unloaded until its load has ended.
    if (isInitializeRunning() || name == BuiltInPackName || !m_packs.contains(name) || isPackBusy(name))
        return;
    // This copy keeps the pack alive through initialize(false), whose end removes it from m_packs.
    const PackPtr pack = m_packs.value(name);
    m_busyPacks.insert(pack.data(), name);

    // Only the uids this pack brought in: a uid it shares with a pack loaded
    // before it stays with the module that pack keeps running.
    AbstractDownloadsModulesKeeper brought;
    const QSharedPointer<AbstractDownloadsModulesKeeper>& own = pack->keeper();
    QStringList uids;
    for (const QString& uid : own->modulesUids()) {
        const auto module = own->module(uid);
        // Compares the modules, not just the uids: if packs A and B both offer "x" and the main
        // keeper has A's, unloading B leaves "x" in place.
        if (module && m_keeper->module(uid) == module) {
            brought.addModule(module);
            uids.append(uid);
        }
    }
    m_keeper->subtract(&brought);
    // Taken out of the child modules before it is stopped, since from here on its shutdown is run
    // separately from this module's.
    removeModule(pack.data());

    emit aboutToUnloadModules(uids);
    pack->initialize(false);
}

void AbstractDownloadsModules::reloadModulesPack(const QString& name)
{
    const PackPtr pack = m_packs.value(name);
    // The built-in pack is never marked busy, so it can be reloaded by its name as well.
    if (!pack || isPackBusy(name))
        return;
    const QSharedPointer<AbstractDownloadsModulesKeeper>& own = pack->keeper();
    // Goes through the pack's own keeper, so it also reloads modules whose uid the main keeper has
    // from another pack.
    for (const QString& uid : own->modulesUids()) {
        if (const auto module = own->module(uid))
            module->reload();
    }
}

bool AbstractDownloadsModules::hasModulesPack(const QString& name) const
{
    return m_packs.contains(name);
}

QStringList AbstractDownloadsModules::modulesPackUids(const QString& name) const
{
    // value() gives a null pointer for an unknown name. The list is the pack's own and may include
    // uids that the main keeper has from another pack.
    const PackPtr pack = m_packs.value(name);
    return pack && pack->keeper() ? pack->keeper()->modulesUids() : QStringList();
}
