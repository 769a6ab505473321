#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"

#include <memory>
#include <vector>

// Several tuners run as one, in the order they were added; owns them.
class AbstractDownloadPersistentInfoComplexTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    AbstractDownloadPersistentInfoComplexTuner() = default;

    void addTuner(AbstractDownloadPersistentInfoTuner* tuner);
    int tunersCount() const { return int(m_tuners.size()); }

    // Every tuner runs, also after one has changed the record.
    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                               quint64 infoFields) override;

private:
    std::vector<std::unique_ptr<AbstractDownloadPersistentInfoTuner>> m_tuners;
};
