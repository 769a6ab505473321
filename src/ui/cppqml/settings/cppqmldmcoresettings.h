#pragma once

#include "settings/dmcoresettings.h"

#include <QObject>
#include <QSharedPointer>

class QtAppAbstractSettingsManager;

// App.settings.dmcore: the download engine's settings by enumeration value.
class CppQmlDmCoreSettings : public QObject
{
    Q_OBJECT
public:
    CppQmlDmCoreSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    // Its types for QML, which the shell's files import; before any engine loads them.
    static void registerQmlTypes();

    Q_INVOKABLE QString value(DmCoreSettings::Setting s) const;
    Q_INVOKABLE void setValue(DmCoreSettings::Setting s, const QString& value);

private:
    const QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
