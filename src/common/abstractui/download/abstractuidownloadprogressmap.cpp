/*
 * Turns the done bytes of a download, or of one of its files, into a row of on and off cells. The
 * constructor subscribes to the keeper, or to the manager if there is no keeper, and then runs
 * update. Each update collects records under a read lock, adds up their size, walks their files
 * and emits only after the lock is released. A sorted copy of the child ids lets onInfosChanged
 * ignore unrelated downloads.
 */
#include "download/abstractuidownloadprogressmap.h"

#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

#include <algorithm>
#include <cmath>

namespace {

using Info = AbstractDownloadPersistentInfo;

// Lays the sections of walked files end to end and turns on the cells their
// done bytes cover. Done counts outside 0..size (from a damaged record or a
// server) are clamped so the position never runs backwards.
class ProgressMapFiller
{
public:
    // Both numbers must be above zero: the constructor raises the map size to at least 1, and
    // update builds a filler only for a positive total. A total of 1000 over 10 cells gives a
    // width of 100.
    ProgressMapFiller(int mapSize, qint64 total) : m_cells(mapSize, false), m_cellWidth(double(total) / mapSize) {}

    void walk(const AbstractDownloadFileInfo& file)
    {
        if (file.sections.isEmpty()) {
            // Without sections nothing counts as done, but the file still takes up its length so
            // that later files keep their place.
            if (file.size > 0)
                m_position += double(file.size);
            return;
        }
        for (const AbstractDownloadFileSection& section : file.sections) {
            const qint64 size = std::max<qint64>(section.size, 0);
            const qint64 done = std::clamp<qint64>(section.done, 0, size);
            if (done != 0) {
                // With a width of 100, done bytes from 250 to 450 turn on cells 2 and 3. The first
                // cell is lit even if partly covered, the end cell is not, so a run from 210 to
                // 290 lights nothing.
                turnOn(cellAt(m_position), cellAt(m_position + double(done)));
                m_position += double(done);
            }
            if (done != size)
                m_position += double(size - done);
        }
    }

    const QList<bool>& cells() const { return m_cells; }

private:
    // The small addition keeps a quotient such as 2.9999999999 from being cut down to 2.
    qint64 cellAt(double position) const { return qint64(std::trunc(position / m_cellWidth + 1e-8)); }

    void turnOn(qint64 first, qint64 end)
    {
        const qint64 last = std::min<qint64>(end, m_cells.size());
        for (qint64 i = std::max<qint64>(first, 0); i < last; ++i)
            m_cells[i] = true;
    }

    QList<bool> m_cells;
    double m_cellWidth;
    double m_position = 0;
};

bool isWalkedFile(const Info& record, const AbstractDownloadFileInfo& file)
{
    // Such a file does not move the position, so the next one starts in its place.
    if (file.priority == 0)
        return false;
    // With this flag a partly done file adds neither cells nor length.
    if (record.flags & Info::FlagPerFileCompletion)
        return file.isCreated() && file.doneBytes() == file.size;
    return true;
}

} // namespace

AbstractUiDownloadProgressMap::AbstractUiDownloadProgressMap(
    QSharedPointer<AbstractDownloadPersistentInfoManager> manager, int fileIndex, int mapSize, QObject* parent)
    : QObject(parent), m_manager(std::move(manager)), m_fileIndex(fileIndex), m_mapSize(std::max(mapSize, 1))
{
    // The map stays empty and nothing is connected, so onInfosChanged can use m_manager without a
    // test.
    if (!m_manager)
        return;
    if (const auto keeper = m_manager->keeper()) {
        takeChildIds();
        connect(keeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
                &AbstractUiDownloadProgressMap::onInfosChanged);
    } else {
        connect(m_manager.data(), &AbstractDownloadPersistentInfoManager::infoChanged, this,
                &AbstractUiDownloadProgressMap::update);
    }
    // Nobody can be connected yet, so the creator reads this first map directly.
    update();
}

AbstractUiDownloadProgressMap::~AbstractUiDownloadProgressMap() = default;

void AbstractUiDownloadProgressMap::takeChildIds()
{
    const auto& ref = m_manager->infoRef();
    const auto lock = ref.readLocker();
    m_childIds = ref.isNull() ? QList<qint64>() : ref.info()->rarelySet->childrenDownloadsIds;
    // The binary search in onInfosChanged needs sorted ids.
    std::sort(m_childIds.begin(), m_childIds.end());
}

void AbstractUiDownloadProgressMap::update()
{
    if (!m_manager)
        return;
    QList<bool> cells;
    {
        const auto keeper = m_manager->keeper();
        const auto& ref = m_manager->infoRef();
        QtReadLock lock;
        QList<const Info*> records;
        if (keeper) {
            // One lock covers the download and its children, since the collected pointers are used
            // until the block ends.
            lock = keeper->readLock();
            const auto own = keeper->infoRefNoLock(m_manager->id());
            // Leaves the previous map in place.
            if (own.isNull())
                return;
            records.append(own.info());
            // The download's own record stays first in the list, which the single file case relies
            // on.
            if (m_fileIndex == -1 && (own.info()->flags & Info::FlagChildrenAreInternalParts)) {
                for (qint64 childId : own.info()->rarelySet->childrenDownloadsIds) {
                    const auto child = keeper->infoRefNoLock(childId);
                    if (!child.isNull())
                        records.append(child.info());
                }
            }
        } else {
            lock = ref.readLocker();
            if (ref.isNull())
                return;
            records.append(ref.info());
        }

        qint64 total = 0;
        if (m_fileIndex == -1) {
            for (const Info* record : std::as_const(records)) {
                if (record->files.isEmpty())
                    continue;
                const qint64 size = record->totalSize(m_selectedFilesOnly, true, true);
                // One unknown size makes positions meaningless, so the whole map becomes empty.
                if (size < 0) {
                    total = -1;
                    break;
                }
                total += size;
            }
        } else if (m_fileIndex >= 0 && m_fileIndex < records.first()->files.size()) {
            total = records.first()->files[m_fileIndex].size;
        }

        if (total > 0) {
            ProgressMapFiller filler(m_mapSize, total);
            if (m_fileIndex == -1) {
                for (const Info* record : std::as_const(records)) {
                    for (const AbstractDownloadFileInfo& file : record->files) {
                        if (isWalkedFile(*record, file))
                            filler.walk(file);
                    }
                }
            } else {
                filler.walk(records.first()->files[m_fileIndex]);
            }
            cells = filler.cells();
        }
    }
    // The lock is gone by now, so slots of mapChanged may read or change records.
    if (cells == m_map)
        return;
    m_map = cells;
    emit mapChanged();
}

void AbstractUiDownloadProgressMap::onInfosChanged(QList<qint64> ids)
{
    bool relevant = false;
    for (qint64 id : std::as_const(ids)) {
        if (id == m_manager->id()) {
            // The list of children may have changed with the record, so it is taken again before
            // later ids are matched against it.
            takeChildIds();
            update();
            return;
        }
        // The loop goes on after a match because the download's own id may still follow. A batch
        // causes one update at most.
        if (std::binary_search(m_childIds.cbegin(), m_childIds.cend(), id))
            relevant = true;
    }
    if (relevant)
        update();
}
