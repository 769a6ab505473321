/*
 * Fills one result object for mp3 and one for mp4 from a keeper that may not have the download's
 * record at hand. update() either copies an available record into both objects or queries the
 * keeper and returns. The keeper's later signal for the same id then runs update() again. Both
 * result objects are children made once in the constructor, so their pointers stay the same while
 * their contents change.
 */
#include "downloads/abstractuidownloadinfo3.h"

#include "download/abstractuidownloadinfo3convertresult.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

AbstractUiDownloadInfo3::AbstractUiDownloadInfo3(qint64 id, QSharedPointer<AbstractDownloadsInfos3Keeper> keeper,
                                                 QObject* parent)
    : QObject(parent), m_id(id), m_keeper(std::move(keeper)), m_mp3(new AbstractUiDownloadInfo3ConvertResult(this)),
      m_mp4(new AbstractUiDownloadInfo3ConvertResult(this))
{
    if (!m_keeper)
        return;
    // The record that comes with the signal is ignored: update() reads it back from the keeper, so
    // both signals share one path.
    connect(m_keeper.data(), &AbstractDownloadsInfos3Keeper::info, this,
            [this](qint64 id, const AbstractDownloadPersistentInfo3&) { updateIfRequired(id); });
    connect(m_keeper.data(), &AbstractDownloadsInfos3Keeper::updated, this, &AbstractUiDownloadInfo3::updateIfRequired);
    update();
}

AbstractUiDownloadInfo3::~AbstractUiDownloadInfo3() = default;

QObject* AbstractUiDownloadInfo3::mp3() const
{
    return m_mp3;
}

QObject* AbstractUiDownloadInfo3::mp4() const
{
    return m_mp4;
}

void AbstractUiDownloadInfo3::update()
{
    if (!m_keeper)
        return;
    // Until the queried record arrives, both result objects keep what they last held.
    if (!m_keeper->isInfoAvailable(m_id)) {
        m_keeper->query(m_id);
        return;
    }
    const AbstractDownloadPersistentInfo3 info = m_keeper->availableInfo(m_id);
    m_mp3->update(info.mp3);
    m_mp4->update(info.mp4);
}

void AbstractUiDownloadInfo3::updateIfRequired(qint64 id)
{
    // The keeper's signals may concern other downloads, so the id is compared first.
    if (id == m_id)
        update();
}
