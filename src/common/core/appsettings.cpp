/*
 * Looks up a setting's enumerator name through Qt's meta-enum, after a range check.
 */
#include "appsettings.h"

#include <QMetaEnum>

QString AppSettings::settingName(Setting setting)
{
    if (setting < 0 || setting >= LastSettingValuePlus1)
        return QString();
    return QString::fromLatin1(QMetaEnum::fromType<Setting>().valueToKey(setting));
}
