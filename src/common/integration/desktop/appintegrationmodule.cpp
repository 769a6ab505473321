/*
 * Creates and drops the three desktop integration objects in the module's own thread and hands
 * them out as shared pointers. The slots re-post themselves when called from elsewhere; initialize
 * then runs createObjects or releaseObjects. The getters may be called from another thread, so the
 * member pointers are read and replaced under the mutex, while building and destruction happen
 * outside it.
 */
#include "appintegrationmodule.h"

#include <QMetaType>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appassociationsmanager.h"
#include "appdataaccesshelper.h"
#include "appfeaturesmanager.h"
#include "appintegrationsmanager.h"
#include "appsettingsmanager.h"
#include "appwebbrowsersintegration.h"
#include "commonappcorehelper.h"
#include "knownwebbrowsers.h"
#include "portableversionmanager.h"
#include "qtapplogstream.h"

AppIntegrationModule::AppIntegrationModule(QSharedPointer<CommonAppCoreHelper> core, QObject* parent)
    : QtAbstractModule(parent), m_core(std::move(core))
{
}

AppIntegrationModule::~AppIntegrationModule() = default;

QSharedPointer<AppWebBrowsersIntegration> AppIntegrationModule::webBrowsersIntegration() const
{
    // The copy is made under the lock and keeps the object alive for the caller even if
    // releaseObjects runs right after.
    QMutexLocker lock(&m_mutex);
    return m_webBrowsersIntegration;
}

QSharedPointer<AppAssociationsManager> AppIntegrationModule::associationsManager() const
{
    QMutexLocker lock(&m_mutex);
    return m_associationsManager;
}

QSharedPointer<AppIntegrationsManager> AppIntegrationModule::integrationsManager() const
{
    QMutexLocker lock(&m_mutex);
    return m_integrationsManager;
}

bool AppIntegrationModule::canHostReadKeyState()
{
    // A Wayland session with XWayland sets both variables, so DISPLAY alone does not prove an X11
    // desktop.
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void AppIntegrationModule::initialize(bool init)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppIntegrationModule]: initialize(" << int(init) << ") started";
    if (init)
        createObjects();
    else
        releaseObjects();
    OMX_LOG_DEFAULT << "[AppIntegrationModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppIntegrationModule::uninstallEverything()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "uninstallEverything", Qt::QueuedConnection);
        return;
    }
    // The getter gives null when the module is not initialized; that part is then skipped.
    if (const auto browsers = webBrowsersIntegration())
        browsers->install(false);
    if (const auto integrations = integrationsManager())
        integrations->enableIntegration(QStringLiteral("APPBTSETDEFTRCLIENT"), false);
}

void AppIntegrationModule::createObjects()
{
    // AppWebBrowsersIntegration queues calls with an argument of this type, which Qt must know to
    // copy it; a repeated initialize finds it registered.
    if (!QMetaType::fromName("KnownWebBrowsers::Browser").isValid())
        qRegisterMetaType<KnownWebBrowsers::Browser>("KnownWebBrowsers::Browser");

    auto browsers = makeTrackedQObject<AppWebBrowsersIntegration>(m_core);
    if (const auto features = m_core->featuresManager()) {
        features->addFeature(AppFeatures::BrowsersIntegration);
        // The host reads the key from the X display; Wayland gives it none.
        if (canHostReadKeyState())
            features->addFeature(AppFeatures::DontInterceptDownloadsIfKeyIsPressed);
    }
    const auto portable = m_core->portableVersionManager();
    auto associations = makeTrackedQObject<AppAssociationsManager>(portable && portable->isPortable());
    // Either source may be missing: AppIntegrationsManager accepts null settings and then treats
    // auto-check as off.
    QSharedPointer<QtAppAbstractSettingsManager> settings = m_core->settingsManager();
    if (!settings && m_core->dataAccessHelper())
        settings = m_core->dataAccessHelper()->settingsManager();
    // Needs the finished associations, as its constructor connects to them and may switch them.
    auto integrations =
        makeTrackedQObject<AppIntegrationsManager>(settings, associations, portable && portable->isPortable());

    // Locked only now, so the getters do not wait for constructors that read or write files.
    QMutexLocker lock(&m_mutex);
    m_webBrowsersIntegration = browsers;
    m_associationsManager = associations;
    m_integrationsManager = integrations;
}

void AppIntegrationModule::releaseObjects()
{
    QSharedPointer<AppWebBrowsersIntegration> browsers;
    QSharedPointer<AppAssociationsManager> associations;
    QSharedPointer<AppIntegrationsManager> integrations;
    {
        // Swapping leaves null members at once; the destructors, which may write files in a
        // portable copy, run after the lock is gone.
        QMutexLocker lock(&m_mutex);
        browsers.swap(m_webBrowsersIntegration);
        associations.swap(m_associationsManager);
        integrations.swap(m_integrationsManager);
    }
    // The reverse order of creation; a holder elsewhere keeps its object.
    integrations.reset();
    associations.reset();
    browsers.reset();
}
