#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <vector>

class AbstractUiDownloadsModel;

// Aggregates over the rows of the downloads list (longest texts, flags any
// row raises, the rows' lock reasons, how many speed values are shown),
// kept incrementally from the model's signals.
class AbstractUiDownloadsModelTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString longestTitle READ longestTitle NOTIFY longestTitleChanged)
    Q_PROPERTY(QString longestError READ longestError NOTIFY longestErrorChanged)
    Q_PROPERTY(bool hasMissingFiles READ hasMissingFiles NOTIFY hasMissingFilesChanged)
    Q_PROPERTY(bool hasMissingStorage READ hasMissingStorage NOTIFY hasMissingStorageChanged)
    Q_PROPERTY(bool hasMergingFiles READ hasMergingFiles NOTIFY hasMergingFilesChanged)
    Q_PROPERTY(bool hasCheckingFiles READ hasCheckingFiles NOTIFY hasCheckingFilesChanged)
    Q_PROPERTY(bool hasNonFinalDownloads READ hasNonFinalDownloads NOTIFY hasNonFinalDownloadsChanged)
    Q_PROPERTY(bool hasNonFinishedDownloads READ hasNonFinishedDownloads NOTIFY hasNonFinishedDownloadsChanged)
    Q_PROPERTY(bool hasNonFinishedDownloadsWoError READ hasNonFinishedDownloadsWoError NOTIFY
                   hasNonFinishedDownloadsWoErrorChanged)
    Q_PROPERTY(QStringList lockedOperations READ lockedOperations NOTIFY lockedOperationsChanged)
    Q_PROPERTY(bool hasDisabledPostFinishedTasks READ hasDisabledPostFinishedTasks NOTIFY
                   hasDisabledPostFinishedTasksChanged)
    Q_PROPERTY(int speedValuesCount READ speedValuesCount NOTIFY speedValuesCountChanged)

public:
    AbstractUiDownloadsModelTracker(QSharedPointer<AbstractUiDownloadsModel> model, QObject* parent = nullptr);
    ~AbstractUiDownloadsModelTracker() override;

    QString longestTitle() const { return m_state.title.text; }
    QString longestError() const { return m_state.error.text; }
    bool hasMissingFiles() const { return m_state.counts[MissingFilesSet] > 0; }
    bool hasMissingStorage() const { return m_state.counts[MissingStorageSet] > 0; }
    bool hasMergingFiles() const { return m_state.counts[MergingFilesSet] > 0; }
    bool hasCheckingFiles() const { return m_state.counts[CheckingFilesSet] > 0; }
    bool hasNonFinalDownloads() const { return m_state.counts[NonFinalSet] > 0; }
    bool hasNonFinishedDownloads() const { return m_state.counts[NonFinishedSet] > 0; }
    bool hasNonFinishedDownloadsWoError() const { return m_state.counts[NonFinishedWoErrorSet] > 0; }
    QStringList lockedOperations() const { return m_state.reasonCounts.keys(); }
    bool hasDisabledPostFinishedTasks() const { return m_state.counts[DisabledPostFinishedTasksSet] > 0; }
    int speedValuesCount() const { return m_state.speedValuesCount(); }

signals:
    void longestTitleChanged();
    void longestErrorChanged();
    void hasMissingFilesChanged();
    void hasMissingStorageChanged();
    void hasMergingFilesChanged();
    void hasCheckingFilesChanged();
    void hasNonFinalDownloadsChanged();
    void hasNonFinishedDownloadsChanged();
    void hasNonFinishedDownloadsWoErrorChanged();
    void lockedOperationsChanged();
    void hasDisabledPostFinishedTasksChanged();
    void speedValuesCountChanged();

private slots:
    void onReset();
    void onDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QList<int> roles);
    void onRowsInserted(QModelIndex parent, int first, int last);
    void onRowsRemoved(QModelIndex parent, int first, int last);

private:
    // The rows' figures in the order of their signals, as bits of each
    // row beside a count of the rows that raise each; the finished rows with
    // disabled post-finished tasks come after the lock table. The speed bits
    // and the one for a lock reason have no signal of their own.
    enum RowSet {
        MissingFilesSet,
        MissingStorageSet,
        MergingFilesSet,
        CheckingFilesSet,
        NonFinalSet,
        NonFinishedSet,
        NonFinishedWoErrorSet,
        DisabledPostFinishedTasksSet,
        RowSetsCount,
        OneSpeedSet = RowSetsCount,
        TwoSpeedsSet,
        LockReasonSet,
        FiguresCount
    };
    struct LongestText
    {
        int row = -1;
        QString text;
        bool dirty = false;
    };
    struct State
    {
        bool needsRebuild = false;
        LongestText title;
        LongestText error;
        // By row: a hash set of rows per figure made a hash insert for each
        // row and figure at every rebuild.
        std::vector<quint16> figuresByRow;
        int counts[FiguresCount] = {};
        bool dirty[RowSetsCount] = {};
        QHash<int, QString> reasonByRow;
        QHash<QString, int> reasonCounts;
        bool locksDirty = false;
        bool speedDirty = false;

        int speedValuesCount() const { return counts[TwoSpeedsSet] > 0 ? 2 : (counts[OneSpeedSet] > 0 ? 1 : 0); }
    };

    void updateRow(State& state, int row) const;
    void rebuildIfNeeded();
    void emitChanges();
    void rebuildAndEmit();

    QSharedPointer<AbstractUiDownloadsModel> m_model;
    State m_state;
};
