#pragma once

#include "knownwebbrowsers.h"

#include <QObject>
#include <QSharedPointer>

class AppIntegrationModule;
class CppQmlAppAssociations;

// Browser integration and the system integrations for QML (App.integration).
class CppQmlIntegration : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* associations READ associations CONSTANT)
public:
    explicit CppQmlIntegration(QSharedPointer<AppIntegrationModule> module, QObject* parent = nullptr);

    QObject* associations() const;

    Q_INVOKABLE void installBrowserExtension(KnownWebBrowsers::Browser browser);
    Q_INVOKABLE void enableIntegration(const QString& id, bool enable);
    Q_INVOKABLE void enableIntegrationAutoCheck(const QString& id, bool enable);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE bool isBrowserInstalled(KnownWebBrowsers::Browser browser) const;
    Q_INVOKABLE bool isIntegrationSupported(const QString& id) const;
    Q_INVOKABLE bool isIntegrationEnabled(const QString& id) const;
    Q_INVOKABLE bool isIntegrationAutoCheckEnabled(const QString& id) const;
    // Only browsers with a Linux program are supported here.
    Q_INVOKABLE bool isBrowserSupported(int browser) const;
    // The browsers with a native-messaging manifest of their own, in the
    // order the page lists them; the rest of the Chromium family reads Chrome's.
    Q_INVOKABLE QList<int> browserHostBrowsers() const;
    // Whether the browser may start the host, which hands its downloads over.
    Q_INVOKABLE bool isBrowserHostEnabled(int browser) const;
    Q_INVOKABLE void enableBrowserHost(int browser, bool enable);

signals:
    void changed();
    // The manifests of a browser were written or removed.
    void browserHostsChanged();

private:
    QSharedPointer<AppIntegrationModule> m_module;
    CppQmlAppAssociations* m_associations;
};
