/*
 * Fills an empty destination folder with a suggestion from the settings or the system, and saves
 * the user's own choice as the new default when it replaces that suggestion. Both directions go
 * through DownloadTunerFolderRules and the same settings key.
 */
#include "tuners/downloadtunerbydeffolder.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "qt/misc/portablepathsmapper.h"
#include "tuners/downloadtunerfolderrules.h"

#include <QStandardPaths>

DownloadTunerByDefFolder::DownloadTunerByDefFolder(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                   QSharedPointer<const PortablePathsMapper> mapper)
    : m_settings(std::move(settings)), m_mapper(std::move(mapper))
{
}

bool DownloadTunerByDefFolder::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                    QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    // A folder that is already set, for instance by an earlier tuner, is left alone.
    if (!DownloadTunerFolderRules::hasEmptyFolder(info))
        return false;
    QString folder = DmCoreSettingsValues::folderValue(*m_settings, DmCoreSettings::DefaultDownloadPath, m_mapper.data());
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no folder from either source, info stays untouched and no change is reported.
    if (folder.isEmpty())
        return false;
    DownloadTunerFolderRules::suggestFolder(info, accInfo, this, folder);
    return true;
}

void DownloadTunerByDefFolder::onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                                                     QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                     quint64 infoFields)
{
    Q_UNUSED(id);
    if (!DownloadTunerFolderRules::userOverrodeSuggestion(info, accInfo, this, infoFields))
        return;
    // Written with the same mapper that tune reads with, so the stored form and the reading of it
    // must stay in step.
    m_settings->setValues({{DmCoreSettingsKeys::name(DmCoreSettings::DefaultDownloadPath),
                            DmCoreSettingsValues::fromFolder(info.destination.path, m_mapper.data())}},
                          QString());
}
