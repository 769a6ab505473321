#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"

#include <QSharedPointer>

class DownloadFolderMacros;
class PortablePathsMapper;
class QtAppAbstractSettingsManager;

// While the user has fixed one folder for every download, new downloads get
// it, its macros expanded for each download. It remembers nothing.
class DownloadTunerByFixedDefFolder : public AbstractDownloadPersistentInfoTuner
{
public:
    // The mapper may be null.
    DownloadTunerByFixedDefFolder(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                  QSharedPointer<const PortablePathsMapper> mapper,
                                  QSharedPointer<const DownloadFolderMacros> macros);

    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<const PortablePathsMapper> m_mapper;
    QSharedPointer<const DownloadFolderMacros> m_macros;
};
