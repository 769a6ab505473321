/*
 * Declares the owner of the download services and of the module packs. The shared pointers fall
 * into two groups: services passed in at construction, which stay for the object's life, and those
 * made by start, which are null outside a run. Of the latter, most go in stop, while the main
 * keeper and the short blob URL manager last until initializeSelfAfter(false). Packs live in
 * m_packs, with m_busyPacks and m_initialized deciding which requests are accepted.
 */
#pragma once

#include "app/qt/qtabstractcomplexmodule.h"
#include "inet/qt/download/downloadssimplefactory.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

class AbstractCustomProtocolUrlTranslator;
class AbstractDownloadFactory;
class AbstractDownloadsModulesInitHelper;
class AbstractDownloadsModulesKeeper;
class AbstractDownloadsModulesProvider;
class AbstractDownloadsModulesProvidersCollection;
class AbstractDownloadsModulesStatesSqlSerializer;
class AbstractDownloadsModulesTools;
class AbstractNetworkAccessChief;
class AbstractNetworkCookiesProvider;
class AbstractSqlDatabaseManager;
class AbstractUrlChecker;
class EasyWwwMemDownloader;
class QTimer;
class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;
class QtCloneableObject;
class QtDenoManager;
class QtFfmpegAvMerger;
class QtFfmpegManager;
class QtNetworkAuthManager;
class QtNetworkSslErrorsManager;
class QtPythonManager;
class ShortBlobUrlsManager;

// The module "DownloadsModules" of the Network thread: at its start it makes
// the engine's way to its downloads modules (main keeper, module states with
// their periodic save, module tools, download factories, memory downloader,
// short blob URLs) and loads the built-in pack of module libraries; while it
// runs, named packs (script plug-ins) are loaded, reloaded and unloaded whole.
// Every call belongs to the module's thread.
class AbstractDownloadsModules : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    using IdCounter = DownloadsSimpleFactory::IdCounter;

    // Reserved: addModulesPack and unloadModulesPack both refuse this name.
    static const QString BuiltInPackName;
    // 60000 ms is one minute, roughly the span of state changes lost if the process ends without
    // stop, which makes the final save.
    static constexpr int StatesSaveIntervalMs = 60000;
    // Passed to the standard download factory as the uid of the web module.
    static const QString WebModuleUid;

    AbstractDownloadsModules(QSharedPointer<AbstractSqlDatabaseManager> databaseManager,
                             QSharedPointer<AbstractNetworkAccessChief> networkAccessChief,
                             QSharedPointer<IdCounter> downloadIdCounter,
                             QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator,
                             QWeakPointer<QtFfmpegManager> ffmpegManager, QSharedPointer<QtFfmpegAvMerger> avMerger,
                             QSharedPointer<AbstractUrlChecker> urlChecker,
                             QSharedPointer<QtPythonManager> pythonManager, QSharedPointer<QtDenoManager> denoManager,
                             QSharedPointer<AbstractDownloadsModulesProvidersCollection> providersCollection,
                             QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
                             QSharedPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager,
                             QSharedPointer<QtNetworkAuthManager> authManager,
                             QSharedPointer<QtNetworkSslErrorsManager> sslErrorsManager,
                             QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider,
                             QWeakPointer<QtCloneableObject> app, QObject* parent = nullptr);
    ~AbstractDownloadsModules() override;

    // Only while the module runs; a pack already loaded, an empty name and the
    // built-in name are refused silently. Ends with loadModulesPackFinished.
    void addModulesPack(const QString& name, const QList<AbstractDownloadsModulesProvider*>& providers);
    // Ends with unloadModulesPackFinished; ignored for busy or unknown packs.
    void unloadModulesPack(const QString& name);
    // Calls reload on each module of the pack; the pack itself is not restarted and no pack signal
    // is emitted. Unknown and busy packs are ignored.
    void reloadModulesPack(const QString& name);
    // Also true while the pack is still loading or unloading, so it does not prove that its
    // modules can be used.
    bool hasModulesPack(const QString& name) const;
    // Empty for an unknown pack.
    QStringList modulesPackUids(const QString& name) const;

    // Valid while the module runs.
    const QSharedPointer<AbstractDownloadsModulesKeeper>& keeper() const { return m_keeper; }
    // Null from the beginning of a stop, as are the factories and the downloader below, although
    // the modules have not been cleared yet.
    const QSharedPointer<AbstractDownloadsModulesTools>& tools() const { return m_tools; }
    const QSharedPointer<DownloadsSimpleFactory>& simpleFactory() const { return m_simpleFactory; }
    const QSharedPointer<AbstractDownloadFactory>& downloadFactory() const { return m_downloadFactory; }
    const QSharedPointer<EasyWwwMemDownloader>& easyWwwMemDownloader() const { return m_easyWwwMemDownloader; }
    const QSharedPointer<ShortBlobUrlsManager>& shortBlobUrlsManager() const { return m_shortBlobUrlsManager; }

signals:
    // The uids are already out of the main keeper; the pack's modules have not stopped yet.
    void aboutToUnloadModules(QStringList uids);
    // On success the error is a default-constructed one. After a failure the pack is already
    // forgotten, so the same name can be added again.
    void loadModulesPackFinished(QString name, AbstractError error);
    // The name is already free when this is emitted.
    void unloadModulesPackFinished(QString name);

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private slots:
    // Finds the pack through sender(), so it works only as a slot connected to a pack's signal.
    void onModulesPackInitializeRunning(bool running, bool initializing);

private:
    using PackPtr = QSharedPointer<AbstractDownloadsModulesInitHelper>;

    // builtIn selects both the phase in which the call is accepted and who starts the pack: the
    // base class or addPack itself.
    void addPack(const QString& name, const QList<AbstractDownloadsModulesProvider*>& providers, bool builtIn);
    bool isPackBusy(const QString& name) const;
    // Guards against late signals from packs that a stop has already dropped.
    bool isPackHeld(const AbstractDownloadsModulesInitHelper* pack) const;
    void start();
    void stop();

    QSharedPointer<AbstractSqlDatabaseManager> m_databaseManager;
    QSharedPointer<AbstractNetworkAccessChief> m_networkAccessChief;
    QSharedPointer<IdCounter> m_downloadIdCounter;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> m_urlTranslator;
    // Weak: the manager may be gone while this module still runs.
    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QSharedPointer<QtFfmpegAvMerger> m_avMerger;
    QSharedPointer<AbstractUrlChecker> m_urlChecker;
    QSharedPointer<QtPythonManager> m_pythonManager;
    QSharedPointer<QtDenoManager> m_denoManager;
    QSharedPointer<AbstractDownloadsModulesProvidersCollection> m_providersCollection;
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_userAgentManager;
    QSharedPointer<QtAppSystemDefaultWebBrowserManager> m_webBrowserManager;
    QSharedPointer<QtNetworkAuthManager> m_authManager;
    QSharedPointer<QtNetworkSslErrorsManager> m_sslErrorsManager;
    QSharedPointer<AbstractNetworkCookiesProvider> m_cookiesProvider;
    QWeakPointer<QtCloneableObject> m_app;

    // Union of the modules of all loaded packs; each pack also has a keeper of its own, which
    // unloading compares with this one.
    QSharedPointer<AbstractDownloadsModulesKeeper> m_keeper;
    // Loaded in full before any pack is made, and saved a last time in stop before it is released.
    QSharedPointer<AbstractDownloadsModulesStatesSqlSerializer> m_statesSerializer;
    QSharedPointer<AbstractDownloadsModulesTools> m_tools;
    QSharedPointer<DownloadsSimpleFactory> m_simpleFactory;
    QSharedPointer<AbstractDownloadFactory> m_downloadFactory;
    QSharedPointer<ShortBlobUrlsManager> m_shortBlobUrlsManager;
    QSharedPointer<EasyWwwMemDownloader> m_easyWwwMemDownloader;
    // A child of this object, but stop deletes it earlier so that it cannot outlast the
    // serializer's use.
    QTimer* m_statesSaveTimer = nullptr;
    // Holds a pack from addPack until its load fails, its unload ends or the module stops.
    QHash<QString, PackPtr> m_packs;
    // Named packs now loading or unloading, with their names. The keys do not own the packs;
    // m_packs does.
    QHash<AbstractDownloadsModulesInitHelper*, QString> m_busyPacks;
    // Set once initialization has succeeded and cleared only after stop has run, so addPack also
    // checks isInitializeRunning to refuse packs during a stop.
    bool m_initialized = false;
};
