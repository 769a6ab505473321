/*
 * Builds the remote-banner chain when the module starts and drops it when the module stops. A
 * start makes a code checker, hands it to an installer together with the downloader and the
 * signing key, gives the installer to the banner manager, and lets a settings watcher drive that
 * manager. The core and the downloads modules may both be null; the chain is then built with null
 * parts.
 */
#include "core/bannersmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appsettingsmanager.h"
#include "banners/remotebannerinstaller.h"
#include "banners/remotebannersmanager.h"
#include "banners/remoteqmlcodesecuritychecker.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "core/bannerssettingsapply.h"
#include "js/appjsplugintools.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qtapplogstream.h"
#include "appqsettings.h"
#include "appcoreconfig.h"

BannersModule::BannersModule(QSharedPointer<AppCore> appCore, QSharedPointer<AbstractDownloadsModules> downloadsModules,
                             QObject* parent)
    : QtAbstractModule(parent), m_appCore(std::move(appCore)), m_downloadsModules(std::move(downloadsModules))
{
}

BannersModule::~BannersModule() = default;

void BannersModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[BannersModule]: initialize(" << int(init) << ") started";
    if (init) {
        const auto core = m_appCore ? m_appCore->coreHelper() : nullptr;
        auto checker = makeTrackedQObject<RemoteQmlCodeSecurityChecker>();
        // One key for plug-ins and banners, which settings.ini may replace.
        auto installer = makeTrackedQObject<RemoteBannerInstaller>(
            m_downloadsModules ? m_downloadsModules->easyWwwMemDownloader() : nullptr, checker, nullptr,
            pluginsSigningPublicKey(core ? core->qsettings().data() : nullptr));
        m_remoteBannersManager = QSharedPointer<RemoteBannersManager>::create(
            core ? core->miscData() : nullptr, installer, core ? core->config() : nullptr);
        // Made last, since its constructor already applies the setting to the manager.
        m_settingsApply = QSharedPointer<BannersSettingsApply>::create(core ? core->settingsManager() : nullptr,
                                                                       m_remoteBannersManager);
    } else {
        // The watcher holds its own reference to the manager, so it goes first; otherwise the
        // reset below would not be what lets go of the manager.
        m_settingsApply.reset();
        m_remoteBannersManager.reset();
    }
    OMX_LOG_DEFAULT << "[BannersModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
