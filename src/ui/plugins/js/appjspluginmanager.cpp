/*
 * Takes one script plug-in through loading and unloading its pack of modules in the engine.
 * loadPlugin() checks the manifest's demands and hands a pack over; the engine's finish signals,
 * matched by uuid, then move m_state on, and a signal that doesn't fit the current state is
 * ignored. When reload() finds that the pack itself must change, m_repackPending carries the wish
 * through the unload into a fresh loadPlugin(). Listeners follow through stateChanged() and
 * infoChanged().
 */
#include "appjspluginmanager.h"

#include "appjsplugininfo.h"
#include "appjsplugintools.h"
#include "apppluginrequirements.h"
#include "jsplugindownloadsmodulesmanager.h"
#include "jsplugininfo.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/abstractdependencymanager.h"
#include "qtapplogstream.h"

#include <QFileInfo>

AppJsPluginManager::AppJsPluginManager(QSharedPointer<AppJsPluginInfo> info,
                                       QSharedPointer<AbstractDownloadsModules> modules,
                                       QSharedPointer<AbstractDependencyManager> dependencyManager, QString tmpRoot,
                                       bool devAllowedPathsIgnoreSign, QByteArray signingPublicKey, QObject* parent)
    : AppAbstractPluginManager(parent),
      m_info(std::move(info)),
      m_modules(std::move(modules)),
      m_dependencyManager(std::move(dependencyManager)),
      m_tmpRoot(std::move(tmpRoot)),
      m_devAllowedPathsIgnoreSign(devAllowedPathsIgnoreSign),
      m_signingPublicKey(std::move(signingPublicKey))
{
    if (m_modules) {
        connect(m_modules.data(), &AbstractDownloadsModules::loadModulesPackFinished, this,
                &AppJsPluginManager::onLoadDownloadsModulesPackFinished);
        connect(m_modules.data(), &AbstractDownloadsModules::unloadModulesPackFinished, this,
                &AppJsPluginManager::onUnloadDownloadsModulesPackFinished);
        // The engine may hold this plug-in's pack before the manager exists; the state starts from
        // that fact, or loadPlugin() would fail on the second pack.
        if (m_modules->hasModulesPack(uuid()))
            m_state = Loaded;
    }
    QString folder = path();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    m_hasSignatureFile = QFileInfo::exists(folder + QStringLiteral("signature.dat"));
    if (m_dependencyManager)
        connect(m_dependencyManager.data(), &AbstractDependencyManager::dependencyInstalled, this,
                &AppJsPluginManager::onDependencyInstalled);
}

AppJsPluginManager::~AppJsPluginManager() = default;

const AppAbstractPluginInfo* AppJsPluginManager::info() const
{
    return m_info.data();
}

QString AppJsPluginManager::uuid() const
{
    return m_info->uuid();
}

QString AppJsPluginManager::path() const
{
    return m_info->jsPluginInfo()->path();
}

QStringList AppJsPluginManager::downloadsModulesUids() const
{
    return m_modules ? m_modules->modulesPackUids(uuid()) : QStringList();
}

bool AppJsPluginManager::isSigned() const
{
    // Until checkSignature() has run, the answer only says whether a signature.dat lies in the
    // folder, not whether it verifies. A finished check overrides that.
    return m_signatureCheck >= 0 ? m_signatureCheck == 1 : m_hasSignatureFile;
}

bool AppJsPluginManager::checkSignature()
{
    // A negative value means not checked yet, 0 failed and 1 passed. The files are verified on the
    // first call only; later calls return the kept result.
    if (m_signatureCheck < 0)
        m_signatureCheck = isPluginSigned(path(), m_signingPublicKey) ? 1 : 0;
    return m_signatureCheck == 1;
}

void AppJsPluginManager::setState(int state)
{
    m_state = state;
    emit stateChanged();
}

void AppJsPluginManager::failLoad(const char* reason, AbstractError error)
{
    OMX_LOG_DEFAULT << "[AppJsPluginManager]: " << m_info->name() << ": failed to load: " << reason;
    // The error is stored first because listeners of stateChanged() read it.
    m_error = std::move(error);
    setState(LoadFailed);
}

AppJsPluginManager::PackInputs AppJsPluginManager::packInputs() const
{
    // The manifest values that end up inside the pack's modules. A new manifest value of that kind
    // must be added here as well, or reload() won't notice its change.
    const JsPluginInfo& js = *m_info->jsPluginInfo();
    return {js.scripts(), js.permissions(), js.allowedPaths(), js.isMediaSiteParser(), js.isMediaSitePlaylistParser()};
}

void AppJsPluginManager::loadPlugin()
{
    const QString name = m_info->name();
    OMX_LOG_DEFAULT << "[AppJsPluginManager]: loading plugin " << name << " version " << m_info->version();
    // Loading, Loaded and Unloading are refused, so a repeated call can't start a second load.
    if (m_state != NotLoaded && m_state != MissingComponents && m_state != LoadFailed) {
        OMX_LOG_DEFAULT << "[AppJsPluginManager]: " << name << ": failed to load: invalid state";
        return;
    }
    // A retry starts clean, so an earlier failure's error doesn't stay beside the new state.
    m_error = AbstractError();
    setState(Loading);
    if (m_info->minApiVersion() > maxApiVersion)
        return failLoad("unsupported API version", genericError(6, "appjspluginmanager,94"));
    if (m_info->minFeaturesLevel() > maxFeaturesLevel)
        return failLoad("unsupported features level", genericError(6, "appjspluginmanager,103"));
    // Without a dependency manager nothing can be confirmed as present, so a single declared
    // dependency already counts as missing.
    const bool missing = m_dependencyManager ? !hasAllDependencies(*m_info, *m_dependencyManager)
                                             : !m_info->dependencies().isEmpty();
    if (missing) {
        OMX_LOG_DEFAULT << "[AppJsPluginManager]: " << name << ": failed to load: required components are missing";
        // No error is set: this is a waiting state that onDependencyInstalled() leaves by trying
        // again.
        setState(MissingComponents);
        return;
    }
    // The engine refuses a second pack of a name, and one while it is not running, without a word.
    if (!m_modules || m_modules->hasModulesPack(uuid()))
        return failLoad("the engine holds its modules already", genericError(1, "appjspluginmanager,125"));

    const std::shared_ptr<JsPluginInfo>& js = m_info->jsPluginInfo();
    bool noAllowedPaths = true;
    // Allowed paths are granted only to a plug-in whose signature verifies, or to any when the
    // developer flag is set. An empty list skips the check, leaving isSigned() with its first
    // answer. Example: paths declared, flag off and a failed check give noAllowedPaths true.
    if (!js->allowedPaths().isEmpty())
        noAllowedPaths = m_devAllowedPathsIgnoreSign ? false : !checkSignature();
    // The pack about to be built already reads the current manifest, so an older wish for a new
    // one is fulfilled.
    m_repackPending = false;
    JsPluginDownloadsModulesManager provider(js, m_tmpRoot, noAllowedPaths);
    m_modules->addModulesPack(uuid(), {&provider});
    // If the pack isn't registered right after the call, no finish signal can be counted on and
    // the state would hang in Loading. The state test keeps a result that arrived during the call
    // from being overwritten.
    if (m_state == Loading && !m_modules->hasModulesPack(uuid()))
        failLoad("the engine did not take its modules", genericError(1, "appjspluginmanager,134"));
}

void AppJsPluginManager::unloadPlugin()
{
    // Asked from outside: no new pack follows.
    m_repackPending = false;
    startUnload();
}

void AppJsPluginManager::startUnload()
{
    if (m_state != Loaded)
        return;
    // Set before the call, because onUnloadDownloadsModulesPackFinished() drops a signal that
    // finds any state but Unloading; one arriving during the call would be lost.
    m_state = Unloading;
    m_modules->unloadModulesPack(uuid());
    emit stateChanged();
}

void AppJsPluginManager::reload()
{
    // Scripts, permissions, allowed paths and parser kinds are baked into the
    // pack's modules: new ones need a new pack, the rest a reload of the scripts.
    const PackInputs before = packInputs();
    m_info->jsPluginInfo()->reload();
    const bool repack = !(packInputs() == before);
    OMX_LOG_DEFAULT << "[AppJsPluginManager]: " << m_info->name() << ": reload" << (repack ? ", new pack" : "");
    // An unloading pack is gone soon, and the next load reads the new manifest.
    if (repack && (m_state == Loaded || m_state == Loading))
        m_repackPending = true;
    // A loaded pack is unloaded at once, while one still loading is left to finish and is replaced
    // from onLoadDownloadsModulesPackFinished(). For changed scripts in a loaded plug-in the
    // states run Loaded, Unloading, NotLoaded, Loading, Loaded.
    if (m_repackPending && m_state == Loaded)
        startUnload();
    else if (m_modules && !m_repackPending)
        m_modules->reloadModulesPack(uuid());
    emit infoChanged();
}

void AppJsPluginManager::onLoadDownloadsModulesPackFinished(QString name, AbstractError error)
{
    // The signal carries the name of the pack it is about, so those of other plug-ins must be
    // filtered out here.
    if (name != uuid() || m_state != Loading)
        return;
    if (error.isError()) {
        m_error = std::move(error);
        setState(LoadFailed);
        return;
    }
    watchModules();
    setState(Loaded);
    // The manifest changed while this pack was loading, so it is already outdated and goes again
    // at once.
    if (m_repackPending)
        startUnload();
}

void AppJsPluginManager::watchModules()
{
    if (!m_modules || !m_modules->keeper())
        return;
    for (const QString& uid : m_modules->modulesPackUids(uuid())) {
        const auto module = m_modules->keeper()->module(uid);
        if (!module)
            continue;
        // The lambda lives as long as the connection on the module. A strong pointer in it would
        // make the module keep itself alive, hence the weak one; with this as context the
        // connection also ends with the manager.
        connect(module.data(), &AbstractDownloadModule::customInfoChanged, this,
                [this, weak = module.toWeakRef()](const QString& id) {
                    const auto module = weak.toStrongRef();
                    // Only the first module to report a reason counts: once m_error is set, later
                    // reports are ignored until a new load clears it.
                    if (!module || id != QLatin1String("disabled") || m_state != Loaded || m_error.isError())
                        return;
                    const QString reason = module->getCustomInfo(id).toString();
                    if (reason.isEmpty())
                        return;
                    m_error = AbstractError(1, "AppJsPluginManager", "appjspluginmanager,disabled", reason.toStdString());
                    // m_state stays Loaded; the signal is sent because the error beside it
                    // changed.
                    emit stateChanged();
                });
    }
}

void AppJsPluginManager::onUnloadDownloadsModulesPackFinished(QString name)
{
    if (name != uuid() || m_state != Unloading)
        return;
    // Must come before the reload below, since loadPlugin() refuses to start from Unloading.
    setState(NotLoaded);
    if (m_repackPending)
        loadPlugin();
}

void AppJsPluginManager::onDependencyInstalled()
{
    // Sent for any component, not just one this plug-in needs. With two missing, the first arrival
    // leads back to MissingComponents and the second lets the load go on.
    if (m_state == MissingComponents)
        loadPlugin();
}
