/*
 * Reads or writes one setting by name for the facades, checking the name and the manager before it
 * touches the store.
 */
#include "settings/cppqmlsettingvalue.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "qtapplogstream.h"

QString cppQmlSettingValue(const QSharedPointer<QtAppAbstractSettingsManager>& settings, const QString& name)
{
    if (name.isEmpty() || !settings)
        return QString();
    return settings->value(name);
}

void cppQmlSetSettingValue(const QSharedPointer<QtAppAbstractSettingsManager>& settings, const QString& name,
                           const QString& value, const char* facadeName, int setting)
{
    // Checked before the manager, so a value without a name is logged even when there is no
    // manager; a missing manager alone is passed over without a log line.
    if (name.isEmpty()) {
        OMX_LOG_DEFAULT << "[" << facadeName << "]: no setting has the value " << setting << "; nothing stored";
        return;
    }
    if (settings)
        settings->setValues({{name, value}}, QString());
}
