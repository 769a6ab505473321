/*
 * Adds default flags to a download and fills in its order, comparing both with their earlier
 * values to report a change. With the user agent option on, flags of 0 become 0x20C, while 0x20
 * becomes 0x228 because the auto-start bit is withheld.
 */
#include "tuners/downloadprebuildtuner.h"

namespace {
constexpr quint64 kPreBuildAutoStartFlag = 0x4;
constexpr quint64 kPreBuildNewDownloadFlag = 0x8;
constexpr quint64 kPreBuildKeepStoppedFlag = 0x20;
constexpr quint64 kPreBuildSystemUserAgentFlag = 0x200;
} // namespace

bool DownloadPreBuildTuner::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                 QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(accInfo);
    const quint64 flagsBefore = info.flags;
    const qint64 orderBefore = info.order;
    // A download kept stopped is not made to start on its own.
    if (!(info.flags & (kPreBuildAutoStartFlag | kPreBuildKeepStoppedFlag)))
        info.flags |= kPreBuildAutoStartFlag;
    info.flags |= kPreBuildNewDownloadFlag;
    // An order of -1 means none was given, so the id serves as the order.
    if (info.order == -1)
        info.order = id;
    if (m_useSystemDefaultUserAgent)
        info.flags |= kPreBuildSystemUserAgentFlag;
    return info.flags != flagsBefore || info.order != orderBefore;
}
