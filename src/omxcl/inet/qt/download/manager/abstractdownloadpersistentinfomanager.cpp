/*
 * Binds a download's id to its record and changer and reports changes as infoChanged(). With a
 * keeper, its batched change signal is filtered by id, and the changer's signal is forwarded too
 * if there is one; a stand-alone record has only the changer's.
 */
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"

AbstractDownloadPersistentInfoManager::AbstractDownloadPersistentInfoManager(
    AbstractDownloadsInfosKeeper::InfoRef ref, QSharedPointer<AbstractDownloadInfoChanger> changer, qint64 id,
    QObject* parent)
    : QObject(parent), m_id(id), m_ref(std::move(ref)), m_changer(std::move(changer))
{
    connectChanger();
}

AbstractDownloadPersistentInfoManager::AbstractDownloadPersistentInfoManager(
    qint64 id, QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger, QObject* parent)
    : QObject(parent), m_id(id), m_keeper(std::move(keeper)), m_infosChanger(std::move(infosChanger))
{
    // With id -1, no keeper or an unknown id the object stays inert: empty reference, null
    // changer, no signals. Callers have to check infoRef() first.
    if (m_id == -1 || !m_keeper)
        return;
    m_ref = m_keeper->infoRef(m_id, true);
    if (m_ref.isNull())
        return;
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadPersistentInfoManager::onInfosChanged);
    if (m_infosChanger) {
        m_changer = m_infosChanger->downloadInfoChanger(m_id);
        connectChanger();
    }
}

AbstractDownloadPersistentInfoManager::~AbstractDownloadPersistentInfoManager() = default;

void AbstractDownloadPersistentInfoManager::connectChanger()
{
    // Without a changer, a stand-alone record never emits infoChanged().
    if (m_changer)
        connect(m_changer.data(), &AbstractDownloadInfoChanger::infoChanged, this,
                &AbstractDownloadPersistentInfoManager::infoChanged);
}

void AbstractDownloadPersistentInfoManager::onInfosChanged(QList<qint64> ids)
{
    if (ids.contains(m_id))
        emit infoChanged();
}
