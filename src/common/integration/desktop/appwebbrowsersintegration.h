#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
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
    // The browsers with a manifest of their own; Chrome's serves the rest of
    // the Chromium family too, which reads it from the same folders.
    static QList<KnownWebBrowsers::Browser> manifestBrowsers();
    // Whether the user lets the browser start the host; safe from any thread.
    bool isManifestEnabled(KnownWebBrowsers::Browser browser) const;

signals:
    void installFinished(bool install, AbstractError error);
    // After enableManifest: the browser's files as they are now.
    void manifestSwitched(KnownWebBrowsers::Browser browser, bool enabled, AbstractError error);

public slots:
    // Writes what differs for each enabled browser (true) and removes the
    // files of the others, or removes every manifest (false).
    void install(bool doInstall);
    void installExtension(KnownWebBrowsers::Browser browser);
    // Remembers the user's choice in settings.ini, so that later starts keep
    // it, and writes or removes that browser's manifests.
    void enableManifest(KnownWebBrowsers::Browser browser, bool enable);

private:
    BrowserhostInstallContext installContext() const;
    bool ensureInstalled(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context);
    bool remove(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context);

    QSharedPointer<CommonAppCoreHelper> m_core;
    mutable QMutex m_offMutex;
    QSet<int> m_off;
};
