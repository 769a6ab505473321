#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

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
    bool hasMissingFiles() const { return !m_state.sets[MissingFilesSet].rows.isEmpty(); }
    bool hasMissingStorage() const { return !m_state.sets[MissingStorageSet].rows.isEmpty(); }
    bool hasMergingFiles() const { return !m_state.sets[MergingFilesSet].rows.isEmpty(); }
    bool hasCheckingFiles() const { return !m_state.sets[CheckingFilesSet].rows.isEmpty(); }
    bool hasNonFinalDownloads() const { return !m_state.sets[NonFinalSet].rows.isEmpty(); }
    bool hasNonFinishedDownloads() const { return !m_state.sets[NonFinishedSet].rows.isEmpty(); }
    bool hasNonFinishedDownloadsWoError() const { return !m_state.sets[NonFinishedWoErrorSet].rows.isEmpty(); }
    QStringList lockedOperations() const { return m_state.reasonCounts.keys(); }
    bool hasDisabledPostFinishedTasks() const { return !m_state.sets[DisabledPostFinishedTasksSet].rows.isEmpty(); }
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
    // The row sets in the order of their signals; the finished rows with
    // disabled post-finished tasks come after the lock table.
    enum RowSet {
        MissingFilesSet,
        MissingStorageSet,
        MergingFilesSet,
        CheckingFilesSet,
        NonFinalSet,
        NonFinishedSet,
        NonFinishedWoErrorSet,
        DisabledPostFinishedTasksSet,
        RowSetsCount
    };
    struct LongestText
    {
        int row = -1;
        QString text;
        bool dirty = false;
    };
    struct Flagged
    {
        QSet<int> rows;
        bool dirty = false;
    };
    struct State
    {
        bool needsRebuild = false;
        LongestText title;
        LongestText error;
        Flagged sets[RowSetsCount];
        QHash<int, QString> reasonByRow;
        QHash<QString, int> reasonCounts;
        bool locksDirty = false;
        QSet<int> oneSpeedRows;
        QSet<int> twoSpeedsRows;
        bool speedDirty = false;

        int speedValuesCount() const { return !twoSpeedsRows.isEmpty() ? 2 : (!oneSpeedRows.isEmpty() ? 1 : 0); }
    };

    void updateRow(State& state, int row) const;
    void rebuildIfNeeded();
    void emitChanges();
    void rebuildAndEmit();

    QSharedPointer<AbstractUiDownloadsModel> m_model;
    State m_state;
};
