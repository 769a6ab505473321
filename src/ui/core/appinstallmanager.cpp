/*
 * Carries out the system tasks of installing and uninstalling, and opens web addresses through the
 * desktop. install() drives the rest: unless the copy is portable, it sets autorun, then removes
 * the integrations and loopback access on uninstall, or may grant that access on install, and ends
 * with openPostInstallPage(). Flags kept in AppMiscData link separate runs, so a repeated install
 * leaves autorun alone and does not open its page again. The administrator test and the opening of
 * addresses go through Platform callbacks, which a caller can replace.
 */
#include "core/appinstallmanager.h"

#include <QDesktopServices>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <unistd.h>

#include "appmiscdata.h"
#include "appqsettingsinsystem.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "commonappcorehelper.h"
#include "core/abstractappautorunmanager.h"
#include "desktop/appintegrationmodule.h"
#include "portableversionmanager.h"
#include "qt/process/qtprocesssandboxmanager.h"
#include "qt/process/xdgopenurl.h"
#include "qtapplogstream.h"

namespace {
constexpr auto LogPrefix = "[AppInstallManager]: ";
constexpr int AfterInstallPage = 1;
constexpr int UninstallPage = 2;
} // namespace

bool openUrlInDefaultWebBrowser(const QString& url)
{
    // Tested before any process is started; an address with another scheme gives false and nothing
    // is logged.
    if (!hasWebBrowserScheme(url))
        return false;
    QString error;
    switch (openUrlWithXdgOpen(url, &error)) {
    case XdgOpenResult::Opened:
        return true;
    // Only a missing xdg-open leads to Qt's opener. A run that failed is logged and gives false,
    // with no second attempt.
    case XdgOpenResult::NotFound:
        return QDesktopServices::openUrl(QUrl(url));
    case XdgOpenResult::Failed:
        break;
    }
    OMX_LOG_DEFAULT << LogPrefix << error;
    return false;
}

AppInstallManager::AppInstallManager(QSharedPointer<CommonAppCoreHelper> core,
                                     QSharedPointer<AbstractAppAutorunManager> autorun, QObject* parent)
    : AppInstallManager(std::move(core), std::move(autorun), parent, Platform())
{
}

AppInstallManager::AppInstallManager(QSharedPointer<CommonAppCoreHelper> core,
                                     QSharedPointer<AbstractAppAutorunManager> autorun, QObject* parent,
                                     Platform platform)
    : QObject(parent)
    , m_core(std::move(core))
    , m_autorun(std::move(autorun))
    , m_platform(std::move(platform))
{
    // Calling an empty std::function throws std::bad_function_call, so unset callbacks get their
    // defaults here and the other methods call them without a test.
    if (!m_platform.isAdministrator)
        m_platform.isAdministrator = [] { return geteuid() == 0; };
    if (!m_platform.openUrl)
        m_platform.openUrl = openUrlInDefaultWebBrowser;
}

bool AppInstallManager::install(bool install)
{
    OMX_LOG_DEFAULT << LogPrefix << "performing installation: " << int(install);
    const QSharedPointer<AppMiscData> misc = m_core ? m_core->miscData() : nullptr;
    const bool portable = m_core && m_core->portableVersionManager() && m_core->portableVersionManager()->isPortable();
    // A portable copy skips the system changes and the web page; only the installed flag at the
    // end is written.
    if (!portable) {
        if (!install && m_core && m_core->qsettingsInSystem())
            m_core->qsettingsInSystem()->setDownloadsListState(0);

        // On install, autorun is switched on only while the installed flag is unset, so a user who
        // turned it off later keeps that choice when install runs again. On uninstall the flag
        // plays no part and autorun goes off.
        if (m_autorun && m_autorun->isSupported() && !(install && misc && misc->appInstalled())) {
            OMX_LOG_DEFAULT << LogPrefix << "enabling autorun: " << int(install);
            m_autorun->setEnabled(install);
        }

        if (!install) {
            OMX_LOG_DEFAULT << LogPrefix << "uninstalling integrations.";
            if (m_platform.removeIntegrations && m_core) {
                AppIntegrationModule integration(m_core);
                integration.initialize(true);
                integration.uninstallEverything();
                integration.initialize(false);
            }
            if (m_core && m_core->sandboxManager())
                m_core->sandboxManager()->enableGlobalLoopbackAccess(false);
        } else if (m_platform.isAdministrator()) {
            grantLoopbackIfSystemProxyIsLocal();
        }
        openPostInstallPage(install);
    }
    // Written last, because the autorun test above needs the value left by the previous run.
    if (misc)
        misc->setAppInstalled(install);
    return true;
}

void AppInstallManager::grantLoopbackIfSystemProxyIsLocal()
{
    static const QStringList localHosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                        QStringLiteral("0000:0000:0000:0000:0000:0000:0000:0001")};
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery()) {
        if (proxy.type() != QNetworkProxy::NoProxy && localHosts.contains(proxy.hostName(), Qt::CaseSensitive)) {
            if (m_core && m_core->sandboxManager())
                m_core->sandboxManager()->enableGlobalLoopbackAccess(true);
            return;
        }
    }
}

void AppInstallManager::openPostInstallPage(bool install)
{
    OMX_LOG_DEFAULT << LogPrefix << "checking if it's required to open post install URL...";
    const QSharedPointer<AppMiscData> misc = m_core ? m_core->miscData() : nullptr;
    const int pageNumber = install ? AfterInstallPage : UninstallPage;
    // The stored number is that of the last page handled. After an install it is 1, so a second
    // install stops here, while an uninstall compares 1 with 2 and goes on. Without AppMiscData
    // there is no memory and the check lets each call through.
    if (misc && misc->postInstUrlOpened() == pageNumber) {
        OMX_LOG_DEFAULT << LogPrefix << "not required to open post install URL.";
        return;
    }
    OMX_LOG_DEFAULT << LogPrefix << "required to open post install URL.";
    // Stored before the address is built, so the page counts as handled whether or not a browser
    // opens.
    if (misc)
        misc->setPostInstUrlOpened(pageNumber);
    // The pages live beside the maker's other services.
    QUrl page = AppServicesAddress::url(install ? QStringLiteral("afterinstall.html") : QStringLiteral("uninstall.htm"));
    if (!page.isValid() || page.isEmpty()) {
        OMX_LOG_DEFAULT << LogPrefix << "post install URL is empty.";
        return;
    }
    if (m_core && m_core->serverQueryHelper())
        AppServicesAddress::appendQuery(page, m_core->serverQueryHelper()->commonQuery(AppServerQueryHelper::QueryPartAll));
    const QString url = page.toString(QUrl::FullyEncoded);
    OMX_LOG_DEFAULT << LogPrefix << "opening post install URL: " << url;
    m_platform.openUrl(url);
}
