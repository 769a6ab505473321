// The check boxes, the current download and the move commands of the
// downloads list model.
#include "models/abstractuidownloadsmodel.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "trackers/abstractuidownloadslogics.h"

#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Milliseconds between the first request and the recomputing of the move flags, so that a burst of
// check box clicks costs one pass.
constexpr int s_modelCanMoveRefreshDelayMs = 50;

} // namespace

// Among unfinished rows this is the exact opposite of canStopRow(): a row is startable only when
// it neither runs nor is allowed to start by itself. A finished row is neither startable nor
// stoppable.
bool AbstractUiDownloadsModel::canStartRow(const Row& row) const
{
    return !row.boolValue(Row::FinishedRole) && !row.boolValue(Row::RunningRole) &&
           !row.boolValue(Row::AutoStartAllowedRole);
}

// A row that is not running but may start by itself counts as stoppable, since there is still
// something to call off.
bool AbstractUiDownloadsModel::canStopRow(const Row& row) const
{
    return !row.boolValue(Row::FinishedRole) &&
           (row.boolValue(Row::RunningRole) || row.boolValue(Row::AutoStartAllowedRole));
}

// Compares every row with the first one and leaves at the first difference, so only a uniform list
// is read to its end. An empty list is Unchecked. The signal goes out only when the state really
// changes.
void AbstractUiDownloadsModel::refreshAllCheckState()
{
    Qt::CheckState state = Qt::Unchecked;
    const int n = rowCount();
    // Every checked row's id is in the set: with none there, no row is
    // checked, and no row needs reading.
    if (n > 0 && !m_checkedIdsSet.isEmpty()) {
        const bool first = rowAt(0).checked(m_checkEpoch);
        state = first ? Qt::Checked : Qt::Unchecked;
        for (int r = 1; r < n; ++r) {
            if (rowAt(r).checked(m_checkEpoch) != first) {
                state = Qt::PartiallyChecked;
                break;
            }
        }
    }
    if (state != m_allCheckState) {
        m_allCheckState = state;
        emit allCheckStateChanged();
    }
}

// Requests made while one is pending are dropped. The pending flag is cleared by
// refreshCanMoveSelectedDownloadsUpDown(), so a request made after that run starts a new timer.
void AbstractUiDownloadsModel::scheduleCanMoveRefresh()
{
    if (m_canMoveRefreshPending)
        return;
    m_canMoveRefreshPending = true;
    QTimer::singleShot(s_modelCanMoveRefreshDelayMs, this, &AbstractUiDownloadsModel::refreshCanMoveSelectedDownloadsUpDown);
}

// Rebuilds the list of checked ids and the two start and stop flags in one pass over the rows. It
// trusts m_allCheckState to skip the pass when nothing is checked, so refreshAllCheckState() has
// to run before it.
void AbstractUiDownloadsModel::updateCheckedIds()
{
    QVariantList ids;
    bool toStart = false;
    bool toStop = false;
    if (m_allCheckState != Qt::Unchecked) {
        for (int r = 0; r < rowCount(); ++r) {
            const Row& row = rowAt(r);
            if (!row.checked(m_checkEpoch))
                continue;
            ids.append(QVariant::fromValue(row.id()));
            toStart = toStart || canStartRow(row);
            toStop = toStop || canStopRow(row);
        }
    }
    // The ids are in row order, so the same downloads in another order count as a change too.
    const bool idsChanged = ids != m_checkedIdsList;
    if (idsChanged)
        m_checkedIdsList = ids;
    const bool startChanged = toStart != m_hasCheckedDownloadsToStart;
    const bool stopChanged = toStop != m_hasCheckedDownloadsToStop;
    // All three values are stored before the first signal, so a handler that reads any of them
    // finds a matching set.
    m_hasCheckedDownloadsToStart = toStart;
    m_hasCheckedDownloadsToStop = toStop;
    if (idsChanged)
        emit checkedIdsChanged();
    if (startChanged)
        emit hasCheckedDownloadsToStartChanged();
    if (stopChanged)
        emit hasCheckedDownloadsToStopChanged();
}

// Keeps the row's box and m_checkedIdsSet in step; refreshAllCheckState() relies on the set being
// empty only when no row is checked. It tells no one: the caller follows with checkedTail() once
// its rows are done.
void AbstractUiDownloadsModel::updateCheckedOf(int row, bool value)
{
    Row& r = rowAt(row);
    r.setChecked(value, m_checkEpoch);
    if (value)
        m_checkedIdsSet.insert(r.id());
    else
        m_checkedIdsSet.remove(r.id());
}

// Closes a change of boxes with one notification for first to last, both included and both valid
// rows. It must come after the updateCheckedOf() calls, because the overall state is read back
// from the rows.
void AbstractUiDownloadsModel::checkedTail(int first, int last)
{
    emit dataChanged(index(first), index(last), {Row::CheckedRole});
    refreshAllCheckState();
    scheduleCanMoveRefresh();
}

bool AbstractUiDownloadsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this ||
        index.row() >= rowCount() || role != Row::CheckedRole)
        return false;
    Row& row = rowAt(index.row());
    // A box never set in this epoch reads as an empty QVariant, which differs from false, so
    // unchecking such a row is still stored and told once.
    if (row.value(role, m_checkEpoch) == value)
        return true;
    // Stored as a bool: the check box has no other values.
    updateCheckedOf(index.row(), value.toBool());
    checkedTail(index.row(), index.row());
    return true;
}

// An id that is not listed is ignored, and so is a box that already has the value; neither sends a
// signal.
void AbstractUiDownloadsModel::setChecked(qlonglong id, bool value)
{
    if (rowCount() == 0)
        return;
    const int r = indexById(id);
    if (r < 0 || rowAt(r).checked(m_checkEpoch) == value)
        return;
    updateCheckedOf(r, value);
    checkedTail(r, r);
}

// The ends may come in either order and may lie outside the list. With 5 rows, from 7 and to 2
// give rows 2 to 4; a range wholly outside the list gives an empty loop and no signal.
void AbstractUiDownloadsModel::setCheckedRange(int from, int to, bool value)
{
    const int n = rowCount();
    if (n == 0)
        return;
    // No row lies below 0: a range starting there starts at the first row.
    const int begin = std::max(0, std::min(from, to));
    const int end = std::min(n - 1, std::max(from, to));
    int first = -1;
    int last = -1;
    // Only rows whose box differs are written. The one notification spans the first to the last of
    // them, so unchanged rows in between are covered as well.
    for (int r = begin; r <= end; ++r) {
        if (rowAt(r).checked(m_checkEpoch) == value)
            continue;
        updateCheckedOf(r, value);
        if (first < 0)
            first = r;
        last = r;
    }
    if (first >= 0)
        checkedTail(first, last);
}

// Does the work of updateCheckedOf() and checkedTail() for the whole list at once: the outcome is
// known beforehand, so neither the state nor the id list has to be worked out from the rows again.
void AbstractUiDownloadsModel::checkAll(bool check)
{
    const int n = rowCount();
    if (n == 0 || m_allCheckState == (check ? Qt::Checked : Qt::Unchecked))
        return;
    QVariantList ids;
    if (check) {
        m_checkedIdsSet.reserve(n);
        ids.reserve(n);
    } else {
        // Clearing the set once replaces a removal for each row in the loop below.
        m_checkedIdsSet.clear();
    }
    for (int r = 0; r < n; ++r) {
        Row& row = rowAt(r);
        row.setChecked(check, m_checkEpoch);
        if (check) {
            m_checkedIdsSet.insert(row.id());
            ids.append(QVariant::fromValue(row.id()));
        }
    }
    emit dataChanged(index(0), index(n - 1), {Row::CheckedRole});
    m_checkedIdsList = ids;
    m_allCheckState = check ? Qt::Checked : Qt::Unchecked;
    emit checkedIdsChanged();
    emit allCheckStateChanged();
    scheduleCanMoveRefresh();
}

// The flags are alternatives: a row matches when any one of them fits. Rows that do not match keep
// their box unless uncheckOthers is set, and then they are unchecked whatever check says. No flags
// at all leaves every box alone.
void AbstractUiDownloadsModel::checkSome(int filterFlags, bool check, bool uncheckOthers)
{
    const int n = rowCount();
    if (filterFlags == 0 || n == 0)
        return;
    for (int r = 0; r < n; ++r) {
        const Row& row = rowAt(r);
        const bool finished = row.boolValue(Row::FinishedRole);
        const bool running = row.boolValue(Row::RunningRole);
        const bool matches = ((filterFlags & AbstractDownloadsUi::FilterRunning) && running) ||
                             ((filterFlags & AbstractDownloadsUi::FilterFinished) && finished) ||
                             ((filterFlags & AbstractDownloadsUi::FilterNonFinished) && !finished) ||
                             ((filterFlags & AbstractDownloadsUi::FilterDownloading) &&
                              row.boolValue(Row::DownloadingRole)) ||
                             ((filterFlags & AbstractDownloadsUi::FilterUploading) && row.boolValue(Row::UploadingRole)) ||
                             ((filterFlags & AbstractDownloadsUi::FilterStopped) && !finished && !running);
        if (matches)
            updateCheckedOf(r, check);
        else if (uncheckOthers)
            updateCheckedOf(r, false);
    }
    // Which boxes really changed is not tracked here, so the whole list is announced.
    checkedTail(0, n - 1);
}

bool AbstractUiDownloadsModel::isChecked(qlonglong id) const
{
    const int r = indexById(id);
    return r >= 0 && rowAt(r).checked(m_checkEpoch);
}

qlonglong AbstractUiDownloadsModel::idByIndex(int index) const
{
    return index >= 0 && index < rowCount() ? rowAt(index).id() : -1;
}

// Searches from the top, so an id near the end, or one not listed, costs a pass over the list.
// While later rows are still being made, going past the first page waits for them.
int AbstractUiDownloadsModel::indexById(qlonglong id) const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r).id() == id)
            return r;
    }
    return -1;
}

// Reads the rows at the moment of the call instead of the stored flags, and returns the ids in row
// order. With no box checked it answers without reading a row.
QVariantList AbstractUiDownloadsModel::checkedIdsToStart() const
{
    QVariantList ids;
    if (m_allCheckState == Qt::Unchecked)
        return ids;
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r).checked(m_checkEpoch) && canStartRow(rowAt(r)))
            ids.append(QVariant::fromValue(rowAt(r).id()));
    }
    return ids;
}

QVariantList AbstractUiDownloadsModel::checkedIdsToStop() const
{
    QVariantList ids;
    if (m_allCheckState == Qt::Unchecked)
        return ids;
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r).checked(m_checkEpoch) && canStopRow(rowAt(r)))
            ids.append(QVariant::fromValue(rowAt(r).id()));
    }
    return ids;
}

// Check boxes play no part here: every listed row is considered, but downloads the filters left
// out are not.
QVariantList AbstractUiDownloadsModel::idsToStart() const
{
    QVariantList ids;
    for (int r = 0; r < rowCount(); ++r) {
        if (canStartRow(rowAt(r)))
            ids.append(QVariant::fromValue(rowAt(r).id()));
    }
    return ids;
}

QVariantList AbstractUiDownloadsModel::idsToStop() const
{
    QVariantList ids;
    for (int r = 0; r < rowCount(); ++r) {
        if (canStopRow(rowAt(r)))
            ids.append(QVariant::fromValue(rowAt(r).id()));
    }
    return ids;
}

bool AbstractUiDownloadsModel::hasDownloadsToStart() const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (canStartRow(rowAt(r)))
            return true;
    }
    return false;
}

bool AbstractUiDownloadsModel::hasDownloadsToStop() const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (canStopRow(rowAt(r)))
            return true;
    }
    return false;
}

// Asks the logics about one checked row after another and stops at the first that is allowed.
// Without a logics object the answer is false.
bool AbstractUiDownloadsModel::hasCheckedDownloadsToPerformLo() const
{
    if (m_allCheckState == Qt::Unchecked || !m_logics)
        return false;
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r).checked(m_checkEpoch) && m_logics->isLoAllowed(rowAt(r).id()))
            return true;
    }
    return false;
}

bool AbstractUiDownloadsModel::hasCheckedDownloadsToPerformFilesLo() const
{
    if (m_allCheckState == Qt::Unchecked || !m_logics)
        return false;
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r).checked(m_checkEpoch) && m_logics->isFilesLoAllowed(rowAt(r).id()))
            return true;
    }
    return false;
}

// The id is not checked against the list. The move flags depend on it because, with no box
// checked, the current download is the one that moves.
void AbstractUiDownloadsModel::setCurrentDownloadId(qlonglong id)
{
    if (id == m_currentDownloadId)
        return;
    m_currentDownloadId = id;
    emit currentDownloadIdChanged();
    scheduleCanMoveRefresh();
}

void AbstractUiDownloadsModel::moveSelectedDownloadsUp()
{
    moveSelectedDownloads(true, false);
}

void AbstractUiDownloadsModel::moveSelectedDownloadsDown()
{
    moveSelectedDownloads(false, false);
}

void AbstractUiDownloadsModel::refreshCanMoveSelectedDownloadsUpDown()
{
    // Cleared before the signals below, so a handler that changes the selection can schedule
    // another run.
    m_canMoveRefreshPending = false;
    const bool up = moveSelectedDownloads(true, true);
    if (up != m_canMoveSelectedDownloadsUp) {
        m_canMoveSelectedDownloadsUp = up;
        emit canMoveSelectedDownloadsUpChanged();
    }
    const bool down = moveSelectedDownloads(false, true);
    if (down != m_canMoveSelectedDownloadsDown) {
        m_canMoveSelectedDownloadsDown = down;
        emit canMoveSelectedDownloadsDownChanged();
    }
}

// Moves the selection one step past its neighbour by dealing out the order numbers already in use
// within the affected range, so downloads outside it keep theirs. With dryRun it only tells
// whether there is something to move and writes nothing. The selection is the checked rows or, if
// none is checked, the current download. With all rows checked nothing is left to step over, so it
// refuses.
bool AbstractUiDownloadsModel::moveSelectedDownloads(bool up, bool dryRun)
{
    const AbstractDownloadPersistentInfoSortByPlusOrder sort = m_view->sortBy();
    if (sort.sortBy != AdpiSortByOrder || m_parentDownloadIdFilter == -2)
        return false;
    const bool byCurrent = m_allCheckState == Qt::Unchecked;
    if (m_allCheckState == Qt::Checked || (byCurrent && m_currentDownloadId == -1))
        return false;
    // Positions are used below both for rows and for entries of the view, so the smaller count
    // bounds them.
    const int n = std::min(rowCount(), m_view->count());
    if (n == 0)
        return false;
    int first = -1;
    int last = -1;
    if (byCurrent) {
        first = last = m_view->indexOf(m_currentDownloadId);
        if (first < 0)
            return false;
    } else {
        for (int r = 0; r < n; ++r) {
            if (rowAt(r).checked(m_checkEpoch)) {
                if (first < 0)
                    first = r;
                last = r;
            }
        }
        if (first < 0)
            return false;
    }
    // Takes in the neighbour to be stepped over. At the edge of the list there is none, and the
    // range stays as it is.
    if (up && first > 0)
        --first;
    if (!up && last < n - 1)
        ++last;

    const bool ascending = !sort.isDescending();
    QList<qint64> orders;
    QList<qint64> frontGroup;
    QList<qint64> backGroup;
    bool childrenTookPart = false;
    {
        const auto lock = m_infosKeeper->readLock();
        for (int p = first; p <= last; ++p) {
            const AbstractDownloadsSortedPersistentInfos::Item& item = m_view->item(p);
            const bool selected = byCurrent ? item.id == m_currentDownloadId : rowAt(p).checked(m_checkEpoch);
            // Moving up puts the selected ones in front, moving down puts them behind. With A, B,
            // C, D at orders 1 to 4 and C checked, moving up covers B and C: the ids become C, B
            // and the orders stay 2, 3. Checked rows with gaps between them end up next to each
            // other.
            QList<qint64>& group = (selected == up) ? frontGroup : backGroup;
            // The view's entry may be stale: the keeper's record decides.
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRefNoLock(item.id);
            // One missing record or negative order gives up the whole move. Nothing has been
            // written yet, so no partial order is left behind.
            if (ref.isNull() || ref.info()->order < 0)
                return false;
            // A parent goes before its children in an ascending list and after them in a
            // descending one. Either way it receives the lower order number.
            if (ascending) {
                orders.append(ref.info()->order);
                group.append(item.id);
            }
            // Children travel in their parent's group. A dry run skips them, as they have no
            // bearing on whether both groups have members.
            if (!dryRun && !ref.info()->rarelySet->childrenDownloadsIds.isEmpty()) {
                for (qint64 child : m_infosKeeper->childrenIdsNoLock(item.id, true, false, lock)) {
                    const AbstractDownloadsInfosKeeper::InfoRef childRef = m_infosKeeper->infoRefNoLock(child);
                    if (childRef.isNull())
                        continue;
                    if (childRef.info()->order < 0)
                        return false;
                    orders.append(childRef.info()->order);
                    group.append(child);
                    childrenTookPart = true;
                }
            }
            if (!ascending) {
                orders.append(ref.info()->order);
                group.append(item.id);
            }
        }
    }
    // One group is empty when the selection already lies at the edge, for instance the top row
    // moved up.
    if (frontGroup.isEmpty() || backGroup.isEmpty())
        return false;
    if (dryRun)
        return true;
    // Each id gets the order at the same position. The read lock was released at the end of the
    // block above, before the changer is called.
    const QList<qint64> ids = frontGroup + backGroup;
    // Children's orders arrive out of sequence. Say A with order 3 moves above P with order 2,
    // whose child has 7: the ids are A, P, child and the orders 2, 7, 3. Unsorted, the child would
    // get 3 and its parent 7; sorted, they get 2, 3, 7.
    if (childrenTookPart) {
        if (ascending)
            std::sort(orders.begin(), orders.end());
        else
            std::sort(orders.begin(), orders.end(), std::greater<qint64>());
    }
    if (m_infosChanger)
        m_infosChanger->setDownloadsOrder(ids, orders);
    return true;
}
