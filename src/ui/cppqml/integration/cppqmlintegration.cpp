/*
 * Forwards calls from QML to two services of the integration module: the integrations manager,
 * addressed by string ids, and the web browsers integration, addressed by browser. Each call
 * fetches its service anew and accepts a null module or service, in which case actions do nothing
 * and questions answer false. Changes travel the other way, as signals of the services relayed by
 * this object.
 */
#include "cppqmlintegration.h"

#include "app/qt/qtqobjectstracker.h"
#include "appintegrationmodule.h"
#include "appintegrationsmanager.h"
#include "appwebbrowsersintegration.h"
#include "cppqmlappassociations.h"
#include "registercppqmlintegrationtypes.h"

// The child is given m_module, not the parameter, which has been moved from by then. This relies
// on m_module being declared before m_associations, as members are initialised in the order of
// declaration.
CppQmlIntegration::CppQmlIntegration(QSharedPointer<AppIntegrationModule> module, QObject* parent)
    : QObject(parent), m_module(std::move(module)), m_associations(trackQObject(new CppQmlAppAssociations(m_module, this)))
{
    registerKnownWebBrowsersForQml();
    if (const auto manager = m_module ? m_module->integrationsManager() : nullptr)
        connect(manager.data(), &AppIntegrationsManager::changed, this, &CppQmlIntegration::changed);
    // Like the connection above, it is made only if the service exists now; one that appears later
    // would serve calls without its signal being relayed.
    if (const auto browsers = m_module ? m_module->webBrowsersIntegration() : nullptr)
        connect(browsers.data(), &AppWebBrowsersIntegration::manifestSwitched, this,
                &CppQmlIntegration::browserHostsChanged);
}

// The conversion to QObject* needs the full class, which the header only declares.
QObject* CppQmlIntegration::associations() const
{
    return m_associations;
}

void CppQmlIntegration::installBrowserExtension(KnownWebBrowsers::Browser browser)
{
    if (const auto integration = m_module ? m_module->webBrowsersIntegration() : nullptr)
        integration->installExtension(browser);
}

void CppQmlIntegration::enableIntegration(const QString& id, bool enable)
{
    if (const auto manager = m_module ? m_module->integrationsManager() : nullptr)
        manager->enableIntegration(id, enable);
}

void CppQmlIntegration::enableIntegrationAutoCheck(const QString& id, bool enable)
{
    if (const auto manager = m_module ? m_module->integrationsManager() : nullptr)
        manager->enableIntegrationAutoCheck(id, enable);
}

void CppQmlIntegration::refresh()
{
    if (const auto manager = m_module ? m_module->integrationsManager() : nullptr)
        manager->refresh();
}

bool CppQmlIntegration::isBrowserInstalled(KnownWebBrowsers::Browser browser) const
{
    const auto integration = m_module ? m_module->webBrowsersIntegration() : nullptr;
    return integration && integration->isBrowserInstalled(browser);
}

// False can also mean that there is no manager, here and in the two questions below.
bool CppQmlIntegration::isIntegrationSupported(const QString& id) const
{
    const auto manager = m_module ? m_module->integrationsManager() : nullptr;
    return manager && manager->isIntegrationSupported(id);
}

bool CppQmlIntegration::isIntegrationEnabled(const QString& id) const
{
    const auto manager = m_module ? m_module->integrationsManager() : nullptr;
    return manager && manager->isIntegrationEnabled(id);
}

bool CppQmlIntegration::isIntegrationAutoCheckEnabled(const QString& id) const
{
    const auto manager = m_module ? m_module->integrationsManager() : nullptr;
    return manager && manager->isIntegrationAutoCheckEnabled(id);
}

// Looks only for a program name, so it needs no module and does not tell whether the browser is
// installed.
bool CppQmlIntegration::isBrowserSupported(int browser) const
{
    return !KnownWebBrowsers::browserExeName(browser).isEmpty();
}

QList<int> CppQmlIntegration::browserHostBrowsers() const
{
    QList<int> browsers;
    // The enum values become plain ints, the type that the browser host methods below take back.
    for (const KnownWebBrowsers::Browser browser : AppWebBrowsersIntegration::manifestBrowsers())
        browsers.append(int(browser));
    return browsers;
}

// The int is cast without a range check; browserHostBrowsers() supplies values that belong to the
// enum.
bool CppQmlIntegration::isBrowserHostEnabled(int browser) const
{
    const auto integration = m_module ? m_module->webBrowsersIntegration() : nullptr;
    return integration && integration->isManifestEnabled(KnownWebBrowsers::Browser(browser));
}

// Emits nothing itself. QML learns of the switch through browserHostsChanged(), when the service
// reports it.
void CppQmlIntegration::enableBrowserHost(int browser, bool enable)
{
    if (const auto integration = m_module ? m_module->webBrowsersIntegration() : nullptr)
        integration->enableManifest(KnownWebBrowsers::Browser(browser), enable);
}
