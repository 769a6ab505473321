/*
 * Declares an object that forwards changes of chosen settings to telemetry and needs no calls
 * after its construction.
 */
#pragma once

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include "app/qt/qtstringspairvector.h"

class QtAppAbstractSettingsManager;
class QtAppTelemetryModule;

// Reports every change of the settings it watches, "name=value", whoever made it.
class AppSettingsTelemetry : public QObject
{
    Q_OBJECT
public:
    AppSettingsTelemetry(QtAppTelemetryModule* telemetry, QSharedPointer<QtAppAbstractSettingsManager> settings,
                         QObject* parent = nullptr);

public slots:
    void onSettingsChanged(QtStringsPairVector v, QString source);

private:
    // Not owned; the module must outlive this object.
    QtAppTelemetryModule* m_telemetry;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSet<QString> m_reported;
    // Decides only the sender's boolean argument; a name must also be in m_reported to be sent.
    QSet<QString> m_healthReports;
};
