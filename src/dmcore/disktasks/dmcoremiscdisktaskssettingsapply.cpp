/*
 * Carries the antivirus and external program settings into the virus checker, the automatic
 * checker and the launcher. The constructor connects to the settings and applies everything once;
 * later changes arrive as batches of key and value pairs, which are sorted into two groups. A
 * touched group is applied again from all its stored settings, not from the changed pair, so the
 * order of the pairs does not matter. The last choice of scanner stays in m_antivirus and
 * m_automaticCheck for the getters.
 */
#include "disktasks/dmcoremiscdisktaskssettingsapply.h"

#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "inet/qt/download/services/abstractdownloadsautomaticviruschecker.h"
#include "inet/qt/download/services/abstractdownloadsviruschecker.h"
#include "inet/qt/download/services/externalapplauncherforfinisheddownloads.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"
#include "qt/misc/antivirus/qtusercustomantivirusmanager.h"

using S = DmCoreSettings::Setting;

DmCoreMiscDiskTasksSettingsApply::DmCoreMiscDiskTasksSettingsApply(
    QSharedPointer<QtAppAbstractSettingsManager> settings, QSharedPointer<QtKnownAntivirusesManager> knownAntiviruses,
    QSharedPointer<AbstractDownloadsVirusChecker> virusChecker,
    QSharedPointer<AbstractDownloadsAutomaticVirusChecker> automaticVirusChecker,
    QSharedPointer<ExternalAppLauncherForFinishedDownloads> externalAppLauncher, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_knownAntiviruses(std::move(knownAntiviruses)),
      m_virusChecker(std::move(virusChecker)),
      m_automaticVirusChecker(std::move(automaticVirusChecker)),
      m_externalAppLauncher(std::move(externalAppLauncher)),
      m_customAntivirus(QSharedPointer<QtUserCustomAntivirusManager>::create())
{
    // Without settings nothing is connected or applied: antivirus() stays null and the automatic
    // check off. The apply methods dereference m_settings untested and rely on this return.
    if (!m_settings)
        return;
    // Connected before the first applySettings(), so that a change made in between by another
    // thread is not missed.
    connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
            &DmCoreMiscDiskTasksSettingsApply::onSettingsValuesChanged);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
            &DmCoreMiscDiskTasksSettingsApply::applySettings);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
            &DmCoreMiscDiskTasksSettingsApply::applySettings);
    applySettings();
}

DmCoreMiscDiskTasksSettingsApply::~DmCoreMiscDiskTasksSettingsApply() = default;

void DmCoreMiscDiskTasksSettingsApply::applySettings()
{
    applyAntivirusSettings();
    applyExternalAppSettings();
}

void DmCoreMiscDiskTasksSettingsApply::onSettingsValuesChanged(QtStringsPairVector v, QString)
{
    // Collected over the whole batch: three antivirus keys in one batch lead to one call of
    // applyAntivirusSettings(), not three.
    bool antivirus = false;
    bool externalApp = false;
    for (const auto& pair : std::as_const(v)) {
        const int setting = DmCoreSettingsKeys::setting(pair.first);
        // A range test, so it depends on the order of the enum: a setting declared between the two
        // ends belongs to the group, and moving an end changes what is picked up.
        antivirus = antivirus || (setting >= S::AntivirusUid && setting <= S::AutoLaunchAntivirusForFinishedDownloads);
        externalApp = externalApp
                      || (setting >= S::LaunchExternalAppOnDownloadCompletion
                          && setting <= S::LaunchExternalAppOnDownloadCompletion_AppArgsTemplate);
    }
    if (antivirus)
        applyAntivirusSettings();
    if (externalApp)
        applyExternalAppSettings();
}

void DmCoreMiscDiskTasksSettingsApply::applyAntivirusSettings()
{
    const auto& s = *m_settings;
    const QString path = DmCoreSettingsValues::text(s, S::AntivirusPath);
    const QString args = DmCoreSettingsValues::text(s, S::AntivirusArgs);
    // The custom scanner is filled even when a known one is chosen. It is the same object for the
    // life of this one, so whoever holds it sees the new path and arguments.
    m_customAntivirus->setExecutablePath(path);
    m_customAntivirus->setArgumentsTemplate(args);
    const QString uid = DmCoreSettingsValues::text(s, S::AntivirusUid);
    // Without a uid the custom scanner counts only if both texts are there: a path with empty
    // arguments gives null. With a uid there is no falling back to the custom scanner.
    if (uid.isEmpty())
        m_antivirus = !path.isEmpty() && !args.isEmpty() ? m_customAntivirus : nullptr;
    else
        m_antivirus = m_knownAntiviruses ? m_knownAntiviruses->antivirus(uid) : nullptr;
    // The stored switch alone is not enough: a value of 1 with no scanner chosen gives false.
    m_automaticCheck = m_antivirus && DmCoreSettingsValues::intValue(s, S::AutoLaunchAntivirusForFinishedDownloads) != 0;
    // The scanner is handed over first, so that the automatic check, once enabled, finds it in
    // place.
    if (m_virusChecker)
        m_virusChecker->setAntivirus(m_antivirus);
    if (m_automaticVirusChecker)
        m_automaticVirusChecker->setEnabled(m_automaticCheck);
}

void DmCoreMiscDiskTasksSettingsApply::applyExternalAppSettings()
{
    if (!m_externalAppLauncher)
        return;
    const auto& s = *m_settings;
    const bool on = DmCoreSettingsValues::intValue(s, S::LaunchExternalAppOnDownloadCompletion) != 0;
    // While off, the launcher keeps its earlier program and is merely disabled. Path and arguments
    // are read again when the setting is turned on, so edits made meanwhile are not lost, and they
    // are set before enabling.
    if (on) {
        m_externalAppLauncher->setApp(DmCoreSettingsValues::text(s, S::LaunchExternalAppOnDownloadCompletion_AppPath),
                                      DmCoreSettingsValues::text(s, S::LaunchExternalAppOnDownloadCompletion_AppArgsTemplate));
    }
    m_externalAppLauncher->setEnabled(on);
}
