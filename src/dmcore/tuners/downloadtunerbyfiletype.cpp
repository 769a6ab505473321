/*
 * Picks a download's folder by its file type and learns from the user's corrections. tune looks in
 * m_folders, falls back to standardFolder, and records the result as this tuner's suggestion
 * through DownloadTunerFolderRules. onUserChangedSettings later compares the user's folder with
 * that record, so a folder is remembered when it replaced a suggestion made here. The map is
 * filled in the constructor and then kept in step with what is sent to the table.
 */
#include "tuners/downloadtunerbyfiletype.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingsvalues.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "tuners/downloadtunerfolderrules.h"

#include <QStandardPaths>

DownloadTunerByFileType::DownloadTunerByFileType(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                 QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                 DownloadFileTypeDetector detector,
                                                 QSharedPointer<const PortablePathsMapper> mapper)
    : m_settings(std::move(settings)), m_detector(detector), m_table(std::move(database), std::move(mapper))
{
    m_folders = m_table.loadAll();
}

QString DownloadTunerByFileType::standardFolder(int fileType)
{
    switch (fileType) {
    case 1:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case 2:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case 3:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case 4:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    default:
        return {};
    }
}

bool DownloadTunerByFileType::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                   QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    // The type must be set before this tuner runs: with UnknownFile there is nothing to look up.
    if (!DownloadTunerFolderRules::mayReplaceFolder(info, accInfo, this) || info.allFilesType == UnknownFile ||
        !DmCoreSettingsValues::boolValue(*m_settings, DmCoreSettings::DownloadPathDependsOnFileType))
        return false;
    // A type without an entry gives an empty string, which leads to the system's folder: type 1
    // with nothing remembered ends in MusicLocation.
    QString folder = m_folders.value(info.allFilesType);
    if (folder.isEmpty())
        folder = standardFolder(info.allFilesType);
    // Types outside 1 to 4 have no system folder, and Qt may fail to determine a location. The
    // download then stays untouched.
    if (folder.isEmpty())
        return false;
    DownloadTunerFolderRules::suggestFolder(info, accInfo, this, folder);
    return true;
}

void DownloadTunerByFileType::onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                                                    QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                    quint64 infoFields)
{
    Q_UNUSED(id);
    if (!DownloadTunerFolderRules::userOverrodeSuggestion(info, accInfo, this, infoFields))
        return;
    // Memory first: a failed write still serves this run.
    m_folders.insert(info.allFilesType, info.destination.path);
    m_table.write(info.allFilesType, info.destination.path);
}
