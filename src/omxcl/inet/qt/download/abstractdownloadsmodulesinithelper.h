#pragma once

#include "app/qt/qtabstractcomplexmodule.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadModule;
class AbstractDownloadsModulesKeeper;
class AbstractDownloadsModulesProvider;
class AbstractDownloadsModulesStatesSerializer;
class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class AbstractNetworkCookiesProvider;
class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;
class QtCloneableObject;
class QtDenoManager;
class QtFfmpegAvMerger;
class QtFfmpegManager;
class QtPythonManager;
class ShortBlobUrlsManager;

// Turns one pack of module providers into live modules: each made with its
// saved state and given the engine's services, ordered after the modules it
// depends on, kept in the pack's own keeper and started and stopped as
// sub-modules of this one.
class AbstractDownloadsModulesInitHelper : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    using ModulePtr = QSharedPointer<AbstractDownloadModule>;

    // Passes over the modules whose dependencies are not in yet.
    static constexpr int MaxDependencyPasses = 100;

    AbstractDownloadsModulesInitHelper(QSharedPointer<AbstractDownloadsModulesStatesSerializer> statesSerializer,
                                       QSharedPointer<AbstractNetworkAccessChief> nac,
                                       QWeakPointer<QtFfmpegManager> ffmpegManager,
                                       QSharedPointer<QtFfmpegAvMerger> avMerger,
                                       QSharedPointer<QtPythonManager> pythonManager,
                                       QSharedPointer<QtDenoManager> denoManager,
                                       QSharedPointer<ShortBlobUrlsManager> shortBlobUrlsManager,
                                       QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                       QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider,
                                       QSharedPointer<AbstractDownloadsModulesKeeper> loadedModules,
                                       QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgent,
                                       QSharedPointer<QtAppSystemDefaultWebBrowserManager> systemDefaultWebBrowser,
                                       QWeakPointer<QtCloneableObject> app, QObject* parent = nullptr);
    ~AbstractDownloadsModulesInitHelper() override;

    // Once, before the helper is initialised. Modules whose dependencies
    // never arrive are dropped.
    void addProviders(const QList<AbstractDownloadsModulesProvider*>& providers);
    // The provider's modules whose uids are not in `createdUids` yet; the set is updated.
    QList<ModulePtr> createModules(const AbstractDownloadsModulesProvider* provider, QSet<QString>& createdUids);

    // The modules of this pack only.
    const QSharedPointer<AbstractDownloadsModulesKeeper>& keeper() const { return m_keeper; }

protected:
    void initializeSelfAfter(bool init) override;

private:
    bool isReady(const ModulePtr& module) const;
    void activate(const ModulePtr& module);

    QSharedPointer<AbstractDownloadsModulesStatesSerializer> m_statesSerializer;
    QSharedPointer<AbstractNetworkAccessChief> m_nac;
    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QSharedPointer<QtFfmpegAvMerger> m_avMerger;
    QSharedPointer<QtPythonManager> m_pythonManager;
    QSharedPointer<QtDenoManager> m_denoManager;
    QSharedPointer<ShortBlobUrlsManager> m_shortBlobUrlsManager;
    QSharedPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QSharedPointer<AbstractNetworkCookiesProvider> m_cookiesProvider;
    QSharedPointer<AbstractDownloadsModulesKeeper> m_loadedModules;
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_systemDefaultUserAgent;
    QSharedPointer<QtAppSystemDefaultWebBrowserManager> m_systemDefaultWebBrowser;
    QWeakPointer<QtCloneableObject> m_app;
    QSharedPointer<AbstractDownloadsModulesKeeper> m_keeper;
};
