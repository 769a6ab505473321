#pragma once

#include "inet/qt/download/abstractdownloadmergetaskoptions.h"
#include "inet/qt/download/abstractdownloadtypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownload;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsMergeOptionsChooser;
class AbstractDownloadsTopmostLogics;

// Asks once per existing download whether the new downloads that duplicate
// it are merged into it, added beside it or dropped, performs the merge and
// reports each new download with mergeFinished. Engine thread.
class AbstractDownloadsMergeManager : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // abortTimeout 0: a question waits for its answer forever.
    AbstractDownloadsMergeManager(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                  QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                  QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser,
                                  QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics, int abortTimeout,
                                  QObject* parent = nullptr);
    ~AbstractDownloadsMergeManager() override;

    void setClock(Clock clock);

public slots:
    void startMerge(qint64 existingDownloadId, CompareDownloadsResult cdr, QSharedPointer<AbstractDownload> newDownload);
    // Any thread.
    void setAbortTimeout(int msec);

signals:
    void mergeFinished(qint64 existingDownloadId, QSharedPointer<AbstractDownload> newDownload, bool isMerged,
                       bool isMergeFailed, bool justAdd, bool isAborted);

private slots:
    void onMergeOptionsChoosen(qint64 newDownloadId, qint64 existingDownloadId, bool abort,
                               AbstractDownloadMergeTaskOptions choosenOptions);
    void checkTimedOutRecords();

public:
    struct MergeRecord
    {
        qint64 startedAt = 0;
        QList<QSharedPointer<AbstractDownload>> newDownloads;
    };

private:
    // mergeFailed: the merge was tried and did not succeed.
    bool mergeInto(qint64 existingDownloadId, const QSharedPointer<AbstractDownload>& newDownload,
                   const AbstractDownloadMergeTaskOptions& options, bool& mergeFailed);
    void scheduleTimeOutCheck();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsMergeOptionsChooser> m_chooser;
    QSharedPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    int m_abortTimeout;
    Clock m_clock;
    QHash<qint64, QSharedPointer<MergeRecord>> m_records;
};
