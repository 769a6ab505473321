#include "vlt5settings.h"

#include <QMetaEnum>

Settings::Setting Settings::fromName(const QByteArray& name)
{
    // A key with a NUL byte would otherwise match the setting named by its first part.
    if (name.contains('\0'))
        return Unknown;
    bool ok = false;
    const int value = QMetaEnum::fromType<Setting>().keyToValue(name.constData(), &ok);
    return ok ? Setting(value) : Unknown;
}

QByteArray Settings::name(int setting)
{
    return QByteArray(QMetaEnum::fromType<Setting>().valueToKey(setting));
}
