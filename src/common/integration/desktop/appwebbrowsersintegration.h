#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "knownwebbrowsers.h"

class CommonAppCoreHelper;
struct BrowserhostInstallContext;

// The browsers' side of the integration: the native-messaging manifests that
// let Chrome, Firefox and Brave start `browserhost`, whether a browser is
// installed, and the extension's store page opened in a browser. Lives in
// the "Misc tasks thread"; its slots re-post themselves there.
class AppWebBrowsersIntegration : public QObject
{
    Q_OBJECT
public:
    explicit AppWebBrowsersIntegration(QSharedPointer<CommonAppCoreHelper> core, QObject* parent = nullptr);

    // Safe from any thread: it keeps no state.
    bool isBrowserInstalled(KnownWebBrowsers::Browser browser) const;
    // The extension's store page for the browser; empty when it has none.
    static QString extensionPage(KnownWebBrowsers::Browser browser);

signals:
    void installFinished(bool install, AbstractError error);

public slots:
    // Writes what differs (true) or removes every manifest (false).
    void install(bool doInstall);
    void installExtension(KnownWebBrowsers::Browser browser);

private:
    BrowserhostInstallContext installContext() const;
    bool ensureInstalled(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context);
    bool remove(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context);

    QSharedPointer<CommonAppCoreHelper> m_core;
};
