/*
 * Answers whether an operation on a download may be offered, from the info looked up by id on each
 * call. Both answers are no when the id has no info or its lock reason is not empty.
 */
#include "trackers/abstractuidownloadslogics.h"

#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"

#include <utility>

AbstractUiDownloadsLogics::AbstractUiDownloadsLogics(QSharedPointer<AbstractUiDownloadsInfos> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
}

AbstractUiDownloadsLogics::~AbstractUiDownloadsLogics() = default;

bool AbstractUiDownloadsLogics::isLoAllowed(qlonglong downloadId) const
{
    const AbstractUiDownloadInfo* info = m_infos->info(downloadId);
    return info && info->lockReason().isEmpty();
}

bool AbstractUiDownloadsLogics::isFilesLoAllowed(qlonglong downloadId) const
{
    const AbstractUiDownloadInfo* info = m_infos->info(downloadId);
    if (!info || !info->lockReason().isEmpty() || info->mergingFiles())
        return false;
    // A stopped download passes whatever its resume support is; a running one is refused only when
    // that support is reported absent.
    return !info->running() || info->resumeSupport() != AbstractDownloadsUi::DownloadResumeSupportAbsent;
}
