/*
 * Gives QML the download engine's settings by enumeration value: DmCoreSettingsKeys turns the
 * value into a name, and the shared helpers read or write that name in the settings manager.
 */
#include "settings/cppqmldmcoresettings.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "settings/cppqmlsettingvalue.h"
#include "settings/dmcoresettingskeys.h"

#include <QQmlEngine>

CppQmlDmCoreSettings::CppQmlDmCoreSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
    registerQmlTypes();
}

void CppQmlDmCoreSettings::registerQmlTypes()
{
    qmlRegisterUncreatableMetaObject(DmCoreSettings::staticMetaObject, "org.veltrane.vlt.dmcoresettings", 1, 0,
                                     "DmCoreSettings", QStringLiteral("Error: only enums"));
    qRegisterMetaType<DmCoreSettings::Setting>();
}

QString CppQmlDmCoreSettings::value(DmCoreSettings::Setting s) const
{
    return cppQmlSettingValue(m_settings, DmCoreSettingsKeys::name(s));
}

void CppQmlDmCoreSettings::setValue(DmCoreSettings::Setting s, const QString& value)
{
    // The number goes along only for the log line that the helper writes when the value has no
    // name.
    cppQmlSetSettingValue(m_settings, DmCoreSettingsKeys::name(s), value, "CppQmlDmCoreSettings", int(s));
}
