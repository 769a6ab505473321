#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"

// Gives a download that starts building its default flags and order.
class DownloadPreBuildTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;

    // When on, new downloads ask for the system's default user agent; turning
    // it off clears the request of no download.
    void setUseSystemDefaultUserAgent(bool use) { m_useSystemDefaultUserAgent = use; }
    bool useSystemDefaultUserAgent() const { return m_useSystemDefaultUserAgent; }

private:
    bool m_useSystemDefaultUserAgent = true;
};
