#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"

#include <QSharedPointer>

class PortablePathsMapper;
class QtAppAbstractSettingsManager;

// The last resort: the default download folder, else the system's Downloads
// folder. A folder the user picks instead becomes the new default.
class DownloadTunerByDefFolder : public AbstractDownloadPersistentInfoTuner
{
public:
    // The mapper may be null.
    DownloadTunerByDefFolder(QSharedPointer<QtAppAbstractSettingsManager> settings,
                             QSharedPointer<const PortablePathsMapper> mapper);

    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                               quint64 infoFields) override;

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<const PortablePathsMapper> m_mapper;
};
