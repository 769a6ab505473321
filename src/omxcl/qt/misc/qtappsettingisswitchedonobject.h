#pragma once

#include "app/qt/qtstringspairvector.h"
#include "app/qt/qttoggleswitchobject.h"

#include <QSharedPointer>
#include <QString>

class QtAppAbstractSettingsManager;

// A switch that is on while a setting holds a number other than 0; a missing
// or non-numeric text is off. It may report a change that changed nothing:
// listeners read switchedOn again.
class QtAppSettingIsSwitchedOnObject : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    QtAppSettingIsSwitchedOnObject(QSharedPointer<QtAppAbstractSettingsManager> settings, QString settingName,
                                   QObject* parent = nullptr);

    bool isSwitchedOn() const override;

private slots:
    void onAllValuesChanged(QString source);
    void onValuesChanged(QtStringsPairVector v, QString source);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QString m_settingName;
};
