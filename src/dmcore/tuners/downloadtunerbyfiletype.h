#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "qt/db/downloads/pathbyfiletypesqltable.h"
#include "tuners/downloadfiletypedetector.h"

#include <QSharedPointer>

class AbstractSqlDatabaseManager;
class PortablePathsMapper;
class QtAppAbstractSettingsManager;

// The folder rule by file type: the folder the user last chose for the
// download's type, else the system's folder for music, videos, pictures or
// documents. The table is read once; lookups use memory only.
class DownloadTunerByFileType : public AbstractDownloadPersistentInfoTuner
{
public:
    // The mapper may be null.
    DownloadTunerByFileType(QSharedPointer<AbstractSqlDatabaseManager> database,
                            QSharedPointer<QtAppAbstractSettingsManager> settings, DownloadFileTypeDetector detector,
                            QSharedPointer<const PortablePathsMapper> mapper);

    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                               quint64 infoFields) override;

    // The system's folder for a type; empty for types without one.
    static QString standardFolder(int fileType);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    // Classification happens earlier in the chain; kept for the engine's wiring.
    DownloadFileTypeDetector m_detector;
    PathByFileTypeSqlTable m_table;
    PathByFileTypeSqlTable::Paths m_folders;
};
