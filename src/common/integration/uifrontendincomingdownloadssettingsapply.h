/*
 * Declares the link between a settings manager and the downloads processor. It shares ownership of
 * both, so neither can go away while a change signal is being handled.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtstringspairvector.h"

class QtAppAbstractSettingsManager;
class UiFrontendIncomingDownloadsProcessor;

// Keeps the processor's silent mode equal to the setting
// "SilentModeForNewDownloads" (a decimal number; not 0 is on).
class UiFrontendIncomingDownloadsSettingsApply : public QObject
{
    Q_OBJECT
public:
    UiFrontendIncomingDownloadsSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                             QSharedPointer<UiFrontendIncomingDownloadsProcessor> processor,
                                             QObject* parent = nullptr);

    static QString settingName();

public slots:
    // Does nothing when either pointer is null. It can be called repeatedly, as it sets the mode
    // from the current value.
    void applySettings();

private slots:
    void onSettingsAllValuesChanged(QString source);
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<UiFrontendIncomingDownloadsProcessor> m_processor;
};
