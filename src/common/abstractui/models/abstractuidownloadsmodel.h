#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "models/abstractuidownloadsmodelrow.h"

#include <QAbstractListModel>
#include <QByteArrayMatcher>
#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringMatcher>
#include <QVariantList>

#include <memory>
#include <unordered_map>
#include <vector>

class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsSortedPersistentInfos;
class AbstractParentDownloadsSummInfoSource;
class AbstractUiDownloadsLogics;
class AbstractUiDownloadsTagsManager;
class QTimer;
struct AbstractDownloadPersistentInfo;
struct AbstractDownloadRunTimeInfo;
struct AbstractDownloadSummInfo;

// The main downloads list: one row per download of a sorted, filtered view
// of the persistent records, following the keepers with the smallest
// notifications it can (runs of inserted and removed rows, changes naming
// only the roles that changed). Also holds the check boxes of the rows and
// the commands that move the selected downloads in a list sorted by order.
class AbstractUiDownloadsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(Qt::CheckState allCheckState READ allCheckState NOTIFY allCheckStateChanged)
    Q_PROPERTY(QVariantList checkedIds READ checkedIds NOTIFY checkedIdsChanged)
    Q_PROPERTY(bool hasCheckedDownloadsToStart READ hasCheckedDownloadsToStart NOTIFY
                   hasCheckedDownloadsToStartChanged FINAL)
    Q_PROPERTY(bool hasCheckedDownloadsToStop READ hasCheckedDownloadsToStop NOTIFY hasCheckedDownloadsToStopChanged
                   FINAL)
    Q_PROPERTY(int downloadsStatesFilter READ downloadsStatesFilter WRITE setDownloadsStatesFilter NOTIFY
                   downloadsStatesFilterChanged)
    Q_PROPERTY(QString downloadsTitleFilter READ downloadsTitleFilter WRITE setDownloadsTitleFilter NOTIFY
                   downloadsTitleFilterChanged)
    Q_PROPERTY(qlonglong parentDownloadIdFilter READ parentDownloadIdFilter WRITE setParentDownloadIdFilter NOTIFY
                   parentDownloadIdFilterChanged)
    Q_PROPERTY(int tagIdFilter READ tagIdFilter WRITE setTagIdFilter NOTIFY tagIdFilterChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadsWithMissingFilesFilter missingFilesFilter READ missingFilesFilter WRITE
                   setMissingFilesFilter NOTIFY missingFilesFilterChanged)
    Q_PROPERTY(qlonglong currentDownloadId READ currentDownloadId WRITE setCurrentDownloadId NOTIFY
                   currentDownloadIdChanged)
    Q_PROPERTY(bool canMoveSelectedDownloadsUp READ canMoveSelectedDownloadsUp NOTIFY canMoveSelectedDownloadsUpChanged)
    Q_PROPERTY(bool canMoveSelectedDownloadsDown READ canMoveSelectedDownloadsDown NOTIFY
                   canMoveSelectedDownloadsDownChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)

public:
    using Row = AbstractUiDownloadsModelRow;

    AbstractUiDownloadsModel(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                             QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
                             QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
                             QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager,
                             QSharedPointer<AbstractUiDownloadsLogics> logics,
                             QSharedPointer<AbstractDownloadsInfosChanger> infosChanger, QObject* parent = nullptr);
    ~AbstractUiDownloadsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The typed values of a listed row, for the list's figures.
    const Row& listedRow(int row) const { return rowAt(row); }
    // The first list of a long library: its first page's rows are made at
    // once, the others on two threads while this one goes on (the window's
    // making); rowsMade() says when every row is there. A read of a later
    // row, and every change of the list, waits for them first.
    bool rowsBeingMade() const { return bool(m_rowsBeside); }
    void finishRows() const;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int downloadsStatesFilter() const { return m_downloadsStatesFilter; }
    void setDownloadsStatesFilter(int filter);
    QString downloadsTitleFilter() const { return m_downloadsTitleFilter; }
    void setDownloadsTitleFilter(const QString& filter);
    qlonglong parentDownloadIdFilter() const { return m_parentDownloadIdFilter; }
    void setParentDownloadIdFilter(qlonglong id);
    int tagIdFilter() const { return m_tagIdFilter; }
    void setTagIdFilter(int id);
    AbstractDownloadsUi::DownloadsWithMissingFilesFilter missingFilesFilter() const { return m_missingFilesFilter; }
    void setMissingFilesFilter(AbstractDownloadsUi::DownloadsWithMissingFilesFilter filter);

    QVariantList checkedIds() const { return m_checkedIdsList; }
    bool hasCheckedDownloadsToStart() const { return m_hasCheckedDownloadsToStart; }
    bool hasCheckedDownloadsToStop() const { return m_hasCheckedDownloadsToStop; }
    qlonglong currentDownloadId() const { return m_currentDownloadId; }
    void setCurrentDownloadId(qlonglong id);
    bool canMoveSelectedDownloadsUp() const { return m_canMoveSelectedDownloadsUp; }
    bool canMoveSelectedDownloadsDown() const { return m_canMoveSelectedDownloadsDown; }

    // A key the view has no comparator for is refused there.
    void setSortBy(AbstractDownloadPersistentInfoSortByPlusOrder sort);
    AbstractDownloadPersistentInfoSortByPlusOrder sortBy() const;

    Q_INVOKABLE Qt::CheckState allCheckState() const { return m_allCheckState; }
    Q_INVOKABLE bool hasCheckedDownloadsToPerformLo() const;
    Q_INVOKABLE bool hasCheckedDownloadsToPerformFilesLo() const;
    Q_INVOKABLE bool hasDownloadsToStart() const;
    Q_INVOKABLE bool hasDownloadsToStop() const;
    Q_INVOKABLE QVariantList checkedIdsToStart() const;
    Q_INVOKABLE QVariantList checkedIdsToStop() const;
    Q_INVOKABLE QVariantList idsToStart() const;
    Q_INVOKABLE QVariantList idsToStop() const;
    Q_INVOKABLE qlonglong idByIndex(int index) const;
    Q_INVOKABLE int indexById(qlonglong id) const;
    Q_INVOKABLE bool isChecked(qlonglong id) const;
    Q_INVOKABLE void setChecked(qlonglong id, bool value);
    Q_INVOKABLE void setCheckedRange(int from, int to, bool value);

signals:
    void allCheckStateChanged();
    void checkedIdsChanged();
    void hasCheckedDownloadsToStartChanged();
    void hasCheckedDownloadsToStopChanged();
    void downloadsStatesFilterChanged();
    void downloadsTitleFilterChanged();
    void parentDownloadIdFilterChanged();
    void tagIdFilterChanged();
    void missingFilesFilterChanged();
    void removedFromList(QVariantList ids);
    void currentDownloadIdChanged();
    void canMoveSelectedDownloadsUpChanged();
    void canMoveSelectedDownloadsDownChanged();
    void rowCountChanged();
    void rowsMade();

public slots:
    void checkAll(bool check);
    void checkSome(int filterFlags, bool check, bool uncheckOthers);
    void moveSelectedDownloadsUp();
    void moveSelectedDownloadsDown();

private slots:
    void onInfosReseted();
    void onInfosAdded(QList<int> indices);
    void onInfosChanged(QList<int> indices);
    void onInfosRemoved(QList<int> indices);
    void onInfos2Reseted();
    void onInfos2Added(QList<qint64> ids);
    void onInfos2Changed(QList<qint64> ids);
    void onInfos2Removed(QList<qint64> ids);
    void onParentSummInfoChanged(QList<qint64> ids);
    void onScheduleRecordsReseted();
    void onScheduleRecordAdded(qlonglong id);
    void onScheduleRecordRemoved(qlonglong id);
    void onDownloadsTagsChanged(QList<double> downloadsIds);
    void onDownloadsTagsWasReset();
    void refreshCanMoveSelectedDownloadsUpDown();
    void updateCheckedIds();
    // The parent's record may go after its children's rows went, touching no
    // listed row: the list of a parent that is gone is left then too.
    void onPersistentInfosRemoved(const QList<qint64>& ids);
    void onPersistentInfosChanged(const QList<qint64>& ids);

private:
    bool isFilteredOut(quint8 dataFlags, const AbstractDownloadsSortedPersistentInfos::Item& item,
                       const AbstractDownloadPersistentInfo& info,
                       const AbstractDownloadRunTimeInfo& runTimeInfo, bool hasSummInfo,
                       const AbstractDownloadSummInfo& summInfo) const;
    // The records the filters set now read, beside the entries' own fields.
    quint8 filterNeeds() const;
    // A rebuild asked by the model itself alters no record: the rows it
    // already holds keep their values across the reset.
    void rebuildKeepingRows(bool partial);
    void leaveParentList();
    bool listsSameDownloads() const;
    void refreshAllRowsInPlace();
    // Ascending positions, each with the roles it changed.
    void tellChangedRows(const QList<std::pair<int, QList<int>>>& changes);
    void runTimeChanged(const QList<qint64>& ids, bool removed);
    void forgetUnlisted(const QList<qint64>& ids);
    void setScheduled(qlonglong id, bool scheduled);
    void refreshScheduled(int row);
    void updateCheckedOf(int row, bool value);
    QList<int> positionsOf(const QList<qint64>& ids) const;

    Row& rowAt(int row)
    {
        waitForRow(row);
        return *m_rows[rowIndex(row)];
    }
    const Row& rowAt(int row) const
    {
        waitForRow(row);
        return *m_rows[rowIndex(row)];
    }
    void waitForRow(int row) const
    {
        if (m_rowsBeside && size_t(row) >= m_rowsBesideFrom)
            finishRows();
    }
    size_t rowIndex(int row) const { return size_t(row) < m_gapBegin ? size_t(row) : size_t(row) + m_gapSize; }
    Row freshRow(qint64 id, const AbstractDownloadPersistentInfo* info, const AbstractDownloadRunTimeInfo* runTime,
                 AbstractUiDownloadsModelErrorTexts& texts) const;
    // The rows of every item, into an empty list of rows.
    void makeFreshRowsOnTwoThreads(const QList<AbstractDownloadsSortedPersistentInfos::Item>& items,
                                   const QtReadLock& runTimeLock);
    struct RowsBeside;
    // A first list's rows: the first page's here, the others on two threads,
    // the first of which holds the reset's locks from before this thread's
    // reads until their last row.
    void makeFirstListRowsBeside();

    bool canStartRow(const Row& row) const;
    bool canStopRow(const Row& row) const;
    void refreshAllCheckState();
    void scheduleCanMoveRefresh();
    bool moveSelectedDownloads(bool up, bool dryRun);
    void checkedTail(int first, int last);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentSummInfoManager;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    QSharedPointer<AbstractUiDownloadsTagsManager> m_tagsManager;
    QSharedPointer<AbstractUiDownloadsLogics> m_logics;
    QSharedPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    AbstractDownloadsSortedPersistentInfos* m_view = nullptr;

    // Rows by position; while a removal runs, [m_gapBegin, m_gapBegin +
    // m_gapSize) of the vector holds no row, so that removing many runs
    // moves each kept row once. Each row has its own block: a re-sort moves
    // pointers, not rows.
    std::vector<std::unique_ptr<Row>> m_rows;
    size_t m_gapBegin = 0;
    size_t m_gapSize = 0;
    bool m_keepRowsOnReset = false;
    bool m_firstListRowsBeside = false;
    mutable std::unique_ptr<RowsBeside> m_rowsBeside;
    size_t m_rowsBesideFrom = 0;
    // Check boxes set under another epoch read as never set; each reset of
    // the list begins a new one.
    quint32 m_checkEpoch = 1;
    // Rows that a filter or a narrower title left out, kept while none of
    // their sources changes, so that widening the filter again reuses them.
    std::unordered_map<qint64, std::unique_ptr<Row>> m_unlistedRows;

    int m_downloadsStatesFilter = 0;
    QString m_downloadsTitleFilter;
    QString m_loweredTitleFilter;
    bool m_titleFilterIsAscii = true;
    // Made once per filter text, for the entries' lower-case titles.
    QByteArrayMatcher m_asciiTitleMatcher;
    QStringMatcher m_wideTitleMatcher;
    qlonglong m_parentDownloadIdFilter = -1;
    int m_tagIdFilter = 0;
    AbstractDownloadsUi::DownloadsWithMissingFilesFilter m_missingFilesFilter = AbstractDownloadsUi::MffOff;

    QSet<qint64> m_checkedIdsSet;
    Qt::CheckState m_allCheckState = Qt::Unchecked;
    QVariantList m_checkedIdsList;
    bool m_hasCheckedDownloadsToStart = false;
    bool m_hasCheckedDownloadsToStop = false;
    qlonglong m_currentDownloadId = -1;
    bool m_canMoveSelectedDownloadsUp = false;
    bool m_canMoveSelectedDownloadsDown = false;
    QTimer* m_checkedIdsTimer = nullptr;
    bool m_canMoveRefreshPending = false;
};
