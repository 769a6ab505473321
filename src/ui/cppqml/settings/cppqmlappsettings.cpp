/*
 * Lets QML read and write the application's settings by enumeration value: each value is turned
 * into its setting name and passed to the settings manager. Single reads and writes go through
 * shared helpers, which cover a missing manager and a value without a name. The manual proxy
 * fields are written together with the proxy mode in one call.
 */
#include "settings/cppqmlappsettings.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "settings/cppqmlsettingvalue.h"

#include <QQmlEngine>

CppQmlAppSettings::CppQmlAppSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
    registerQmlTypes();
}

void CppQmlAppSettings::registerQmlTypes()
{
    // Gives QML the enumerators only; creating an object of this type there fails with the text
    // below.
    qmlRegisterUncreatableMetaObject(AppSettings::staticMetaObject, "org.veltrane.vlt.appsettings", 1, 0,
                                     "AppSettings", QStringLiteral("Error: only enums"));
    // Argument types of the invokables; registering twice is harmless.
    qRegisterMetaType<AppSettings::Setting>();
    qRegisterMetaType<AppSettings::NetworkProxyModeValue>();
}

QString CppQmlAppSettings::value(AppSettings::Setting s) const
{
    return cppQmlSettingValue(m_settings, AppSettings::settingName(s));
}

void CppQmlAppSettings::setValue(AppSettings::Setting s, const QString& value)
{
    cppQmlSetSettingValue(m_settings, AppSettings::settingName(s), value, "CppQmlAppSettings", int(s));
}

void CppQmlAppSettings::setManualProxy(const QString& httpHost, const QString& httpPort, const QString& httpUser,
                                       const QString& httpPwd, const QString& httpsHost, const QString& httpsPort,
                                       const QString& httpsUser, const QString& httpsPwd, const QString& ftpHost,
                                       const QString& ftpPort, const QString& ftpUser, const QString& ftpPwd,
                                       const QString& socks5Host, const QString& socks5Port,
                                       const QString& socks5User, const QString& socks5Pwd)
{
    if (!m_settings)
        return;
    // The order must match the enumerators from Http_ProxyHost on, since the loop pairs them by
    // offset: i = 5 stores httpsPort under the setting Http_ProxyHost + 5.
    const QString values[] = {httpHost,  httpPort,  httpUser,  httpPwd,  httpsHost,  httpsPort,  httpsUser,  httpsPwd,
                              ftpHost,   ftpPort,   ftpUser,   ftpPwd,   socks5Host, socks5Port, socks5User, socks5Pwd};
    QtStringsPairVector v;
    v.push_back({AppSettings::settingName(AppSettings::NetworkProxyMode),
                 QString::number(AppSettings::ManualProxy)});
    // 16 is the length of the array above, four fields for each of four proxies; change both
    // together.
    for (int i = 0; i < 16; ++i)
        v.push_back({AppSettings::settingName(AppSettings::Setting(AppSettings::Http_ProxyHost + i)), values[i]});
    // One call, so that the proxy change arrives as one batch.
    m_settings->setValues(v, QString());
}
