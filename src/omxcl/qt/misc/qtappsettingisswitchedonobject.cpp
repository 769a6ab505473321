/*
 * Presents one setting as a switch without caching it: isSwitchedOn() asks the manager each time,
 * and three of the manager's signals are narrowed down to switchedOnChanged().
 */
#include "qt/misc/qtappsettingisswitchedonobject.h"

#include "app/qt/qtappabstractsettingsmanager.h"

QtAppSettingIsSwitchedOnObject::QtAppSettingIsSwitchedOnObject(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                               QString settingName, QObject* parent)
    : QtToggleSwitchObject(parent), m_settings(std::move(settings)), m_settingName(std::move(settingName))
{
    // Each connection has this object as its receiver and ends with it; the shared pointer keeps
    // the manager alive until then.
    auto* s = m_settings.data();
    connect(s, &QtAppAbstractSettingsManager::allValuesChanged, this, &QtAppSettingIsSwitchedOnObject::onAllValuesChanged);
    connect(s, &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
            &QtAppSettingIsSwitchedOnObject::onAllValuesChanged);
    connect(s, &QtAppAbstractSettingsManager::valuesChanged, this, &QtAppSettingIsSwitchedOnObject::onValuesChanged);
}

bool QtAppSettingIsSwitchedOnObject::isSwitchedOn() const
{
    // The texts "2" and "-1" are on, "0" and an empty one are off.
    return m_settings->value(m_settingName).toLongLong() != 0;
}

void QtAppSettingIsSwitchedOnObject::onAllValuesChanged(QString)
{
    emit switchedOnChanged();
}

void QtAppSettingIsSwitchedOnObject::onValuesChanged(QtStringsPairVector v, QString)
{
    // One signal per batch is enough, since listeners read the state anew, so the search stops at
    // the first match.
    for (const auto& pair : std::as_const(v)) {
        if (pair.first == m_settingName) {
            emit switchedOnChanged();
            return;
        }
    }
}
