/*
 * Declares the access QML has to the application's settings: values travel as strings and are
 * addressed by enumerator, while the storage stays in the settings manager.
 */
#pragma once

#include "appsettings.h"

#include <QObject>
#include <QSharedPointer>

class QtAppAbstractSettingsManager;

// App.settings.app: the application's settings by enumeration value.
class CppQmlAppSettings : public QObject
{
    Q_OBJECT
public:
    CppQmlAppSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    // Its types for QML, which the shell's files import; before any engine loads them.
    static void registerQmlTypes();

    Q_INVOKABLE QString value(AppSettings::Setting s) const;
    Q_INVOKABLE void setValue(AppSettings::Setting s, const QString& value);
    // Stores all the fields and turns manual mode on. Empty arguments are passed on as well, so
    // the caller gives every field, not just the changed ones.
    Q_INVOKABLE void setManualProxy(const QString& httpHost, const QString& httpPort, const QString& httpUser,
                                    const QString& httpPwd, const QString& httpsHost, const QString& httpsPort,
                                    const QString& httpsUser, const QString& httpsPwd, const QString& ftpHost,
                                    const QString& ftpPort, const QString& ftpUser, const QString& ftpPwd,
                                    const QString& socks5Host, const QString& socks5Port, const QString& socks5User,
                                    const QString& socks5Pwd);

private:
    // May be null: reads then give an empty string and writes do nothing.
    const QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
