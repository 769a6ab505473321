#pragma once

#include <QSharedPointer>

#include "app/qt/qtcloneableobject.h"

class QtAppAbstractSettingsManager;

// The application as every downloads module sees it: the settings they may
// read, by property name from any thread.
class DownloadsModulesApp : public QtCloneableObject
{
    Q_OBJECT
    Q_PROPERTY(bool pluginsAllowWbCookies READ pluginsAllowWbCookies NOTIFY pluginsAllowWbCookiesChanged)
public:
    explicit DownloadsModulesApp(QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    ~DownloadsModulesApp() override;

    QtCloneableObject* clone() const override;

    bool pluginsAllowWbCookies() const;

signals:
    void settingsChanged();
    void pluginsAllowWbCookiesChanged();

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
