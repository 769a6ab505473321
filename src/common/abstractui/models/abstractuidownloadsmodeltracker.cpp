#include "models/abstractuidownloadsmodeltracker.h"

#include "models/abstractuidownloadsmodel.h"

#include <utility>

namespace {

using TrackerRow = AbstractUiDownloadsModelRow;
constexpr quint64 s_trackerDisablePostFinishedTasksFlag = 0x10000;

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

template <typename Flagged> void trackerApplySet(Flagged& set, int row, bool value)
{
    if (value) {
        if (set.rows.isEmpty())
            set.dirty = true;
        set.rows.insert(row);
    } else if (set.rows.remove(row) && set.rows.isEmpty()) {
        set.dirty = true;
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
    if (m->rowCount() > 0)
        rebuildAndEmit();
}

AbstractUiDownloadsModelTracker::~AbstractUiDownloadsModelTracker() = default;

void AbstractUiDownloadsModelTracker::updateRow(State& state, int row) const
{
    if (state.needsRebuild)
        return;
    const QModelIndex index = m_model->index(row, 0);
    auto value = [&](int role) { return m_model->data(index, role); };
    trackerApplyLongest(state.title, row, value(TrackerRow::TitleRole).toString(), state.needsRebuild);
    if (state.needsRebuild)
        return;
    const QString error = value(TrackerRow::ErrorRole).toString();
    trackerApplyLongest(state.error, row, error, state.needsRebuild);
    if (state.needsRebuild)
        return;

    const bool finished = value(TrackerRow::FinishedRole).toBool();
    trackerApplySet(state.sets[MissingFilesSet], row, value(TrackerRow::MissingFilesRole).toBool());
    trackerApplySet(state.sets[MissingStorageSet], row, value(TrackerRow::MissingStorageRole).toBool());
    trackerApplySet(state.sets[MergingFilesSet], row, value(TrackerRow::MergingFilesRole).toBool());
    trackerApplySet(state.sets[CheckingFilesSet], row, value(TrackerRow::CheckingFilesRole).toBool());
    trackerApplySet(state.sets[NonFinalSet], row, !value(TrackerRow::FinalDownloadRole).toBool());
    trackerApplySet(state.sets[NonFinishedSet], row, !finished);
    trackerApplySet(state.sets[NonFinishedWoErrorSet], row, !finished && error.isEmpty());
    trackerApplySet(state.sets[DisabledPostFinishedTasksSet], row,
                    finished && (value(TrackerRow::FlagsRole).toULongLong() & s_trackerDisablePostFinishedTasksFlag));

    const QString reason = value(TrackerRow::LockReasonRole).toString();
    const auto previous = state.reasonByRow.constFind(row);
    const bool hadReason = previous != state.reasonByRow.cend();
    if (!hadReason || previous.value() != reason) {
        if (hadReason) {
            const QString old = previous.value();
            state.reasonByRow.remove(row);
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

    const bool downloading = value(TrackerRow::DownloadingRole).toBool();
    const bool uploading = value(TrackerRow::UploadingRole).toBool() &&
                           (finished || value(TrackerRow::UploadSpeedRole).toLongLong() > 0);
    const int before = state.speedValuesCount();
    if (downloading && uploading) {
        state.twoSpeedsRows.insert(row);
        state.oneSpeedRows.remove(row);
    } else if (downloading || uploading) {
        state.oneSpeedRows.insert(row);
        state.twoSpeedsRows.remove(row);
    } else {
        state.oneSpeedRows.remove(row);
        state.twoSpeedsRows.remove(row);
    }
    if (state.speedValuesCount() != before)
        state.speedDirty = true;
}

void AbstractUiDownloadsModelTracker::rebuildIfNeeded()
{
    if (!m_state.needsRebuild)
        return;
    m_state.needsRebuild = false;
    State fresh;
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
        if (m_state.sets[i].rows.isEmpty() != fresh.sets[i].rows.isEmpty())
            m_state.sets[i].dirty = true;
        m_state.sets[i].rows = std::move(fresh.sets[i].rows);
    }
    if (m_state.reasonByRow != fresh.reasonByRow)
        m_state.locksDirty = true;
    m_state.reasonByRow = std::move(fresh.reasonByRow);
    m_state.reasonCounts = std::move(fresh.reasonCounts);
    if (m_state.speedValuesCount() != fresh.speedValuesCount())
        m_state.speedDirty = true;
    m_state.oneSpeedRows = std::move(fresh.oneSpeedRows);
    m_state.twoSpeedsRows = std::move(fresh.twoSpeedsRows);
}

void AbstractUiDownloadsModelTracker::emitChanges()
{
    auto take = [](bool& dirty) { return std::exchange(dirty, false); };
    if (take(m_state.title.dirty))
        emit longestTitleChanged();
    if (take(m_state.error.dirty))
        emit longestErrorChanged();
    if (take(m_state.sets[MissingFilesSet].dirty))
        emit hasMissingFilesChanged();
    if (take(m_state.sets[MissingStorageSet].dirty))
        emit hasMissingStorageChanged();
    if (take(m_state.sets[MergingFilesSet].dirty))
        emit hasMergingFilesChanged();
    if (take(m_state.sets[CheckingFilesSet].dirty))
        emit hasCheckingFilesChanged();
    if (take(m_state.sets[NonFinalSet].dirty))
        emit hasNonFinalDownloadsChanged();
    if (take(m_state.sets[NonFinishedSet].dirty))
        emit hasNonFinishedDownloadsChanged();
    if (take(m_state.sets[NonFinishedWoErrorSet].dirty))
        emit hasNonFinishedDownloadsWoErrorChanged();
    if (take(m_state.locksDirty))
        emit lockedOperationsChanged();
    if (take(m_state.sets[DisabledPostFinishedTasksSet].dirty))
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
