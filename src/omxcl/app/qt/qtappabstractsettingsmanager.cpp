/*
 * Registers the pair vector under its name, unless already known, and sends single values through
 * the batch call setValues.
 */
#include "qtappabstractsettingsmanager.h"

#include <QMetaType>

QtAppAbstractSettingsManager::QtAppAbstractSettingsManager(QObject* parent) : QObject(parent)
{
    if (!QMetaType::fromName("QtStringsPairVector").isValid())
        qRegisterMetaType<QtStringsPairVector>("QtStringsPairVector");
}

void QtAppAbstractSettingsManager::setValue(const QString& name, const QString& value)
{
    setValues({{name, value}}, QString());
}
