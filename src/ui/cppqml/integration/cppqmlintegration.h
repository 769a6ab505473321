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

signals:
    void changed();

private:
    QSharedPointer<AppIntegrationModule> m_module;
    CppQmlAppAssociations* m_associations;
};
