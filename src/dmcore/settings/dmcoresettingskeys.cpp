/*
 * Converts between enumerator values and their names through QMetaEnum, in both directions. Names
 * are looked up by one linear, case-sensitive search shared by settings and modes; a failed lookup
 * gives -1 for a value and an empty string for a name.
 */
#include "dmcoresettingskeys.h"

#include <QMetaEnum>

namespace {

// QMetaEnum::keyToValue would also take "Scope::Name" forms; stored names are bare.
int dmCoreKeysValueOfName(const QMetaEnum& e, const QString& name)
{
    const QByteArray key = name.toUtf8();
    for (int i = 0; i < e.keyCount(); ++i) {
        if (key == e.key(i))
            return e.value(i);
    }
    return -1;
}

} // namespace

QString DmCoreSettingsKeys::name(int setting)
{
    // The bound excludes LastSettingValuePlus1, which has a key of its own and would otherwise
    // come back as a name.
    if (setting < 0 || setting >= DmCoreSettings::LastSettingValuePlus1)
        return QString();
    return QString::fromLatin1(QMetaEnum::fromType<DmCoreSettings::Setting>().valueToKey(setting));
}

int DmCoreSettingsKeys::setting(const QString& name)
{
    const int value = dmCoreKeysValueOfName(QMetaEnum::fromType<DmCoreSettings::Setting>(), name);
    return value == DmCoreSettings::LastSettingValuePlus1 ? -1 : value;
}

QString DmCoreSettingsKeys::modeName(int mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<TrafficUsageMode::Mode>().valueToKey(mode));
}

int DmCoreSettingsKeys::mode(const QString& name)
{
    return dmCoreKeysValueOfName(QMetaEnum::fromType<TrafficUsageMode::Mode>(), name);
}

QString DmCoreSettingsKeys::perModeName(int mode, const QString& settingName)
{
    const QString prefix = modeName(mode);
    if (prefix.isEmpty() || settingName.isEmpty())
        return QString();
    // Mode 1 with MaxUploadSpeed gives Low_MaxUploadSpeed.
    return prefix + QLatin1Char('_') + settingName;
}

QString DmCoreSettingsKeys::perModeName(int mode, DmCoreSettings::Setting setting)
{
    return perModeName(mode, name(setting));
}
