#pragma once

#include <QMutex>
#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppAssociationsManager;
class AppIntegrationsManager;
class AppWebBrowsersIntegration;
class CommonAppCoreHelper;

// The module "AppIntegration": the browsers' manifests and lookups, the
// associations and the integrations list, made in the module's thread (the
// "Misc tasks thread") while it is initialized.
class AppIntegrationModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppIntegrationModule(QSharedPointer<CommonAppCoreHelper> core, QObject* parent = nullptr);
    ~AppIntegrationModule() override;

    // Empty while the module is not initialized.
    QSharedPointer<AppWebBrowsersIntegration> webBrowsersIntegration() const;
    QSharedPointer<AppAssociationsManager> associationsManager() const;
    QSharedPointer<AppIntegrationsManager> integrationsManager() const;

    // Whether the browser host can read a held key here: an X11 desktop.
    static bool canHostReadKeyState();

public slots:
    void initialize(bool init) override;
    // Removes the browsers' manifests and takes back magnet links and
    // .torrent files; the "vlt" protocol stays.
    void uninstallEverything();

private:
    void createObjects();
    void releaseObjects();

    QSharedPointer<CommonAppCoreHelper> m_core;
    mutable QMutex m_mutex;
    QSharedPointer<AppWebBrowsersIntegration> m_webBrowsersIntegration;
    QSharedPointer<AppAssociationsManager> m_associationsManager;
    QSharedPointer<AppIntegrationsManager> m_integrationsManager;
};
