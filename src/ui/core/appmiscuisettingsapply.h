/*
 * Declares the object that links one stored setting to the total-progress display: it shares
 * ownership of both managers, acts once on construction and then on signals, so callers only need
 * to keep it alive.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>


class AppTotalDownloadsProgressInSystemUiManager;
class QtAppAbstractSettingsManager;

// Passes "ShowTotalUploadSpeedInDock" to the total-progress manager.
class AppMiscUiSettingsApply : public QObject
{
    Q_OBJECT

public:
    AppMiscUiSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                           QSharedPointer<AppTotalDownloadsProgressInSystemUiManager> progress, QObject* parent = nullptr);

private slots:
    void applySettings();

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AppTotalDownloadsProgressInSystemUiManager> m_progress;
};
