#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtappabstractsettingsmanager.h"

class AbstractDownloadsAutomaticVirusChecker;
class AbstractDownloadsVirusChecker;
class ExternalAppLauncherForFinishedDownloads;
class QtAbstractAntivirusManager;
class QtKnownAntivirusesManager;
class QtUserCustomAntivirusManager;

// Applies the settings of the antivirus check and of the program run on
// finished downloads, at construction, on a reset and on each change of
// their keys. Lives in the disk tasks' thread.
class DmCoreMiscDiskTasksSettingsApply : public QObject
{
    Q_OBJECT
public:
    DmCoreMiscDiskTasksSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                     QSharedPointer<QtKnownAntivirusesManager> knownAntiviruses,
                                     QSharedPointer<AbstractDownloadsVirusChecker> virusChecker,
                                     QSharedPointer<AbstractDownloadsAutomaticVirusChecker> automaticVirusChecker,
                                     QSharedPointer<ExternalAppLauncherForFinishedDownloads> externalAppLauncher,
                                     QObject* parent = nullptr);
    ~DmCoreMiscDiskTasksSettingsApply() override;

    // The scanner the settings choose; null for none.
    QSharedPointer<QtAbstractAntivirusManager> antivirus() const { return m_antivirus; }
    // Whether finished downloads are to be scanned by themselves.
    bool isAutomaticCheckEnabled() const { return m_automaticCheck; }

private slots:
    void applySettings();
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    void applyAntivirusSettings();
    void applyExternalAppSettings();

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<QtKnownAntivirusesManager> m_knownAntiviruses;
    QSharedPointer<AbstractDownloadsVirusChecker> m_virusChecker;
    QSharedPointer<AbstractDownloadsAutomaticVirusChecker> m_automaticVirusChecker;
    QSharedPointer<ExternalAppLauncherForFinishedDownloads> m_externalAppLauncher;
    QSharedPointer<QtUserCustomAntivirusManager> m_customAntivirus;
    QSharedPointer<QtAbstractAntivirusManager> m_antivirus;
    bool m_automaticCheck = false;
};
