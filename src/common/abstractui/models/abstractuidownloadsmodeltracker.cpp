/*
 * Keeps totals over the model's rows and signals their changes. Changed rows go through updateRow,
 * which compares a row's new figures with the bits kept for it and adjusts the counts; where that
 * cannot be done in place, it sets needsRebuild and rebuildIfNeeded reads every row into a fresh
 * state. Both paths leave dirty flags, which emitChanges turns into signals last, once the state
 * is complete. Resets and inserted or removed rows go straight to a rebuild, since the figures are
 * keyed by row number.
 */
#include "models/abstractuidownloadsmodeltracker.h"

#include "models/abstractuidownloadsmodel.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using TrackerRow = AbstractUiDownloadsModelRow;
constexpr quint64 s_trackerDisablePostFinishedTasksFlag = 0x10000;

// Keeps the longest text and the row it was found in; an equally long text in another row does not
// take over. When the holding row itself gets shorter, say from 20 characters to 12, another row
// may now be the longest, which only a pass over all rows can tell.
template <typename State> void trackerApplyLongest(State& state, int row, const QString& text, bool& needsRebuild)
{
    if (text.size() > state.text.size()) {
        state.row = row;
        state.text = text;
        state.dirty = true;
    } else if (row == state.row) {
        if (text.size() == state.text.size()) {
            state.text = text;
            state.dirty = true;
        } else {
            needsRebuild = true;
        }
    }
}

} // namespace

AbstractUiDownloadsModelTracker::AbstractUiDownloadsModelTracker(QSharedPointer<AbstractUiDownloadsModel> model,
                                                                 QObject* parent)
    : QObject(parent), m_model(std::move(model))
{
    using Self = AbstractUiDownloadsModelTracker;
    auto* m = m_model.data();
    connect(m, &QAbstractItemModel::modelReset, this, &Self::onReset);
    connect(m, &QAbstractItemModel::dataChanged, this, &Self::onDataChanged);
    connect(m, &QAbstractItemModel::rowsInserted, this, &Self::onRowsInserted);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &Self::onRowsRemoved);
    // The figures of a first list whose later rows are still being made
    // come with them: reading those rows here would wait for them.
    if (m->rowsBeingMade())
        connect(m, &AbstractUiDownloadsModel::rowsMade, this, &Self::rebuildAndEmit, Qt::SingleShotConnection);
    else if (m->rowCount() > 0)
        rebuildAndEmit();
}

AbstractUiDownloadsModelTracker::~AbstractUiDownloadsModelTracker() = default;

void AbstractUiDownloadsModelTracker::updateRow(State& state, int row) const
{
    // May leave the row half updated once a rebuild is due: the rebuild replaces the texts, counts
    // and reasons anyway.
    if (state.needsRebuild)
        return;
    // No figures are kept for this row, as before the first rebuild. A row of -1 from an invalid
    // index also lands here, being huge as size_t.
    if (size_t(row) >= state.figuresByRow.size()) {
        state.needsRebuild = true;
        return;
    }
    // Typed, in place: a QVariant of each value cost more than the figures.
    const TrackerRow& values = m_model->listedRow(row);
    trackerApplyLongest(state.title, row, values.title(), state.needsRebuild);
    if (state.needsRebuild)
        return;
    const QString& error = values.error();
    trackerApplyLongest(state.error, row, error, state.needsRebuild);
    if (state.needsRebuild)
        return;

    const bool finished = values.boolValue(TrackerRow::FinishedRole);
    const bool downloading = values.boolValue(TrackerRow::DownloadingRole);
    // An unfinished row counts as uploading only while its upload speed is above zero; a finished
    // one counts even at zero.
    const bool uploading =
        values.boolValue(TrackerRow::UploadingRole) && (finished || values.uploadSpeed() > 0);
    const QString& reason = values.lockReason();
    auto figure = [](int set, bool raised) { return raised ? quint16(1u << set) : quint16(0); };
    const quint16 figures =
        figure(MissingFilesSet, values.boolValue(TrackerRow::MissingFilesRole)) |
        figure(MissingStorageSet, values.boolValue(TrackerRow::MissingStorageRole)) |
        figure(MergingFilesSet, values.boolValue(TrackerRow::MergingFilesRole)) |
        figure(CheckingFilesSet, values.boolValue(TrackerRow::CheckingFilesRole)) |
        figure(NonFinalSet, !values.boolValue(TrackerRow::FinalDownloadRole)) |
        figure(NonFinishedSet, !finished) | figure(NonFinishedWoErrorSet, !finished && error.isEmpty()) |
        figure(DisabledPostFinishedTasksSet,
               finished && (values.flags() & s_trackerDisablePostFinishedTasksFlag)) |
        figure(TwoSpeedsSet, downloading && uploading) | figure(OneSpeedSet, downloading != uploading) |
        figure(LockReasonSet, !reason.isEmpty());

    quint16& kept = state.figuresByRow[size_t(row)];
    const quint16 before = kept;
    const int speedsBefore = state.speedValuesCount();
    // The xor leaves only the figures that changed: 0b0011 before and 0b0110 now give 0b0101, so
    // set 0 loses a row and set 2 gains one.
    if (const quint16 flipped = before ^ figures) {
        for (int set = 0; set < FiguresCount; ++set) {
            if (!(flipped & (1u << set)))
                continue;
            const int count = state.counts[set] += (figures & (1u << set)) ? 1 : -1;
            // The speed and lock reason sets have no entry in dirty, hence the bound.
            if (set < RowSetsCount && (count == 0 || count == 1))
                state.dirty[set] = true;
        }
        kept = figures;
    }
    // One row with both speeds gives 2, but a downloading row and a separate uploading row give 1.
    if (state.speedValuesCount() != speedsBefore)
        state.speedDirty = true;

    // Most rows have no lock reason, before or now: no look-up for them.
    if (!(before & (1u << LockReasonSet)) && reason.isEmpty())
        return;
    const auto previous = state.reasonByRow.constFind(row);
    const bool hadReason = previous != state.reasonByRow.cend();
    if (!hadReason || previous.value() != reason) {
        if (hadReason) {
            // Copied, because removing the entry invalidates the iterator.
            const QString old = previous.value();
            state.reasonByRow.remove(row);
            // A reason leaves the table with its last row, as lockedOperations lists the keys. If
            // two rows hold A and one changes to B, A drops to 1 and stays, while B enters with 1
            // and marks the locks dirty.
            if (--state.reasonCounts[old] == 0) {
                state.reasonCounts.remove(old);
                state.locksDirty = true;
            }
        }
        if (!reason.isEmpty()) {
            state.reasonByRow.insert(row, reason);
            int& count = state.reasonCounts[reason];
            if (count++ == 0)
                state.locksDirty = true;
        }
    }
}

void AbstractUiDownloadsModelTracker::rebuildIfNeeded()
{
    if (!m_state.needsRebuild)
        return;
    m_state.needsRebuild = false;
    // The live state stays as it was while this one fills, so that old and new can be compared
    // below. Each row is visited once, so no holder of a longest text can shrink here and ask for
    // another rebuild.
    State fresh;
    fresh.figuresByRow.assign(size_t(m_model->rowCount()), 0);
    for (int row = 0; row < m_model->rowCount(); ++row)
        updateRow(fresh, row);

    auto mergeText = [](LongestText& live, const LongestText& built) {
        if (live.row != built.row || live.text != built.text)
            live.dirty = true;
        live.row = built.row;
        live.text = built.text;
    };
    mergeText(m_state.title, fresh.title);
    mergeText(m_state.error, fresh.error);
    for (int i = 0; i < RowSetsCount; ++i) {
        if ((m_state.counts[i] > 0) != (fresh.counts[i] > 0))
            m_state.dirty[i] = true;
    }
    if (m_state.reasonByRow != fresh.reasonByRow)
        m_state.locksDirty = true;
    if (m_state.speedValuesCount() != fresh.speedValuesCount())
        m_state.speedDirty = true;
    // Replaced only after the comparisons above, which need the old values. The fresh dirty flags
    // are dropped; m_state keeps its own, including those raised by rows updated before the
    // rebuild.
    m_state.figuresByRow = std::move(fresh.figuresByRow);
    std::copy(std::begin(fresh.counts), std::end(fresh.counts), std::begin(m_state.counts));
    m_state.reasonByRow = std::move(fresh.reasonByRow);
    m_state.reasonCounts = std::move(fresh.reasonCounts);
}

void AbstractUiDownloadsModelTracker::emitChanges()
{
    // Clears the flag before its signal goes out, so a slot that leads back here does not send the
    // same change again.
    auto take = [](bool& dirty) { return std::exchange(dirty, false); };
    if (take(m_state.title.dirty))
        emit longestTitleChanged();
    if (take(m_state.error.dirty))
        emit longestErrorChanged();
    if (take(m_state.dirty[MissingFilesSet]))
        emit hasMissingFilesChanged();
    if (take(m_state.dirty[MissingStorageSet]))
        emit hasMissingStorageChanged();
    if (take(m_state.dirty[MergingFilesSet]))
        emit hasMergingFilesChanged();
    if (take(m_state.dirty[CheckingFilesSet]))
        emit hasCheckingFilesChanged();
    if (take(m_state.dirty[NonFinalSet]))
        emit hasNonFinalDownloadsChanged();
    if (take(m_state.dirty[NonFinishedSet]))
        emit hasNonFinishedDownloadsChanged();
    if (take(m_state.dirty[NonFinishedWoErrorSet]))
        emit hasNonFinishedDownloadsWoErrorChanged();
    if (take(m_state.locksDirty))
        emit lockedOperationsChanged();
    if (take(m_state.dirty[DisabledPostFinishedTasksSet]))
        emit hasDisabledPostFinishedTasksChanged();
    if (take(m_state.speedDirty))
        emit speedValuesCountChanged();
}

void AbstractUiDownloadsModelTracker::rebuildAndEmit()
{
    m_state.needsRebuild = true;
    rebuildIfNeeded();
    emitChanges();
}

void AbstractUiDownloadsModelTracker::onReset()
{
    rebuildAndEmit();
}

void AbstractUiDownloadsModelTracker::onDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QList<int> roles)
{
    Q_UNUSED(roles);
    // Once a row asks for a rebuild, the rest return at once, and one rebuild serves the whole
    // range.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        updateRow(m_state, row);
    rebuildIfNeeded();
    emitChanges();
}

void AbstractUiDownloadsModelTracker::onRowsInserted(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent);
    Q_UNUSED(first);
    Q_UNUSED(last);
    rebuildAndEmit();
}

void AbstractUiDownloadsModelTracker::onRowsRemoved(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent);
    Q_UNUSED(first);
    Q_UNUSED(last);
    rebuildAndEmit();
}
