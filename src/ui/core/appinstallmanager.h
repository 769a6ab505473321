#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>

class AbstractAppAutorunManager;
class CommonAppCoreHelper;

// Opens an http, https or ftp address in the user's browser through
// xdg-open, the address as its one argument, or through Qt's desktop
// services where xdg-open is missing. False when nothing opened it.
bool openUrlInDefaultWebBrowser(const QString& url);

// The tasks of "--install" and "--uninstall": autorun, the browser
// integrations, the sandbox's loopback access and the maker's page, once.
class AppInstallManager : public QObject
{
    Q_OBJECT

public:
    struct Platform
    {
        std::function<bool()> isAdministrator;          // default: euid 0
        std::function<bool(const QString&)> openUrl;     // default: openUrlInDefaultWebBrowser
        bool removeIntegrations = true;                  // the integration module's uninstallEverything
    };

    AppInstallManager(QSharedPointer<CommonAppCoreHelper> core, QSharedPointer<AbstractAppAutorunManager> autorun,
                      QObject* parent = nullptr);
    AppInstallManager(QSharedPointer<CommonAppCoreHelper> core, QSharedPointer<AbstractAppAutorunManager> autorun,
                      QObject* parent, Platform platform);

    // Always true: a task that cannot be done is skipped.
    bool install(bool install);

private:
    void grantLoopbackIfSystemProxyIsLocal();
    void openPostInstallPage(bool install);

    QSharedPointer<CommonAppCoreHelper> m_core;
    QSharedPointer<AbstractAppAutorunManager> m_autorun;
    Platform m_platform;
};
