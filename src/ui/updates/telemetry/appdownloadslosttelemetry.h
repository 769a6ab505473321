#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AppQSettingsInSystem;
class QtAppTelemetryModule;

// Reports once per loss that the downloads list an earlier run had is gone,
// and again at every start until the server has answered the report. The
// list's state is kept in the user's system settings, which outlive an erased
// data folder. Lives in the thread of the keeper's signals.
class AppDownloadsLostTelemetry : public QObject
{
    Q_OBJECT
public:
    // A portable run watches nothing.
    AppDownloadsLostTelemetry(QtAppTelemetryModule* telemetry, QSharedPointer<AppQSettingsInSystem> settings,
                              bool portable, QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                              QObject* parent = nullptr);
    ~AppDownloadsLostTelemetry() override;

public slots:
    void updateDownloadsListState();
    void onLostDownloads();

private:
    QtAppTelemetryModule* m_telemetry;
    QSharedPointer<AppQSettingsInSystem> m_settings;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_keeper;
    int m_lastState = 0;
    QMetaObject::Connection m_answerConnection;
};
