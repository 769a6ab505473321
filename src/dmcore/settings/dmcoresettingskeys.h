#pragma once

#include <QString>
#include "dmcoresettings.h"
#include "trafficusagemode.h"

// Names of engine settings and traffic-usage modes, always taken from the
// enumerations' meta data so that no stored name is spelled twice.
class DmCoreSettingsKeys
{
public:
    DmCoreSettingsKeys() = delete;

    // The first enumerator with the value; empty for a value that is no setting.
    static QString name(int setting);
    // The value either enumerator of a setting names (exact text); -1 when none.
    static int setting(const QString& name);

    // The enumerator name of a mode; empty for a value that is no mode.
    static QString modeName(int mode);
    // The mode the text names (exact text); -1 when none.
    static int mode(const QString& name);

    // "<mode>_<setting name>"; empty when the mode or the name is.
    static QString perModeName(int mode, const QString& settingName);
    static QString perModeName(int mode, DmCoreSettings::Setting setting);
};
