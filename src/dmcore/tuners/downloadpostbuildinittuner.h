#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"

// A built download always goes to a folder; the later tuners choose which.
class DownloadPostBuildInitTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
};
