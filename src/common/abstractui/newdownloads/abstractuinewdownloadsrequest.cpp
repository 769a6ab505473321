/*
 * Wraps a copy of one new-downloads job so that QML can read its downloads and change their
 * selection and module. The records are held by shared pointer, so the creator set during
 * construction shows in the passed job too, while later edits stay in this object's copy. Those
 * edits are picked up again through job().
 */
#include "abstractuinewdownloadsrequest.h"

#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

AbstractUiNewDownloadsRequest::AbstractUiNewDownloadsRequest(const AbstractNewDownloadsRequestJob& job, QObject* parent)
    : QObject(parent), m_job(job)
{
    for (const QSharedPointer<AbstractDownloadPersistentInfo>& record : std::as_const(m_job.request.downloads)) {
        if (record && record->createdBy == 0)
            record->createdBy = 1;
    }
}

AbstractUiNewDownloadsRequest::~AbstractUiNewDownloadsRequest() = default;

AbstractDownloadsUi::DownloadType AbstractUiNewDownloadsRequest::preferredDownloadType() const
{
    return AbstractDownloadsUi::DownloadType(m_job.request.preferredDownloadType);
}

bool AbstractUiNewDownloadsRequest::isValidIndex(int index) const
{
    // A null record fails here as well, so callers may dereference the record without a check of
    // their own.
    return index >= 0 && index < downloadCount() && m_job.request.downloads.at(index);
}

AbstractUiDownloadInfo* AbstractUiNewDownloadsRequest::downloadInfo(int index) const
{
    if (!isValidIndex(index))
        return nullptr;
    AbstractDownloadsInfosKeeper::InfoRef ref;
    ref.infoPtr = m_job.request.downloads.at(index);
    ref.readOnly = true;
    auto manager = makeTrackedQObject<AbstractDownloadPersistentInfoManager>(
        ref, QSharedPointer<AbstractDownloadInfoChanger>(), qint64(-1));
    return new AbstractUiDownloadInfo(manager, nullptr, nullptr, nullptr);
}

bool AbstractUiNewDownloadsRequest::isDownloadSelected(int index) const
{
    // Checks the size of the bit array rather than the number of records, since testBit needs an
    // index inside the array. With 3 records and 1 bit, index 2 gives false.
    return index >= 0 && index < m_job.request.selectedDownloads.size() && m_job.request.selectedDownloads.testBit(index);
}

void AbstractUiNewDownloadsRequest::setDownloadSelected(int index, bool selected)
{
    if (!isValidIndex(index))
        return;
    // A job from outside may carry fewer bits than records.
    if (m_job.request.selectedDownloads.size() < downloadCount())
        m_job.request.selectedDownloads.resize(downloadCount());
    // Bits added by the resize start cleared: with 3 records and 1 bit, selecting index 2 leaves
    // index 1 unselected.
    m_job.request.selectedDownloads.setBit(index, selected);
}

void AbstractUiNewDownloadsRequest::setDownloadModuleUid(int index, QString uid)
{
    if (!isValidIndex(index))
        return;
    // Copies of the job taken before, and information objects shown, keep
    // the record they had.
    auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create(*m_job.request.downloads.at(index));
    record->moduleUid = uid;
    m_job.request.downloads[index] = record;
}
