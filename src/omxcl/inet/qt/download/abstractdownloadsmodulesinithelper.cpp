/*
 * Builds the modules of a pack of providers and brings them in so that a module follows those it
 * depends on. addProviders creates the pack's keeper, has createModules make and equip the
 * modules, and activates those that isReady accepts. The rest wait in a list that is gone through
 * again as more modules arrive in the keeper. Activation puts a module in the keeper, has its
 * state watched and adds it as a sub-module. addProviders must therefore run before
 * initialisation, whose last step tells the keeper that the pack is complete.
 */
#include "inet/qt/download/abstractdownloadsmodulesinithelper.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadsmodulesstatesserializer.h"
#include "qtapplogstream.h"

AbstractDownloadsModulesInitHelper::AbstractDownloadsModulesInitHelper(
    QSharedPointer<AbstractDownloadsModulesStatesSerializer> statesSerializer,
    QSharedPointer<AbstractNetworkAccessChief> nac, QWeakPointer<QtFfmpegManager> ffmpegManager,
    QSharedPointer<QtFfmpegAvMerger> avMerger, QSharedPointer<QtPythonManager> pythonManager,
    QSharedPointer<QtDenoManager> denoManager, QSharedPointer<ShortBlobUrlsManager> shortBlobUrlsManager,
    QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider,
    QSharedPointer<AbstractDownloadsModulesKeeper> loadedModules,
    QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgent,
    QSharedPointer<QtAppSystemDefaultWebBrowserManager> systemDefaultWebBrowser, QWeakPointer<QtCloneableObject> app,
    QObject* parent)
    : QtAbstractComplexModule(parent),
      m_statesSerializer(std::move(statesSerializer)),
      m_nac(std::move(nac)),
      m_ffmpegManager(std::move(ffmpegManager)),
      m_avMerger(std::move(avMerger)),
      m_pythonManager(std::move(pythonManager)),
      m_denoManager(std::move(denoManager)),
      m_shortBlobUrlsManager(std::move(shortBlobUrlsManager)),
      m_downloadsFactory(std::move(downloadsFactory)),
      m_cookiesProvider(std::move(cookiesProvider)),
      m_loadedModules(std::move(loadedModules)),
      m_systemDefaultUserAgent(std::move(systemDefaultUserAgent)),
      m_systemDefaultWebBrowser(std::move(systemDefaultWebBrowser)),
      m_app(std::move(app))
{
}

// Sub-modules are stopped by now; the keeper releases them.
AbstractDownloadsModulesInitHelper::~AbstractDownloadsModulesInitHelper() = default;

QList<AbstractDownloadsModulesInitHelper::ModulePtr> AbstractDownloadsModulesInitHelper::createModules(
    const AbstractDownloadsModulesProvider* provider, QSet<QString>& createdUids)
{
    QList<ModulePtr> result;
    if (!provider)
        return result;
    for (const QString& uid : provider->uniqueIds()) {
        if (createdUids.contains(uid))
            continue;
        // Marked before creation, so the first provider to name a uid decides: if it makes no
        // module, a later provider with the same uid is not tried.
        createdUids.insert(uid);
        const QByteArray state = m_statesSerializer ? m_statesSerializer->savedState(uid) : QByteArray();
        // release() hands ownership to the shared pointer, which from here on deletes the module
        // when its last holder lets go.
        ModulePtr module(provider->createModule(uid, state, nullptr).release());
        if (!module) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInitHelper]: no module made for " << uid;
            continue;
        }
        // The services are set before the module is returned, so it has them by the time it is
        // activated. Those under an `if` are left unset when absent; the others are passed on even
        // when null.
        module->setNac(m_nac);
        // Held weakly, so the manager may be gone by now; the strong reference lasts only for this
        // call.
        if (auto ffmpeg = m_ffmpegManager.toStrongRef())
            module->setFfmpegManager(ffmpeg);
        if (m_avMerger)
            module->setAvMerger(m_avMerger);
        if (m_shortBlobUrlsManager)
            module->setShortBlobUrlsManager(m_shortBlobUrlsManager);
        if (m_pythonManager)
            module->setPythonManager(m_pythonManager);
        if (m_denoManager)
            module->setDenoManager(m_denoManager);
        module->setDownloadsFactory(m_downloadsFactory);
        module->setNetworkCookiesProvider(m_cookiesProvider);
        module->setSystemDefaultUserAgent(m_systemDefaultUserAgent);
        module->setSystemDefaultWebBrowser(m_systemDefaultWebBrowser);
        module->setApp(m_app);
        result.append(module);
    }
    return result;
}

// A dependency is met by a module of this pack or by one already loaded elsewhere. Needs m_keeper,
// so it can be called only once addProviders has created it. A module without dependencies is
// ready at once.
bool AbstractDownloadsModulesInitHelper::isReady(const ModulePtr& module) const
{
    for (const QString& uid : module->dependsByModules()) {
        if (!m_keeper->containsModule(uid) && !(m_loadedModules && m_loadedModules->containsModule(uid)))
            return false;
    }
    return true;
}

void AbstractDownloadsModulesInitHelper::activate(const ModulePtr& module)
{
    // Being in the keeper is what makes modules that depend on this one ready, so activation order
    // is dependency order, and sub-modules are added in that same order.
    m_keeper->addModule(module);
    if (m_statesSerializer)
        m_statesSerializer->watchModule(module.data());
    addModule(module.data());
}

void AbstractDownloadsModulesInitHelper::addProviders(const QList<AbstractDownloadsModulesProvider*>& providers)
{
    // A new keeper starts empty, so a second call would lose track of the modules of the first.
    m_keeper = makeTrackedQObject<AbstractDownloadsModulesKeeper>();
    QList<ModulePtr> pending;
    QSet<QString> createdUids;
    for (const AbstractDownloadsModulesProvider* provider : providers) {
        for (const ModulePtr& module : createModules(provider, createdUids)) {
            if (isReady(module))
                activate(module);
            else
                pending.append(module);
        }
    }
    // Each pass can free modules for the next. With B and A pending, A needing B and B needing a
    // module that came in later, the first pass meets A too early and activates B; the second
    // activates A. Modules that depend on each other never become ready, and the pass limit ends
    // the loop for them.
    for (int pass = 0; pass < MaxDependencyPasses && !pending.isEmpty(); ++pass) {
        // Runs backwards because takeAt shifts only the entries behind i, which this pass has
        // already visited.
        for (qsizetype i = pending.size() - 1; i >= 0; --i) {
            if (isReady(pending.at(i)))
                activate(pending.takeAt(i));
        }
    }
    // Whatever is still pending is dropped with the list.
    for (const ModulePtr& module : std::as_const(pending))
        OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInitHelper]: dropped " << module->uniqueId()
                        << ": the modules it depends on are missing";
}

void AbstractDownloadsModulesInitHelper::initializeSelfAfter(bool init)
{
    // The keeper is told only when initialising, and only if nothing has failed. The call below is
    // made in every case, and after the keeper has been told.
    if (init && !initFailed(true) && m_keeper)
        m_keeper->onFinishedAddingModules();
    onInitializeSelfAfterFinished(init);
}
