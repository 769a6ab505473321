/*
 * Keeps an index, readable in both directions, between parents flagged as a single download and
 * their children. It is filled by one pass over all records, which runs beside the caller, and
 * then kept up by the keeper's signals for changed and removed records. The pass writes the same
 * two maps as the slots, so every reader and slot first waits for it to end.
 */
#include "treatdownloadwithchildrenassingledownload_helper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

using SingleDownloadHelper = TreatDownloadWithChildrenAsSingleDownload_Helper;

SingleDownloadHelper::TreatDownloadWithChildrenAsSingleDownload_Helper(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    auto* keeper = m_infos.data();
    connect(keeper, &AbstractDownloadsInfosKeeper::reseted, this, &SingleDownloadHelper::reset);
    connect(keeper, &AbstractDownloadsInfosKeeper::added, this, &SingleDownloadHelper::onChanged);
    connect(keeper, &AbstractDownloadsInfosKeeper::changed, this, &SingleDownloadHelper::onChanged);
    connect(keeper, &AbstractDownloadsInfosKeeper::removed, this, &SingleDownloadHelper::onRemoved);
    // The signals are connected before this first fill; an empty keeper needs no pass.
    if (!m_infos->isEmpty())
        reset();
}

SingleDownloadHelper::~TreatDownloadWithChildrenAsSingleDownload_Helper() = default;

qint64 SingleDownloadHelper::value(qint64 childId) const
{
    m_resetPass.wait();
    return m_parentByChild.value(childId, -1);
}

QList<qint64> SingleDownloadHelper::childrenIds(qint64 parentId) const
{
    m_resetPass.wait();
    return m_childrenByParent.value(parentId);
}

// A child that names its own parent is no child of it: the relation must
// never lead from an id back to itself.
void SingleDownloadHelper::setChildren(qint64 parentId, const QList<qint64>& children)
{
    // Old links go first, or a child missing from the new list would still point to this parent.
    dropParent(parentId);
    QList<qint64> kept;
    kept.reserve(children.size());
    for (qint64 child : children) {
        if (child == parentId)
            continue;
        kept.append(child);
        // A child listed by two parents belongs to the one processed last.
        m_parentByChild.insert(child, parentId);
    }
    m_childrenByParent.insert(parentId, kept);
}

void SingleDownloadHelper::dropParent(qint64 parentId)
{
    const QList<qint64> children = m_childrenByParent.take(parentId);
    for (qint64 child : children) {
        // Another parent may have claimed the child since. If 10 and then 20 list child 5, it
        // points to 20, and dropping 10 must leave that alone.
        if (m_parentByChild.value(child, -1) == parentId)
            m_parentByChild.remove(child);
    }
}

void SingleDownloadHelper::reset()
{
    const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
    // Under the keeper's read lock, taken before start() returns: the records
    // as they are now, and the changes after them wait for the pass.
    m_resetPass.start([infos] { return infos->readLock(); },
                      [this, infos] {
                          // Cleared inside the pass, so the maps are emptied and refilled by one
                          // thread while the others wait.
                          m_childrenByParent.clear();
                          m_parentByChild.clear();
                          infos->forEachInfoNoLock([this](qint64 id, const auto& info, const auto&) {
                              if (info->flags & SingleDownloadFlag)
                                  setChildren(id, info->rarelySet->childrenDownloadsIds);
                          });
                      });
}

void SingleDownloadHelper::onChanged(QList<qint64> ids)
{
    m_resetPass.wait();
    // Held over the whole loop, because infoRefNoLock takes no lock itself.
    const auto lock = m_infos->readLock();
    for (qint64 id : ids) {
        const auto ref = m_infos->infoRefNoLock(id);
        if (ref.isNull())
            continue;
        if (!(ref.info()->flags & SingleDownloadFlag)) {
            dropParent(id);
            continue;
        }
        QList<qint64> children = ref.info()->rarelySet->childrenDownloadsIds;
        // setChildren leaves the parent's own id out, so the comparison must too. A record 7
        // listing 7 and 8 is stored as 8 alone and would otherwise be rebuilt on every change.
        children.removeAll(id);
        const auto stored = m_childrenByParent.constFind(id);
        if (stored == m_childrenByParent.cend() || *stored != children)
            setChildren(id, children);
    }
}

void SingleDownloadHelper::onRemoved(QList<qint64> ids)
{
    m_resetPass.wait();
    for (qint64 id : ids)
        dropParent(id);
}
